// The memory area in the running program: the relay tick's first run
// imports the notes of the chosen Obsidian vault into the store, and the
// home window's stage asks for the day's remark once there are memories.
#include "Harness.h"
#include "Wait.h"

#include "Core/CompanionHomeLogic.h"
#include "Core/OvikCloud.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

TEST_F(Memory, TheStageAsksForTheDaysRemarkOnceMemoriesArrive)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-remark"})");
    const QString remark = QString::fromUtf8("정원 가꾸던 날들이 떠올라요.");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.on("POST", "/v1/messages",
                 test::HttpReply::json(QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                                                 {"type", "text"}, {"text", remark}}}}})
                                           .toJson(QJsonDocument::Compact)));
    writeHomeFile("Vault/Garden.md", "Tomatoes on the roof.\n");
    settings().setString("obsidianVaultPath", home().home() + "/Vault");

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 1 new, 0 known$"));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const test::HttpRequest& request : anthropic.requests())
                if (request.body.contains("- \xe3\x80\x8cGarden\xe3\x80\x8d Tomatoes on the roof."))
                    return true;
            return false;
        },
        kWaitTimeoutMs))
        << "no remark request with the imported memory";
    const QString key = CompanionHomeLogic::dailyKey("ovik.memoryRemark", QDateTime::currentDateTime());
    EXPECT_TRUE(waitFor([&] { return settings().string(key) == remark; }, kWaitTimeoutMs));
    ASSERT_TRUE(stop());
}
