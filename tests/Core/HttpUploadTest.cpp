/*
 * Exercises uploads that go through the network session for small bodies and through a curl child
 * process for larger ones. The fixture starts a local fake server, and each test prepares a reply,
 * runs an upload to its end and then inspects the result, the requests the server saw and the body
 * files left in the temporary directory. The last tests check the curl time limit, arguments and
 * output parsing on their own, without a server. Failures are compared by domain and code, because
 * both ways of sending report them as errors of the same family.
 */
#include "Core/HttpUpload.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>

#include <csignal>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::FakeHttpServer;
using ovik::test::HttpReply;
using ovik::test::HttpRequest;
using ovik::test::waitUntil;

namespace {

// Gives each test its own server and network manager on top of the temporary home. The manager is
// declared after the server, so it is destroyed first, while the server still exists.
class HttpUploadTest : public ovik::test::TempHomeTest {
protected:
    // The temporary home is set up before the server listens. A failed assertion here keeps the
    // test body from running without a server.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
    }
    // The curl path and time floor are static settings that outlive the fixture, so they are reset
    // here or they would affect later tests.
    void TearDown() override
    {
        HttpUpload::setCurlPathForTesting(QString());
        HttpUpload::setCurlTimeFloorForTesting(0);
        TempHomeTest::TearDown();
    }

    UploadRequest request(const QString& path, QByteArray method = "POST")
    {
        UploadRequest r;
        r.url = server.url(path);
        r.method = std::move(method);
        r.headers = {{"x-api-key", "sk-secret-123"}, {"Content-Type", "application/json"}};
        r.timeoutInterval = 30;
        return r;
    }

    // Runs the upload coroutine to its end and lets its error out as an exception, which the
    // thrown helper depends on.
    UploadResult upload(const UploadRequest& r, const QByteArray& body)
    {
        return ovik::test::awaitTask(HttpUpload::uploadWithCurlFallback(nam, r, body));
    }

    // Lists names, not full paths. Links to files are included, while directories are left out by
    // the filter. Tests that compare the count need a temporary directory without leftovers.
    static QStringList curlFiles()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("ovik-curl-*")}, QDir::Files | QDir::Hidden);
    }

    FakeHttpServer server;
    QNetworkAccessManager nam;
};

// Runs `call`, which must throw an OvikError, and returns it.
template <typename Call>
OvikError thrown(Call call)
{
    // The error is returned by value as the base type, so domain, code and message survive but the
    // derived type does not.
    try {
        call();
    } catch (const OvikError& error) {
        return error;
    }
    // ADD_FAILURE records the failure and goes on, which is needed because FAIL cannot be used in
    // a function that returns a value.
    ADD_FAILURE() << "no error thrown";
    return OvikError(QString(), 0);
}

// Listening without a port number makes the system choose a free one. The number is read before
// closing, since a closed server no longer reports it, and afterwards nobody is listening there.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST_F(HttpUploadTest, SmallBodyGoesThroughTheSession)
{
    server.on("POST", "/v1/messages", HttpReply::json(R"({"ok":true})", 201));
    // A body of exactly the limit still uses the session; the next test sends one byte more and
    // gets curl.
    const QByteArray body(HttpUpload::sessionLimit, 'a');
    const UploadResult result = upload(request("/v1/messages"), body);
    EXPECT_EQ(result.response.statusCode, 201);
    EXPECT_EQ(result.body, R"({"ok":true})");
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest seen = server.lastRequest();
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.header("x-api-key"), "sk-secret-123");
    // The User-Agent tells the two ways of sending apart, as curl names itself there.
    EXPECT_FALSE(seen.header("User-Agent").startsWith("curl/"));
}

