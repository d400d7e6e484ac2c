/*
 * Runs the transcriber against a local fake HTTP server and checks the bytes it sends, the
 * Transcript it builds from a reply and the error it raises when something goes wrong. The fixture
 * starts the server and offers helpers that write an audio file, run the coroutine to its end and
 * turn a thrown error into text. Replies have to be set up on the server before a call starts; the
 * usage log and the chunk folders are read back afterwards, because they are what a call may leave
 * on disk. Parsing, clean-up of repeats and slice planning need no exchange and are called
 * directly. Recordings of 1321 seconds cover the path that cuts, sends and joins slices.
 */
#include "Transcribe/AudioExport.h"
#include "Transcribe/OpenAIDiarizedTranscriber.h"

#include "Core/AIUsageLog.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"

#include "FakeHttpServer.h"
#include "AwaitTask.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::FakeHttpServer;
using ovik::test::HttpReply;
using ovik::test::HttpRequest;
using Seg = Transcript::Segment;

namespace {

// Tests that use this reply count on its two segments, on "en" as the language and on there being
// no confidence value in it.
const QByteArray kReply = R"({"task":"transcribe","language":"en","text":"hi there",
  "segments":[{"text":"hi","start":0.5,"end":1.0,"speaker":"A"},{"text":"there","start":1.2,"end":2.0,"speaker":"B"}]})";

