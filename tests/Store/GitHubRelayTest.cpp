// The relay store client against a fake of the repository contents API:
// what each reply becomes, and what goes on the wire.
#include "Core/KeychainStore.h"
#include "Core/PlatformErrors.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Store/GitHubRelay.h"

#include "AwaitTask.h"
#include "FakeContentsApi.h"
#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"

#include <QJsonDocument>

using namespace ovik;
using namespace ovik::test;

namespace {

using Relay = GitHubRelay;
using RelayError = GitHubRelay::RelayError;

// Serves as the parser handed to get() and reads request bodies in the checks. An empty result
// means bad JSON or JSON that is not an object; get() turns it into a DecodingError.
std::optional<QJsonObject> asObject(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

class GitHubRelayTest : public TempHomeTest {
protected:
    // The base class prepares the temporary home first, and the server must listen before relay()
    // asks for its base URL. The in-memory backend takes the tokens the tests save, and TearDown()
    // uninstalls it before the home goes.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        installSecretBackend(secrets);
    }
    void TearDown() override
    {
        installSecretBackend(nullptr);
        TempHomeTest::TearDown();
    }
    // Makes a new client for the fake server on each call, so it is of use only after SetUp().
    Relay relay() const { return Relay(api.token(), api.repo(), server.baseUrl()); }

    // The error a task fails with, as a RelayError.
    template <typename T>
    std::optional<RelayError> relayErrorOf(QCoro::Task<T> task)
    {
        // Empty when the task succeeds, so callers assert on the result before looking into it.
        // Exceptions of other types pass through and fail the test.
        try {
            awaitTask(std::move(task));
        } catch (const RelayError& error) {
            return error;
        }
        return std::nullopt;
    }

    FakeHttpServer server;
    FakeContentsApi api{server};
    std::shared_ptr<MemorySecretBackend> secrets = std::make_shared<MemorySecretBackend>();
};

TEST_F(GitHubRelayTest, FromSettingsNeedsBothTheRepositoryAndTheAccountsToken)
{
    UserDefaults defaults = UserDefaults::standard();
    EXPECT_FALSE(Relay::fromSettings());

    // The blanks are part of the value: nothing trims the setting, as the repo() check below
    // shows.
    defaults.setString("relayRepo", QStringLiteral(" owner/relay "));
    EXPECT_FALSE(Relay::fromSettings()) << "no token";

    KeychainStore::save(QStringLiteral("ghp-secret"), ApiKeyKind::github);
    auto relay = Relay::fromSettings();
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->repo(), " owner/relay ") << "used as it stands";
    EXPECT_EQ(relay->token(), "ghp-secret");
    // With no "githubHost" set, the client talks to the public API.
    EXPECT_EQ(relay->apiBase(), "https://api.github.com");

    defaults.setString("relayRepo", QString());
    EXPECT_FALSE(Relay::fromSettings()) << "empty repository";

    // Another account's token is not this account's.
    defaults.setString("relayRepo", QStringLiteral("owner/relay"));
    // The token saved above belongs to the default account, and a named account does not fall back
    // to it.
    EXPECT_FALSE(Relay::fromSettings(defaults, QStringLiteral("3f9a0c1e")));
    KeychainStore::save(QStringLiteral("ghp-other"), ApiKeyKind::github, QStringLiteral("3f9a0c1e"));
    EXPECT_EQ(Relay::fromSettings(defaults, QStringLiteral("3f9a0c1e"))->token(), "ghp-other");
}

TEST_F(GitHubRelayTest, ApiHostIsHttpsOrLoopbackHttp)
{
    UserDefaults defaults = UserDefaults::standard();
    // A trailing slash is dropped. Plain http is accepted for the loopback address but not for
    // another host, and an https address with a path and query is not accepted either. A rejected
    // setting raises no error: the public API address takes its place.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("http://127.0.0.1:8123"), QStringLiteral("http://127.0.0.1:8123")},
        {QStringLiteral("https://ghe.example.com/"), QStringLiteral("https://ghe.example.com")},
        {QStringLiteral("http://ghe.example.com"), QStringLiteral("https://api.github.com")},
        {QStringLiteral("https://ghe.example.com/api?x=1"), QStringLiteral("https://api.github.com")},
        {QString(), QStringLiteral("https://api.github.com")},
    };
    for (const auto& [setting, expected] : cases) {
        defaults.setString("githubHost", setting.isEmpty() ? std::nullopt : std::optional<QString>(setting));
        EXPECT_EQ(Relay::apiBase(defaults), expected) << setting.toStdString();
    }
}

