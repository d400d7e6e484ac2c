// The share chip's ways out: the save dialog's starting place, and an e-mail
// handed to the desktop's mail program, or the reason none was, in both
// languages. The desktop's programs are fakes on PATH.
#include "App/Library/LibraryShare.h"

#include "LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

using namespace ovik;
using namespace ovik::test;

namespace {

class LibraryShareTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        bin = home().root() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        oldPath = qgetenv("PATH");
        oldMailer = qgetenv("MAILER");
        qputenv("PATH", bin.toUtf8());
        qunsetenv("MAILER");
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        if (!oldMailer.isNull())
            qputenv("MAILER", oldMailer);
        LibraryTest::TearDown();
    }
    void addProgram(const QString& name, const QByteArray& body)
    {
        QFile script(bin + QLatin1Char('/') + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString bin;
    QByteArray oldPath;
    QByteArray oldMailer;
};

TEST_F(LibraryShareTest, EmailSaysWhenNoMailProgramIsSetUp)
{
    const QString noMailEnglish = QStringLiteral(
        "No mail program is set up. Choose a default mail app in your desktop's settings, or copy the note and paste it "
        "into an e-mail.");
    const QString noMailKorean = QString::fromUtf8(
        "메일 프로그램이 설정되어 있지 않아요. 데스크톱 설정에서 기본 메일 앱을 정하거나, 복사해서 메일에 붙여 넣어 주세요.");
    const QString sent = bin + QStringLiteral("/sent");
    struct Case {
        const char* name;
        std::optional<QByteArray> mailtoHandler;  // what xdg-mime answers; none: no xdg-mime
        bool withXdgEmail;
        bool handedOver;
    };
    const QList<Case> cases{
        {"no handler", QByteArray(""), true, false},
        {"no xdg-mime", std::nullopt, true, false},
        {"no xdg-email", QByteArray("thunderbird.desktop"), false, false},
        {"a handler", QByteArray("thunderbird.desktop"), true, true},
    };
    for (const Case& c : cases) {
        QFile::remove(bin + QStringLiteral("/xdg-mime"));
        QFile::remove(bin + QStringLiteral("/xdg-email"));
        QFile::remove(sent);
        if (c.mailtoHandler)
            addProgram(QStringLiteral("xdg-mime"), "echo '" + *c.mailtoHandler + "'");
        if (c.withXdgEmail)
            addProgram(QStringLiteral("xdg-email"), "echo \"$4\" > '" + sent.toUtf8() + "'");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        const QString english = LibraryShare::email(QStringLiteral("Weekly"), QStringLiteral("# Notes"));
        EXPECT_EQ(english, c.handedOver ? QString() : noMailEnglish) << c.name;
        if (c.handedOver) {
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(sent); }, 30000)) << c.name;
            continue;
        }
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(LibraryShare::email(QStringLiteral("Weekly"), QStringLiteral("# Notes")), noMailKorean) << c.name;
        EXPECT_FALSE(QFile::exists(sent)) << c.name << ": the e-mail went out";
    }
}

TEST_F(LibraryShareTest, SaveDialogStartsInTheDocumentsFolderWithTheNotesName)
{
    // No documents folder: the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    EXPECT_EQ(LibraryShare::saveFolder(), QUrl::fromLocalFile(QDir::homePath()));
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(LibraryShare::saveFolder(), QUrl::fromLocalFile(documents));

    RecordingSession* session = addSession(QStringLiteral("Q&A #3 / launch?"), {}, SessionState::ready,
                                           QDateTime(QDate(2025, 9, 21), QTime(14, 5)));
    const QUrl file = LibraryShare::suggestedFile(session);
    ASSERT_TRUE(file.isLocalFile()) << file.toString().toStdString();
    EXPECT_EQ(QFileInfo(file.toLocalFile()).absolutePath(), documents);
    EXPECT_EQ(QFileInfo(file.toLocalFile()).fileName(), LibraryShare::markdownFileName(session));
    EXPECT_TRUE(LibraryShare::saveText(file, QStringLiteral("# Q&A")));
    QFile saved(file.toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "# Q&A");
}

// Two meetings of one day with one title: once the first one's note is
// saved, the second's suggestion is a name no file has, so both files are
// kept; a title of slashes, line breaks and markup gives a plain name in the
// documents folder.
TEST_F(LibraryShareTest, TheSuggestedNameIsOneNoFileInTheFolderHas)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QDateTime day(QDate(2025, 9, 21), QTime(10, 0));
    RecordingSession* first = addSession(QStringLiteral("Weekly sync"), {}, SessionState::ready, day);
    RecordingSession* second = addSession(QStringLiteral("Weekly sync"), {}, SessionState::ready, day.addSecs(3600));

    const QUrl firstFile = LibraryShare::suggestedFile(first);
    EXPECT_EQ(QFileInfo(firstFile.toLocalFile()).fileName(), QStringLiteral("2025-09-21 weekly-sync.md"));
    ASSERT_TRUE(LibraryShare::saveText(firstFile, QStringLiteral("# First")));
    const QUrl secondFile = LibraryShare::suggestedFile(second);
    EXPECT_EQ(QFileInfo(secondFile.toLocalFile()).fileName(), QStringLiteral("2025-09-21 weekly-sync (2).md"));
    ASSERT_TRUE(LibraryShare::saveText(secondFile, QStringLiteral("# Second")));
    EXPECT_EQ(QFileInfo(LibraryShare::suggestedFile(first).toLocalFile()).fileName(),
              QStringLiteral("2025-09-21 weekly-sync (3).md"));
    QFile one(firstFile.toLocalFile());
    QFile two(secondFile.toLocalFile());
    ASSERT_TRUE(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    EXPECT_EQ(one.readAll(), "# First");
    EXPECT_EQ(two.readAll(), "# Second");

    RecordingSession* odd = addSession(QStringLiteral("../etc/passwd\n<b>Q&A</b>\r\nnext line"), {},
                                       SessionState::ready, day);
    const QString oddFile = LibraryShare::suggestedFile(odd).toLocalFile();
    EXPECT_EQ(QFileInfo(oddFile).absolutePath(), documents);
    EXPECT_EQ(QFileInfo(oddFile).fileName(), QStringLiteral("2025-09-21 etc-passwd-b-q-a-b-next-line.md"));
}