// GoogleTest builds a new fixture object for each test, so the server's request count starts at
// zero every time.
class OpenAIDiarizedTranscriberTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since tmp() depends on the home it prepares. A fatal failure
        // in SetUp keeps the test body from running, so no test goes on without a listening
        // server.
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
    }

    QString tmp(const QString& name) { return QDir(home().tempDir()).filePath(name); }

    // The length 20 is given explicitly: 2 control bytes, 16 characters of text and the final CR
    // LF. That line ending inside the content would expose a body builder that trims or rewrites
    // the file. The bytes are no audio, so no duration can be read from them.
    QString smallFile(const QString& name, const QByteArray& bytes = QByteArray("\x01\x02not really audio\r\n", 20))
    {
        // The file is closed, and so flushed, when f goes out of scope on return; callers
        // therefore find the complete content on disk.
        QFile f(tmp(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Without a session of its own, as the application builds it: requests
    // go through the application's shared session.
    OpenAIDiarizedTranscriber transcriber(QNetworkAccessManager* session = nullptr)
    {
        // The address comes from the running server, so this may be called only after SetUp has
        // made it listen.
        return OpenAIDiarizedTranscriber(QStringLiteral("sk-test"), QStringLiteral("gpt-4o-transcribe-diarize"),
                                         server.url(QStringLiteral("/v1/audio/transcriptions")), session);
    }

    Transcript run(const QString& file, TranscriptHints hints = {}, CaptureChannel channel = CaptureChannel::systemAudio)
    {
        // The temporary transcriber lives until the end of the full expression, which is after
        // awaitTask has returned, so it outlasts the call it started.
        return ovik::test::awaitTask(transcriber().transcribe(file, channel, hints));
    }

    // The description of whatever run() throws.
    QString failure(const QString& file)
    {
        // The specific error type is caught first. Another exception gets the prefix "other: " and
        // a normal return gives "no failure", so neither can match an expected OpenAI message by
        // accident, and both show up readably in the comparison.
        try {
            run(file);
        } catch (const OpenAITranscriptionError& e) {
            return e.description();
        } catch (const std::exception& e) {
            return QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }

    // A log that does not exist gives an empty list, which is how tests see that nothing was
    // recorded. The piece after the last newline is blank and skipped, while a line that is not
    // JSON still counts, as an empty object.
    QList<QJsonObject> usageLines()
    {
        QList<QJsonObject> lines;
        QFile f(AIUsageLog::fileURL());
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    // Looks in QDir::tempPath(), not in the folder tmp() uses. A folder of this name counts
    // whoever made it, so the checks for an empty list need the directory to hold none beforehand.
    QStringList chunkFolders() { return QDir(QDir::tempPath()).entryList({QStringLiteral("ovik-chunks-*")}, QDir::Dirs); }

    FakeHttpServer server;
};

// The whole body is compared, not just searched for its parts, so a change in part order, a header
// or a single line break fails here.
TEST_F(OpenAIDiarizedTranscriberTest, SendsTheMultipartBodyByteForByte)
{
    server.on("POST", "/v1/audio/transcriptions", HttpReply::json(kReply));
    const QByteArray audio("\x01\x02not really audio\r\n", 20);
    const QString file = smallFile(QStringLiteral("microphone.m4a"), audio);
    // Two languages are hinted, but the expected body has one language part, with the first of
    // them, "ko". The name "Kim" has no part in the body at all.
    const Transcript t = run(file, TranscriptHints{{QStringLiteral("Kim")}, {"ko", "en"}});

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest req = server.lastRequest();
    EXPECT_EQ(req.header("Authorization"), QByteArray("Bearer sk-test"));
    const QByteArray contentType = req.header("Content-Type");
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=ovik-"));
    // The boundary differs from call to call, so it is taken from the received header; 9 is the
    // length of "boundary=".
    const QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
    // Five characters for "ovik-" and 36 more, the length of a UUID written without braces.
    EXPECT_EQ(boundary.size(), 5 + 36);
    // Neighbouring literals are joined before + is applied, so each line's closing CR LF runs
    // straight into the next "--". The CR LF after the audio belongs to the delimiter and comes on
    // top of the one the audio itself ends with.
    const QByteArray expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-transcribe-diarize\r\n"
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\ndiarized_json\r\n"
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"chunking_strategy\"\r\n\r\nauto\r\n"
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nko\r\n"
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"microphone.m4a\"\r\n"
        "Content-Type: audio/mp4\r\n\r\n" + audio + "\r\n"
        "--" + boundary + "--\r\n";
    EXPECT_EQ(req.body, expected);

    ASSERT_EQ(t.segments.size(), 2);
    // The channel is the one passed to the call, as the reply carries none. The language is the
    // reply's "en", although "ko" was the first hint.
    EXPECT_EQ(t.channel, CaptureChannel::systemAudio);
    EXPECT_EQ(t.languageCode, QStringLiteral("en"));
    EXPECT_EQ(t.segments[1].text, QStringLiteral("there"));
    EXPECT_EQ(t.segments[1].speakerLabel, QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(t.segments[1].start, 1.2);
    EXPECT_FALSE(t.segments[0].confidence.has_value());
    // The file's duration cannot be read, so no usage line is written.
    EXPECT_TRUE(usageLines().isEmpty());

    // With no language hinted the part is left out altogether, not sent with an empty value.
    run(file, TranscriptHints{{}, {}});
    EXPECT_FALSE(server.lastRequest().body.contains("name=\"language\""));
}

TEST_F(OpenAIDiarizedTranscriberTest, ContentTypesByExtension)
{
    // "a.MP3" shows that case does not matter. An extension outside the table and a name without
    // one both end up as application/octet-stream.
    const QList<std::pair<QString, QString>> cases = {
        {"a.wav", "audio/wav"}, {"a.MP3", "audio/mpeg"}, {"a.m4a", "audio/mp4"}, {"a.mp4", "audio/mp4"},
        {"a.webm", "audio/webm"}, {"a.flac", "audio/flac"}, {"a.ogg", "audio/ogg"}, {"a.caf", "application/octet-stream"},
        {"noext", "application/octet-stream"}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(OpenAIDiarizedTranscriber::contentType(name), type) << name.toStdString();
}

TEST_F(OpenAIDiarizedTranscriberTest, MapsTheReply)
{
    // Gaps in a segment are filled in: with no times both become 0, and with only a start of 12.5
    // the end is 12.5 too. A null speaker means no label, and the unknown key "extra" is ignored.
    const Transcript t = OpenAIDiarizedTranscriber::mapResponse(
        R"({"language":"ko","segments":[{"text":"a"},{"text":"b","start":12.5},{"text":"c","start":1,"end":2,"speaker":null}],"extra":1})",
        CaptureChannel::mixed);
    ASSERT_EQ(t.segments.size(), 3);
    EXPECT_DOUBLE_EQ(t.segments[0].start, 0);
    EXPECT_DOUBLE_EQ(t.segments[0].end, 0);
    EXPECT_DOUBLE_EQ(t.segments[1].end, 12.5);
    EXPECT_FALSE(t.segments[2].speakerLabel.has_value());
    EXPECT_EQ(t.languageCode, QStringLiteral("ko"));

    // A reply with text but no segments is valid and yields an empty transcript; the text is not
    // turned into a segment without times.
    const Transcript textOnly = OpenAIDiarizedTranscriber::mapResponse(R"({"text":"hello","language":"en"})", CaptureChannel::mixed);
    EXPECT_TRUE(textOnly.segments.isEmpty());
    EXPECT_EQ(textOnly.languageCode, QStringLiteral("en"));

    // Three ways to be unreadable: a segment without its text, input that is not JSON, and JSON
    // whose top level is an array. All have to end in the same kind of error, so callers need to
    // handle just one.
    for (const QByteArray& bad : {QByteArray(R"({"segments":[{"start":1}]})"), QByteArray("not json"), QByteArray("[1]")}) {
        try {
            OpenAIDiarizedTranscriber::mapResponse(bad, CaptureChannel::mixed);
            ADD_FAILURE() << bad.constData();
        } catch (const OpenAITranscriptionError& e) {
            EXPECT_EQ(e.kind(), OpenAITranscriptionError::decoding);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Could not parse the OpenAI transcription response: ")));
        }
    }
}

TEST_F(OpenAIDiarizedTranscriberTest, CollapsesRepeats)
{
    struct SentenceCase { QString in, out; };
    // Both the number and the share of repeats matter. Four of five sentences alike (80%) collapse
    // to one, but four of nine (44%) stay, and so do three of three, being too few. The "Hi" row
    // shows that differing end marks, the ideographic full stop included, do not keep sentences
    // apart, and that the result ends in a plain full stop.
    const QList<SentenceCase> sentences = {
        {"Thank you. Thank you. Thank you. Thank you. Bye.", "Thank you."},
        {"A. A. A. B. C. D. E. F. G.", "A. A. A. B. C. D. E. F. G."},
        {"A. A. A. A. B. C. D. E. F.", "A. A. A. A. B. C. D. E. F."},
        {"Hi! Hi! Hi? Hi\u3002", "Hi."},
        {"One. One. One.", "One. One. One."},
    };
    for (const auto& c : sentences)
        EXPECT_EQ(OpenAIDiarizedTranscriber::collapseRepeatedSentences(c.in), c.out) << c.in.toStdString();

    // Lays the items end to end at one second each, so item n covers n to n+1 and the span of a
    // merged run can be told from its length.
    auto segs = [](const QList<std::pair<QString, std::optional<QString>>>& items) {
        QList<Seg> out;
        double t = 0;
        for (const auto& [text, label] : items) {
            out.append(Seg{text, t, t + 1, std::nullopt, label});
            t += 1;
        }
        return out;
    };
    const std::optional<QString> A = QStringLiteral("A"), B = QStringLiteral("B"), none;
    // Case and outer spaces are ignored when texts are compared. The five merge into one segment
    // that keeps the first start and the last end, 0 to 5, so no time is lost.
    const QList<Seg> five = OpenAIDiarizedTranscriber::collapseRepeatedSegments(
        segs({{"Thank you.", A}, {" thank YOU. ", A}, {"Thank you.", A}, {"Thank you.", A}, {"Thank you.", A}}));
    ASSERT_EQ(five.size(), 1);
    EXPECT_DOUBLE_EQ(five[0].start, 0);
    EXPECT_DOUBLE_EQ(five[0].end, 5);
    // Two in a row are left alone. In the next lines a change of speaker separates equal texts, a
    // missing label does not count as the same speaker as "A", and empty texts are not merged even
    // under one label.
    EXPECT_EQ(OpenAIDiarizedTranscriber::collapseRepeatedSegments(segs({{"Thank you.", A}, {"Thank you.", A}})).size(), 2);
    EXPECT_EQ(OpenAIDiarizedTranscriber::collapseRepeatedSegments(segs({{"Ok.", A}, {"Ok.", B}, {"Ok.", A}})).size(), 3);
    EXPECT_EQ(OpenAIDiarizedTranscriber::collapseRepeatedSegments(segs({{"Ok.", A}, {"Ok.", none}, {"Ok.", none}})).size(), 3);
    EXPECT_EQ(OpenAIDiarizedTranscriber::collapseRepeatedSegments(segs({{"", A}, {"", A}, {"", A}})).size(), 3);
}

TEST_F(OpenAIDiarizedTranscriberTest, ErrorTexts)
{
    const QString file = smallFile(QStringLiteral("systemAudio.m4a"));
    struct Case { HttpReply reply; QString text; };
    // The text after the status is picked in steps: the message inside the JSON error, else the
    // body as received, else "Unknown error.". The last row has an empty message, which counts as
    // none, so the whole JSON body is shown.
    const QList<Case> cases = {
        {HttpReply::json(R"({"error":{"message":"Internal error"}})", 500), "OpenAI transcription failed (HTTP 500): Internal error"},
        {HttpReply::text("<html>Bad gateway</html>", 502), "OpenAI transcription failed (HTTP 502): <html>Bad gateway</html>"},
        {HttpReply::text("", 500), "OpenAI transcription failed (HTTP 500): Unknown error."},
        {HttpReply::json(R"({"error":{"message":""}})", 401), R"(OpenAI transcription failed (HTTP 401): {"error":{"message":""}})"},
    };
    for (const Case& c : cases) {
        // Queued just before the call that uses it, so each expected text is paired with its own
        // reply.
        server.enqueue("POST", "/v1/audio/transcriptions", c.reply);
        EXPECT_EQ(failure(file), c.text);
    }
    // Well-formed JSON of the wrong shape, a number where the list belongs, counts as a parse
    // failure and not as an HTTP one.
    server.enqueue("POST", "/v1/audio/transcriptions", HttpReply::json("{\"segments\": 3}"));
    EXPECT_TRUE(failure(file).startsWith(QStringLiteral("Could not parse the OpenAI transcription response: ")));
    HttpReply dropped;
    dropped.drop = true;
    server.on("POST", "/v1/audio/transcriptions", dropped);  // the network layer may retry once
    const QString transport = failure(file);
    EXPECT_TRUE(transport.startsWith(QStringLiteral("Network error contacting OpenAI: "))) << transport.toStdString();
    EXPECT_EQ(OpenAITranscriptionError::invalid().description(), QStringLiteral("OpenAI returned a response that was not HTTP."));
}

// Whatever breaks the exchange before an HTTP status comes back is a
// transport error, on the session path (small files) and on the curl path
// (every real recording) alike.
TEST_F(OpenAIDiarizedTranscriberTest, FailuresWithoutAnHttpStatusAreTransportErrors)
{
    // Listening without naming a port makes the system pick a free one. It has to be read before
    // close(), because a closed QTcpServer reports port 0.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // shape bends an otherwise good reply into one kind of break. refused marks the case that is
    // made by the address, not by the reply, as it never reaches the server.
    struct Case {
        const char* name;
        std::function<void(HttpReply&)> shape;
        bool refused = false;
    };
    const QList<Case> cases = {
        {"dropped before answering", [](HttpReply& r) { r.drop = true; }},
        {"dropped in the middle of the body", [](HttpReply& r) { r.dropMidBody = true; }},
        {"not HTTP at all", [](HttpReply& r) { r.raw = QByteArray("hello there\n"); }},
        {"refused port", [](HttpReply&) {}, true},
    };
    // The sizes lie on either side of 32768, the value the trace label uses to tell the two paths
    // apart: 20 bytes go through the session, 40000 through curl.
    for (const qsizetype size : {qsizetype(20), qsizetype(40000)}) {
        const QString file = smallFile(QStringLiteral("microphone.m4a"), QByteArray(size, 'a'));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (size > 32768 ? " (curl)" : " (session)"));
            // The reply starts out valid and readable, so a transcriber that missed the break
            // would return a transcript and land on "no error".
            HttpReply reply = HttpReply::json(R"({"segments":[{"text":"a reply that should never be read"}]})");
            c.shape(reply);
            server.on("POST", "/v1/audio/transcriptions", reply);
            // A new transcriber for each case keeps the changed port of the refused case from
            // leaking into the following ones.
            OpenAIDiarizedTranscriber t = transcriber();
            if (c.refused)
                t.endpoint.setPort(closedPort);
            try {
                ovik::test::awaitTask(t.transcribeSingle(file, CaptureChannel::microphone, {}));
                ADD_FAILURE() << "no error";
            } catch (const OpenAITranscriptionError& e) {
                EXPECT_EQ(e.kind(), OpenAITranscriptionError::transport) << e.description().toStdString();
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("Network error contacting OpenAI: ")));
            }
        }
    }
    EXPECT_TRUE(usageLines().isEmpty());
}

// Curl ran to its end but reported no HTTP status: nothing came back over
// HTTP, which is a transport failure, not a reply of some other kind.
TEST_F(OpenAIDiarizedTranscriberTest, CurlWithoutAStatusIsATransportError)
{
    // The script reads all of its input first, so the sender is not cut off by a broken pipe, then
    // prints two lines without a status in them and exits normally. That separates this case from
    // a curl that fails.
    const QString curl = home().writeFile(QStringLiteral("bin/curl"), "#!/bin/sh\ncat > /dev/null\nprintf 'odd\\nxyz'\n");
    QFile::setPermissions(curl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HttpUpload::setCurlPathForTesting(curl);
    // 40000 bytes are enough to take the curl path; a file of the default size would go through
    // the session and never start the script.
    const QString file = smallFile(QStringLiteral("microphone.m4a"), QByteArray(40000, 'a'));
    try {
        ovik::test::awaitTask(transcriber().transcribeSingle(file, CaptureChannel::microphone, {}));
        ADD_FAILURE() << "no error";
    } catch (const OpenAITranscriptionError& e) {
        EXPECT_EQ(e.kind(), OpenAITranscriptionError::transport);
        EXPECT_EQ(e.description(), QStringLiteral("Network error contacting OpenAI: bad server response"));
    }
    // The path is a static setting that outlives this test. Left in place, it would send later
    // large uploads in the same process to the script.
    HttpUpload::setCurlPathForTesting(QString());
}

// A call runs on its own copy of the transcriber: when the transcriber it
// was started from is gone and another sits in its place, the call still
// ends as it began (the usage line names the first transcriber's model).
TEST_F(OpenAIDiarizedTranscriberTest, ACallWhoseTranscriberIsGoneFinishesOnItsOwnCopy)
{
    // The delay keeps the call waiting for its reply while the transcriber it came from is
    // destroyed and replaced below.
    HttpReply slow = HttpReply::json(kReply);
    slow.delayMs = 300;
    server.on("POST", "/v1/audio/transcriptions", slow);
    // Real audio, so that the call has a duration to record after the reply.
    const QString file = tmp(QStringLiteral("microphone.wav"));
    QProcess sox;
    // Two seconds at 8000 samples of 2 bytes make about 32,000 bytes, which stays under the 32768
    // of the curl path, so the upload goes through the session.
    sox.start(QStringLiteral("sox"), {"-n", "-r", "8000", "-c", "1", "-b", "16", file, "synth", "2", "sine", "300"});
    ASSERT_TRUE(sox.waitForFinished(60000));
    // An optional keeps its value in place, so the second emplace builds the other transcriber in
    // the storage of the first. A call that still read from its old object would pick up the other
    // key and model, and not merely happen to find the old values there.
    std::optional<OpenAIDiarizedTranscriber> caller;
    caller.emplace(transcriber());
    // A QCoro task starts at once and runs to its first suspension, so the call is already under
    // way when the caller is reset.
    QCoro::Task<Transcript> call = caller->transcribe(file, CaptureChannel::microphone, {});
    caller.reset();
    caller.emplace(QStringLiteral("sk-other"), QStringLiteral("another-model"), QUrl("http://127.0.0.1:9/"));
    const Transcript t = ovik::test::awaitTask(std::move(call));
    EXPECT_EQ(t.segments.size(), 2);
    EXPECT_EQ(t.channel, CaptureChannel::microphone);
    ASSERT_EQ(server.requestCount(), 1);
    // The key covers what was read before the request went out, the model in the usage line what
    // is read after the reply.
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer sk-test");
    const QList<QJsonObject> usage = usageLines();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage[0].value("model").toString(), QStringLiteral("gpt-4o-transcribe-diarize"));
}

// Without a session of its own the transcriber sends through the
// application's one session; with one, through that.
TEST_F(OpenAIDiarizedTranscriberTest, RequestsGoThroughTheApplicationSessionUnlessOneIsGiven)
{
    server.on("POST", "/v1/audio/transcriptions", HttpReply::json(kReply));
    const QString file = smallFile(QStringLiteral("microphone.m4a"));
    QNetworkAccessManager application;
    QNetworkAccessManager own;
    int viaApplication = 0;
    int viaOwn = 0;
    // A manager emits finished once for each reply that completes on it, so the counters tell
    // which session carried a request.
    QObject::connect(&application, &QNetworkAccessManager::finished, [&] { ++viaApplication; });
    QObject::connect(&own, &QNetworkAccessManager::finished, [&] { ++viaOwn; });
    NetworkSession::install(&application);
    ovik::test::awaitTask(transcriber().transcribe(file, CaptureChannel::microphone, {}));
    ovik::test::awaitTask(transcriber(&own).transcribe(file, CaptureChannel::microphone, {}));
    // The installed pointer refers to a local object. It is withdrawn before that object is
    // destroyed, and it also sets up the last call, which must manage without an installed
    // session.
    NetworkSession::install(nullptr);
    EXPECT_EQ(viaApplication, 1);
    EXPECT_EQ(viaOwn, 1);
    // With nothing installed, the process's fallback session carries it.
    EXPECT_EQ(ovik::test::awaitTask(transcriber().transcribe(file, CaptureChannel::microphone, {})).segments.size(), 2);
    // The count is still 1 after the third request, so that one did not use the manager that was
    // withdrawn; the server's count of 3 shows that it was sent all the same.
    EXPECT_EQ(viaApplication, 1);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(OpenAIDiarizedTranscriberTest, TooLargeFilesAreNeverSent)
{
    QFile f(tmp(QStringLiteral("big.m4a")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing content: 30 × 1024 × 1024 = 31457280
    // bytes, which the message shows as 30.0 MB.
    ASSERT_TRUE(f.resize(31457280));
    f.close();
    EXPECT_EQ(failure(f.fileName()), QStringLiteral("An audio chunk is 30.0 MB, over the 25 MB OpenAI upload limit."));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(chunkFolders().isEmpty());
}

TEST_F(OpenAIDiarizedTranscriberTest, SlicePlans)
{
    struct Case { qint64 bytes; double seconds; int count; double length; };
    // Length and size each ask for a number of slices and the larger wins; the slices then share
    // the duration equally. A slice holds at most 1320 seconds, so 2640 s gives 2 and 2641 s gives
    // 3. Size alone decides for 62914560 bytes, where 1000 s become 3 slices, and for 27000000
    // bytes, where 1300 s become 2.
    const QList<Case> cases = {
        {30000000, 3000, 3, 1000}, {62914560, 1000, 3, 1000.0 / 3}, {1000, 1321, 2, 660.5},
        {1000, 2640, 2, 1320}, {1000, 2641, 3, 2641.0 / 3}, {27000000, 1300, 2, 650},
    };
    for (const Case& c : cases) {
        const auto plan = OpenAIDiarizedTranscriber::planSlices(c.bytes, c.seconds);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_DOUBLE_EQ(plan.length, c.length);
    }
}

TEST_F(OpenAIDiarizedTranscriberTest, ExportFailureNamesTheSlice)
{
    try {
        // The arguments are start and length, so the slice ends at 660.5 + 660.5 = 1321, and the
        // start appears as 660 in whole seconds. Only the beginning of the message is compared;
        // what follows the colon is the reason the export failed.
        exportSlice(smallFile("junk.m4a"), tmp("out.m4a"), 660.5, 660.5);
        FAIL();
    } catch (const OpenAITranscriptionError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral(
            "Could not split the recording for transcription: Exporting the 660s\u20131321s slice failed: ")))
            << e.description().toStdString();
    }
}

// A recording longer than one request may hold is cut into slices that are
// sent at once and joined on one time line.
class LongRecordingTest : public OpenAIDiarizedTranscriberTest {
protected:
    QString longRecording()
    {
        const QString path = tmp(QStringLiteral("microphone.wav"));
        QProcess sox;
        // 1321 seconds is one more than a slice may hold, while the 21,136,000 bytes of samples
        // stay below the 25 MB limit. The duration alone thus forces the cut, into two slices of
        // 660.5 seconds.
        sox.start(QStringLiteral("sox"), {"-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "1321", "sine", "300", "vol", "0.1"});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(sox.waitForFinished(60000));
        return path;
    }
};

TEST_F(LongRecordingTest, SlicesJoinOnOneTimeLine)
{
    const QString file = longRecording();
    ASSERT_NEAR(audioFileDuration(file).value_or(0), 1321, 0.01);
    // Collected while requests are being answered, since the folder exists only during the call
    // and is gone by the time run() returns.
    QList<int> folderPermissions;
    server.setFallback([&](const HttpRequest& req) {
        for (const QString& d : chunkFolders())
            folderPermissions.append(int(QFile::permissions(QDir(QDir::tempPath()).filePath(d)) & 0x0777));
        // Slices are counted from 0, so chunk-1 is the second. They are told apart by file name
        // because both are sent at once and may arrive in either order.
        const bool second = req.body.contains("filename=\"chunk-1.m4a\"");
        return HttpReply::json(second ? R"({"segments":[{"text":"later","start":10,"end":12,"speaker":"A"}],"language":"en"})"
                                      : R"({"segments":[{"text":"first","start":1,"end":2,"speaker":"A"},{"text":"reply","start":3,"end":4,"speaker":"B"}]})");
    });
    const Transcript t = run(file, TranscriptHints{{}, {"en"}}, CaptureChannel::microphone);
    ASSERT_EQ(server.requestCount(), 2);
    for (const HttpRequest& r : server.requests()) {
        EXPECT_TRUE(r.body.contains("name=\"language\"\r\n\r\nen\r\n"));
        EXPECT_TRUE(r.body.contains("Content-Type: audio/mp4"));
    }
    ASSERT_EQ(t.segments.size(), 3);
    EXPECT_EQ(t.segments[0].text, QStringLiteral("first"));
    EXPECT_EQ(t.segments[1].speakerLabel, QStringLiteral("B"));
    // Times in a reply count from the start of its slice. The second slice begins at 660.5, so 10
    // becomes 670.5 and 12 becomes 672.5.
    EXPECT_DOUBLE_EQ(t.segments[2].start, 670.5);
    EXPECT_DOUBLE_EQ(t.segments[2].end, 672.5);
    EXPECT_EQ(t.segments[2].speakerLabel, QStringLiteral("A"));
    // Only the second reply names a language, so a slice without one must not blank the result.
    EXPECT_EQ(t.languageCode, QStringLiteral("en"));
    EXPECT_TRUE(chunkFolders().isEmpty());
    ASSERT_EQ(folderPermissions.size(), 2);
    for (int p : folderPermissions)  // the slices are private to the user
        EXPECT_EQ(p, int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));

    const QList<QJsonObject> usage = usageLines();
    // One line stands for the whole recording, not one for each slice.
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage[0].value("source").toString(), QStringLiteral("transcribe-microphone"));
    EXPECT_EQ(usage[0].value("provider").toString(), QStringLiteral("openai"));
}

// The recording is deleted while its slices are being cut: no slice is
// sent, the transcript comes back empty and the slices are removed.
TEST_F(LongRecordingTest, NothingIsSentOnceTheRecordingIsNoLongerWanted)
{
    const QString file = longRecording();
    // A request sent by mistake would get a good answer, so it would show up in the count and the
    // segments below instead of as an unrelated error.
    server.setFallback([](const HttpRequest&) { return HttpReply::json(R"({"segments":[{"text":"ok","start":1,"end":2}]})"); });
    const auto slicesCut = [this] {
        for (const QString& folder : chunkFolders())
            if (!QDir(QDir(QDir::tempPath()).filePath(folder)).entryList(QDir::Files).isEmpty())
                return true;
        return false;
    };
    // Gone once the first slice is cut, and for good.
    bool deleted = false;
    // The last hint is asked whether the recording is still wanted. The flag latches: once a slice
    // has been seen it stays set, although slicesCut() turns false again when the slices are
    // removed. It is captured by reference, which works because run() returns only after the call
    // has ended.
    TranscriptHints hints{{}, {"en"}, [&] { return !(deleted = deleted || slicesCut()); }};
    const Transcript t = run(file, hints, CaptureChannel::microphone);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(t.segments.isEmpty());
    EXPECT_TRUE(chunkFolders().isEmpty());
    EXPECT_TRUE(usageLines().isEmpty()) << "no audio was billed";
}

TEST_F(LongRecordingTest, OneFailedSliceFailsTheWholeRecording)
{
    const QString file = longRecording();
    // One slice succeeds and the other is refused, so this tells a failed recording from a
    // transcript with a hole in it. The error of the slice is passed on unchanged, and neither
    // chunk folders nor a usage line remain.
    server.setFallback([](const HttpRequest& req) {
        if (req.body.contains("filename=\"chunk-1.m4a\""))
            return HttpReply::json(R"({"error":{"message":"Rate limit"}})", 429);
        return HttpReply::json(R"({"segments":[{"text":"ok","start":1,"end":2}]})");
    });
    EXPECT_EQ(failure(file), QStringLiteral("OpenAI transcription failed (HTTP 429): Rate limit"));
    EXPECT_TRUE(chunkFolders().isEmpty());
    EXPECT_TRUE(usageLines().isEmpty());
}

} // namespace
