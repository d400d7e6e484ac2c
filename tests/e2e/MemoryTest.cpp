// The memory area in the running program: the relay tick's first run
// imports the notes of the chosen Obsidian vault into the store.
#include "Harness.h"

#include <QDir>
#include <QFile>

using namespace ovik;
using namespace ovik::e2e;

using Memory = OvikE2eTest;

TEST_F(Memory, FirstTickImportsTheVaultNotes)
{
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + "/Vault";
    writeHomeFile("Vault/Ideas.md", "---\ntags: [x]\n---\nA garden on the roof.\n\nWith tomatoes.\n");
    writeHomeFile("Vault/Trips/Busan.md", "Ferry at nine.\n");
    writeHomeFile("Vault/.obsidian/workspace.md", "hidden\n");
    writeHomeFile("Vault/OVIK/Memory/Memories.md", "exported\n");
    settings().setString("obsidianVaultPath", vault);

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 2 new, 0 known$"));
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows =
        store.rows("SELECT text, kindRaw, sourceRaw FROM MemoryFact ORDER BY text");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{QString::fromUtf8("「Busan」 Ferry at nine."), "fact", "obsidian"}));
    EXPECT_EQ(rows[1], (QVariantList{QString::fromUtf8("「Ideas」 A garden on the roof. With tomatoes."), "fact",
                                     "obsidian"}));
    EXPECT_GT(settings().doubleOr("obsidianLastAutoImportAt", 0), 0);
}
