// The memory area in the running program: the relay tick's first run
// imports the notes of the chosen Obsidian vault into the store, the home
// window's stage asks for the day's remark once there are memories, and the
// Memory and Wiki sections show them; the Memory section weaves insights
// with the model and forgets a memory from its detail panel; with the notch,
// the vault import's notice shows there.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/CompanionHomeLogic.h"
#include "Core/OvikCloud.h"

#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Memory = OvikE2eTest;

// The colours of the thoughts of kind fact and project on the graph, and of
// the Weave button (the insight violet on the night sky).
constexpr QRgb kFactGreen = 0x3dc26f;
constexpr QRgb kProjectBlue = 0x4c8dff;
constexpr QRgb kWeaveViolet = 0x8d70e8;
// The detail panel's Forget label (destructive red), and the keyboard focus
// ring, which the confirmation dialog's default button (Cancel) shows as it
// opens.
constexpr QRgb kForgetRed = 0xff8078;
constexpr QRgb kFocusRing = 0x5aa9ff;

// Memories in a store file, as earlier launches left them.
void seedMemories(const QString& storePath, const QList<QPair<QString, QString>>& textsAndKinds)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    for (const auto& [text, kind] : textsAndKinds)
        context->insert(new MemoryFact(text, kind, QStringLiteral("chat"), QDateTime::currentDateTimeUtc()));
    context->save();
}

// The graph's area of a picture of the home window: right of the sidebar,
// below the header with its chips and buttons.
QRect graphArea(const QImage& shot)
{
    return QRect(260, 180, shot.width() - 260, shot.height() - 180);
}

// The bounding rectangle of a window's input shape, as another X client
// reads it: what of the notch panel takes the pointer follows what it shows.
QRect inputShape(quint32 window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QRect bounds;
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT),
                                       nullptr),
        &std::free);
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            bounds |= QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    xcb_disconnect(connection);
    return bounds;
}

} // namespace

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

// The Memory section draws the imported notes as thoughts on the graph, and
// the Wiki section's Generate button sends them to the model and writes the
// page it returns into the notes folder.
TEST_F(Memory, TheMemoryAndWikiSectionsDrawTheThoughtsAndWriteTheWiki)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-wiki"})");
    const QString page = QStringLiteral("# Haram\n\nGrows **tomatoes** on the roof and takes the ferry to Busan.");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([page](const test::HttpRequest& request) {
        if (request.body.contains("write_user_wiki")) {
            const QJsonObject toolUse{{"type", "tool_use"},
                                      {"id", "toolu_wiki"},
                                      {"name", "write_user_wiki"},
                                      {"input", QJsonObject{{"markdown", page}}}};
            return test::HttpReply::json(
                QJsonDocument(QJsonObject{{"content", QJsonArray{toolUse}}}).toJson(QJsonDocument::Compact));
        }
        return test::HttpReply::json(
            QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "A good day."}}}}})
                .toJson(QJsonDocument::Compact));
    });
    writeHomeFile("Vault/Garden.md", "Tomatoes on the roof.\n");
    writeHomeFile("Vault/Trip.md", "Ferry to Busan at nine.\n");
    writeHomeFile("Vault/Work.md", "Quarterly plan for the roof garden.\n");
    settings().setString("obsidianVaultPath", home().home() + "/Vault");

    ASSERT_TRUE(start());
    // The right rail folded: the picture positions below are those of the
    // content column without it.
    {
        const std::optional<test::ProbeItem> railToggle = waitForItem("rightRailToggle");
        ASSERT_TRUE(railToggle) << "no right-rail toggle";
        clickItem(*railToggle);
        ASSERT_TRUE(waitForItemGone("companionTodoRail"));
    }
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 3 new, 0 known$"));

    // Three fact thoughts (green) below the chips, where the empty graph has none.
    ASSERT_TRUE(openHomeSection("memory"));
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };
    constexpr QRgb factGreen = 0x3dc26f;
    int green = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = display().grab(mainWindow());
            green = pixelsNear(shot.copy(QRect(260, 180, shot.width() - 260, shot.height() - 180)), factGreen, 20);
            return green > 1500;
        },
        kWaitTimeoutMs))
        << "thought pixels on the graph: " << green;

    ASSERT_TRUE(openHomeSection("wiki"));
    QPoint generate(-1, -1);
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = display().grab(mainWindow());
            generate = centreOf(shot, 0xf75b2b, QRect(shot.width() - 300, 40, 300, 100), 24);
            return generate.x() >= 0;
        },
        kWaitTimeoutMs))
        << "no Generate button at the wiki's top right";
    const XDisplay::Window window = mainWindow();
    display().click(window.x + generate.x(), window.y + generate.y());

    QString wikiFile;
    ASSERT_TRUE(waitFor(
        [&] {
            QDirIterator files(home().home(), {QStringLiteral("Wiki.md")}, QDir::Files, QDirIterator::Subdirectories);
            if (!files.hasNext())
                return false;
            wikiFile = files.next();
            return true;
        },
        kWaitTimeoutMs))
        << "no Wiki.md written";
    EXPECT_TRUE(waitFor(
        [&] {
            QFile file(wikiFile);
            return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == page;
        },
        kWaitTimeoutMs));
    bool sentMemories = false;
    for (const test::HttpRequest& request : anthropic.requests())
        if (request.body.contains("write_user_wiki"))
            sentMemories = request.body.contains("Tomatoes on the roof.") && request.body.contains("Ferry to Busan");
    EXPECT_TRUE(sentMemories) << "the wiki request does not carry the imported memories";
    ASSERT_TRUE(stop());
}