TEST_F(GitHubRelayTest, FilesAreCreatedReadReplacedAndGuardedBySha)
{
    const Relay client = relay();
    // A file that does not exist is an ordinary answer with neither value nor sha. The missing sha
    // is also what the put() below passes to create the file.
    const auto missing = awaitTask(client.get<QJsonObject>(QStringLiteral("devices/mac.json"), asObject));
    EXPECT_FALSE(missing.value);
    EXPECT_FALSE(missing.sha);

    const QJsonObject first{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x/y")}};
    const QString sha1 = awaitTask(client.put(QStringLiteral("devices/mac.json"), first, QStringLiteral("mac checking in"),
                                              std::nullopt));
    // put() returns the sha of the content it wrote, ready to guard the next write without another
    // read.
    EXPECT_EQ(sha1, api.sha("devices/mac.json"));
    // Written in the relay form: pretty, keys sorted, "/" escaped.
    EXPECT_EQ(*api.file("devices/mac.json"), "{\n  \"a\" : \"x\\/y\",\n  \"b\" : 1\n}");
    EXPECT_EQ(api.commitMessages(), QStringList{"mac checking in"});

    const auto read = awaitTask(client.get<QJsonObject>(QStringLiteral("devices/mac.json"), asObject));
    EXPECT_EQ(read.value, first);
    EXPECT_EQ(read.sha, sha1);

    const QJsonObject second{{QStringLiteral("a"), 2}};
    // Naming the sha last seen is what permits replacing the file.
    const QString sha2 = awaitTask(client.put(QStringLiteral("devices/mac.json"), second, QStringLiteral("again"), sha1));
    EXPECT_NE(sha2, sha1);

    // The old sha, and no sha at all, are refused as conflicts.
    for (const std::optional<QString>& stale : {std::optional<QString>(sha1), std::optional<QString>()}) {
        // A write without a sha means "create", so it is refused here too: the file exists, and a
        // device that never read it must not overwrite it.
        const auto error = relayErrorOf(client.putData(QStringLiteral("devices/mac.json"), "{}", QStringLiteral("x"), stale));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), RelayError::conflict);
        EXPECT_EQ(error->description(), QStringLiteral("Relay conflict — retrying"));
    }
    // Only the two accepted writes left a commit; the two refused ones changed nothing.
    EXPECT_EQ(api.commitCount(), 2);
    // getRaw() gives the file's bytes alone, without a sha, and an empty optional for a missing
    // file.
    EXPECT_EQ(awaitTask(client.getRaw(QStringLiteral("devices/mac.json"))), api.file("devices/mac.json"));
    EXPECT_FALSE(awaitTask(client.getRaw(QStringLiteral("devices/none.json"))));
}

TEST_F(GitHubRelayTest, EveryRequestCarriesTheHeadersAndNeverTheTokenInItsUrl)
{
    const Relay client = relay();
    awaitTask(client.putData(QStringLiteral("tasks.json"), "[]", QStringLiteral("sync from mac"), std::nullopt));
    awaitTask(client.list(QStringLiteral("sessions")));
    awaitTask(client.getRaw(QStringLiteral("tasks.json")));
    const QList<HttpRequest> requests = server.requests();
    // One request per call, in call order, so the indices below match the three calls above.
    ASSERT_EQ(requests.size(), 3);
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.header("Authorization"), "Bearer ghp-test-token");
        EXPECT_EQ(request.header("X-GitHub-Api-Version"), "2022-11-28");
        EXPECT_FALSE(request.target.contains("ghp-test-token"));
    }
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/repos/owner/relay/contents/tasks.json");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    // The file's bytes travel as base64 inside the JSON body: the two characters "[]" become
    // "W10=".
    EXPECT_EQ(asObject(requests[0].body)->value("content").toString(), "W10=");
    // Creating a file leaves the key out, as opposed to sending it empty.
    EXPECT_FALSE(asObject(requests[0].body)->contains("sha"));
    EXPECT_EQ(requests[1].method, "GET");
    // A listing has no body, so it declares no body type.
    EXPECT_FALSE(requests[1].hasHeader("Content-Type"));
    // Asks for the file's own bytes instead of the JSON envelope with base64 content.
    EXPECT_EQ(requests[2].header("Accept"), "application/vnd.github.raw+json");
}

