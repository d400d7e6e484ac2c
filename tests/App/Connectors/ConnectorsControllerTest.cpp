// The connectors screen's controller: linking one and several accounts and
// waiting for them, the error line, the selection, pulls, the vault folder
// and the membase import.
#include "App/Connectors/ConnectorsController.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "FileSizeLimit.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"

#include "App/Shared/NotesFolder.h"
#include "Core/AccountDefaults.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/MembaseBridge.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class ConnectorsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Installed before the first save, so the key below goes into memory and not into the
        // desktop's secret store.
        installSecretBackend(std::make_shared<MemorySecretBackend>());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        // The server has to listen before its address is read into the host setting.
        ASSERT_TRUE(server.listen());
        UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl());
        // A recognisable value: the last test searches the trace log for it.
        KeychainStore::save(QStringLiteral("ck_canary_key"), ApiKeyKind::composio);
        UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("user-1"));
        // A fake browser opener that appends its argument to a file.
        bin = home.root() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each call appends its first argument as one line, so the file keeps the number and order
        // of the opened links. The path is quoted in the script to survive spaces.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened().toUtf8() + "\"\n");
        // Closed before anyone runs it: this writes out the buffered text, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldPath = qgetenv("PATH");
        // Put in front of the old search path, so that this xdg-open is found before the real one
        // while sh and other tools stay reachable.
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        container = ModelContainer::openInMemory();
        // Starts with no linked account; a test that needs some calls this again.
        setAccounts({});
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the path is put back for the tests that
        // follow.
        qputenv("PATH", oldPath);
        installSecretBackend(nullptr);
    }

    QString opened() const { return home.root() + QStringLiteral("/opened.txt"); }
    // A missing file means that nothing has been opened yet and gives an empty list. The opener
    // runs as a separate process, so a test that expects a link has to wait for it to appear here.
    QStringList openedLinks() const
    {
        QFile file(opened());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The linked accounts the fake reports from now on.
    void setAccounts(const QStringList& toolkits)
    {
        QJsonArray items;
        // Slugs are given in lower case, as the service reports them, while the controller is
        // asked about "GMAIL" and the like.
        for (const QString& toolkit : toolkits)
            items.append(QJsonObject{{"id", "ca_" + toolkit + "_12345678"}, {"status", "ACTIVE"},
                                     {"toolkit", QJsonObject{{"slug", toolkit}}}});
        // Setting the route again replaces its reply, which lets a test change the accounts while
        // a controller is already waiting for them.
        server.on("GET", "/api/v3/connected_accounts",
                  HttpReply::json(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact)));
    }
    // Both replies serve whatever toolkit is asked for, so the name does not matter. The link is
    // pasted into the JSON as it is and must not contain quotes or backslashes.
    void linkable(const QString& toolkit, const QByteArray& link)
    {
        Q_UNUSED(toolkit);
        server.on("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_1"}]})"));
        server.on("POST", "/api/v3/connected_accounts/link", HttpReply::json(R"({"redirect_url":")" + link + "\"}"));
    }

    std::unique_ptr<ConnectorsController> controller()
    {
        auto c = std::make_unique<ConnectorsController>();
        c->setModelContext(container->mainContext());
        // Short intervals, set before any link starts, keep the waiting for accounts and the
        // time-out within the length of a test.
        c->setIntervalsForTesting(0.05, 0.05, 1.5);
        return c;
    }

    // Declared first, so it is created before the server and the container and removed after them.
    TempHome home;
    FakeHttpServer server;
    QString bin;
    QByteArray oldPath;
    std::unique_ptr<ModelContainer> container;
};