// The Weave button sends the thoughts on the graph to the model, which links
// two of them: the insight it gives is kept as a memory of its own.
TEST_F(Memory, WeavingLinksTwoThoughtsAndKeepsTheInsight)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-weave"})");
    const QString insight = QStringLiteral("The roof garden could feed the team's quarterly plan.");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([insight](const test::HttpRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value("tool_choice").toObject().value("name").toString() != "weave_insights")
            return test::HttpReply::json(QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                                               {"type", "text"}, {"text", "A good day."}}}}})
                                             .toJson(QJsonDocument::Compact));
        // The notes come as "- id: <id> [<kind>] <text>" lines; the model
        // links the garden to the plan by their ids.
        const QString prompt =
            body.value("messages").toArray().first().toObject().value("content").toArray().first().toObject().value("text").toString();
        QString garden, plan;
        static const QRegularExpression line(QStringLiteral("^- id: (\\S+) \\[(\\w+)\\] (.*)$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(prompt); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(3).startsWith("Tomatoes"))
                garden = match.captured(1);
            if (match.captured(3).startsWith("Quarterly"))
                plan = match.captured(1);
        }
        const QJsonObject toolUse{
            {"type", "tool_use"},
            {"id", "toolu_weave"},
            {"name", "weave_insights"},
            {"input", QJsonObject{{"insights", QJsonArray{QJsonObject{
                                                   {"aId", garden}, {"bId", plan}, {"insight", insight}, {"strength", 0.8}}}}}}};
        return test::HttpReply::json(
            QJsonDocument(QJsonObject{{"content", QJsonArray{toolUse}}}).toJson(QJsonDocument::Compact));
    });
    seedMemories(storePath(), {{QStringLiteral("Tomatoes grow on the roof."), QStringLiteral("fact")},
                               {QStringLiteral("Quarterly plan for the team."), QStringLiteral("project")}});

    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("memory"));
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };
    QPoint weave(-1, -1);
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            weave = centreOf(shot, kWeaveViolet, QRect(shot.width() - 400, 0, 400, 200), 16, 100);
            return weave.x() >= 0 && pixelsNear(shot.copy(graphArea(shot)), kFactGreen, 20) > 200
                && pixelsNear(shot.copy(graphArea(shot)), kProjectBlue, 20) > 200;
        },
        kWaitTimeoutMs))
        << "no Weave button or no thoughts, kept at " << keepScreenshot(shot, "memory-before-weave").toStdString();
    EXPECT_LT(pixelsNear(shot.copy(graphArea(shot)), kWeaveViolet, 30), 10) << "a violet link before weaving";
    const XDisplay::Window window = mainWindow();
    display().click(window.x + weave.x(), window.y + weave.y());

    // The insight is stored as a memory of kind insight from the brain.
    QList<QVariantList> insights;
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            if (store.isOpen())
                insights = store.rows("SELECT text, kindRaw, sourceRaw FROM MemoryFact WHERE kindRaw = 'insight'");
            return !insights.isEmpty();
        },
        kWaitTimeoutMs))
        << "no insight memory in the store";
    ASSERT_EQ(insights.size(), 1);
    EXPECT_EQ(insights[0], (QVariantList{insight, "insight", "brain"}));

    // The request carried both thoughts, each with its kind.
    QByteArray weaveRequest;
    for (const test::HttpRequest& request : anthropic.requests())
        if (request.body.contains("\"weave_insights\""))
            weaveRequest = request.body;
    ASSERT_FALSE(weaveRequest.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(weaveRequest).object().value("tool_choice").toObject().value("name").toString(),
              "weave_insights");
    EXPECT_TRUE(weaveRequest.contains("[fact] Tomatoes grow on the roof."));
    EXPECT_TRUE(weaveRequest.contains("[project] Quarterly plan for the team."));
    EXPECT_EQ(anthropic.requests().first().header("x-api-key"), "sk-ant-e2e-weave");

    // The woven link is drawn at once: a violet dashed stroke between the
    // two thoughts, where the graph had no violet before.
    int violet = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            violet = pixelsNear(shot.copy(graphArea(shot)), kWeaveViolet, 30);
            return violet > 40;
        },
        kWaitTimeoutMs))
        << "violet pixels on the graph: " << violet;
    keepScreenshot(shot, "memory-after-weave");
    ASSERT_TRUE(stop());
}

