// The Composio client: linked accounts, linking, tool execution, the tool
// client factory; against a fake Composio server on 127.0.0.1.
#include "Intelligence/ConnectorHub.h"

#include "ComposioTestSupport.h"

#include "Core/ApiKeyRule.h"
#include "Intelligence/LlmHttp.h"

#include <QTimeZone>


using namespace ovik;
using namespace ovik::test;

namespace {

class ConnectorHubTest : public ComposioTest {};

const char* kAccounts = R"({"items":[
  {"id":"ca_gmail_1","status":"ACTIVE","toolkit":{"slug":"gmail"}},
  {"id":"ca_slack","status":"INITIATED","toolkit":{"slug":"slack"}},
  {"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}},
  {"id":"ca_none","status":"ACTIVE"},
  {"id":"ca_other","status":"ACTIVE","toolkit":{"slug":"dropbox"}},
  {"id":"ca_gmail_2","status":"active","toolkit":{"slug":"Gmail"},"created_at":"2025-01-01"}
]})";

TEST_F(ConnectorHubTest, RefreshKeepsTheLastActiveAccountOfEachCatalogueToolkit)
{
    ownKey(QStringLiteral("ck_own"), QStringLiteral("user & co+1"));
    server.on("GET", "/api/v3/connected_accounts", HttpReply::json(kAccounts));
    ConnectorHub hub;
    hub.setLastError(QStringLiteral("stale"));
    int accountsChanged = 0;
    QObject::connect(&hub, &ConnectorHub::accountsChanged, [&] { ++accountsChanged; });

    awaitTask(hub.refresh());

    const QHash<QString, QString> expected{{"GMAIL", "ca_gmail_2"}, {"GOOGLECALENDAR", "ca_cal"}};
    EXPECT_EQ(hub.accounts(), expected);
    EXPECT_EQ(hub.lastError(), std::nullopt);
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query.queryItemValue("user_ids", QUrl::FullyDecoded), "user & co+1");
    EXPECT_EQ(request.header("x-api-key"), "ck_own");

    awaitTask(hub.refresh());  // the same accounts again: no change to tell
    EXPECT_EQ(accountsChanged, 1);
}

TEST_F(ConnectorHubTest, RefreshWithoutCredentialOrUserIdEmptiesTheAccounts)
{
    server.on("GET", "/api/v3/connected_accounts", HttpReply::json(kAccounts));
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "old"}});
    awaitTask(hub.refresh());
    EXPECT_TRUE(hub.accounts().isEmpty());
    EXPECT_EQ(hub.lastError(), "Composio isn't set up on this device yet.");

    ownKey(QStringLiteral("ck_own"), QString());
    hub.setAccounts({{"GMAIL", "old"}});
    awaitTask(hub.refresh());
    EXPECT_TRUE(hub.accounts().isEmpty());
    EXPECT_FALSE(ConnectorHub::isConfigured());
    EXPECT_EQ(server.requestCount(), 0);

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    awaitTask(hub.refresh());
    EXPECT_EQ(hub.lastError(), "이 기기에는 아직 Composio가 설정되지 않았어요.");
}

TEST_F(ConnectorHubTest, AFailedRefreshKeepsTheAccountsAndSaysWhy)
{
    ownKey();
    ConnectorHub hub;
    hub.setAccounts({{"SLACK", "kept"}});

    // A failing service says nothing of the key.
    server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(R"({"error":"internal"})", 500));
    awaitTask(hub.refresh());
    EXPECT_TRUE(hub.lastErrorText().startsWith("Couldn't load connectors: ")) << hub.lastErrorText().toStdString();
    EXPECT_EQ(hub.accounts().value("SLACK"), "kept");

    // An item without its required id fails the whole reply.
    server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(R"({"items":[{"status":"ACTIVE"}]})"));
    awaitTask(hub.refresh());
    EXPECT_TRUE(hub.lastErrorText().startsWith("Couldn't load connectors: "));
    EXPECT_EQ(hub.accounts().value("SLACK"), "kept");

    server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(kAccounts));
    awaitTask(hub.refresh());
    EXPECT_EQ(hub.lastError(), std::nullopt);
    EXPECT_FALSE(hub.accounts().contains("SLACK"));
}