TEST_F(ConnectorsControllerTest, LinkingOneAccountOpensTheLinkAndWaitsForIt)
{
    linkable("gmail", "https://connect.example/link?x=1");
    auto screen = controller();
    screen->connect(QStringLiteral("GMAIL"));
    // Set as soon as connect() returns, before any reply has come; this is what turns away the
    // second call below.
    EXPECT_EQ(screen->connectingSlug(), "GMAIL");
    screen->connect(QStringLiteral("SLACK"));  // one single link at a time
    // For a single link the slug becomes pending only some time after the call, so the test has to
    // wait for it.
    ASSERT_TRUE(waitUntil([&] { return !screen->pendingSlugs().isEmpty(); }, 30000));
    EXPECT_EQ(screen->pendingSlugs(), QStringList{"GMAIL"});
    ASSERT_TRUE(waitUntil([&] { return openedLinks().size() == 1; }, 30000));
    EXPECT_EQ(openedLinks().first(), "https://connect.example/link?x=1");

    // The controller is not told about this; it finds the account by asking the server again.
    setAccounts({"gmail"});  // the user finished in the browser
    ASSERT_TRUE(waitUntil([&] { return screen->connectingSlug().isEmpty(); }, 30000));
    EXPECT_TRUE(screen->isConnected("GMAIL"));
    EXPECT_TRUE(screen->pendingSlugs().isEmpty());
    EXPECT_EQ(screen->errorLine(), "");
    // Still one link: the call for SLACK was dropped, not queued for later.
    EXPECT_EQ(openedLinks().size(), 1);
}

TEST_F(ConnectorsControllerTest, OnlyHttpsLinksAreOpened)
{
    for (const QByteArray& link : {QByteArray("http://connect.example/x"), QByteArray("file:///etc/passwd"),
                                  QByteArray("javascript:alert(1)")}) {
        // The replies are replaced in each round, and each round gets a fresh controller so that
        // no error line is carried over.
        linkable("gmail", link);
        auto screen = controller();
        screen->connect(QStringLiteral("GMAIL"));
        // The mark is cleared after a refusal too, so waiting for it works for failure as well as
        // success.
        ASSERT_TRUE(waitUntil([&] { return screen->connectingSlug().isEmpty(); }, 30000));
        EXPECT_EQ(screen->errorLine(), "Composio returned an invalid connect link.");
        EXPECT_TRUE(screen->pendingSlugs().isEmpty());
    }
    EXPECT_TRUE(openedLinks().isEmpty());
}

TEST_F(ConnectorsControllerTest, ABatchLinksInTurnReportsFailuresAndTimesOut)
{
    // The name is left empty because the same link serves the whole batch.
    linkable("", "https://connect.example/batch");
    // Slack has no auth config: its link fails.
    server.setFallback([](const HttpRequest&) { return HttpReply::json("{}", 404); });
    int configs = 0;
    server.on("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_1"}]})"));
    // Counts each lookup of an auth config, to show later that the failure of one connector did
    // not stop the next.
    QObject::connect(&server, &FakeHttpServer::requestReceived, [&](const HttpRequest& r) {
        if (r.path == "/api/v3/auth_configs")
            ++configs;
    });
    // Queued replies are used up before the standing one. GMAIL gets the first with a config,
    // SLACK the second with an empty list, and NOTION falls back to the standing reply, so only
    // Slack fails.
    server.enqueue("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_1"}]})"));
    server.enqueue("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[]})"));
    auto screen = controller();
    // Loads the connected accounts before anything is ticked, since the selection depends on them.
    awaitTask(screen->hub().refresh());
    screen->toggleSelection(QStringLiteral("GMAIL"));
    screen->toggleSelection(QStringLiteral("SLACK"));
    screen->toggleSelection(QStringLiteral("NOTION"));
    EXPECT_EQ(screen->connectTargets(), (QStringList{"GMAIL", "SLACK", "NOTION"}));

    screen->connectSelected();
    EXPECT_TRUE(screen->batchConnecting());
    // Unlike a single link, a batch marks all its connectors as pending at once, before the first
    // request is answered.
    EXPECT_EQ(screen->pendingSlugs(), (QStringList{"GMAIL", "SLACK", "NOTION"}));
    ASSERT_TRUE(waitUntil([&] { return !screen->batchConnecting(); }, 30000));
    // One lookup for each connector, so NOTION was still tried after SLACK had failed.
    EXPECT_EQ(configs, 3);
    EXPECT_TRUE(waitUntil([&] { return openedLinks().size() == 2; }, 30000));  // the opener runs detached
    EXPECT_EQ(screen->errorLine(), "Slack: Create an auth config for Slack in the Composio dashboard first.");
    // A connector whose link failed leaves the pending list, while the other two are still waited
    // for.
    EXPECT_EQ(screen->pendingSlugs(), (QStringList{"GMAIL", "NOTION"}));

    // Only Notion gets connected, so the wait for Gmail has to run into the time-out.
    setAccounts({"notion"});
    ASSERT_TRUE(waitUntil([&] { return screen->errorLine().startsWith("Timed out"); }, 30000));
    // Takes the names after the last colon and counts them. Slack is named here along with Gmail
    // although it was no longer pending; the order of the two is left open.
    EXPECT_EQ(screen->errorLine().split(": ").last().split(", ").size(), 2);
    EXPECT_TRUE(screen->errorLine().contains("Gmail"));
    EXPECT_TRUE(screen->errorLine().contains("Slack"));
    EXPECT_TRUE(screen->pendingSlugs().isEmpty());
    // What did not get connected stays ticked for another try; Notion has dropped out of the
    // selection.
    EXPECT_TRUE(screen->selectedSlugs() == (QStringList{"GMAIL", "SLACK"}));
}

