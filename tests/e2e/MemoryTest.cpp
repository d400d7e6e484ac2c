// The memory area in the running program: the relay tick's first run
// imports the notes of the chosen Obsidian vault into the store, the home
// window's stage asks for the day's remark once there are memories, and the
// Memory and Wiki sections show them; the Memory section weaves insights
// with the model and forgets a memory from its detail panel; with the notch,
// the vault import's notice shows there.
#include "Harness.h"
#include "MarkdownParsers.h"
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

// The colours of the thoughts of kind fact and project on the graph, and of
// a woven link (the insight violet on the night sky).
constexpr QRgb kFactGreen = 0x3dc26f;
constexpr QRgb kProjectBlue = 0x4c8dff;
constexpr QRgb kWeaveViolet = 0x8d70e8;

// The fake Anthropic's plain answer (not streamed) to what the program asks
// besides a case's own question: one text block.
test::HttpReply aGoodDay()
{
    return test::HttpReply::json(
        QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "A good day."}}}}})
            .toJson(QJsonDocument::Compact));
}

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

// The thoughts of `kind` drawn on the memory graph, as the screen probe
// lists them: the first graph, or the one inside the item named `within`.
QList<test::ProbeItem> thoughts(const test::ScreenProbe& seen, const QString& kind, const QString& within = QString())
{
    QList<test::ProbeItem> found;
    const std::optional<test::ProbeItem> container = within.isEmpty() ? std::nullopt : seen.item(within);
    const std::optional<test::ProbeItem> canvas =
        within.isEmpty() ? seen.item("brainCanvas") : container ? seen.itemInside(*container, "brainCanvas") : std::nullopt;
    if (!canvas)
        return found;
    for (const test::ProbeItem& item : seen.itemsNamed("thought_" + kind, canvas->window))
        if (seen.liesInside(item, *canvas) && seen.insideWindow(item))
            found.append(item);
    return found;
}

