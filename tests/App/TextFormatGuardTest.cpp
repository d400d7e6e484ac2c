// Every Text and Label of the program's views says how it draws its text.
// Left to guess (Text.AutoText), Qt Quick reads a text that holds tags as
// markup and loads the images it names: a title, a name or a subject from
// outside would be drawn as something else and could make the program
// fetch an address. So each one states its format, normally
// Text.PlainText; the few views that draw rich text on purpose say so.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The Text and Label objects in a QML document that state no textFormat of
// their own, each as "file:line".
QStringList unstatedFormats(const QString& path, const QString& source)
{
    struct Open {
        qsizetype brace;
        bool text;
    };
    QStringList found;
    QList<Open> open;
    const qsizetype n = source.size();
    const auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (source.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            for (++i; i < n && source[i] != c; ++i)
                if (source[i] == QLatin1Char('\\'))
                    ++i;
            continue;
        }
        if (c == QLatin1Char('{')) {
            qsizetype k = i - 1;
            while (k >= 0 && (source[k] == QLatin1Char(' ') || source[k] == QLatin1Char('\t')))
                --k;
            bool text = false;
            for (const QLatin1String type : {QLatin1String("Text"), QLatin1String("Label")}) {
                const qsizetype start = k - type.size() + 1;
                if (start >= 0 && QStringView(source).mid(start, type.size()) == type
                    && (start == 0 || !isNamePart(source[start - 1])))
                    text = true;
            }
            open.append(Open{i, text});
        } else if (c == QLatin1Char('}') && !open.isEmpty()) {
            const Open block = open.takeLast();
            if (!block.text)
                continue;
            // The block's own lines, without its nested objects.
            QString own;
            int depth = 0;
            for (qsizetype j = block.brace + 1; j < i; ++j) {
                const QChar d = source[j];
                if (d == QLatin1Char('{'))
                    ++depth;
                else if (d == QLatin1Char('}'))
                    --depth;
                else if (depth == 0)
                    own += d;
            }
            static const QRegularExpression format(QStringLiteral("(^|[\\s;])textFormat\\s*:"));
            if (!format.match(own).hasMatch())
                found << QStringLiteral("%1:%2").arg(path).arg(source.left(block.brace).count(QLatin1Char('\n')) + 1);
        }
    }
    return found;
}

TEST(TextFormatGuard, TheGuardFindsATextThatLeavesItsFormatToQt)
{
    EXPECT_EQ(unstatedFormats("a.qml", "Item { Text { text: model.title } }"), QStringList{"a.qml:1"});
    EXPECT_EQ(unstatedFormats("a.qml", "Item {\n  Label {\n    text: name\n    Text { textFormat: Text.PlainText }\n  }\n}"),
              QStringList{"a.qml:2"});
    EXPECT_EQ(unstatedFormats("a.qml", "Item { contentItem: Text { text: x } }"), QStringList{"a.qml:1"});
    EXPECT_TRUE(unstatedFormats("a.qml", "Item { Text { textFormat: Text.PlainText; text: \"Label {\" } }").isEmpty());
    EXPECT_TRUE(unstatedFormats("a.qml", "Item { // Text {\n TextField { text: x } MyText { text: y } }").isEmpty());
}

TEST(TextFormatGuard, EveryTextAndLabelOfTheViewsStatesItsFormat)
{
    const QString root = QStringLiteral(OVIK_SOURCE_ROOT) + QStringLiteral("/App");
    QStringList unstated;
    int documents = 0;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        unstated << unstatedFormats(path.mid(root.size() - 3), QString::fromUtf8(file.readAll()));
        ++documents;
    }
    EXPECT_GT(documents, 100);
    EXPECT_TRUE(unstated.isEmpty()) << "Text or Label without textFormat (say Text.PlainText for text from outside):\n"
                                    << unstated.join(QLatin1Char('\n')).toStdString();
}

} // namespace