TEST_F(ConnectorsControllerTest, TheLinkErrorWinsOverTheHubErrorUntilTheNextLink)
{
    // Without the key the refresh fails inside the hub, and that error shows as long as no link
    // has been tried.
    KeychainStore::remove(ApiKeyKind::composio);
    auto screen = controller();
    awaitTask(screen->hub().refresh());
    EXPECT_EQ(screen->errorLine(), "Composio isn't set up on this device yet.");
    EXPECT_EQ(screen->connectedCount(), 0);
    screen->connect(QStringLiteral("GMAIL"));
    ASSERT_TRUE(waitUntil([&] { return screen->connectingSlug().isEmpty(); }, 30000));
    EXPECT_EQ(screen->errorLine(), "Composio isn't set up on this device yet.");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // Even a slug that no connector has gives the set-up message, now in Korean, since the key is
    // still missing.
    screen->connect(QStringLiteral("unknown"));
    ASSERT_TRUE(waitUntil([&] { return screen->connectingSlug().isEmpty(); }, 30000));
    EXPECT_EQ(screen->errorLine(), "이 기기에는 아직 Composio가 설정되지 않았어요.");
}

TEST_F(ConnectorsControllerTest, SelectionOnlyEverHoldsUnconnectedConnectors)
{
    setAccounts({"gmail", "slack"});
    auto screen = controller();
    awaitTask(screen->hub().refresh());
    // Already connected, so the toggle has no effect.
    screen->toggleSelection(QStringLiteral("GMAIL"));
    EXPECT_TRUE(screen->selectedSlugs().isEmpty());
    EXPECT_FALSE(screen->allUnconnectedSelected());
    screen->toggleSelectAll();
    // The connectors without GMAIL and SLACK, in a fixed order: eight less two leaves six.
    EXPECT_EQ(screen->selectedSlugs(),
              (QStringList{"GOOGLECALENDAR", "GOOGLEDRIVE", "NOTION", "GITHUB", "LINEAR", "TODOIST"}));
    EXPECT_TRUE(screen->allUnconnectedSelected());
    // Leaves five of six ticked. The first press below fills the list up to six, and only the next
    // one, with all ticked, clears it.
    screen->toggleSelection(QStringLiteral("NOTION"));
    screen->toggleSelectAll();  // not all: ticks all again
    EXPECT_EQ(screen->selectedSlugs().size(), 6);
    screen->toggleSelectAll();
    EXPECT_TRUE(screen->selectedSlugs().isEmpty());

    setAccounts({"gmail", "googlecalendar", "googledrive", "slack", "notion", "github", "linear", "todoist"});
    // The server already reports all eight as connected, but the screen has not asked yet, so
    // LINEAR can still be ticked. The reload then has to remove it.
    screen->toggleSelection(QStringLiteral("LINEAR"));
    screen->reloadConnections();
    ASSERT_TRUE(waitUntil([&] { return screen->connectedCount() == 8; }, 30000));
    EXPECT_TRUE(screen->selectedSlugs().isEmpty());
    EXPECT_FALSE(screen->hasUnconnected());
    // With nothing left to connect the answer is false, not true by default for an empty set.
    EXPECT_FALSE(screen->allUnconnectedSelected());
}