class Memory : public OvikE2eTest {
protected:
    // The one thought of `kind` on the graph (inside the item named
    // `within`, when given) once it has come to rest; absent when it does
    // not in time.
    std::optional<test::ProbeItem> restingThought(const QString& kind, const QString& within = QString())
    {
        std::optional<test::ProbeItem> thought;
        const bool resting = waitFor(
            [&] {
                const QList<test::ProbeItem> before = thoughts(probe(), kind, within);
                pause(500);
                const QList<test::ProbeItem> after = thoughts(probe(), kind, within);
                if (before.size() != 1 || after.size() != 1)
                    return false;
                thought = after.first();
                return (after.first().rect.center() - before.first().rect.center()).manhattanLength() <= 2;
            },
            kWaitTimeoutMs * 2);
        return resting ? thought : std::nullopt;
    }
};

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
    // The page's Markdown has lists, a quote, code, HTML and an image.
    const QString page = QStringLiteral("# Haram\n\nGrows **tomatoes** on the roof and takes the ferry to Busan.\n\n")
                         + test::structuredMarkdown();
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
        return aGoodDay();
    });
    writeHomeFile("Vault/Garden.md", "Tomatoes on the roof.\n");
    writeHomeFile("Vault/Trip.md", "Ferry to Busan at nine.\n");
    writeHomeFile("Vault/Work.md", "Quarterly plan for the roof garden.\n");
    settings().setString("obsidianVaultPath", home().home() + "/Vault");

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 3 new, 0 known$"));

    // The Memory section: its graph with three fact thoughts, where the
    // empty graph has none.
    ASSERT_TRUE(openHomeSection("memory"));
    ASSERT_TRUE(expectOnScreen({"memoryPage", "memoryBrain", "brainCanvas", "kindFilters", "weaveButton"}, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return thoughts(seen, "fact").size() == 3; },
                              "three fact thoughts on the graph"));
    // They are drawn in the fact's green.
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };
    const std::optional<test::ProbeItem> canvas = waitForItem("brainCanvas", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(canvas);
    const QRect graph = canvas->visibleRect().toAlignedRect();
    int green = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = display().grab(mainWindow());
            green = pixelsNear(shot.copy(graph), kFactGreen, 20);
            return green > 1500;
        },
        kWaitTimeoutMs))
        << "thought pixels on the graph: " << green;

    // The Wiki section's Generate, at its top right.
    ASSERT_TRUE(openHomeSection("wiki"));
    ASSERT_TRUE(expectOnScreen({"wikiPage", "wikiTitle", "wikiGenerateButton"}, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(waitForText("wikiGenerateLabel", "Generate", kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(clickItemNamed("wikiGenerateButton", "OVIK"));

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
    // The file, read by cmark, keeps the page's blocks, with its HTML and
    // image as text; the page is kept as the model wrote it.
    QString written;
    EXPECT_TRUE(waitFor(
        [&] {
            QFile file(wikiFile);
            written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return written.contains(QStringLiteral("### Risks"));
        },
        kWaitTimeoutMs))
        << written.toStdString();
    test::expectStructuredPage(written, QStringLiteral("heading 1\nparagraph\n"));
    EXPECT_TRUE(waitFor([&] { return settings().string("userWikiMarkdown") == page; }, kWaitTimeoutMs));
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
            return aGoodDay();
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
    // The graph with both thoughts, and the Weave button.
    ASSERT_TRUE(expectOnScreen({"memoryPage", "memoryBrain", "brainCanvas", "weaveButton", "weaveLabel"}, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return thoughts(seen, "fact").size() == 1 && thoughts(seen, "project").size() == 1;
        },
        "a fact and a project thought on the graph"));
    const std::optional<test::ProbeItem> weave = waitForItem("weaveButton", kWaitTimeoutMs, "OVIK");
    const std::optional<test::ProbeItem> canvas = waitForItem("brainCanvas", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(weave && canvas);
    ASSERT_TRUE(weave->enabled);
    // Both drawn in their kinds' colours, and no violet link yet (the graph
    // below the header, whose Weave button is violet itself).
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };
    QRect graph = canvas->visibleRect().toAlignedRect();
    graph.setTop(int(weave->rect.bottom()) + 8);
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            return pixelsNear(shot.copy(graph), kFactGreen, 20) > 200 && pixelsNear(shot.copy(graph), kProjectBlue, 20) > 200;
        },
        kWaitTimeoutMs))
        << "the thoughts are not drawn, kept at " << keepScreenshot(shot, "memory-before-weave").toStdString();
    EXPECT_LT(pixelsNear(shot.copy(graph), kWeaveViolet, 30), 10) << "a violet link before weaving";
    clickItem(*weave);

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
            violet = pixelsNear(shot.copy(graph), kWeaveViolet, 30);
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
        return aGoodDay();
    });
    seedMemories(storePath(), {{QStringLiteral("Tomatoes grow on the roof."), QStringLiteral("fact")},
                               {QStringLiteral("Quarterly plan for the team."), QStringLiteral("project")}});
    // No desktop named: the dialog's buttons come in the generic order (it
    // is driven by the keyboard below, so the order does not matter).
    setEnvironment("XDG_CURRENT_DESKTOP", "");
    setEnvironment("QT_QPA_PLATFORMTHEME", "");

    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("memory"));
    ASSERT_TRUE(expectOnScreen({"memoryPage", "memoryBrain", "brainCanvas"}, kWaitTimeoutMs, "OVIK"));
    const auto mainWindow = [&] { return display().windowsOf(pid()).first(); };

    // The fact's thought, once it has come to rest.
    const std::optional<test::ProbeItem> fact = restingThought("fact");
    ASSERT_TRUE(fact) << "the fact's thought did not come to rest, kept at "
        << keepScreenshot(display().grab(mainWindow()), "memory-graph").toStdString();
    XDisplay::Window window = mainWindow();
    clickItem(*fact);

    // Its detail panel, with the memory's text and Forget.
    ASSERT_TRUE(expectOnScreen({"detailPanel", "detailText", "detailForget"}, kWaitTimeoutMs, "OVIK"))
        << "kept at " << keepScreenshot(display().grab(mainWindow()), "memory-no-detail").toStdString();
    ASSERT_TRUE(waitForText("detailText", "Tomatoes grow on the roof.", kWaitTimeoutMs, "OVIK"))
        << "the panel is not the fact's";
    keepScreenshot(display().grab(mainWindow()), "memory-detail");
    // The confirmation is open, its Cancel holding the keyboard focus.
    const auto cancelFocused = [](const test::ScreenProbe& seen) {
        const std::optional<test::ProbeItem> dialog = seen.item("forgetDialog");
        const std::optional<test::ProbeItem> cancel = dialog ? seen.itemInside(*dialog, "forgetCancel") : std::nullopt;
        return cancel && cancel->focus && seen.insideWindow(*cancel) && seen.itemInside(*dialog, "forgetConfirm")
               && seen.itemWithText(QString(), "Forget this memory?", dialog->window);
    };
    // The keyboard goes to the window, as a window manager gives it on a click.
    display().focus(window);

    // The confirmation opens with Cancel holding the focus: Return cancels
    // and the memory stays.
    ASSERT_TRUE(clickItemNamed("detailForget", "OVIK"));
    ASSERT_TRUE(waitForScreen(cancelFocused, "the confirmation with its Cancel focused"))
        << "kept at " << keepScreenshot(display().grab(mainWindow()), "memory-no-dialog").toStdString();
    keepScreenshot(display().grab(mainWindow()), "memory-forget-dialog");
    display().tap(0xff0d);  // Return
    EXPECT_TRUE(waitForItemGone("forgetDialog")) << "the confirmation stays open";
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.rows("SELECT text FROM MemoryFact").size(), 2) << "Return on the confirmation forgot the memory";
    }

    // Asked again (once the closing dialog has let go of the window), Tab
    // moves to Forget and Return confirms.
    ASSERT_TRUE(waitFor(
        [&] {
            if (!clickItemNamed("detailForget", "OVIK"))
                return false;
            return bool(waitForScreen(cancelFocused, "the confirmation again", 3000));
        },
        kWaitTimeoutMs))
        << "the confirmation did not open again, kept at "
        << keepScreenshot(display().grab(mainWindow()), "memory-no-second-dialog").toStdString();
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

    // The panel and the dialog are gone, and so is the fact's thought; the
    // other one stays on the graph.
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return !seen.item("detailPanel") && !seen.item("forgetDialog") && thoughts(seen, "fact").isEmpty()
                   && thoughts(seen, "project").size() == 1;
        },
        "the graph with the project's thought alone"))
        << "kept at " << keepScreenshot(display().grab(mainWindow()), "memory-after-forget").toStdString();
    // No green is drawn on the graph any more; the project's blue is.
    const std::optional<test::ProbeItem> canvas = waitForItem("brainCanvas", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(canvas);
    const QRect graph = canvas->visibleRect().toAlignedRect();
    QImage shot;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = display().grab(mainWindow());
            return pixelsNear(shot.copy(graph), kFactGreen, 20) < 20 && pixelsNear(shot.copy(graph), kProjectBlue, 20) > 200;
        },
        kWaitTimeoutMs))
        << "kept at " << keepScreenshot(shot, "memory-after-forget-drawn").toStdString();
    ASSERT_TRUE(stop());
}