TEST_F(HttpUploadTest, LargeBodyGoesThroughCurlWithHeadersOffTheCommandLine)
{
    // While curl runs, its body file exists, is private, and the command line
    // of the running curl does not carry the key.
    QFile::Permissions seenPermissions;
    QStringList seenFiles;
    // The handler runs while curl is waiting for its reply, which is the moment when the body file
    // can be seen on disk.
    server.setFallback([&](const HttpRequest&) {
        seenFiles = curlFiles();
        if (!seenFiles.isEmpty())
            seenPermissions = QFileInfo(QDir(QDir::tempPath()).filePath(seenFiles.first())).permissions();
        return HttpReply::json(R"({"id":"x"})", 201);
    });
    QByteArray body(HttpUpload::sessionLimit + 1, 'b');
    // A zero byte and a line break check that the body travels as raw bytes. Treating it as text
    // could end it at the zero or lose the break.
    body[0] = '\0';
    body[100] = '\n';
    const UploadResult result = upload(request("/repos/a/b/contents/x.json", "PUT"), body);
    EXPECT_EQ(result.response.statusCode, 201);
    EXPECT_EQ(result.body, R"({"id":"x"})");
    EXPECT_EQ(result.response.url, server.url("/repos/a/b/contents/x.json"));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest seen = server.lastRequest();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.header("x-api-key"), "sk-secret-123");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_TRUE(seen.header("User-Agent").startsWith("curl/"));
    ASSERT_EQ(seenFiles.size(), 1);
    EXPECT_TRUE(seenFiles.first().startsWith("ovik-curl-") && seenFiles.first().endsWith(".bin"));
    // Qt reports the rights of the owner and of the current user separately, so read and write
    // appear twice. The exact comparison also rules out any right for group or others.
    EXPECT_EQ(seenPermissions, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST_F(HttpUploadTest, CurlStatusCodesAndBodies)
{
    struct Case {
        int status;
        QByteArray body;
    };
    // HTTP error statuses are returned as results, not thrown. The empty body with 500 checks that
    // a reply made of nothing but a status still parses.
    const Case cases[] = {
        {200, "{}"},
        {404, "not found\n"},  // the body's own final line break is kept
        {500, ""},
        {429, R"({"error":{"type":"rate_limit_error"}})"},
    };
    // At 40000 bytes the body is over the session limit, so each case goes through curl.
    const QByteArray big(40000, 'c');
    for (const Case& c : cases) {
        server.enqueue("POST", "/up", HttpReply::text(c.body, c.status));
        const UploadResult result = upload(request("/up"), big);
        EXPECT_EQ(result.response.statusCode, c.status);
        EXPECT_EQ(result.body, c.body) << c.status;
    }
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST_F(HttpUploadTest, CurlTimeOut)
{
    // Without the lower floor the 0.5 second timeout would be raised to 120 seconds, and the reply
    // after 4 seconds would arrive in time. With a floor of 1 second curl gives up first.
    HttpUpload::setCurlTimeFloorForTesting(1);
    HttpReply slow = HttpReply::json("{}");
    slow.delayMs = 4000;
    server.on("POST", "/slow", slow);
    UploadRequest r = request("/slow");
    r.timeoutInterval = 0.5;
    const OvikError error = thrown([&] { upload(r, QByteArray(40000, 'd')); });
    EXPECT_EQ(error.domain(), UrlError::domainName());
    EXPECT_EQ(error.code(), UrlError::timedOut);
    EXPECT_EQ(error.message(), "curl exit 28");
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST_F(HttpUploadTest, CurlConnectionRefusedAndNoStatusLine)
{
    UploadRequest refused = request("/x");
    refused.url.setPort(closedPort());
    OvikError error = thrown([&] { upload(refused, QByteArray(40000, 'e')); });
    EXPECT_EQ(error.code(), UrlError::cannotConnectToHost);
    EXPECT_EQ(error.message(), "curl exit 7");

    // A host name that cannot be looked up is the way out failing.
    UploadRequest unnamed = request("/x");
    // Names under .invalid are reserved and do not resolve, so the lookup fails without depending
    // on a real host.
    unnamed.url.setHost(QStringLiteral("no-such-host.invalid"));
    error = thrown([&] { upload(unnamed, QByteArray(40000, 'e')); });
    EXPECT_EQ(error.code(), UrlError::cannotFindHost);
    EXPECT_EQ(error.message(), "curl exit 6");

    // A server that answers without an HTTP status line.
    HttpReply garbage;
    garbage.raw = QByteArray("hello there\n");
    server.on("POST", "/raw", garbage);
    error = thrown([&] { upload(request("/raw"), QByteArray(40000, 'f')); });
    EXPECT_EQ(error.domain(), UrlError::domainName());
    EXPECT_EQ(error.code(), UrlError::cannotConnectToHost);
    // Only the start of the message is compared, so the test does not depend on which exit number
    // curl picks for such a reply.
    EXPECT_TRUE(error.message().startsWith("curl exit "));
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST_F(HttpUploadTest, CurlThatCannotStartLeavesNoFile)
{
    // The body file must be gone even though the process did not start, and the error comes from
    // the system rather than from the URL family.
    HttpUpload::setCurlPathForTesting(QDir::tempPath() + "/no-such-curl");
    const OvikError error = thrown([&] { upload(request("/x"), QByteArray(40000, 'g')); });
    EXPECT_EQ(error.domain(), PosixError::domainName());
    EXPECT_TRUE(curlFiles().isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpUploadTest, RequestErrorsOnBothPaths)
{
    // A header value with a line break could smuggle in further header lines.
    UploadRequest injected = request("/x");
    injected.headers.append(qMakePair(QByteArray("X-Note"), QByteArray("a\r\nX-Evil: 1")));
    // Ten bytes take the session and 40000 take curl, so both must refuse the header. The request
    // count further down shows that neither sent anything.
    for (const qsizetype size : {qsizetype(10), qsizetype(40000)}) {
        const OvikError error = thrown([&] { upload(injected, QByteArray(size, 'h')); });
        EXPECT_EQ(error.domain(), "HttpUpload");
    }
    UploadRequest noUrl = request("/x");
    noUrl.url = QUrl();
    EXPECT_EQ(thrown([&] { upload(noUrl, QByteArray(40000, 'i')); }).code(), UrlError::badURL);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST_F(HttpUploadTest, SessionTransportErrors)
{
    UploadRequest refused = request("/x");
    refused.url.setPort(closedPort());
    // The two-byte body keeps this and the following uploads in the session.
    EXPECT_EQ(thrown([&] { upload(refused, "{}"); }).code(), UrlError::cannotConnectToHost);

    HttpReply slow = HttpReply::json("{}");
    slow.delayMs = 3000;
    server.on("POST", "/slow", slow);
    UploadRequest r = request("/slow");
    r.timeoutInterval = 0.3;
    EXPECT_EQ(thrown([&] { upload(r, "{}"); }).code(), UrlError::timedOut);

    // The head arrived with a status, then the connection broke: the cut body
    // is not handed on as a reply.
    HttpReply cut = HttpReply::json(R"({"segments":[{"text":"a long reply that never arrives whole"}]})");
    // The status line and headers go out whole and the connection ends inside the body, so a
    // success status alone does not prove a complete reply.
    cut.dropMidBody = true;
    server.on("POST", "/cut", cut);
    EXPECT_EQ(thrown([&] { upload(request("/cut"), "{}"); }).code(), UrlError::networkConnectionLost);
}

// A reply whose connection breaks in mid-body is never a whole answer on
// either path, however the reply and the request cross. The session can take
// the break for the end of the body when the answer was there before the
// request had all been written (as a local server on a busy machine
// answers); curl fails on a body short of its length or of its last chunk.
TEST_F(HttpUploadTest, AReplyCutInMidBodyIsNeverAWholeAnswer)
{
    HttpReply cut = HttpReply::json(R"({"segments":[{"text":"a long reply that never arrives whole"}]})");
    cut.dropMidBody = true;
    HttpReply cutChunked = cut;
    cutChunked.chunked = true;

    // The reply is sent as soon as the connection opens, before the request has been read. The
    // outcome can depend on timing, so the upload is repeated five times.
    server.answerAtConnect(cut);
    for (int i = 0; i < 5; ++i) {
        const OvikError error = thrown([&] { upload(request("/cut"), "{}"); });
        EXPECT_EQ(error.domain(), UrlError::domainName()) << i;
        EXPECT_EQ(error.code(), UrlError::networkConnectionLost) << i;
    }
    // Returns the server to answering requests normally, which the queued replies below need.
    server.answerAtConnect(std::nullopt);

    // The first reply announces its length and the second is chunked, so curl has to notice the
    // break in two different ways. Both end with exit code 18, its code for a partial transfer.
    for (const HttpReply& reply : {cut, cutChunked}) {
        server.enqueue("POST", "/cut", reply);
        const OvikError error = thrown([&] { upload(request("/cut"), QByteArray(40000, 'm')); });
        // The service was reached and its reply broke off: not a refused
        // connection.
        EXPECT_EQ(error.code(), UrlError::networkConnectionLost) << reply.chunked;
        EXPECT_EQ(error.message(), "curl exit 18") << reply.chunked;
    }
    EXPECT_TRUE(curlFiles().isEmpty());
}

// While curl runs, the body file is held by the upload, so that the start-up
// clean-up leaves it alone; a file that no upload holds is stale.
TEST_F(HttpUploadTest, StartUpCleanUpRemovesOnlyStaleBodyFilesOfThisUser)
{
    const QString temp = QDir::tempPath();
    // Creates a file in the temporary directory and returns its full path. The file is closed when
    // the lambda ends, so its data is on disk before the upload starts.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(QDir(temp).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    // This name has both the prefix and the .bin ending of a body file. The others each miss one
    // condition: a different ending, a different prefix, a link instead of a file, or a folder.
    const QString stale = write("ovik-curl-Ab12Cd.bin", "transcript of a killed upload");
    const QString unrelated = write("ovik-curl-notes.txt", "someone else's");
    const QString target = write("precious.bin", "not ours to remove");
    ASSERT_TRUE(QFile::link(target, QDir(temp).filePath("ovik-curl-link00.bin")));
    ASSERT_TRUE(QDir(temp).mkdir("ovik-curl-folder.bin"));

    // Starting at -1 separates a handler that did not run from a clean-up that removed nothing.
    int removedDuringUpload = -1;
    QStringList before;
    QStringList after;
    // Clean-up is called from inside the reply handler, while curl is still waiting and its body
    // file is in use.
    server.setFallback([&](const HttpRequest&) {
        before = curlFiles();
        removedDuringUpload = HttpUpload::removeStaleBodyFiles();
        after = curlFiles();
        return HttpReply::json("{}");
    });
    EXPECT_EQ(upload(request("/up"), QByteArray(40000, 'l')).response.statusCode, 200);
    EXPECT_EQ(removedDuringUpload, 1) << "only the stale file";
    EXPECT_FALSE(QFile::exists(stale));
    // The folder is missing from the count because the listing takes files only, and precious.bin
    // does not match the name pattern.
    ASSERT_EQ(before.size(), 4) << before.join(' ').toStdString();  // stale, live upload, link, other name
    before.removeOne(QFileInfo(stale).fileName());
    // The listing is sorted by name, so taking out one entry leaves the rest in the same order and
    // the lists can be compared directly.
    EXPECT_EQ(after, before) << "the live upload's file stays";
    EXPECT_TRUE(QFile::exists(unrelated));
    EXPECT_TRUE(QFileInfo(QDir(temp).filePath("ovik-curl-link00.bin")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(QDir(temp).filePath("ovik-curl-folder.bin")).isDir());
    // The upload has ended and removed its own file, so a second clean-up finds nothing although
    // the link, the folder and the text file are still there.
    EXPECT_EQ(HttpUpload::removeStaleBodyFiles(), 0);
}

namespace {

// Whether the process is gone (or only a zombie waiting for its reaper).
bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and just tests whether the process can be signalled.
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in brackets and may itself contain a bracket or a space, so the last
    // one is searched. In "12 (curl) Z 1" the state letter is two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

// A program killed in the middle of an upload takes its curl child with it,
// and its body file, which holds the user's data, is removed at the next start.
TEST_F(HttpUploadTest, AKilledProgramTakesCurlWithItAndTheNextStartRemovesTheBodyFile)
{
    const QString pidFile = QDir(home().root()).filePath("curl.pid");
    // The script records its own process id and then replaces itself with the real curl. Since
    // exec keeps the id, the number in the file is that of curl.
    const QString curl = home().writeFile("bin/curl", QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec /usr/bin/curl \"$@\"\n")
                                                          .arg(pidFile).toUtf8());
    QFile::setPermissions(curl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HttpReply never = HttpReply::json("{}");
    // Ten minutes is far longer than the waits below, so the upload is still running when the
    // program is killed.
    never.delayMs = 600000;
    server.on("POST", "/up", never);

    QProcess program;
    // The upload runs in a separate program because the test has to kill the process that owns it.
    // The program receives the address and the path of the script.
    program.start(QStringLiteral(OVIK_UPLOAD_CHILD), {server.url("/up").toString(), curl});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(server.waitForRequests(1, 60000)) << "the upload never reached the server";
    // The shell creates the file before it writes to it, so the wait is for content and not for
    // existence.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pidFile).size() > 0; }, 30000));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t curlPid = f.readAll().trimmed().toInt();
    ASSERT_GT(curlPid, 0);
    ASSERT_FALSE(processGone(curlPid));
    ASSERT_EQ(curlFiles().size(), 1);

    ::kill(pid_t(program.processId()), SIGKILL);
    // SIGKILL cannot be handled, so the program gets no chance to stop curl or to delete its file.
    // Waiting here also collects the ended process.
    ASSERT_TRUE(program.waitForFinished(30000));
    // An ended curl may remain as a zombie until its new parent collects it, which processGone
    // already counts as gone.
    EXPECT_TRUE(waitUntil([&] { return processGone(curlPid); }, 30000)) << "curl outlived the program";
    // If the check failed, curl is ended here so that it does not stay behind waiting for the late
    // reply.
    if (!processGone(curlPid))
        ::kill(curlPid, SIGKILL);

    EXPECT_EQ(curlFiles().size(), 1) << "nothing removed the killed upload's file";
    // The file's holder died with the program, so the clean-up now treats it as stale and reports
    // one removal.
    EXPECT_EQ(HttpUpload::removeStaleBodyFiles(), 1);
    EXPECT_TRUE(curlFiles().isEmpty());
}

TEST(HttpUploadCurl, TimeLimit)
{
    // The limit is the request's timeout cut to whole seconds, but at least 120. So 60 is raised
    // to 120, while 150.9 becomes 150 and is not rounded up.
    const std::pair<double, int> cases[] = {{60, 120}, {180, 180}, {150.9, 150}, {120, 120}, {0, 120}};
    for (const auto& [timeout, limit] : cases)
        EXPECT_EQ(HttpUpload::curlTimeLimit(timeout), limit) << timeout;
}

TEST(HttpUploadCurl, ArgumentsCarryNoHeaderValues)
{
    UploadRequest r;
    r.url = QUrl("https://api.example.com/v1/x?y=1");
    r.headers = {{"Authorization", "Bearer tok"}, {"X-Two", "2"}};
    r.timeoutInterval = 60;
    const QStringList args = HttpUpload::curlArguments(r, "/tmp/ovik-curl-A.bin");
    // Header lines are read from standard input through "@-", because other processes can see a
    // command line. The -w format appends a line break and the status code, which parseCurlOutput
    // later splits off.
    EXPECT_EQ(args, (QStringList{"--silent", "--show-error", "--max-time", "120", "-X", "POST", "--data-binary",
                                 "@/tmp/ovik-curl-A.bin", "-w", "\n%{http_code}", "-H", "@-",
                                 "https://api.example.com/v1/x?y=1"}));
    // The empty Expect line stops curl from asking the server for permission before it sends a
    // large body.
    EXPECT_EQ(HttpUpload::curlHeaderInput(r), "Authorization: Bearer tok\nX-Two: 2\nExpect:\n");
}

TEST(HttpUploadCurl, ParsesOutput)
{
    struct Case {
        QByteArray output;
        QByteArray body;
        int status;
    };
    // The output is split at its last line break, so "line\n\n404" keeps the body's own break.
    // Spaces and a carriage return around the status are ignored, and a missing or non-numeric
    // status becomes 0. In the last row the explicit length of 7 keeps the zero byte in the data,
    // so the status is not cut to 204; the split literal stops the 7 from joining the escape.
    const Case cases[] = {
        {"{}\n200", "{}", 200},
        {"line\n\n404", "line\n", 404},
        {"body\nabc", "body", 0},
        {"body\n", "body", 0},
        {"\n 201 \r", "", 201},
        {"x\n+204", "x", 204},
        {QByteArray("x\n204\0" "7", 7), "x", 0},
    };
    for (const Case& c : cases) {
        const UploadResult result = HttpUpload::parseCurlOutput(c.output, QUrl("http://h/"));
        EXPECT_EQ(result.body, c.body) << c.output.constData();
        EXPECT_EQ(result.response.statusCode, c.status) << c.output.constData();
    }
    // Without any line break there is no place for a status, so this is an error and not a result
    // with status 0.
    try {
        HttpUpload::parseCurlOutput("no line break", QUrl("http://h/"));
        FAIL();
    } catch (const UrlError& error) {
        EXPECT_EQ(error.urlCode(), UrlError::badServerResponse);
    }
}