// The number goes on the name as the table says: a taken name gets the
// first free number, a name too long for one more character is cut for it
// (the whole staying one name a file can be replaced under), and a name that
// is no single file name is never used.
TEST_F(LibraryShareTest, AFreeNameTakesTheFirstFreeNumberWithinTheNameLimit)
{
    const QString folder = home().root() + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto touch = [&](const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly);
    };
    const QString longName = QStringLiteral("2025-09-21 ") + QString(78, QChar(u'가')) + QStringLiteral(".md");
    ASSERT_TRUE(touch(QStringLiteral("a.md")) && touch(QStringLiteral("a (2).md")) && touch(QStringLiteral("b (2).md")));
    ASSERT_TRUE(touch(longName));
    struct Case {
        const char* name;
        QString given;
        QString expected;
    };
    const QList<Case> cases{
        {"free", QStringLiteral("c.md"), QStringLiteral("c.md")},
        {"taken twice", QStringLiteral("a.md"), QStringLiteral("a (3).md")},
        {"only a numbered one taken", QStringLiteral("b.md"), QStringLiteral("b.md")},
        {"no single name", QStringLiteral("../a.md"), QStringLiteral("untitled.md")},
        {"a line break", QStringLiteral("x\ny.md"), QStringLiteral("untitled.md")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryShare::freeFileName(folder, c.given), c.expected) << c.name;
    const QString cut = LibraryShare::freeFileName(folder, longName);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(" (2).md"))) << cut.toStdString();
    EXPECT_LE(cut.toUtf8().size(), 255 - 7);
    EXPECT_TRUE(longName.startsWith(cut.chopped(int(qstrlen(" (2).md")))));
    EXPECT_TRUE(touch(cut)) << "not a name a file can have";
}

// A file already there is never written over unasked: without `replace`
// the save leaves it whole and reports it; with the user's yes it is
// replaced. The question and the saved line name the file as the user sees
// it, in both languages.
TEST_F(LibraryShareTest, AFileThereIsReplacedOnlyWhenAskedTo)
{
    const QString folder = home().home() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    const QUrl file(QStringLiteral("notes.md"));  // as the dialog hands a typed name on
    EXPECT_FALSE(LibraryShare::fileExists(file, folderUrl));
    ASSERT_TRUE(LibraryShare::saveText(file, QStringLiteral("# Kept"), folderUrl));
    EXPECT_TRUE(LibraryShare::fileExists(file, folderUrl));

    EXPECT_FALSE(LibraryShare::saveText(file, QStringLiteral("# Other"), folderUrl));
    QFile kept(folder + QStringLiteral("/notes.md"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "# Kept");
    kept.close();

    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(LibraryShare::replaceQuestion(file, folderUrl),
              QStringLiteral("“~/Documents/notes.md” already exists. Replacing it writes this note over what it holds."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(LibraryShare::replaceQuestion(file, folderUrl),
              QString::fromUtf8("“~/Documents/notes.md” 파일이 이미 있어요. 바꾸면 그 파일의 내용이 이 노트로 덮어써져요."));

    EXPECT_TRUE(LibraryShare::saveText(file, QStringLiteral("# Replaced"), folderUrl, true));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "# Replaced");
    EXPECT_EQ(LibraryShare::savedLine(file, folderUrl), QString::fromUtf8("~/Documents/notes.md에 저장했어요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(LibraryShare::savedLine(file, folderUrl), QStringLiteral("Saved to ~/Documents/notes.md."));
}

// What Qt's own file dialog hands on for a typed name is a bare path
// without the file scheme; it names a local file as a file URL does. Other
// schemes are refused.
TEST_F(LibraryShareTest, SavesToTheFileTheDialogNamesInEveryForm)
{
    const QString folder = home().home() + QStringLiteral("/Notes folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    struct Case {
        const char* name;
        QUrl file;
        QString expected;  // empty: refused
    };
    const QList<Case> cases{
        {"file URL", QUrl::fromLocalFile(folder + "/a b.md"), folder + "/a b.md"},
        {"bare absolute path", QUrl(folder + "/sync-notes.md"), folder + "/sync-notes.md"},
        {"bare name in the dialog's folder", QUrl(QStringLiteral("named.md")), folder + "/named.md"},
        {"another scheme", QUrl(QStringLiteral("https://example.com/x.md")), QString()},
        {"nothing", QUrl(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryShare::localPathOf(c.file, folderUrl), c.expected) << c.name;
        EXPECT_EQ(LibraryShare::saveText(c.file, QStringLiteral("# Notes"), folderUrl), !c.expected.isEmpty()) << c.name;
        if (!c.expected.isEmpty()) {
            QFile saved(c.expected);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(saved.readAll(), "# Notes") << c.name;
        }
    }
    // Without a folder a bare name has nowhere to go.
    EXPECT_EQ(LibraryShare::localPathOf(QUrl(QStringLiteral("named.md"))), QString());
}

} // namespace