// Ctrl+wheel on the memory graph zooms it about its middle: up draws the
// graph larger, down smaller again.
TEST_F(Memory, ControlAndTheWheelZoomTheGraph)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-zoom"})");
    fakeService(OvikCloud::anthropicHostKey).setFallback([](const test::HttpRequest&) { return aGoodDay(); });
    seedMemories(storePath(), {{QStringLiteral("Tomatoes grow on the roof."), QStringLiteral("fact")}});
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("memory"));
    const std::optional<test::ProbeItem> before = waitForItem("brainCanvas", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(before);
    const QPoint middle = before->screenRect.center().toPoint();
    const auto zoomed = [&](int notches, const std::function<bool(qreal)>& accept) {
        display().press(0xffe3);  // Control
        display().wheel(middle.x(), middle.y(), notches);
        display().release(0xffe3);
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> canvas = seen.item("brainCanvas");
                return canvas && accept(canvas->rect.width() / before->rect.width());
            },
            QStringLiteral("the graph drawn at another scale"));
    };
    EXPECT_TRUE(zoomed(-3, [](qreal scale) { return scale > 1.2; }));
    keepScreenshot(waitForWindow("^OVIK$"), "memory-graph-zoomed-in");
    EXPECT_TRUE(zoomed(6, [](qreal scale) { return scale < 0.9; }));
    keepScreenshot(waitForWindow("^OVIK$"), "memory-graph-zoomed-out");
    EXPECT_TRUE(stop());
}