// A key Composio refuses reaches nothing: the accounts listed with the key
// kept before are not shown as linked; the line says the key is wrong. A
// key never sent (not a Composio key) reaches nothing either.
TEST_F(ConnectorHubTest, AfterARefusedKeyTheAccountsAreThoseItReachesNone)
{
    const struct {
        const char* name;
        const char* key;
        // The reply to the listing; none: no request is made.
        std::optional<HttpReply> reply;
        const char* error;
    } cases[] = {
        {"refused", "ck_replaced", HttpReply::json(R"({"error":"unauthorized"})", 401),
         "Couldn't load connectors: The Composio key isn't accepted. Check it in Settings › Connectors."},
        {"not a Composio key", "sk-proj-Ab12Cd34", std::nullopt,
         "Couldn't load connectors: The key kept as the Composio key is an OpenAI key (sk-…), so nothing was sent to "
         "Composio. Put the Composio key in Settings › Connectors."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        ownKey(QString::fromLatin1(c.key));
        ConnectorHub hub;
        // Listed with the working key kept before.
        hub.setAccounts({{"GMAIL", "ca_gmail"}, {"GOOGLECALENDAR", "ca_cal"}});
        if (c.reply)
            server.enqueue("GET", "/api/v3/connected_accounts", *c.reply);
        awaitTask(hub.refresh());
        EXPECT_EQ(hub.lastError(), QString::fromUtf8(c.error));
        EXPECT_TRUE(hub.accounts().isEmpty()) << "shown as linked with a key that reaches nothing";
        EXPECT_EQ(server.requestCount(), c.reply ? 1 : 0);
    }
}

// The answer to a listing that a later refresh overtook changes nothing:
// the old key's refusal, arriving after the new key listed its accounts,
// neither empties them nor says the key is wrong.
TEST_F(ConnectorHubTest, ALateAnswerOfAnOvertakenRefreshChangesNothing)
{
    const QHash<QString, QString> listed{{"GMAIL", "ca_gmail_2"}, {"GOOGLECALENDAR", "ca_cal"}};
    const struct {
        const char* name;
        HttpReply late;
    } cases[] = {
        {"the old key refused", [] {
             HttpReply reply = HttpReply::json(R"({"error":"unauthorized"})", 401);
             reply.held = true;
             return reply;
         }()},
        {"the old key's accounts", [] {
             HttpReply reply = HttpReply::json(R"({"items":[{"id":"ca_old","status":"ACTIVE","toolkit":{"slug":"slack"}}]})");
             reply.held = true;
             return reply;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        ownKey(QStringLiteral("ck_old"));
        ConnectorHub hub;
        server.enqueue("GET", "/api/v3/connected_accounts", c.late);
        QCoro::Task<> older = hub.refresh();
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }, 10000));
        ownKey(QStringLiteral("ck_new"));
        server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(kAccounts));
        awaitTask(hub.refresh());
        ASSERT_EQ(hub.accounts(), listed);
        int changes = 0;
        QObject::connect(&hub, &ConnectorHub::accountsChanged, [&] { ++changes; });
        QObject::connect(&hub, &ConnectorHub::lastErrorChanged, [&] { ++changes; });
        EXPECT_EQ(server.releaseHeld(), 1);
        awaitTask(std::move(older));
        EXPECT_EQ(hub.accounts(), listed);
        EXPECT_EQ(hub.lastError(), std::nullopt);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(server.requestCount(), 2);
    }
}