TEST_F(GitHubRelayTest, PathSegmentsArePercentEncodedAndDotSegmentsAreRefused)
{
    const Relay client = relay();
    // Inside a segment the blank becomes %20, "?" %3F, "#" %23 and "%" %25, while the "/" between
    // segments stays. Left as they are, "?" and "#" would end the path and start a query or a
    // fragment.
    awaitTask(client.putData(QStringLiteral("chats/a b?#%.json"), "{}", QStringLiteral("chat sync from mac"), std::nullopt));
    EXPECT_EQ(server.lastRequest().target, "/repos/owner/relay/contents/chats/a%20b%3F%23%25.json");
    // The fake finds the file under its plain name, so the encoding can be undone without loss.
    EXPECT_TRUE(api.file("chats/a b?#%.json"));

    // A parent segment, a current-folder segment, an empty segment and an empty path. Each would
    // name something other than a file below the contents address.
    for (const QString& bad : {QStringLiteral("sessions/../tasks.json"), QStringLiteral("./x"),
                               QStringLiteral("sessions//x.json"), QString()}) {
        // Taken before both calls, so the later comparison shows that the refusal comes before
        // anything goes out, for writes and listings alike.
        const int before = server.requestCount();
        EXPECT_THROW(awaitTask(client.putData(bad, "{}", QStringLiteral("m"), std::nullopt)), UrlError)
            << bad.toStdString();
        EXPECT_THROW(awaitTask(client.list(bad)), UrlError);
        EXPECT_EQ(server.requestCount(), before) << "nothing is sent for " << bad.toStdString();
    }
    // The repository's segments are encoded too: blanks stay blanks.
    const Relay blanks(api.token(), QStringLiteral(" owner/relay"), server.baseUrl());
    // Consistent with fromSettings(), which does not trim either: the leading blank becomes %20
    // and is part of the owner's name.
    EXPECT_EQ(blanks.contentsUrl(QStringLiteral("x.json")),
              server.baseUrl().toUtf8() + "/repos/%20owner/relay/contents/x.json");
    // A dot segment in the repository name is refused like one in the path.
    EXPECT_THROW(Relay(api.token(), QStringLiteral("owner/.."), server.baseUrl()).contentsUrl(QStringLiteral("x")),
                 UrlError);
}

TEST_F(GitHubRelayTest, ListingsGiveNamesAndShasInTheStoresOrder)
{
    const Relay client = relay();
    // Written B before A, while the listing gives A, B, sub. The file inside "sub" is not listed
    // itself; only its folder is.
    api.writeFile(QStringLiteral("sessions/B.json"), "b");
    api.writeFile(QStringLiteral("sessions/A.json"), "a");
    api.writeFile(QStringLiteral("sessions/sub/deep.json"), "d");
    const QList<Relay::Entry> entries = awaitTask(client.list(QStringLiteral("sessions")));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], (Relay::Entry{QStringLiteral("A.json"), FakeContentsApi::blobSha("a")}));
    EXPECT_EQ(entries[1].name, "B.json");
    EXPECT_EQ(entries[2].name, "sub") << "folders are listed alike";
    // A missing folder gives an empty list and no error, so callers need no special case before
    // the first file is written.
    EXPECT_TRUE(awaitTask(client.list(QStringLiteral("chats"))).isEmpty()) << "an absent folder";

    // A path that is a file: the store answers with an object.
    const auto error = relayErrorOf(client.list(QStringLiteral("sessions/A.json")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RelayError::api);
    // The HTTP exchange succeeded, and it is the shape of the body, an object in place of an
    // array, that makes this an error. Status 200 therefore does not rule out a RelayError, and
    // the text holds the body.
    EXPECT_EQ(error->status(), 200);
    EXPECT_TRUE(error->text().contains("\"sha\"")) << error->text().toStdString();
}