// A thought's detail panel: Forget, confirmed in its dialog, deletes that
// memory from the store and leaves the other; the panel closes and the
// thought leaves the graph.
TEST_F(Memory, ForgetInTheDetailPanelDeletesTheMemory)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-forget"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                                           {"type", "text"}, {"text", "A good day."}}}}})
                                         .toJson(QJsonDocument::Compact));
    });
    seedMemories(storePath(), {{QStringLiteral("Tomatoes grow on the roof."), QStringLiteral("fact")},
                               {QStringLiteral("Quarterly plan for the team."), QStringLiteral("project")}});
    // No desktop named: the dialog's buttons come in the generic order (it
    // is driven by the keyboard below, so the order does not matter).
    setEnvironment("XDG_CURRENT_DESKTOP", "");
    setEnvironment("QT_QPA_PLATFORMTHEME", "");

    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("memory"));
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };

    // The green thought, once it has come to rest.
    QImage shot;
    QPoint green(-1, -1);
    ASSERT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            const QRect area = graphArea(shot);
            const QPoint before = centreOf(shot, kFactGreen, area, 20, 100);
            pause(500);
            shot = display().grab(mainWindow());
            green = centreOf(shot, kFactGreen, area, 20, 100);
            return green.x() >= 0 && before.x() >= 0 && (green - before).manhattanLength() <= 2;
        },
        kWaitTimeoutMs * 2))
        << "the fact's thought did not come to rest, kept at " << keepScreenshot(shot, "memory-graph").toStdString();
    XDisplay::Window window = mainWindow();
    display().click(window.x + green.x(), window.y + green.y());

    // Its detail panel at the right edge, with Forget at the bottom.
    QPoint forget(-1, -1);
    ASSERT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            forget = centreOf(shot, kForgetRed, QRect(shot.width() - 360, 0, 360, shot.height()), 12, 20);
            return forget.x() >= 0;
        },
        kWaitTimeoutMs))
        << "no detail panel with Forget, kept at " << keepScreenshot(shot, "memory-no-detail").toStdString();
    keepScreenshot(shot, "memory-detail");
    const auto ringShows = [&] {
        shot = display().grab(mainWindow());
        return pixelsNear(shot, kFocusRing, 10) > 40;
    };
    // The keyboard goes to the window, as a window manager gives it on a click.
    display().focus(window);

    // The confirmation opens with Cancel holding the focus: Return cancels
    // and the memory stays.
    display().click(window.x + forget.x(), window.y + forget.y());
    ASSERT_TRUE(waitFor(ringShows, kWaitTimeoutMs))
        << "no confirmation with its Cancel focused, kept at " << keepScreenshot(shot, "memory-no-dialog").toStdString();
    keepScreenshot(shot, "memory-forget-dialog");
    display().tap(0xff0d);  // Return
    EXPECT_TRUE(waitFor([&] { return !ringShows(); }, kWaitTimeoutMs)) << "the confirmation stays open";
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.rows("SELECT text FROM MemoryFact").size(), 2) << "Return on the confirmation forgot the memory";
    }

    // Asked again (once the closing dialog has let go of the window), Tab
    // moves to Forget and Return confirms.
    ASSERT_TRUE(waitFor(
        [&] {
            display().click(window.x + forget.x(), window.y + forget.y());
            return waitFor(ringShows, 3000);
        },
        kWaitTimeoutMs))
        << "the confirmation did not open again, kept at " << keepScreenshot(shot, "memory-no-second-dialog").toStdString();
    display().tap(0xff09);  // Tab
    display().tap(0xff0d);  // Return

    // Exactly that memory is gone from the store.
    QList<QVariantList> kept;
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            if (store.isOpen())
                kept = store.rows("SELECT text, kindRaw FROM MemoryFact");
            return kept.size() == 1;
        },
        kWaitTimeoutMs))
        << kept.size() << " memories in the store";
    EXPECT_EQ(kept.value(0), (QVariantList{"Quarterly plan for the team.", "project"}));

    // The panel and the dialog are gone, and so is the green thought; the
    // other one stays on the graph.
    EXPECT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            return centreOf(shot, kForgetRed, QRect(shot.width() - 360, 0, 360, shot.height()), 12, 20).x() < 0
                && pixelsNear(shot, kFocusRing, 10) <= 40 && pixelsNear(shot.copy(graphArea(shot)), kFactGreen, 20) < 20
                && pixelsNear(shot.copy(graphArea(shot)), kProjectBlue, 20) > 200;
        },
        kWaitTimeoutMs))
        << "kept at " << keepScreenshot(shot, "memory-after-forget").toStdString();
    ASSERT_TRUE(stop());
}