// Escape closes a thought's detail card and nothing else: on the Memory
// page the page stays; under Settings › Memory Brain the sheet stays open
// on that screen.
TEST_F(Memory, EscapeClosesTheDetailCardAndOnlyIt)
{
    constexpr quint32 kEscape = 0xff1b;
    setLanguage(OvikLanguageChoice::english);
    seedMemories(storePath(), {{QStringLiteral("Tomatoes grow on the roof."), QStringLiteral("fact")}});
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("memory"));
    ASSERT_TRUE(expectOnScreen({"memoryPage", "memoryBrain", "brainCanvas"}, kWaitTimeoutMs, "OVIK"));
    // The keyboard goes to the window, as a window manager gives it on a click.
    display().focus(display().windowsOf(pid()).first());

    const auto openAndEscape = [&](const QString& within) {
        const std::optional<test::ProbeItem> fact = restingThought("fact", within);
        ASSERT_TRUE(fact) << "the fact's thought did not come to rest";
        clickItem(*fact);
        ASSERT_TRUE(waitForText("detailText", "Tomatoes grow on the roof.", kWaitTimeoutMs, "OVIK"))
            << "no detail card";
        display().tap(kEscape);
        EXPECT_TRUE(waitForItemGone("detailPanel")) << "Escape left the card open";
    };

    openAndEscape(QString());
    EXPECT_TRUE(expectOnScreen({"memoryPage", "brainCanvas"}, kWaitTimeoutMs, "OVIK")) << "the page went away";

    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    ASSERT_TRUE(waitForItem("settingsSheet"));
    ASSERT_TRUE(clickWhenStill("brainLink"));
    ASSERT_TRUE(expectOnScreen({"settingsSheet", "settingsBack"})) << "the sheet did not show the Memory Brain";
    openAndEscape("settingsSheet");
    EXPECT_TRUE(expectOnScreen({"settingsSheet", "settingsBack"})) << "Escape closed the sheet with the card";
    EXPECT_TRUE(restingThought("fact", "settingsSheet")) << "the sheet left the Memory Brain";
    // With no card open, Escape closes the sheet as before.
    display().tap(kEscape);
    EXPECT_TRUE(waitForItemGone("settingsSheet"));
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
        return aGoodDay();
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
    // The notice's text on the panel, within the notice's place.
    const std::optional<test::ProbeItem> text =
        waitForText("noticeText", "Imported 2 memories from Obsidian", kWaitTimeoutMs, "OVIK Notch");
    keepScreenshot(display().grab(*panel), "notch-vault-import-notice");
    ASSERT_TRUE(text) << "the notice is not shown on the panel";
    EXPECT_TRUE(QRectF(notice).adjusted(-1, -1, 1, 1).contains(text->visibleRect()))
        << "the notice's text lies outside the notice";

    // The notice stays its few seconds, then the panel is idle again.
    EXPECT_TRUE(waitFor([&] { return (shape = inputShape(panel->id)) == QRect(345, 0, 290, 44); }, kWaitTimeoutMs))
        << "input shape " << shape.x() << "," << shape.y() << " " << shape.width() << "x" << shape.height();
    EXPECT_TRUE(stop());
}

// An empty vault the user can read holds no notes yet: the notch says so in
// the interface language, instead of asking for file access.
TEST_F(Memory, AnEmptyVaultIsToldAsHoldingNoNotesYet)
{
    setLanguage(OvikLanguageChoice::korean);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notice"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) {
        return aGoodDay();
    });
    ASSERT_TRUE(QDir().mkpath(home().home() + "/Vault"));
    settings().setString("obsidianVaultPath", home().home() + "/Vault");

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^obsidian auto-import: 0 new, 0 known$"));
    const std::optional<test::ProbeItem> text =
        waitForText("noticeText", QString::fromUtf8("옵시디언 볼트에 아직 노트가 없어요"), kWaitTimeoutMs, "OVIK Notch");
    ASSERT_TRUE(text) << probe().describe().toStdString();
    EXPECT_TRUE(stop());
}
