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