TEST_F(ConnectorsControllerTest, PullAndSyncHoldTheirBusyMarksUntilDone)
{
    setAccounts({"gmail"});
    server.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS",
              HttpReply::json(R"({"successful":true,"data":{"messages":[{"subject":"Hi","sender":"Ana"}]}})"));
    auto screen = controller();
    // The hub must know that Gmail is connected before it can be pulled or synced.
    awaitTask(screen->hub().refresh());
    screen->pull(QStringLiteral("GMAIL"));
    // The mark is set inside the call itself, before any reply, and so is syncing() below. The
    // pull does not keep the sync from starting.
    EXPECT_EQ(screen->pullingSlug(), "GMAIL");
    screen->syncContext();
    EXPECT_TRUE(screen->syncing());
    ASSERT_TRUE(waitUntil([&] { return !screen->syncing() && screen->pullingSlug().isEmpty(); }, 30000));
    // Both the pull and the sync read the same message, yet it is stored as one fact.
    EXPECT_EQ(container->mainContext()->fetchCount(FetchDescriptor<MemoryFact>()), 1);
}

TEST_F(ConnectorsControllerTest, TasksOutliveTheScreen)
{
    setAccounts({"gmail"});
    HttpReply slow = HttpReply::json(R"({"successful":true,"data":{"messages":[{"subject":"Late"}]}})");
    // Holds the reply back long enough for the controller to be gone when it arrives.
    slow.delayMs = 200;
    server.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS", slow);
    auto screen = controller();
    awaitTask(screen->hub().refresh());
    screen->syncContext();
    screen.reset();  // the screen closes while the sync runs
    // The fact still reaches the container, which belongs to the fixture and not to the screen.
    ASSERT_TRUE(waitUntil([&] { return container->mainContext()->fetchCount(FetchDescriptor<MemoryFact>()) == 1; },
                          30000));
}