// Scripted replies to one read, and what each becomes.
TEST_F(GitHubRelayTest, ReadRepliesTable)
{
    // `status` and `text` are compared only when the outcome is `api`; the other cases leave them
    // at their defaults.
    struct Case {
        const char* name;
        HttpReply reply;
        enum { value, absent, api, decoding } outcome;
        int status = 0;
        QString text = {};
    };
    const QByteArray payload = R"({"a":1})";
    // The payload encodes to "eyJhIjoxfQ==". With a line feed after the fourth character and one
    // at the end it becomes "eyJh\nIjoxfQ==\n", the wrapped form the first case expects to be
    // accepted.
    const QString lined = QString::fromLatin1(payload.toBase64()).insert(4, QLatin1Char('\n')) + QLatin1Char('\n');
    // An empty sha leaves the key out of the envelope, for the "no sha" case.
    const auto envelope = [](const QString& content, const QString& sha = QStringLiteral("abc")) {
        QJsonObject object{{QStringLiteral("content"), content}, {QStringLiteral("encoding"), QStringLiteral("base64")}};
        if (!sha.isEmpty())
            object.insert(QStringLiteral("sha"), sha);
        return HttpReply::json(QJsonDocument(object).toJson());
    };
    const QString longText(300, QLatin1Char('x'));
    // Line feeds are the only filler allowed in the base64 text; carriage returns and blanks are
    // refused. Valid JSON of the wrong shape is an API error with status 200, whereas a body that
    // is no JSON, or content that the parser rejects, is a decoding error. Status 404 means
    // absent, and an error body that is not UTF-8 gives an empty text.
    const QList<Case> cases{
        {"line feeds between lines", envelope(lined), Case::value},
        {"carriage returns", envelope(QString(lined).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))), Case::api, 200,
         QStringLiteral("unexpected contents payload")},
        {"blanks", envelope(QString(lined).replace(QLatin1Char('\n'), QLatin1Char(' '))), Case::api, 200,
         QStringLiteral("unexpected contents payload")},
        {"no sha", envelope(lined, QString()), Case::api, 200, QStringLiteral("unexpected contents payload")},
        {"an array", HttpReply::json("[]"), Case::api, 200, QStringLiteral("unexpected contents payload")},
        {"not JSON", HttpReply::json("<html>"), Case::decoding},
        {"content that is not the value", envelope(QString::fromLatin1(QByteArray("[1]").toBase64())), Case::decoding},
        {"not found", HttpReply::json(R"({"message":"Not Found"})", 404), Case::absent},
        {"bad credentials", HttpReply::json(R"({"message":"Bad credentials"})", 401), Case::api, 401,
         QStringLiteral(R"({"message":"Bad credentials"})")},
        {"a long error", HttpReply::text(longText.toUtf8(), 500), Case::api, 500, longText},
        {"an error that is not UTF-8", HttpReply::text("\xff\xfe\xfd", 503), Case::api, 503, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("GET", QStringLiteral("/repos/owner/relay/contents/x.json"), c.reply);
        auto task = relay().get<QJsonObject>(QStringLiteral("x.json"), asObject);
        try {
            const auto remote = awaitTask(std::move(task));
            if (c.outcome == Case::value) {
                EXPECT_EQ(remote.value, asObject(payload));
                EXPECT_EQ(remote.sha, "abc");
            } else {
                // A case that should have failed but returned normally ends up here and is
                // reported, since its outcome is not `absent`.
                EXPECT_EQ(c.outcome, Case::absent);
                EXPECT_FALSE(remote.value);
                EXPECT_FALSE(remote.sha);
            }
        } catch (const RelayError& error) {
            ASSERT_EQ(c.outcome, Case::api);
            EXPECT_EQ(error.kind(), RelayError::api);
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.text(), c.text);
            // text() keeps the whole body, while the description shows its first 120 characters:
            // of the 300 in the long case, 180 are cut.
            EXPECT_EQ(error.description(), QStringLiteral("Relay failed (HTTP %1): %2").arg(c.status).arg(c.text.left(120)));
        } catch (const GitHubRelay::DecodingError&) {
            EXPECT_EQ(c.outcome, Case::decoding);
        }
    }
}

