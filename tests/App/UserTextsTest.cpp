// The user texts of the program, read straight from its sources: every
// string literal of every C++ and QML file of the product folders. The
// program runs on a Linux computer, so no text may name the machine as a
// Mac or show Apple's keyboard symbols; outside devices (the iPhone, the
// Apple Watch, Apple Health arriving through the relay) may be named.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Literal {
    QString file;
    int line;
    QString text;
};

// The string literals of one source file: C++ ("…", R"(…)") or QML/JS
// ("…", '…'); comments are skipped.
QList<Literal> literalsOf(const QString& file, const QString& source, bool qml)
{
    QList<Literal> out;
    int line = 1;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source.at(i);
        const QChar next = i + 1 < n ? source.at(i + 1) : QChar();
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < n && source.at(i) != QLatin1Char('\n'))
                ++i;
            --i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(source.at(i) == QLatin1Char('*') && source.at(i + 1) == QLatin1Char('/'))) {
                if (source.at(i) == QLatin1Char('\n'))
                    ++line;
                ++i;
            }
            ++i;
        } else if (!qml && c == QLatin1Char('R') && next == QLatin1Char('"')) {
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = source.indexOf(close, open);
            const QString text = source.mid(open + 1, end - open - 1);
            out.append({file, line, text});
            line += int(text.count(QLatin1Char('\n')));
            i = end + close.size() - 1;
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && qml)) {
            const int start = line;
            QString text;
            for (++i; i < n && source.at(i) != c; ++i) {
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n)
                    text.append(source.at(++i));
                else
                    text.append(source.at(i));
                if (source.at(i) == QLatin1Char('\n'))
                    ++line;
            }
            out.append({file, start, text});
        } else if (c == QLatin1Char('\'') && !qml) {
            // A character literal: '"' must not open a string.
            for (++i; i < n && source.at(i) != QLatin1Char('\''); ++i)
                if (source.at(i) == QLatin1Char('\\'))
                    ++i;
        }
    }
    return out;
}

// Words that name the machine as Apple's, or its keys.
const QRegularExpression& forbidden()
{
    // Latin words are bounded by what is not a Latin letter, so that "이 Mac에만"
    // counts and "macwindow" does not.
    static const QRegularExpression pattern(QString::fromUtf8(
        "(?<![A-Za-z])(Mac|macOS|MacBook|Finder|Spotlight|Cmd|Launchpad|menu bar)(?![A-Za-z])|⌘|⌥|⌃|"
        "맥(?!락|박|주)|메뉴 막대|메뉴바"));
    return pattern;
}

TEST(UserTexts, LiteralReaderFindsStringsAndSkipsComments)
{
    const QString cpp = QString::fromUtf8(
        "// \"Mac\" in a comment\nauto a = QStringLiteral(\"이 맥\"); char q = '\"';\n"
        "/* \"⌘\" */ auto b = R\"(raw \"Mac\")\";\nauto c = \"two\\\"quoted\";\n");
    QStringList texts;
    for (const Literal& literal : literalsOf("x.cpp", cpp, false))
        texts.append(literal.text + QLatin1Char('@') + QString::number(literal.line));
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("이 맥@2"), QStringLiteral("raw \"Mac\"@3"),
                                  QStringLiteral("two\"quoted@4")}));
    const QString qml = QString::fromUtf8("text: pick('맥에서', \"On the Mac\") // ⌘\n");
    texts.clear();
    for (const Literal& literal : literalsOf("x.qml", qml, true))
        texts.append(literal.text);
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("맥에서"), QStringLiteral("On the Mac")}));
}

TEST(UserTexts, ForbiddenWordsTable)
{
    struct Case {
        const char* text;
        bool forbidden;
    };
    const QList<Case> cases{
        {"Kept on this Mac only", true},   {"이 Mac에만 저장", true},   {"이 맥에만 저장", true},         {"double-tap right ⌘", true},
        {"macOS has no Apple Health", true}, {"on the Mac's Dock", true}, {"맥락을 OVIK가 압니다", false},
        {"안정 맥박", false},               {"Apple Health", false},         {"Your iPhone", false},
        {"rightCommand", false},           {"macwindow.on.rectangle", false}, {"mac", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forbidden().match(QString::fromUtf8(c.text)).hasMatch(), c.forbidden) << c.text;
}

TEST(UserTexts, NoTextNamesTheComputerAsAMac)
{
    const QDir root(QStringLiteral(OVIK_SOURCE_ROOT));
    const QStringList folders{"App", "Core", "Store", "Capture", "Transcribe", "Diarize", "Pipeline",
                              "Intelligence", "Vitals", "Calling", "Platform"};
    int files = 0;
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h", "*.qml", "*.js"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString source = QString::fromUtf8(file.readAll());
            for (const Literal& literal : literalsOf(root.relativeFilePath(path), source, path.endsWith(".qml")
                                                                                           || path.endsWith(".js")))
                if (forbidden().match(literal.text).hasMatch())
                    found.append(literal.file + QLatin1Char(':') + QString::number(literal.line) + QStringLiteral(": ")
                                 + literal.text);
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << OVIK_SOURCE_ROOT;
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