// "Export memory" writes what it can and names the meetings it could not
// write, with why, in the interface language.
TEST_F(ConnectorsControllerTest, ExportNamesTheMeetingsItCouldNotWrite)
{
    const QString vault = home.root() + QStringLiteral("/vault");
    QDir().mkpath(vault + QStringLiteral("/OVIK"));
    // Inserts a session with a finished summary. The title's first eight characters and the day
    // form its identifier, so "Huge 1" on day 1 gives "Huge 11" and each meeting has its own. A
    // later day makes a newer meeting.
    const auto meeting = [&](const QString& title, int day, const QString& summary) {
        auto* session = container->mainContext()->insert(new RecordingSession(
            title, SessionSource::macMeeting, title.left(8) + QString::number(day),
            QDateTime(QDate(2025, 3, day), QTime(9, 0), QTimeZone::utc())));
        auto* note = new SessionNote(QStringLiteral("rough"));
        note->setSummaryMarkdown(summary);
        session->setNote(note);
    };
    meeting(QStringLiteral("Retro"), 6, QStringLiteral("Went well."));
    // 256 KiB of summary is four times the file size limit set below, so these four cannot be
    // written, while "Retro" fits easily.
    for (int day = 1; day <= 4; ++day)
        meeting(QStringLiteral("Huge %1").arg(day), day, QString(256 * 1024, QLatin1Char('x')));
    auto screen = controller();
    screen->handleVaultSelection(QUrl::fromLocalFile(vault));
    // The export runs once for each language. The second run reports the same numbers, so the
    // earlier failure has left nothing that changes the outcome.
    for (const bool korean : {false, true}) {
        OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        screen->exportObsidian();
        // Lifted right after the export so that the limit covers no other writing, such as the
        // test's own output.
        limit.lift();
        // The two files are the memories file and "Retro". The failures are named newest first and
        // only three of them in full; 4 - 3 leaves "1 more".
        EXPECT_EQ(screen->obsidianResult(),
                  korean ? "2개 파일 내보냄 · 회의 4개를 쓰지 못했어요 — “Huge 4”: 파일이 너무 커서 여기에 쓸 수 없어요; "
                           "“Huge 3”: 파일이 너무 커서 여기에 쓸 수 없어요; “Huge 2”: 파일이 너무 커서 여기에 쓸 수 없어요 외 1개"
                         : "2 files exported · couldn't write 4 meetings — “Huge 4”: The file is too large to be written "
                           "here; “Huge 3”: The file is too large to be written here; “Huge 2”: The file is too large to "
                           "be written here and 1 more");
    }
    OvikLanguageResolver::resetForTesting();
}

TEST_F(ConnectorsControllerTest, VaultFolderIsKeptPerAccountAndExportedTo)
{
    auto screen = controller();
    screen->appear();
    // Opening the screen already creates the notes folder with its Memory subfolder, before any
    // vault has been chosen.
    EXPECT_TRUE(QDir(QDir(notesRootURL()).filePath(notesFolderName()) + QStringLiteral("/Memory")).exists());
    EXPECT_FALSE(screen->vaultUsable());
    const QString vault = home.root() + QStringLiteral("/vault");
    QDir().mkpath(vault);
    screen->handleVaultSelection(QUrl::fromLocalFile(vault));
    // Kept in the account's own settings rather than the general ones, so that each account has
    // its own vault.
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("obsidianVaultPath")), vault);
    EXPECT_TRUE(screen->vaultUsable());
    screen->exportObsidian();
    // There are no meetings here, so the memories file is the only one written.
    EXPECT_EQ(screen->obsidianResult(), "1 files exported");
    EXPECT_TRUE(QFile::exists(vault + QStringLiteral("/OVIK/Memory/Memories.md")));
    // Placed beside the OVIK folder. The import below counts this note alone: the exported
    // memories file appears neither as imported nor as skipped.
    QFile noteFile(vault + QStringLiteral("/Ideas.md"));
    ASSERT_TRUE(noteFile.open(QIODevice::WriteOnly));
    noteFile.write("A garden on the roof.");
    noteFile.close();
    screen->importObsidian();
    EXPECT_EQ(screen->obsidianResult(), "1 imported · 0 skipped");
    // Export and import finish within the call, which is why this test waits for nothing.
    EXPECT_FALSE(screen->importingObsidian());
    // The note has not changed since the first import, so it is recognised and skipped.
    screen->importObsidian();
    EXPECT_EQ(screen->obsidianResult(), "0 imported · 1 skipped");
    // An error from the folder chooser only fills the result line; the vault chosen before stays.
    screen->handleVaultError(QStringLiteral("chooser failed"));
    EXPECT_EQ(screen->obsidianResult(), "chooser failed");
    EXPECT_EQ(screen->vaultPath(), vault);
    QDir(vault).removeRecursively();
    // Usable is judged by the folder on disk, not by the stored path, so deleting the folder is
    // enough.
    EXPECT_FALSE(screen->vaultUsable());
    screen->importObsidian();
    EXPECT_EQ(screen->obsidianResult(), "Obsidian 볼트 폴더를 먼저 선택하세요.");
}

