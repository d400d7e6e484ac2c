/*
 * Checks which folder an account's notes go to, with and without a vault setting, and what gets
 * written there. Asking for a subfolder both returns its path and lays out the tree on disk, so
 * the tests call first and then look at the files. Each test runs on the home folder its fixture
 * has set up, and settings go through the account defaults, so the account current at the time of
 * a call decides the result.
 */
#include "App/Shared/NotesFolder.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ovik;

namespace {

class NotesFolderTest : public ovik::test::TempHomeTest {
protected:
    QString documents() const { return m_documents; }
    void SetUp() override
    {
        // The base set-up comes first because the next line reads the home path.
        TempHomeTest::SetUp();
        // This is only a path. Nothing is created here, so folders found later come from the calls
        // being tested.
        m_documents = home().home() + QStringLiteral("/Documents");
    }
    void expectLayout(const QString& folder)
    {
        for (const char* sub : {"Daily", "Memory", "Notes", "Wiki"})
            EXPECT_TRUE(QFileInfo(folder + "/" + sub).isDir()) << folder.toStdString() << "/" << sub;
        QFile readme(folder + "/README.md");
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << folder.toStdString();
        EXPECT_EQ(readme.readAll(), notesReadmeText());
    }
    QString m_documents;
};

} // namespace

TEST_F(NotesFolderTest, DefaultAccountWithoutVaultWritesUnderDocuments)
{
    const QString notes = notesFolderURL(NotesFolder::notes);
    EXPECT_EQ(notes, documents() + "/OVIK/Notes");
    expectLayout(documents() + "/OVIK");
    EXPECT_EQ(notesRootURL(), documents());
    EXPECT_EQ(notesFolderName(), "OVIK");
}

TEST_F(NotesFolderTest, OtherAccountGetsItsOwnFolderInsideOvik)
{
    const OvikAccount account = AccountStore::addAccount(QStringLiteral("Mina"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(account.id));
    EXPECT_EQ(localNotesFolderURL(), documents() + "/OVIK/" + account.id);
    EXPECT_EQ(notesFolderURL(NotesFolder::wiki), documents() + "/OVIK/" + account.id + "/Wiki");
    expectLayout(documents() + "/OVIK/" + account.id);
    // The shared OVIK folder is just the parent here: the readme and subfolders exist one level
    // down, under the account id.
    EXPECT_FALSE(QFileInfo::exists(documents() + "/OVIK/README.md"));
    EXPECT_FALSE(QFileInfo::exists(documents() + "/OVIK/Wiki"));
    EXPECT_EQ(notesRootURL(), documents() + "/OVIK");
    EXPECT_EQ(notesFolderName(), account.id);
}

TEST_F(NotesFolderTest, VaultPathIsUsedOnlyWhenItNamesAFolder)
{
    const QString vault = home().home() + "/Vault";
    QDir().mkpath(vault);
    home().writeFile("notes.txt", "x");
    struct Row {
        QString stored;
        std::optional<QString> expected;
    };
    // Blank, empty, plain-file and missing paths all count as no vault. Surrounding white space is
    // trimmed and a leading ~ becomes the home folder, so the last two rows both give the same
    // vault.
    const QList<Row> rows = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {home().home() + "/notes.txt", std::nullopt},
        {home().home() + "/missing", std::nullopt},
        {"  " + vault + "\n", vault},
        {"~/Vault", vault},
    };
    for (const Row& row : rows) {
        AccountDefaults::setString(row.stored, QStringLiteral("obsidianVaultPath"));
        EXPECT_EQ(obsidianVaultURL(), row.expected) << "stored: " << row.stored.toStdString();
    }

    // The last row is still stored at this point, so the vault is in force. A row added after it
    // that names no folder would break these checks.
    EXPECT_EQ(notesFolderURL(NotesFolder::daily), vault + "/OVIK/Daily");
    expectLayout(vault + "/OVIK");
    EXPECT_EQ(notesRootURL(), vault);
    EXPECT_EQ(notesFolderName(), "OVIK");
    EXPECT_FALSE(QFileInfo::exists(documents() + "/OVIK"));
}

TEST_F(NotesFolderTest, AnotherAccountsVaultSettingIsNotRead)
{
    const QString vault = home().home() + "/Vault";
    QDir().mkpath(vault);
    UserDefaults::standard().setString(QStringLiteral("obsidianVaultPath"), vault);  // the default account's
    const OvikAccount account = AccountStore::addAccount(QStringLiteral("Mina"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(account.id));
    EXPECT_FALSE(obsidianVaultURL());
}

TEST_F(NotesFolderTest, ExistingReadmeIsKept)
{
    const QString folder = documents() + "/OVIK";
    QDir().mkpath(folder);
    home().writeFile("Documents/OVIK/README.md", "my own notes");
    // Called for its side effect alone: it lays out the folder and must leave the readme alone.
    notesFolderURL(NotesFolder::memory);
    QFile readme(folder + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), QByteArray("my own notes"));
}

TEST_F(NotesFolderTest, ReadmeHasElevenLinesWithoutTrailingLineFeed)
{
    const QByteArray text = notesReadmeText();
    // Ten line feeds make eleven lines, because the last line has none.
    EXPECT_EQ(text.count('\n'), 10);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.startsWith("# OVIK\n\n"));
    EXPECT_TRUE(text.contains("- `Wiki/` — "));
}

TEST_F(NotesFolderTest, AFolderThatCannotBeCreatedStillGivesAPath)
{
    // A plain file named Documents makes it impossible to create any folder below it, yet the path
    // is still returned.
    home().writeFile("Documents", "a file where the folder should be");
    EXPECT_EQ(notesFolderURL(NotesFolder::notes), documents() + "/OVIK/Notes");
    EXPECT_FALSE(QFileInfo::exists(documents() + "/OVIK/Notes"));
}