TEST_F(ConnectorHubTest, WithOnlyAnInviteCodeEveryRequestGoesToTheHostedProxy)
{
    inviteOnly();
    ASSERT_TRUE(ConnectorHub::isConfigured());
    server.on("GET", "/api/ovik/cloud/composio/connected_accounts", HttpReply::json(kAccounts));
    server.on("GET", "/api/ovik/cloud/composio/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_1"}]})"));
    server.on("POST", "/api/ovik/cloud/composio/connected_accounts/link",
              HttpReply::json(R"({"redirect_url":"https://connect.example/x"})"));
    server.on("POST", "/api/ovik/cloud/composio/tools/execute/GMAIL_FETCH_EMAILS", HttpReply::json(R"({"data":{}})"));
    ConnectorHub hub;
    awaitTask(hub.refresh());
    awaitTask(hub.connect("GMAIL"));
    awaitTask(hub.execute("GMAIL_FETCH_EMAILS", "ca", *OvikCloud::composioUserId(), inviteCode, {}));
    ASSERT_EQ(server.requestCount(), 4);
    for (const HttpRequest& request : server.requests()) {
        EXPECT_TRUE(request.path.startsWith("/api/ovik/cloud/composio/")) << request.path.toStdString();
        EXPECT_EQ(request.header("x-api-key"), inviteCode);
    }
}

// What the Composio field kept decides where the hub's requests go, also
// in a hub made before it was kept: a Composio key to Composio itself; an
// invite code (which the field takes) to the hosted proxy alone, never to
// Composio's host; another service's key nowhere, and the hub says that
// nothing was sent. The meeting-summary mail made with the invite code
// while the account keeps its own key goes to the proxy too.
TEST_F(ConnectorHubTest, AKeptCredentialGoesOnlyWhereItIsTaken)
{
    const struct {
        const char* kept;
        // The path prefix every request takes; none: no request at all.
        const char* path;
        const char* error;
    } cases[] = {
        {"ak_own_5c1e", "/api/v3/", nullptr},
        {"1f0c9a7e4b2d", "/api/v3/", nullptr},
        {inviteCode, "/api/ovik/cloud/composio/", nullptr},
        {"ak_jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz", "/api/ovik/cloud/composio/", nullptr},
        {"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78", nullptr,
         "Couldn't load connectors: The key kept as the Composio key is a GitHub token (ghp_…), so nothing was sent "
         "to Composio. Put the Composio key in Settings › Connectors."},
        {"sk-ant-api03-Ab12Cd34", nullptr,
         "Couldn't load connectors: The key kept as the Composio key is an Anthropic key (sk-ant-…), so nothing was "
         "sent to Composio. Put the Composio key in Settings › Connectors."},
    };
    server.setFallback([](const HttpRequest&) { return HttpReply::json(R"({"items":[],"data":{}})"); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        server.clearRequests();
        // Made with the credential kept before.
        ConnectorHub hub;
        ownKey(QString::fromLatin1(c.kept));
        EXPECT_EQ(ConnectorHub::isConfigured(), c.path != nullptr);
        awaitTask(hub.refresh());
        EXPECT_EQ(hub.lastError(), c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt);
        bool executed = true;
        try {
            awaitTask(hub.execute("GMAIL_FETCH_EMAILS", "ca", "user-1", QString::fromLatin1(c.kept), {}));
        } catch (const KeyRuleError&) {
            executed = false;
        }
        EXPECT_EQ(executed, c.path != nullptr);
        EXPECT_EQ(server.requestCount(), c.path ? 2 : 0);
        for (const HttpRequest& request : server.requests()) {
            EXPECT_TRUE(request.path.startsWith(QLatin1String(c.path))) << request.path.toStdString();
            EXPECT_EQ(request.header("x-api-key"), c.kept);
        }
    }

    // The invite code beside the account's own key: the mail goes with the
    // key the hub uses, to Composio itself, and never carries the code there.
    server.clearRequests();
    ownKey(QStringLiteral("ak_own_5c1e"));
    inviteOnly();
    const std::optional<ComposioToolClient> mail = ConnectorHub::toolClient("GMAIL", "GMAIL_SEND_EMAIL", true);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->apiKey, QStringLiteral("ak_own_5c1e"));
    EXPECT_EQ(mail->endpoint.path(), "/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    // A tool run with the code at Composio's base goes to the proxy instead.
    awaitTask(ConnectorHub::executeAt(nullptr, QUrl(server.baseUrl() + "/api/v3"), "GMAIL_SEND_EMAIL", "", "u",
                                      QString::fromLatin1(inviteCode), {}));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().path, "/api/ovik/cloud/composio/tools/execute/GMAIL_SEND_EMAIL");
}

// A tool client whose connections file names no account finds it in the
// listing the connectors screen reads, by the same rule; a listing without
// one is "not linked", and a failing listing fails as itself.
TEST_F(ConnectorHubTest, TheLinkedAccountIsTheOneTheListingShows)
{
    const struct {
        const char* name;
        const char* toolkitKey;
        HttpReply reply;
        QString account;  // empty: fails with `error`
        QString error;
        bool notLinked;
    } cases[] = {
        {"the later Gmail account", "GMAIL", HttpReply::json(kAccounts), "ca_gmail_2", {}, false},
        {"the calendar account", "GOOGLECALENDAR", HttpReply::json(kAccounts), "ca_cal", {}, false},
        // Listed, but only INITIATED.
        {"Slack not active", "SLACK", HttpReply::json(kAccounts), {},
         "No Slack account is linked at Composio yet. Connect it in Settings › Connectors.", true},
        {"nothing listed", "GOOGLECALENDAR", HttpReply::json(R"({"items":[]})"), {},
         "No Google Calendar account is linked at Composio yet. Connect it in Settings › Connectors.", true},
        {"key refused", "GMAIL", HttpReply::json(R"({"error":"unauthorized"})", 401), {},
         R"(Composio request failed (401): {"error":"unauthorized"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.enqueue("GET", "/api/v3/connected_accounts", c.reply);
        const ComposioAccountLookup lookup{QUrl(server.baseUrl() + "/api/v3"), QString::fromLatin1(c.toolkitKey)};
        try {
            const QString account = awaitTask(ConnectorHub::linkedAccount(nullptr, lookup, "ak_own", "user & co"));
            EXPECT_EQ(account, c.account);
        } catch (const ConnectorError& error) {
            EXPECT_TRUE(c.account.isEmpty()) << error.message().toStdString();
            EXPECT_EQ(error.message(), c.error);
            EXPECT_EQ(ConnectorError::isNotLinked(error), c.notLinked);
            EXPECT_EQ(ConnectorError::isNotLinked(std::make_exception_ptr(error)), c.notLinked);
        }
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.lastRequest().method, "GET");
        EXPECT_EQ(server.lastRequest().query.queryItemValue("user_ids", QUrl::FullyDecoded), "user & co");
        EXPECT_EQ(server.lastRequest().header("x-api-key"), "ak_own");
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(ConnectorError::makeNotLinked(QStringLiteral("Gmail")).message(),
              "Composio에 연결된 Gmail 계정이 아직 없어요. 설정 › 커넥터에서 연결해 주세요.");
}

TEST_F(ConnectorHubTest, ConnectAsksForTheAuthConfigAndReturnsTheLink)
{
    ownKey();
    server.on("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_first"},{"id":"ac_second"}]})"));
    server.on("POST", "/api/v3/connected_accounts/link",
              HttpReply::json(R"({"redirect_url":"https://connect.composio.dev/link/abc","connected_account_id":"ca_new"})"));
    ConnectorHub hub;
    hub.setAccounts({{"SLACK", "s"}});
    int accountsChanged = 0;
    QObject::connect(&hub, &ConnectorHub::accountsChanged, [&] { ++accountsChanged; });

    EXPECT_EQ(awaitTask(hub.connect("GMAIL")), QUrl("https://connect.composio.dev/link/abc"));

    ASSERT_EQ(server.requestCount(), 2);
    const HttpRequest configs = server.requests()[0];
    EXPECT_EQ(configs.query.queryItemValue("toolkit_slug"), "gmail");
    const HttpRequest link = server.requests()[1];
    EXPECT_EQ(link.header("content-type"), "application/json");
    EXPECT_EQ(link.header("x-api-key"), "ck_own");
    EXPECT_EQ(parsedJson(link.body), parsedJson(R"({"auth_config_id":"ac_first","user_id":"user-1"})"));
    EXPECT_EQ(accountsChanged, 0);
    EXPECT_EQ(hub.lastError(), std::nullopt);
}

struct ConnectFailure {
    const char* name;
    const char* slug;
    QByteArray authConfigs;
    int linkStatus;
    QByteArray linkBody;
    ConnectorError::Code code;
    const char* english;
};

class ConnectFailureTest : public ConnectorHubTest, public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(ConnectFailureTest, ThrowsTheCaseWithItsText)
{
    const ConnectFailure c = GetParam();
    ownKey();
    server.on("GET", "/api/v3/auth_configs", HttpReply::json(c.authConfigs));
    server.on("POST", "/api/v3/connected_accounts/link", HttpReply::json(c.linkBody, c.linkStatus));
    ConnectorHub hub;
    try {
        awaitTask(hub.connect(c.slug));
        FAIL() << "no error";
    } catch (const ConnectorError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.english));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailureTest,
    ::testing::Values(
        ConnectFailure{"LowerCaseSlug", "gmail", R"({"items":[{"id":"a"}]})", 200, "{}",
                       ConnectorError::unknownConnector, "Unknown connector: gmail"},
        ConnectFailure{"NoAuthConfig", "GOOGLECALENDAR", R"({"items":[]})", 200, "{}", ConnectorError::noAuthConfig,
                       "Create an auth config for Google Calendar in the Composio dashboard first."},
        ConnectFailure{"BadStatus", "SLACK", R"({"items":[{"id":"a"}]})", 500, R"({"error":"boom"})",
                       ConnectorError::http, R"(Composio request failed (500): {"error":"boom"})"},
        ConnectFailure{"NotAWebLink", "SLACK", R"({"items":[{"id":"a"}]})", 200,
                       R"({"redirect_url":"file:///etc/passwd"})", ConnectorError::http,
                       "Composio returned an invalid connect link."},
        ConnectFailure{"PlainHttpLink", "SLACK", R"({"items":[{"id":"a"}]})", 200,
                       R"({"redirect_url":"http://connect.example/x"})", ConnectorError::http,
                       "Composio returned an invalid connect link."},
        ConnectFailure{"ScriptLink", "SLACK", R"({"items":[{"id":"a"}]})", 200,
                       R"j({"redirect_url":"javascript:alert(1)"})j", ConnectorError::http,
                       "Composio returned an invalid connect link."},
        ConnectFailure{"NotALink", "SLACK", R"({"items":[{"id":"a"}]})", 200, R"({"redirectUrl":"not a link"})",
                       ConnectorError::http, "Composio returned an invalid connect link."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectorHubTest, ConnectWithoutSetUpIsRefusedWithoutARequest)
{
    ConnectorHub hub;
    EXPECT_THROW(awaitTask(hub.connect("GMAIL")), ConnectorError);
    try {
        awaitTask(hub.connect("GMAIL"));
    } catch (const ConnectorError& e) {
        EXPECT_EQ(e.code(), ConnectorError::notConfigured);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ConnectorHubTest, ConnectErrorTextsInKorean)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(ConnectorError::makeUnknownConnector("x").message(), "알 수 없는 커넥터: x");
    EXPECT_EQ(ConnectorError::makeNoAuthConfig("Slack").message(),
              "Composio 대시보드에서 Slack 인증 설정을 먼저 만들어 주세요.");
    EXPECT_EQ(ConnectorError::makeHttp(404, "nope").message(), "Composio 요청이 실패했어요 (404): nope");
    EXPECT_EQ(ConnectorError::makeHttp(0, "as is").message(), "as is");
    EXPECT_EQ(ConnectorError::makeNotConfigured().message(), "이 기기에는 아직 Composio가 설정되지 않았어요.");
}

struct ExecuteCase {
    const char* name;
    int status;
    QByteArray reply;
    std::optional<QByteArray> data;  // compact JSON of the result, or nothing when it throws this text
    const char* error;
};

class ExecuteTest : public ConnectorHubTest, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(ExecuteTest, ReadsTheToolReply)
{
    const ExecuteCase c = GetParam();
    ownKey();
    server.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS", HttpReply::text(c.reply, c.status));
    ConnectorHub hub;
    const QJsonObject arguments{{"max_results", 5}};
    if (c.data) {
        const QJsonObject data = awaitTask(hub.execute("GMAIL_FETCH_EMAILS", "ca_1", "u-9", "ck_given", arguments));
        EXPECT_EQ(QJsonDocument(data).toJson(QJsonDocument::Compact), *c.data);
    } else {
        try {
            awaitTask(hub.execute("GMAIL_FETCH_EMAILS", "ca_1", "u-9", "ck_given", arguments));
            FAIL() << "no error";
        } catch (const ConnectorError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.header("x-api-key"), "ck_given");
    EXPECT_EQ(parsedJson(request.body),
              parsedJson(R"({"connected_account_id":"ca_1","user_id":"u-9","arguments":{"max_results":5}})"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExecuteTest,
    ::testing::Values(
        ExecuteCase{"Data", 200, R"({"successful":true,"data":{"messages":[1]}})", QByteArray(R"({"messages":[1]})"), ""},
        ExecuteCase{"NoSuccessfulKey", 200, R"({"data":{"a":1}})", QByteArray(R"({"a":1})"), ""},
        ExecuteCase{"DataNotAnObject", 200, R"({"successful":true,"data":[1,2]})", QByteArray("{}"), ""},
        ExecuteCase{"NoData", 200, R"({"successful":1})", QByteArray("{}"), ""},
        ExecuteCase{"FalseWithMessage", 200, R"({"successful":false,"error":{"message":"quota hit"}})", std::nullopt,
                    "GMAIL_FETCH_EMAILS: quota hit"},
        ExecuteCase{"ZeroWithText", 200, R"({"successful":0,"error":"no scope"})", std::nullopt,
                    "GMAIL_FETCH_EMAILS: no scope"},
        ExecuteCase{"FalseWithoutError", 200, R"({"successful":false,"error":{"code":3}})", std::nullopt,
                    "GMAIL_FETCH_EMAILS: tool error"},
        ExecuteCase{"NotAnObject", 200, R"([1,2,3])", std::nullopt,
                    "GMAIL_FETCH_EMAILS returned a malformed response."},
        ExecuteCase{"BadStatus", 403, "forbidden", std::nullopt, "Composio request failed (403): forbidden"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectorHubTest, AToolReplyThatIsNotJsonThrowsTheDecodingError)
{
    server.on("POST", "/api/v3/tools/execute/T", HttpReply::text("<html>"));
    ConnectorHub hub;
    EXPECT_THROW(awaitTask(hub.execute("T", "a", "u", "k", {})), llm::JsonDecodingError);
}

TEST_F(ConnectorHubTest, StatusCheckQuotesTheStartOfTheBody)
{
    EXPECT_FALSE(ConnectorHub::checkStatus(204, "").has_value());
    const auto missing = ConnectorHub::checkStatus(std::nullopt, "raw");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 0);
    EXPECT_EQ(missing->text, "raw");
    const auto long_ = ConnectorHub::checkStatus(500, QByteArray(280, 'a') + QString("한글").repeated(20).toUtf8());
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->text, QString(280, 'a') + QString("한글").repeated(10));
    EXPECT_EQ(ConnectorHub::checkStatus(502, "\xff\xfe")->text, "");
}

TEST_F(ConnectorHubTest, SnakeCaseKeysMatchTheirCamelCaseNames)
{
    EXPECT_EQ(ConnectorHub::convertFromSnakeCase("redirect_url"), "redirectUrl");
    EXPECT_EQ(ConnectorHub::convertFromSnakeCase("connected_account_id"), "connectedAccountId");
    EXPECT_EQ(ConnectorHub::convertFromSnakeCase("items"), "items");
    EXPECT_EQ(ConnectorHub::convertFromSnakeCase("_private_key_"), "_privateKey_");
    const auto link = ConnectorHub::LinkResponse::decode(R"({"redirectUrl":"https://a.example","connected_account_id":"c"})");
    EXPECT_EQ(link.redirectUrl, "https://a.example");
    EXPECT_EQ(link.connectedAccountId, "c");
    EXPECT_THROW(ConnectorHub::LinkResponse::decode(R"({"connected_account_id":"c"})"), llm::JsonDecodingError);
    EXPECT_THROW(ConnectorHub::ConnectedAccountsResponse::decode(R"({"items":[{"id":"a","status":"ACTIVE","toolkit":"gmail"}]})"),
                 llm::JsonDecodingError);
}

TEST_F(ConnectorHubTest, DayDatesAreMidnightUtc)
{
    EXPECT_EQ(ConnectorHub::dayDate("2025-03-04"), QDateTime(QDate(2025, 3, 4), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(ConnectorHub::dayDate("2025-3-4T"), std::nullopt);
}

struct FactoryCase {
    const char* name;
    std::optional<QByteArray> connections;
    bool ownKeyStored;
    bool invite;
    bool publicBase;  // the Composio base of the moment: public, or the hosted proxy
    // Expected for (GMAIL, with the invite fallback) and (GOOGLECALENDAR,
    // without); a lookup's base is the Composio base of the moment.
    std::optional<ComposioToolClient> mail;
    std::optional<ComposioToolClient> calendar;
    // The kept Composio key is another service's: the connectors screen
    // says Composio is not set up.
    bool unusableKey = false;
};

class FactoryTest : public ConnectorHubTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryTest, MakesToolClientsFromTheSavedConnections)
{
    const FactoryCase c = GetParam();
    if (c.connections)
        home().writeFile(".ovik/connections.json", *c.connections);
    if (c.ownKeyStored)
        ownKey();
    if (c.unusableKey)
        ownKey(QStringLiteral("sk-proj-e2e-openai-key"));
    if (c.invite)
        inviteOnly();
    const QString base = server.baseUrl() + (c.publicBase ? "/api/v3" : "/api/ovik/cloud/composio");

    const auto expect = [&](const std::optional<ComposioToolClient>& made,
                            const std::optional<ComposioToolClient>& expected, const QString& tool) {
        SCOPED_TRACE(tool.toStdString());
        ASSERT_EQ(made.has_value(), expected.has_value());
        if (!made)
            return;
        EXPECT_EQ(made->apiKey, expected->apiKey);
        EXPECT_EQ(made->userId, expected->userId);
        EXPECT_EQ(made->connectedAccountId, expected->connectedAccountId);
        EXPECT_EQ(made->endpoint.toString(), base + "/tools/execute/" + tool);
        ASSERT_EQ(made->accountLookup.has_value(), expected->accountLookup.has_value());
        if (made->accountLookup) {
            EXPECT_EQ(made->accountLookup->base.toString(), base);
            EXPECT_EQ(made->accountLookup->toolkitKey, expected->accountLookup->toolkitKey);
        }
    };
    expect(ConnectorHub::toolClient("GMAIL", "GMAIL_SEND_EMAIL", true), c.mail, "GMAIL_SEND_EMAIL");
    expect(ConnectorHub::toolClient("GOOGLECALENDAR", "GOOGLECALENDAR_CREATE_EVENT", false), c.calendar,
           "GOOGLECALENDAR_CREATE_EVENT");
}

const QByteArray kFull = R"({"userId":"file-user","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g","GOOGLECALENDAR":"ca_c"}})";
const QByteArray kEmptyKey = R"({"userId":"file-user","composioApiKey":"","connectedAccounts":{"GMAIL":"ca_g","GOOGLECALENDAR":"ca_c"}})";
const QByteArray kNoGmail = R"({"userId":"","composioApiKey":"ck_file","connectedAccounts":{"GOOGLECALENDAR":"ca_c"}})";
const QByteArray kEmptyUser = R"({"userId":"","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g"}})";

const QString kInvite = QStringLiteral("kim@example.com.1234567890.abcdefghijklmnopqrstuvwxyz");
const QString kInviteUser = OvikCloud::composioUserId(QStringLiteral("kim@example.com"));
const ComposioAccountLookup kGmail{{}, "GMAIL"};
const ComposioAccountLookup kCalendar{{}, "GOOGLECALENDAR"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryTest,
    ::testing::Values(
        FactoryCase{"SavedConnections", kFull, true, false, true, ComposioToolClient{"ck_file", "file-user", "ca_g", {}},
                    ComposioToolClient{"ck_file", "file-user", "ca_c", {}}},
        // The mail goes to the hosted proxy, which picks the account; the
        // calendar's account is the one the proxy lists.
        FactoryCase{"EmptyKeyFallsToTheInvite", kEmptyKey, false, true, false,
                    ComposioToolClient{kInvite, kInviteUser, "", {}},
                    ComposioToolClient{kInvite, kInviteUser, "", {}, kCalendar}},
        // The file's key counts as the account's own: the base is the public
        // one, and the Gmail account the file does not name is the listed one.
        FactoryCase{"NoGmailAccountIsTheListedOne", kNoGmail, false, true, true,
                    ComposioToolClient{"ck_file", kInviteUser, "", {}, kGmail},
                    ComposioToolClient{"ck_file", "", "ca_c", {}}},
        FactoryCase{"EmptyUserIdTakenAsItIs", kEmptyUser, false, false, true, ComposioToolClient{"ck_file", "", "ca_g", {}},
                    std::nullopt},
        // The connectors screen's key and user id, with no file: the accounts
        // it lists.
        FactoryCase{"NothingSaved", std::nullopt, true, false, true, ComposioToolClient{"ck_own", "user-1", "", {}, kGmail},
                    ComposioToolClient{"ck_own", "user-1", "", {}, kCalendar}},
        FactoryCase{"EmptyKeyWithoutInvite", kEmptyKey, false, false, true, std::nullopt, std::nullopt},
        FactoryCase{"AnotherServicesKeyIsNoCredential", std::nullopt, false, false, true, std::nullopt, std::nullopt,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