TEST_F(ConnectorsControllerTest, MembaseImportWithoutEndpointReadsNoToken)
{
    auto screen = controller();
    screen->importMembase();
    ASSERT_TRUE(waitUntil([&] { return !screen->importingMembase(); }, 30000));
    // With no address stored the import ends by itself with a message and clears its busy mark.
    EXPECT_EQ(screen->membaseResult(), "No membase server address is set");
    // Written straight into the settings, past the check of the input field, to show that the
    // import tests the address once more.
    UserDefaults::standard().setString(QLatin1String(MembaseBridge::endpointKey), QStringLiteral("http://example.com/mcp"));
    screen->importMembase();
    ASSERT_TRUE(waitUntil([&] { return !screen->importingMembase(); }, 30000));
    EXPECT_EQ(screen->membaseResult(), "The membase server address must use https");
    // In Korean, the Korean text.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    screen->importMembase();
    ASSERT_TRUE(waitUntil([&] { return !screen->importingMembase(); }, 30000));
    EXPECT_EQ(screen->membaseResult(), "membase 서버 주소는 https여야 합니다");
}

TEST_F(ConnectorsControllerTest, MembaseEndpointFieldKeepsOnlyAnAddressTheImportTakes)
{
    // One input, the setting expected after it, where nullopt means that no setting exists at all,
    // and the message shown.
    struct Case {
        const char* typed;
        std::optional<QString> stored;
        QString result;
    };
    // A refused address keeps the one stored before it.
    const QList<Case> cases{
        {"http://example.com/mcp", std::nullopt,
         QStringLiteral("The membase server address must use https — the address was not saved.")},
        {"  https://membase.example/mcp \n", QStringLiteral("https://membase.example/mcp"), QString()},
        {"http://example.com/mcp", QStringLiteral("https://membase.example/mcp"),
         QStringLiteral("The membase server address must use https — the address was not saved.")},
        {"ftp://membase.example/mcp", QStringLiteral("https://membase.example/mcp"),
         QStringLiteral("The membase server address must use https — the address was not saved.")},
        {"http://127.0.0.1:9/mcp", QStringLiteral("http://127.0.0.1:9/mcp"), QString()},
        {"http://localhost:9/mcp", QStringLiteral("http://localhost:9/mcp"), QString()},
        {"not a url", QStringLiteral("http://localhost:9/mcp"),
         QStringLiteral("The membase server address is not valid — the address was not saved.")},
        {"   ", std::nullopt, QString()},
    };
    // One controller goes through all rows, because each row builds on the address left by the one
    // before. The third row, for example, is refused and must keep the https address of the
    // second, and the blank last row removes the localhost one. Plain http passes only for the two
    // loopback hosts.
    auto screen = controller();
    for (const Case& c : cases) {
        screen->setMembaseEndpoint(QString::fromUtf8(c.typed));
        const std::optional<QString> stored = UserDefaults::standard().string(QLatin1String(MembaseBridge::endpointKey));
        // "(none)" tells a missing setting from one that holds an empty string. Standard strings
        // are compared so that a failure prints readable text.
        EXPECT_EQ(stored.value_or("(none)").toStdString(), c.stored.value_or("(none)").toStdString()) << c.typed;
        // The field itself shows a missing setting as empty text.
        EXPECT_EQ(screen->membaseEndpoint().toStdString(), c.stored.value_or(QString()).toStdString()) << c.typed;
        // An accepted address also clears the refusal left by an earlier row.
        EXPECT_EQ(screen->membaseResult().toStdString(), c.result.toStdString()) << c.typed;
    }
    // A fresh screen reads the address back from the setting.
    screen->setMembaseEndpoint(QStringLiteral("https://membase.example/mcp"));
    EXPECT_EQ(controller()->membaseEndpoint(), "https://membase.example/mcp");
    // In Korean the refusal is told in Korean.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    screen->setMembaseEndpoint(QStringLiteral("http://example.com/mcp"));
    EXPECT_EQ(screen->membaseResult(), "membase 서버 주소는 https여야 합니다 — 주소를 저장하지 않았어요.");
    // The refused address has not replaced the one stored before it, as a new controller confirms.
    EXPECT_EQ(controller()->membaseEndpoint(), "https://membase.example/mcp");
}