TEST_F(GitHubRelayTest, WriteRepliesTable)
{
    struct Case {
        const char* name;
        HttpReply reply;
        enum { sha, conflict, api, decoding } outcome;
        int status = 0;
        QString text = {};
    };
    // Both 409 and 422 mean that the sha did not fit the file, so both become conflicts. A 404 is
    // an API error here, unlike for a read: there is no "absent" result for a write. A success
    // reply must still contain the new sha as a string.
    const QList<Case> cases{
        {"created", HttpReply::json(R"({"content":{"sha":"n1"}})", 201), Case::sha},
        {"stale sha", HttpReply::json(R"({"message":"does not match"})", 409), Case::conflict},
        {"missing sha", HttpReply::json(R"({"message":"sha wasn't supplied"})", 422), Case::conflict},
        {"no content", HttpReply::json("{}", 200), Case::api, 200, QStringLiteral("no sha in response")},
        {"sha of another type", HttpReply::json(R"({"content":{"sha":5}})", 200), Case::api, 200,
         QStringLiteral("no sha in response")},
        {"not JSON", HttpReply::json("ok", 200), Case::decoding},
        {"forbidden", HttpReply::json(R"({"message":"Resource not accessible"})", 403), Case::api, 403,
         QStringLiteral(R"({"message":"Resource not accessible"})")},
        {"not found", HttpReply::json(R"({"message":"Not Found"})", 404), Case::api, 404,
         QStringLiteral(R"({"message":"Not Found"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("PUT", QStringLiteral("/repos/owner/relay/contents/x.json"), c.reply);
        auto task = relay().putData(QStringLiteral("x.json"), "{}", QStringLiteral("m"), QStringLiteral("old"));
        try {
            EXPECT_EQ(awaitTask(std::move(task)), "n1");
            // Reached only when nothing was thrown, so it catches a case that was meant to fail.
            EXPECT_EQ(c.outcome, Case::sha);
        } catch (const RelayError& error) {
            // A conflict is told by its kind alone; status and text are checked only for the API
            // errors.
            if (c.outcome == Case::conflict) {
                EXPECT_EQ(error.kind(), RelayError::conflict);
            } else {
                ASSERT_EQ(c.outcome, Case::api);
                EXPECT_EQ(error.kind(), RelayError::api);
                EXPECT_EQ(error.status(), c.status);
                EXPECT_EQ(error.text(), c.text);
            }
        } catch (const GitHubRelay::DecodingError&) {
            EXPECT_EQ(c.outcome, Case::decoding);
        }
    }
}

// A delete goes out as DELETE with the commit message and the sha read; a
// file another device changed meanwhile is refused, one already gone counts
// as deleted.
TEST_F(GitHubRelayTest, FilesAreDeletedGuardedBySha)
{
    const Relay client = relay();
    // Two writes, so that `first` is a real but outdated sha and `second` the current one.
    const QString first = awaitTask(client.putData(QStringLiteral("sessions/a.json"), "{}", QStringLiteral("m"), std::nullopt));
    const QString second =
        awaitTask(client.putData(QStringLiteral("sessions/a.json"), "{\"x\":1}", QStringLiteral("m"), first));

    const auto stale = relayErrorOf(client.remove(QStringLiteral("sessions/a.json"), QStringLiteral("gone"), first));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->kind(), RelayError::conflict);
    // The refused delete must leave the newer version in place.
    ASSERT_TRUE(api.file(QStringLiteral("sessions/a.json")));

    // Drops the earlier traffic, so that the single request counted below is the delete.
    server.clearRequests();
    awaitTask(client.remove(QStringLiteral("sessions/a.json"), QStringLiteral("session deleted from mac"), second));
    EXPECT_FALSE(api.file(QStringLiteral("sessions/a.json")));
    EXPECT_EQ(api.commitMessages().last(), "session deleted from mac");
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.target, "/repos/owner/relay/contents/sessions/a.json");
    EXPECT_EQ(request.header("Authorization"), "Bearer ghp-test-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The whole body is compared, so the message and the sha are its only keys.
    EXPECT_EQ(asObject(request.body), (QJsonObject{{"message", "session deleted from mac"}, {"sha", second}}));

    // Already gone: nothing to refuse, and no commit.
    const int commits = api.commitCount();
    // Returns normally, though the sha names a version that is no longer there. A caller can
    // therefore repeat a delete whose outcome it does not know.
    awaitTask(client.remove(QStringLiteral("sessions/a.json"), QStringLiteral("again"), second));
    EXPECT_EQ(api.commitCount(), commits);

    // The scripted 403 shows that only a missing file counts as deleted; other refusals still
    // reach the caller with their status.
    server.enqueue("DELETE", QStringLiteral("/repos/owner/relay/contents/sessions/b.json"),
                   HttpReply::json(R"({"message":"Resource not accessible"})", 403));
    const auto refused = relayErrorOf(client.remove(QStringLiteral("sessions/b.json"), QStringLiteral("m"), second));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), RelayError::api);
    EXPECT_EQ(refused->status(), 403);
}

TEST_F(GitHubRelayTest, TransportFailuresPassThrough)
{
    HttpReply drop;
    drop.drop = true;
    // Qt sends a GET again once when the connection closes without a reply.
    server.enqueue("GET", QStringLiteral("/repos/owner/relay/contents/x.json"), drop);
    // The second drop meets the repeated request. With only one queued, the repeat would not be
    // dropped and no transport error would come up.
    server.enqueue("GET", QStringLiteral("/repos/owner/relay/contents/x.json"), drop);
    EXPECT_THROW(awaitTask(relay().list(QStringLiteral("x.json"))), UrlError);
    // Port 1 on the loopback address is expected to have no listener, so this covers a connection
    // that is never made, next to the one above that is cut. Both give a UrlError, not a
    // RelayError, because there is no reply to judge.
    const Relay nowhere(api.token(), api.repo(), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_THROW(awaitTask(nowhere.getRaw(QStringLiteral("x.json"))), UrlError);
}

// A long meeting's file: the body goes out through curl, and the file is
// too large for the API to inline, so the read takes the raw path.
TEST_F(GitHubRelayTest, LargeFilesGoThroughCurlAndComeBackRaw)
{
    QJsonArray segments;
    for (int i = 0; i < 2000; ++i)
        segments.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("segment %1 of a long meeting").arg(i)}});
    const QJsonObject big{{QStringLiteral("segments"), segments}};
    // Lowers the size above which the fake stops inlining content to 16 KiB, so a moderate file is
    // enough to take the path for large ones.
    api.inlineLimit = 16 * 1024;
    const Relay client = relay();
    const QString sha = awaitTask(client.put(QStringLiteral("sessions/long.json"), big, QStringLiteral("m"), std::nullopt));
    // Makes sure the file really is over the limit. Each text has at least 27 characters, so 2000
    // of them come to 54,000 before any JSON around them, above both 16 and 32 KiB.
    ASSERT_GT(api.file("sessions/long.json")->size(), 32 * 1024);
    // Has to be looked at before the read below, which replaces the last request.
    EXPECT_TRUE(server.lastRequest().header("User-Agent").startsWith("curl/")) << "sent by curl";
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer ghp-test-token");
    EXPECT_EQ(sha, api.sha("sessions/long.json"));

    const auto read = awaitTask(client.get<QJsonObject>(QStringLiteral("sessions/long.json"), asObject));
    EXPECT_EQ(read.value, big);
    // The sha is still reported although the content came as raw bytes, so a large file can be
    // guarded on its next write like a small one.
    EXPECT_EQ(read.sha, sha);
    // The last request of the read asked for raw bytes, which shows that the content did not come
    // from the envelope.
    EXPECT_EQ(server.lastRequest().header("Accept"), "application/vnd.github.raw+json");
}

} // namespace