// With the notch, the relay tick's vault import tells of the notes it took
// in on the panel: a notice (510 x 54 at the top centre of the 980-wide
// panel) that gives way to the idle panel after its few seconds.
TEST_F(Memory, TheVaultImportsNoticeShowsOnTheNotch)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    // With a key there is no missing-key notice at the notch.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notice"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                                           {"type", "text"}, {"text", "A good day."}}}}})
                                         .toJson(QJsonDocument::Compact));
    });
    writeHomeFile("Vault/Garden.md", "Tomatoes on the roof.\n");
    writeHomeFile("Vault/Trip.md", "Ferry to Busan at nine.\n");
    settings().setString("obsidianVaultPath", home().home() + "/Vault");

    ASSERT_TRUE(start());
    std::optional<XDisplay::Window> panel;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const XDisplay::Window& w : display().windowsOf(pid()))
                if (w.title == "OVIK Notch")
                    panel = w;
            return panel.has_value();
        },
        kWaitTimeoutMs))
        << "no notch panel";
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 2 new, 0 known$"));

    const QRect notice(235, 0, 510, 54);
    QRect shape;
    ASSERT_TRUE(waitFor([&] { return (shape = inputShape(panel->id)) == notice; }, kWaitTimeoutMs))
        << "input shape " << shape.x() << "," << shape.y() << " " << shape.width() << "x" << shape.height();
    // The notice's text, light on the black panel (the idle panel has none;
    // the first frames of a new size may not be drawn yet).
    QImage picture;
    const bool drawn = waitFor(
        [&] {
            picture = display().grab(*panel);
            return !picture.isNull() && pixelsNear(picture.copy(notice), qRgb(0xe6, 0xe6, 0xe6), 40) > 30;
        },
        kWaitTimeoutMs);
    keepScreenshot(picture, "notch-vault-import-notice");
    EXPECT_TRUE(drawn) << "the notice is not drawn on the panel";

    // The notice stays its few seconds, then the panel is idle again.
    EXPECT_TRUE(waitFor([&] { return (shape = inputShape(panel->id)) == QRect(345, 0, 290, 44); }, kWaitTimeoutMs))
        << "input shape " << shape.x() << "," << shape.y() << " " << shape.width() << "x" << shape.height();
    EXPECT_TRUE(stop());
}