TEST_F(ConnectorsControllerTest, MembaseImportStoresNewTextsAndCountsDuplicates)
{
    // A second server plays the membase side, apart from the one used for Composio.
    FakeHttpServer mcp;
    ASSERT_TRUE(mcp.listen());
    // Every request goes to the fallback, which tells them apart by the JSON-RPC method in the
    // body and not by the path. Anything but the three known methods, such as a notification, gets
    // an empty 202.
    mcp.setFallback([](const HttpRequest& request) {
        const QJsonObject message = QJsonDocument::fromJson(request.body).object();
        const QString method = message.value("method").toString();
        QJsonObject result;
        if (method == "initialize")
            result = QJsonObject{{"protocolVersion", "2025-06-18"}};
        else if (method == "tools/list")
            result = QJsonObject{{"tools", QJsonArray{QJsonObject{{"name", "search_memory"}}}}};
        else if (method == "tools/call")
            result = QJsonObject{{"content", QJsonArray{QJsonObject{
                                     {"type", "text"}, {"text", "1. Likes tea\n2. known fact\n3. Likes tea\n4.  \n"}}}}};
        else
            return HttpReply::text("", 202);
        // The request's id is sent back, as JSON-RPC requires for matching a reply to its call.
        return HttpReply::json(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", message.value("id")}, {"result", result}})
                                   .toJson(QJsonDocument::Compact));
    });
    const QString endpoint = mcp.url(QStringLiteral("/mcp")).toString();
    UserDefaults::standard().setString(QLatin1String(MembaseBridge::endpointKey), endpoint);
    // Built only to learn the name of its token file, so it needs the same endpoint as the
    // setting; the import then finds the token written on the next line.
    const MembaseBridge bridge{QUrl(endpoint)};
    home.writeFile(".mcp-auth/mcp-remote-0.1.18/" + bridge.tokenFileName(), R"({"access_token":"tok_canary"})");
    // Already stored, which makes the second line of the server's text a duplicate.
    container->mainContext()->insert(new MemoryFact(QStringLiteral("known fact"), QStringLiteral("fact"),
                                                    QStringLiteral("user"), QDateTime::currentDateTimeUtc()));

    auto screen = controller();
    screen->importMembase();
    ASSERT_TRUE(waitUntil([&] { return !screen->importingMembase(); }, 30000));
    // Of the four numbered lines, the first "Likes tea" is new, "known fact" is stored already and
    // the second "Likes tea" repeats the first. The blank fourth line counts as neither, so the
    // result is one import and two duplicates.
    EXPECT_EQ(screen->membaseResult(), "1 imported (2 duplicates skipped)");
    const QList<MemoryFact*> facts = container->mainContext()->fetch(FetchDescriptor<MemoryFact>());
    // The fact stored beforehand and the imported one. The test stops here on any other number.
    ASSERT_EQ(facts.size(), 2);
    int membase = 0;
    for (const MemoryFact* fact : facts)
        if (fact->sourceRaw() == "membase") {
            // The source tells the imported fact from the one inserted above.
            ++membase;
            EXPECT_EQ(fact->text(), "Likes tea");
        }
    EXPECT_EQ(membase, 1);

    // No key or token ever reaches the trace log.
    QFile traceFile(TraceLog::filePath());
    // If no log could be opened there is nothing to search, so the check applies only when the
    // file exists.
    if (traceFile.open(QIODevice::ReadOnly)) {
        const QByteArray traced = traceFile.readAll();
        EXPECT_FALSE(traced.contains("tok_canary"));
        EXPECT_FALSE(traced.contains("ck_canary_key"));
    }
}

} // namespace
