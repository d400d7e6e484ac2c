// A recording whose pass the transcription service turns down, in the
// running program, with the cloud engine and a kept OpenAI key against a
// fake OpenAI on 127.0.0.1: the meeting page explains it once, in the
// interface language, by what happened and with what the user can do. A
// refused key points to Settings › API Keys, where a new key brings the
// transcript; a failing service is tried again by itself and says when,
// then stops; an unreachable one is tried again at the same set times
// while the machine stays online (also when the connection comes back, where
// the network is watched, and at the next launch). The service's own words
// stay out of the sentence.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "FakeNotificationServer.h"
#include "Speech.h"

#include "Core/DateText.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTcpServer>

#include <atomic>
#include <iostream>
#include <memory>
#include <utility>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kKeptKey = QStringLiteral("sk-e2e-kept-8d41f07c");
const QString kNewKey = QStringLiteral("sk-e2e-new-3b9e22aa");

// What OpenAI answers a key it does not know: it echoes the key masked.
const QByteArray kRefused =
    R"({"error":{"message":"Incorrect API key provided: sk-test***1234. You can find your API key at https://platform.openai.com/account/api-keys.","type":"invalid_request_error","code":"invalid_api_key"}})";
const QByteArray kUnavailable =
    R"({"error":{"message":"The server is overloaded or not ready yet.","type":"server_error","code":null}})";
const QByteArray kTranscript = R"({"language":"ko","segments":[
    {"text":"금요일에 배포해요.","start":0,"end":2,"speaker":"A"}]})";
// The notes (the OpenAI key is the only one, so it writes them too).
const QByteArray kNotes =
    R"({"output_text":"{\"title\":\"배포 회의\",\"tldr\":\"금요일에 배포해요.\",\"sections\":[],\"decisions\":[],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";

bool isTranscription(const test::HttpRequest& request)
{
    return request.path == QLatin1String("/v1/audio/transcriptions");
}

int transcriptionRequests(const test::FakeHttpServer& server)
{
    int count = 0;
    for (const test::HttpRequest& request : server.requests())
        count += isTranscription(request) ? 1 : 0;
    return count;
}

// Anthropic overloaded, as it answers most often when the notes fail.
const QByteArray kOverloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
const QByteArray kAnthropicRefused =
    R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
const QByteArray kAnthropicKeys = R"({"anthropic":"sk-ant-e2e-notes-51c07a"})";

const QString kNetworkSweep = QStringLiteral("final pass: the network came back, waiting passes run again");

int requestsTo(const test::FakeHttpServer& server, const char* path)
{
    int count = 0;
    for (const test::HttpRequest& request : server.requests())
        count += request.path == QLatin1String(path) ? 1 : 0;
    return count;
}

const QSize kScreen(1366, 768);

class PassFailure : public OvikE2eTest {
protected:
    // The cloud engine with a kept OpenAI key (none when `keptOpenAIKey` is
    // empty) and a Korean transcription; a 1366 x 768 screen with a window
    // manager.
    void arrange(OvikLanguageChoice language, const QString& keptOpenAIKey = kKeptKey)
    {
        ASSERT_TRUE(withScreen(kScreen));
        ASSERT_TRUE(withFramedWindows());
        setLanguage(language);
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setString("transcribeLocale", "ko-KR");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
        if (!keptOpenAIKey.isEmpty())
            ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), keptOpenAIKey));
    }

    // A fake OpenAI answering each transcription with `reply` (the notes
    // with notes).
    test::FakeHttpServer& openAI(std::function<test::HttpReply(const test::HttpRequest&)> reply)
    {
        test::FakeHttpServer& server = fakeService("openAIHost");
        server.setFallback([reply = std::move(reply)](const test::HttpRequest& request) {
            if (isTranscription(request))
                return reply(request);
            return test::HttpReply::json(kNotes);
        });
        return server;
    }

    // Both summary services failing (Anthropic overloaded, OpenAI's summary
    // 500) until `recovered` turns true, when OpenAI's summary answers; the
    // transcription always answers. Returns the fake Anthropic and OpenAI.
    std::pair<test::FakeHttpServer&, test::FakeHttpServer&> notesFailingUntil(const bool& recovered)
    {
        test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
        anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kOverloaded, 529); });
        test::FakeHttpServer& openAI = fakeService("openAIHost");
        openAI.setFallback([&recovered](const test::HttpRequest& request) {
            if (isTranscription(request))
                return test::HttpReply::json(kTranscript);
            return recovered ? test::HttpReply::json(kNotes) : test::HttpReply::json(kUnavailable, 500);
        });
        return {anthropic, openAI};
    }

    // Starts the program on the library (with the desktop's notification
    // server when asked) and records a few seconds; returns
    // the recording's folder once its pass has failed (the store holds its
    // message and it waits for another pass).
    QString recordUntilThePassFails(bool withNotifications = false)
    {
        return recordUntil("qualityPassPending = 1 AND processingError IS NOT NULL AND stateRaw = 'ready'",
                           withNotifications);
    }

    // The same until the recording's row in the store meets `where` (an SQL
    // condition on RecordingSession).
    QString recordUntil(const QString& where, bool withNotifications = false)
    {
        if (!start())
            return {};
        if (withNotifications && !notificationServer())
            return {};
        if (waitForWindow("^OVIK$").isNull() || !openHomeSection(QStringLiteral("library")))
            return {};
        if (handOver({"ovik://record"}).exitCode != 0 || !waitForTrace("^record started, channels: ", 60000))
            return {};
        // A few seconds of speech into the microphone.
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        if (!test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech)
            || !test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")))
            return {};
        if (handOver({"ovik://stop"}).exitCode != 0)
            return {};
        QString folder;
        waitFor(
            [&] {
                StoreFile store(storePath());
                const QList<QVariantList> rows = store.rows("SELECT directoryName FROM RecordingSession WHERE " + where);
                if (rows.size() == 1)
                    folder = rows[0][0].toString();
                return !folder.isEmpty();
            },
            180000);
        return folder;
    }

    int failuresTraced(const QString& folder)
    {
        return int(traceLines().filter(QStringLiteral("final pass failed for ") + folder).size());
    }

    // The page explains the failure once: the error box with `sentence`,
    // its actions as named, nothing of it again in the transcript's place,
    // and the service's words only in the small details line.
    ::testing::AssertionResult explainedOnce(const QString& sentence, bool keys, bool retry, bool banner)
    {
        return explainedOnce(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(sentence))),
                             keys, retry, banner);
    }
    // The same for a sentence that matches `sentence` in whole.
    ::testing::AssertionResult explainedOnce(const QRegularExpression& sentence, bool keys, bool retry, bool banner)
    {
        const ::testing::AssertionResult shown = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> text = seen.item("errorText");
                return text && sentence.match(text->text).hasMatch()
                       && seen.item("errorOpenKeysButton").has_value() == keys
                       && seen.item("errorRetryButton").has_value() == retry
                       && seen.item("recoveryBanner").has_value() == banner;
            },
            QStringLiteral("the error box saying: ") + sentence.pattern());
        if (!shown)
            return shown;
        const test::ScreenProbe seen = probe();
        if (seen.itemsNamed("errorBanner").size() != 1)
            return ::testing::AssertionFailure() << "error boxes: " << seen.itemsNamed("errorBanner").size();
        for (const char* second : {"retryState", "waitingState", "emptyState", "processingBanner"})
            if (seen.item(second))
                return ::testing::AssertionFailure() << second << " shows as well:\n" << seen.describe().toStdString();
        for (const test::ProbeItem& item : seen.items) {
            if (item.objectName == QLatin1String("errorDetail"))
                continue;
            for (const char* raw : {"HTTP", "Incorrect API key", "overloaded", "curl", "Network error"})
                if (item.text.contains(QLatin1String(raw)))
                    return ::testing::AssertionFailure()
                           << "the service's words in " << item.objectName.toStdString() << ": " << item.text.toStdString();
            if (item.text.contains(kKeptKey) || item.text.contains(kNewKey))
                return ::testing::AssertionFailure() << "a key on screen: " << item.text.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The whole screen, kept with the test's output.
    void shoot(const QString& name) { keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), name); }

    // ---- the keyboard --------------------------------------------------------

    // The keyboard is on the control named `name`, which draws its focus
    // ring.
    ::testing::AssertionResult keyboardOn(const QString& name, int timeoutMs = kWaitTimeoutMs)
    {
        QString last;
        const bool reached = waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> item = focusedIn(seen, QStringLiteral("OVIK"));
                last = item ? item->objectName + QLatin1Char('/') + item->type : QStringLiteral("(nothing)");
                return item && item->objectName == name && seen.itemInside(*item, "focusRing").has_value();
            },
            timeoutMs);
        if (reached)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the keyboard (with its ring) is not on " << name.toStdString()
                                             << "; it is on " << last.toStdString();
    }

    // Presses Tab until the keyboard is on the control named `name`: the
    // presses, or -1 after `most`; `path` collects where it went.
    int tabTo(const QString& name, QStringList& path, int most = 80)
    {
        for (int press = 1; press <= most; ++press) {
            display().tap(XK_Tab);
            display().sync();
            std::optional<test::ProbeItem> item;
            // The focus moves as the key is handled: look until it has.
            waitFor([&] {
                item = focusedIn(probe(), QStringLiteral("OVIK"));
                return item.has_value();
            }, 3000);
            path << (item ? item->objectName + QLatin1Char('/') + item->type : QStringLiteral("(nothing)"));
            if (item && item->objectName == name)
                return press;
        }
        return -1;
    }

    // Nothing on screen is cut, drawn under another control or outside its
    // window; the page's controls and texts keep their whole width (the
    // page scrolls up and down only, so what reaches past its side is lost).
    ::testing::AssertionResult laidOut()
    {
        QStringList faults;
        waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                faults = seen.error.isEmpty() ? test::layoutFaults(seen) : QStringList{seen.error};
                for (const char* name : {"errorText", "errorEstimate", "errorDetail", "errorOpenKeysButton",
                                         "errorRetryButton", "cardTitle", "pullAttendeesButton", "bannerTitle",
                                         "rebuildButton"}) {
                    const std::optional<test::ProbeItem> item = seen.item(name);
                    if (item && item->view
                        && (item->rect.left() < item->view->left() - 1 || item->rect.right() > item->view->right() + 1))
                        faults << QStringLiteral("%1 is cut at its side: %2 to %3, shown %4 to %5")
                                      .arg(name)
                                      .arg(item->rect.left())
                                      .arg(item->rect.right())
                                      .arg(item->view->left())
                                      .arg(item->view->right());
                }
                return faults.isEmpty();
            },
            10000);
        if (faults.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << faults.join('\n').toStdString();
    }

    // The failure page by keys alone, on a 1366 x 768 desktop with frames,
    // the main window at `window` (its stored size; none: where it opens by
    // itself): a refused key in `first`, Tab to "Open Settings › API Keys"
    // with its ring, Return opens Settings on the key field, Escape closes
    // it and gives the keyboard back to the button, and Space presses it
    // too; then, in the other language, a failing service, Tab to "Retry
    // now", Return and Space each run the pass again, and the keyboard
    // stays on the button.
    void walkTheFailurePageByKeys(OvikLanguageChoice first, std::optional<QSize> window, const QString& prefix)
    {
        arrange(first);
        if (window)
            settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(window->width()).arg(window->height()));
        bool failing = false;
        test::FakeHttpServer& server = openAI([&failing](const test::HttpRequest&) {
            return failing ? test::HttpReply::json(kUnavailable, 503) : test::HttpReply::json(kRefused, 401);
        });
        const QString folder = recordUntilThePassFails();
        ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
        ASSERT_TRUE(waitForItem("errorOpenKeysButton"));
        if (window) {
            const test::ScreenProbe seen = probe();
            const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
            ASSERT_TRUE(main);
            EXPECT_EQ(main->geometry.size(), *window);
            EXPECT_EQ(main->minimum, *window) << "the window is not at its minimum size";
        }
        ASSERT_EQ(handOver({}).exitCode, 0);  // the window has the keyboard
        QStringList path;
        const int presses = tabTo(QStringLiteral("errorOpenKeysButton"), path);
        std::cout << "Tab path to the key button: " << path.join(QStringLiteral(" > ")).toStdString() << std::endl;
        ASSERT_GT(presses, 0) << "Tab never reached the key button: " << path.join(QStringLiteral(" > ")).toStdString();
        ASSERT_TRUE(keyboardOn(QStringLiteral("errorOpenKeysButton")));
        EXPECT_TRUE(laidOut());
        shoot(prefix + "-keys-button");

        // Return opens Settings on the key field; Escape closes it and the
        // keyboard is back on the button.
        display().tap(XK_Return);
        ASSERT_TRUE(waitForTrace("^settings: focus openAIKeyField$"));
        ASSERT_TRUE(waitForItem("settingsView"));
        shoot(prefix + "-keys-settings");
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("settingsView")) << "Escape does not close Settings";
        EXPECT_TRUE(keyboardOn(QStringLiteral("errorOpenKeysButton")));
        // Space presses it as well.
        display().tap(XK_space);
        ASSERT_TRUE(waitForItem("settingsView")) << "Space does not press the key button";
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("settingsView"));
        EXPECT_TRUE(keyboardOn(QStringLiteral("errorOpenKeysButton")));
        expectNoViewWarnings();
        ASSERT_TRUE(stop());

        // The other language, a new key kept and the service failing: the
        // next launch tries the pass again at once (the refused key itself
        // it would not send again).
        failing = true;
        setLanguage(first == OvikLanguageChoice::english ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kNewKey));
        const int failedBefore = failuresTraced(folder);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) > failedBefore; }, 120000));
        ASSERT_TRUE(waitForItem("errorRetryButton"));
        ASSERT_EQ(handOver({}).exitCode, 0);
        path.clear();
        ASSERT_GT(tabTo(QStringLiteral("errorRetryButton"), path), 0)
            << "Tab never reached Retry now: " << path.join(QStringLiteral(" > ")).toStdString();
        std::cout << "Tab path to Retry now: " << path.join(QStringLiteral(" > ")).toStdString() << std::endl;
        ASSERT_TRUE(keyboardOn(QStringLiteral("errorRetryButton")));
        EXPECT_TRUE(laidOut());
        shoot(prefix + "-retry-button");
        for (const quint32 key : {quint32(XK_Return), quint32(XK_space)}) {
            const int before = transcriptionRequests(server);
            const int failures = failuresTraced(folder);
            display().tap(key);
            ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) > failures; }, 120000))
                << (key == XK_Return ? "Return" : "Space") << " does not press Retry now";
            EXPECT_GT(transcriptionRequests(server), before);
            // The pass ran and failed again: the keyboard is on the button.
            EXPECT_TRUE(keyboardOn(QStringLiteral("errorRetryButton")));
        }
        shoot(prefix + "-retry-after");
        expectNoViewWarnings();
        EXPECT_TRUE(stop());
    }

    // No warning of the page's views on the program's standard error.
    void expectNoViewWarnings()
    {
        static const QRegularExpression warning(
            QStringLiteral("(SessionDetailView|SessionListView|CompanionHomeView|SettingsView)\\.qml.*"
                           "(Unable to assign|TypeError|Binding loop|ReferenceError)"));
        EXPECT_FALSE(warning.match(processLog()).hasMatch()) << processLog().toStdString();
    }

    // The time a trace line of a failure names for the next automatic try,
    // as the page writes it.
    QString nextTryShown(const QString& folder, bool korean)
    {
        static const QRegularExpression at(QStringLiteral("tries again by itself at (\\S+)$"));
        const QStringList lines = traceLines().filter(QStringLiteral("final pass failed for ") + folder);
        const QRegularExpressionMatch match = at.match(lines.isEmpty() ? QString() : lines.constLast());
        if (!match.hasMatch())
            return {};
        const QDateTime when = QDateTime::fromString(match.captured(1), Qt::ISODate);
        return DateText::time(when.toLocalTime().time(), korean);
    }
};

const QString kKeyRefusedKo = QStringLiteral(
    "전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI가 API 키를 거절했어요. 설정 › API 키에서 OpenAI 키를 확인해 "
    "주세요 — 새 키를 저장하면 바로 다시 시도해요.");
const QString kKeyRefusedEn = QStringLiteral(
    "The transcript couldn't be made — the audio is kept. OpenAI refused the API key. Check the OpenAI key in "
    "Settings › API Keys — saving a new key tries again right away.");

} // namespace

// Korean: the refused key is explained once with the way to the keys; the
// key button opens Settings on the OpenAI key, and the new key saved there
// runs the pass again, which brings the transcript.
TEST_F(PassFailure, ARefusedKeyPointsToTheKeysAndANewOneBringsTheTranscript)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::korean);
    test::FakeHttpServer& server = openAI([](const test::HttpRequest& request) {
        if (request.header("authorization") == "Bearer " + kNewKey.toLatin1())
            return test::HttpReply::json(kTranscript);
        return test::HttpReply::json(kRefused, 401);
    });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    EXPECT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(folder) + " \\(key refused\\): "));
    ASSERT_TRUE(explainedOnce(kKeyRefusedKo, true, false, false));
    const std::optional<test::ProbeItem> detail = waitForItem("errorDetail");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->text.startsWith(QStringLiteral("자세히: "))) << detail->text.toStdString();
    EXPECT_FALSE(detail->text.contains(QStringLiteral("sk-test***"))) << detail->text.toStdString();
    EXPECT_TRUE(filesContaining(kKeptKey.toLatin1()).isEmpty()) << "the key was written in the clear";
    shoot("key-refused-korean");

    // The way to the keys: Settings opens with the OpenAI key field in hand.
    ASSERT_TRUE(clickItemNamed("errorOpenKeysButton"));
    ASSERT_TRUE(waitForTrace("^settings: focus openAIKeyField$"));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> field = seen.item("openAIKeyField");
            return seen.item("settingsView") && field && field->focus && field->view && field->view->height() > 10;
        },
        "the OpenAI key field in view, with the keyboard in it"));
    shoot("key-refused-korean-settings");
    display().chord({XK_Control_L}, XK_a);
    for (const QChar c : kNewKey)
        display().tap(c.unicode());
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    ASSERT_TRUE(clickItemNamed("settingsDone"));

    // The waiting pass runs again with the new key, and the page shows the
    // transcript instead of the failure.
    ASSERT_TRUE(waitFor([&] { return server.lastRequest().header("authorization") == "Bearer " + kNewKey.toLatin1(); },
                        120000))
        << "the pass did not run again with the new key";
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return seen.item("transcriptHeading") && !seen.item("errorBanner") && !seen.item("recoveryBanner");
        },
        "the transcript without the error", 120000));
    EXPECT_EQ(failuresTraced(folder), 1);
    shoot("key-refused-korean-after-new-key");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English: a new OpenAI key saved in Settings while the pass is still
// waiting for the old key's answer. Saving retries the waiting passes, but
// this one runs; when the old key's refusal comes back, the pass runs again
// at once with the new key (as a saved key does when nothing runs), and the
// page shows the transcript, not "save a new key".
TEST_F(PassFailure, AKeySavedWhileThePassRunsRunsItAgainWithThatKeyOnceTheOldKeyIsRefused)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    auto oldKeyAsked = std::make_shared<std::atomic<int>>(0);
    test::FakeHttpServer& server = openAI([oldKeyAsked](const test::HttpRequest& request) {
        if (request.header("authorization") == "Bearer " + kNewKey.toLatin1())
            return test::HttpReply::json(kTranscript);
        test::HttpReply refused = test::HttpReply::json(kRefused, 401);
        // The first answer to the old key waits for the test.
        refused.held = oldKeyAsked->fetch_add(1) == 0;
        return refused;
    });
    const QString folder = recordUntil(QStringLiteral("1 = 1"));
    ASSERT_FALSE(folder.isEmpty()) << "no recording";
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }, 120000)) << "the pass never asked with the old key";

    ASSERT_TRUE(clickItemNamed("settingsButton"));
    ASSERT_TRUE(waitForItem("settingsView"));
    // Tab to the OpenAI key field (the sheet reports where the focus goes).
    const QRegularExpression onField(QStringLiteral("^settings: focus openAIKeyField$"));
    bool reached = false;
    for (int press = 0; press < 240 && !reached; ++press) {
        const qsizetype before = traceLines().filter(onField).size();
        display().tap(XK_Tab);
        reached = waitFor([&] { return traceLines().filter(onField).size() > before; }, 300);
    }
    ASSERT_TRUE(reached) << "Tab never reached the OpenAI key field";
    display().chord({XK_Control_L}, XK_a);
    for (const QChar c : kNewKey)
        display().tap(c.unicode());
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    ASSERT_TRUE(clickItemNamed("settingsDone"));
    ASSERT_TRUE(waitForItemGone("settingsView"));
    EXPECT_EQ(server.heldCount(), 1) << "the old key's answer came before the key was saved";

    // The old key's refusal comes back: the pass runs again with the new key.
    server.releaseHeld();
    ASSERT_TRUE(waitForTrace("^final pass: a new key was saved while " + QRegularExpression::escape(folder)
                                 + " ran, it runs again with that key$",
                             120000));
    ASSERT_TRUE(waitFor([&] { return server.lastRequest().header("authorization") == "Bearer " + kNewKey.toLatin1(); },
                        120000))
        << "the pass did not run again with the new key";
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return seen.item("transcriptHeading") && !seen.item("errorBanner") && !seen.item("recoveryBanner");
        },
        "the transcript without the error", 120000));
    EXPECT_EQ(failuresTraced(folder), 1);
    shoot("key-saved-while-the-pass-ran");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English: the same explanation in English; the library's rebuild banner
// does not offer what only a new key can mend.
TEST_F(PassFailure, ARefusedKeyIsExplainedOnceInEnglish)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    openAI([](const test::HttpRequest&) { return test::HttpReply::json(kRefused, 401); });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    ASSERT_TRUE(explainedOnce(kKeyRefusedEn, true, false, false));
    const std::optional<test::ProbeItem> keys = waitForItem("errorOpenKeysButton");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->text, "Open Settings › API Keys");
    shoot("key-refused-english");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// Korean: a service answering 503 is tried again by itself (the first wait
// made short here), and the page then says when the next try comes, as a
// time of day; "Retry now" tries at once.
TEST_F(PassFailure, AFailingServiceIsTriedAgainByItselfAndTheTimeIsShown)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::korean);
    settings().setString("passRetryDelays", "2,600,600");
    test::FakeHttpServer& server =
        openAI([](const test::HttpRequest&) { return test::HttpReply::json(kUnavailable, 503); });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";

    // The timed try: a second request, with nobody pressing anything.
    ASSERT_TRUE(waitForTrace("^final pass: trying " + QRegularExpression::escape(folder) + " again by itself \\(1 of 3\\)$",
                             60000));
    const int firstPass = transcriptionRequests(server);
    ASSERT_GT(firstPass, 0);
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 2; }, 120000));
    EXPECT_GT(transcriptionRequests(server), firstPass);
    const QString at = nextTryShown(folder, true);
    ASSERT_FALSE(at.isEmpty());
    ASSERT_TRUE(explainedOnce(QStringLiteral("전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 서버가 지금 바쁘거나 "
                                             "오류를 냈어요. ")
                                  + at + QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                              false, true, false));
    const std::optional<test::ProbeItem> estimate = waitForItem("errorEstimate");
    ASSERT_TRUE(estimate);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^다시 전사할 오디오 약 \\d+초 — 채널 합산, 과금 기준이에요\\.$"))
                    .match(estimate->text)
                    .hasMatch())
        << estimate->text.toStdString();
    shoot("service-failing-korean");

    // By hand: at once.
    const int timedPass = transcriptionRequests(server);
    ASSERT_TRUE(clickItemNamed("errorRetryButton"));
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 3; }, 120000));
    EXPECT_GT(transcriptionRequests(server), timedPass);
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English: the transcription service takes the upload and its reply breaks
// off in mid-body. The page says the connection was cut while the reply was
// coming in (not that the computer is offline), with the timed try's time
// and Retry now.
TEST_F(PassFailure, AReplyCutInMidBodyIsToldAsACutConnectionWithItsTimedTry)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    settings().setString("passRetryDelays", "600,600,600");
    test::FakeHttpServer& server = openAI([](const test::HttpRequest&) {
        test::HttpReply cut = test::HttpReply::json(kTranscript);
        cut.dropMidBody = true;
        return cut;
    });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    EXPECT_GT(transcriptionRequests(server), 0);
    // The store tells the failure a moment before the trace does.
    ASSERT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(folder) + " "));
    const QStringList failed = traceLines().filter("final pass failed for " + folder);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains("(connection cut)")) << failed[0].toStdString();
    const QString at = nextTryShown(folder, false);
    ASSERT_FALSE(at.isEmpty()) << failed[0].toStdString();
    ASSERT_TRUE(explainedOnce(QStringLiteral("The transcript couldn't be made — the audio is kept. The connection to "
                                             "OpenAI was cut while its reply was coming in. OVIK tries again by itself at ")
                                  + at + QStringLiteral(" — or press Retry now."),
                              false, true, false));
    shoot("reply-cut-english");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English: after the third automatic try the page says the program stopped
// trying by itself, and offers "Retry now" only.
TEST_F(PassFailure, AFailingServiceStopsBeingTriedAfterThreeTries)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    settings().setString("passRetryDelays", "1,1,1");
    test::FakeHttpServer& server =
        openAI([](const test::HttpRequest&) { return test::HttpReply::json(kUnavailable, 503); });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    ASSERT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(folder)
                                 + " \\(service busy\\): .*, stopped trying by itself$",
                             180000));
    EXPECT_EQ(failuresTraced(folder), 4) << "the first pass and three tries by itself";
    const int tried = transcriptionRequests(server);
    ASSERT_TRUE(explainedOnce(QStringLiteral("The transcript couldn't be made — the audio is kept. The OpenAI service "
                                             "kept being busy or failing, so OVIK stopped trying by itself. Press Retry "
                                             "now in a while."),
                              false, true, false));
    shoot("service-failing-english-stopped");
    EXPECT_EQ(transcriptionRequests(server), tried) << "tried again after the tries stopped";
    ASSERT_TRUE(clickItemNamed("errorRetryButton"));
    EXPECT_TRUE(waitFor([&] { return transcriptionRequests(server) > tried; }, 120000));
    // The pass asked for by hand fails too; it has ended before the program
    // is stopped.
    EXPECT_TRUE(waitFor([&] { return failuresTraced(folder) == 5; }, 120000)) << failuresTraced(folder);
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// The sentence of an unreachable service whose next automatic try is at
// any time of day: a pattern of `before` + the time + `after`, in whole.
QRegularExpression atAnyTime(const QString& before, const QString& after, bool korean)
{
    const QString time = korean ? QStringLiteral("(오전|오후) \\d{1,2}:\\d{2}") : QStringLiteral("\\d{1,2}:\\d{2} [AP]M");
    return QRegularExpression(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(before) + time + QRegularExpression::escape(after)));
}

// A refused connection (nothing listens where OpenAI should be) on a
// machine that stays online: told as the service not answering, never as
// the network, with the time of the next timed try; again at the next
// launch, in the language chosen then. When the service comes up on its
// port, nothing reaches it until a timed try does, which brings the
// transcript, with no change of the network at all.
TEST_F(PassFailure, ARefusedConnectionIsToldAsTheServiceNotAnsweringAndATimedTryReachesItOnceItIsUp)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    settings().setString("openAIHost", QStringLiteral("http://127.0.0.1:%1").arg(closed));
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    EXPECT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(folder)
                             + " \\(service not answering\\): .*, tries again by itself at "));
    std::cout << "trace: " << traceLines().filter("final pass failed for " + folder).constLast().toStdString()
              << std::endl;
    const QString lead = QStringLiteral("The transcript couldn't be made — the audio is kept. The OpenAI service isn't "
                                        "answering. OVIK tries again by itself at ");
    ASSERT_TRUE(explainedOnce(atAnyTime(lead, QStringLiteral(" — or press Retry now."), false), false, true, false));
    const std::optional<test::ProbeItem> said = probe().item("errorText");
    ASSERT_TRUE(said);
    for (const char* network : {"offline", "network", "connection comes back"})
        EXPECT_FALSE(said->text.contains(QLatin1String(network))) << said->text.toStdString();
    shoot("refused-english");
    expectNoViewWarnings();
    ASSERT_TRUE(stop());

    // The next launch, in Korean, tries it again at once; from then on
    // every few seconds (the waits made short here).
    setLanguage(OvikLanguageChoice::korean);
    settings().setString("passRetryDelays", QStringList(60, QStringLiteral("3")).join(QLatin1Char(',')));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) >= 2; }, 120000));
    const QString leadKo = QStringLiteral("전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 서버가 응답하지 않아요. ");
    ASSERT_TRUE(explainedOnce(atAnyTime(leadKo, QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."), true),
                              false, true, false));
    shoot("refused-korean");

    // The service comes up where the program looks for it; the network
    // stays as it was. Nothing has reached it yet; the next timed try does.
    // The trace as it stood when the first transcription request came: a
    // try that began before the service was up may reach it once it is.
    QStringList linesAtFirstRequest;
    test::FakeHttpServer service;
    service.setFallback([&](const test::HttpRequest& request) {
        if (isTranscription(request) && linesAtFirstRequest.isEmpty())
            linesAtFirstRequest = traceLines();
        return isTranscription(request) ? test::HttpReply::json(kTranscript) : test::HttpReply::json(kNotes);
    });
    const QRegularExpression timedTry(QStringLiteral("^final pass: trying ") + QRegularExpression::escape(folder)
                                      + QStringLiteral(" again by itself \\(\\d+ of 60\\)$"));
    const QRegularExpression failure(QStringLiteral("^final pass failed for ") + QRegularExpression::escape(folder)
                                     + QLatin1Char(' '));
    const qsizetype triesBefore = traceLines().filter(timedTry).size();
    ASSERT_TRUE(service.listen(closed)) << "the port was taken meanwhile";
    const int reachedBefore = service.requestCount();
    std::cout << "requests at the service when it came up: " << reachedBefore << ", timed tries so far " << triesBefore
              << std::endl;
    EXPECT_TRUE(reachedBefore == 0 || traceLines().filter(timedTry).size() > triesBefore)
        << "requests reached the service before a timed try";
    ASSERT_TRUE(waitFor([&] { return transcriptionRequests(service) > 0; }, 120000))
        << "no try reached the service once it was up";
    std::cout << "requests at the service after the timed try: " << service.requestCount() << " (transcriptions "
              << transcriptionRequests(service) << ")" << std::endl;
    // What reached it was a timed try: when the request came, the last
    // word on the recording's passes was a timed try that had not failed.
    ASSERT_FALSE(linesAtFirstRequest.isEmpty());
    EXPECT_GT(linesAtFirstRequest.lastIndexOf(timedTry), linesAtFirstRequest.lastIndexOf(failure))
        << "it was reached without a timed try:\n" << linesAtFirstRequest.join('\n').toStdString();
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return seen.item("transcriptHeading") && !seen.item("errorBanner") && !seen.item("recoveryBanner");
        },
        "the transcript without the error", 120000));
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store
                       .value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName = '" + folder
                              + "' AND qualityPassPending = 0 AND processingError IS NULL")
                       .toInt()
                   == 1;
        },
        60000))
        << "the store still has the recording waiting";
    // The pass that went through was a timed try: the last one has no
    // failure after it, and the network brought no sweep (its first report
    // at each launch is no return).
    const QStringList lines = traceLines();
    const qsizetype lastTry = lines.lastIndexOf(timedTry);
    ASSERT_GE(lastTry, 0) << "no timed try:\n" << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.mid(lastTry).filter(QStringLiteral("final pass failed for ") + folder).isEmpty())
        << lines.mid(lastTry).join('\n').toStdString();
    EXPECT_FALSE(lines.contains(kNetworkSweep)) << lines.join('\n').toStdString();
    shoot("refused-korean-after-the-service-came-up");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// The failure page by keys alone at 1366 x 768: English with a refused key,
// then Korean with a failing service.
// A recording in which the pass found no speech has its transcript, empty:
// the library's banner counts only the recording whose transcript is
// missing, and once "Rebuild all" has run its pass (which finds no speech
// either) the banner goes and does not come back; neither recording is sent
// again.
TEST_F(PassFailure, ARecordingInWhichNoSpeechWasFoundIsNotOfferedARebuild)
{
    arrange(OvikLanguageChoice::english);
    // A recording whose transcript is missing, with its audio.
    const QString lost = QStringLiteral("5D2C7A10-3B4E-4F61-8A9B-0C1D2E3F4A5B");
    {
        const QString folder = sessionsDirectory() + QLatin1Char('/') + lost;
        ASSERT_TRUE(QDir().mkpath(folder));
        // Speech, read by its content whatever the file's name.
        ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("the budget stays as it is"), folder + "/microphone.wav"));
        ASSERT_TRUE(QFile::rename(folder + "/microphone.wav", folder + "/microphone.m4a"));
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        auto* session = new RecordingSession(QStringLiteral("Budget review"), SessionSource::voiceMemo, lost,
                                             QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
        session->setState(SessionState::ready);
        session->setDuration(3);
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, lost + "/microphone.m4a", 3));
        container->mainContext()->insert(session);
        container->mainContext()->save();
    }
    // The service hears nothing in any recording.
    test::FakeHttpServer& server = openAI([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"language":"en","segments":[]})");
    });
    const QString noSpeech = QStringLiteral("No speech was found in this recording.");
    const auto silentRecordings = [&] {
        StoreFile store(storePath());
        return store.value("SELECT count(*) FROM RecordingSession WHERE qualityPassPending = 0 AND "
                           "processingError = '" + noSpeech + "'").toInt();
    };

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    const QString one = QStringLiteral("1 recording has no transcript — the audio is still here");
    EXPECT_TRUE(waitForText("bannerTitle", one)) << probe().describe().toStdString();

    // A meeting whose pass finds no speech.
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return silentRecordings() == 1; }, 180000)) << "the pass did not find no speech";
    EXPECT_EQ(transcriptionRequests(server), 1);
    // Counted are only the recordings without a transcript: still one.
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> title = seen.item("bannerTitle");
            return title && title->text == one;
        },
        "the banner counting one recording"));

    // "Rebuild all" runs the pass of that one alone; it finds no speech
    // either, and the banner goes.
    ASSERT_TRUE(clickItemNamed("rebuildButton"));
    ASSERT_TRUE(waitFor([&] { return silentRecordings() == 2; }, 180000)) << "the rebuild's pass did not end";
    EXPECT_TRUE(waitForItemGone("recoveryBanner"));
    EXPECT_EQ(transcriptionRequests(server), 2) << "a recording without speech was sent again";
    EXPECT_TRUE(stop());
}

// A recording that waits for its transcript, whose pass the launch starts:
// while the service holds the answer, the library does not count it as
// missing a transcript nor offers "Rebuild all" for it; once the answer
// comes, it has its transcript, and it was sent once.
TEST_F(PassFailure, ARecordingBeingTranscribedIsNotCountedAsWaiting)
{
    arrange(OvikLanguageChoice::english);
    const QString folder = QStringLiteral("6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D");
    {
        const QString audio = sessionsDirectory() + QLatin1Char('/') + folder;
        ASSERT_TRUE(QDir().mkpath(audio));
        ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("the budget stays as it is"), audio + "/microphone.wav"));
        ASSERT_TRUE(QFile::rename(audio + "/microphone.wav", audio + "/microphone.m4a"));
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        auto* session = new RecordingSession(QStringLiteral("Budget review"), SessionSource::voiceMemo, folder,
                                             QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
        session->setState(SessionState::ready);
        session->setDuration(3);
        session->setQualityPassPending(true);
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, folder + "/microphone.m4a", 3));
        container->mainContext()->insert(session);
        container->mainContext()->save();
    }
    // The service keeps its answer until the case lets it go.
    test::FakeHttpServer& server = openAI([](const test::HttpRequest&) {
        test::HttpReply reply = test::HttpReply::json(kTranscript);
        reply.held = true;
        return reply;
    });

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(waitFor([&] { return transcriptionRequests(server) == 1; }, kWaitTimeoutMs))
        << "the launch did not start the waiting pass";
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(waitForItem("sessionRow", kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    // Several looks while the pass runs: never the banner.
    for (int look = 0; look < 5; ++look) {
        const test::ScreenProbe seen = probe();
        ASSERT_TRUE(seen.error.isEmpty()) << seen.error.toStdString();
        EXPECT_FALSE(seen.item("recoveryBanner")) << "look " << look << ": " << seen.describe().toStdString();
        EXPECT_FALSE(seen.item("rebuildButton")) << "look " << look;
        pause(300);
    }
    shoot("being-transcribed");
    EXPECT_EQ(server.heldCount(), 1);
    server.releaseHeld();
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT COUNT(*) FROM StoredSegment").toInt() == 1;
        },
        60000))
        << "the transcript did not arrive";
    EXPECT_TRUE(waitForItemGone("recoveryBanner"));
    EXPECT_EQ(transcriptionRequests(server), 1);
    EXPECT_TRUE(stop());
}

// A long English recording waiting for its transcript, the on-device
// engine chosen: while the launch's pass transcribes it on this computer,
// its page says so in the interface language, and never promises speaker
// separation, which only the cloud engine does.
class OnDevicePass : public PassFailure {
protected:
    void pageNamesNoSpeakerSeparation(OvikLanguageChoice language, const QString& told, const QString& shot)
    {
        arrange(language, QString());
        settings().setString("transcriptionEngine", "localFree");
        settings().setString("transcribeLocale", "en-US");
        const QString folder = QStringLiteral("7B8C9D0E-1F2A-4B3C-9D4E-5F6A7B8C9D0E");
        {
            QStringList words;
            for (int i = 0; i < 24; ++i)
                words << QStringLiteral("the budget stays as it is and the launch moves to the second week of may");
            const QString audio = sessionsDirectory() + QLatin1Char('/') + folder;
            ASSERT_TRUE(QDir().mkpath(audio));
            ASSERT_TRUE(test::makeSpeechWav(words.join(QStringLiteral(", ")), audio + "/microphone.wav"));
            ASSERT_TRUE(QFile::rename(audio + "/microphone.wav", audio + "/microphone.m4a"));
            QDir().mkpath(QFileInfo(storePath()).absolutePath());
            std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
            auto* session = new RecordingSession(QStringLiteral("Budget review"), SessionSource::voiceMemo, folder,
                                                 QDateTime::currentDateTime().addSecs(-600));
            session->setState(SessionState::ready);
            session->setDuration(120);
            session->setQualityPassPending(true);
            session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, folder + "/microphone.m4a", 120));
            container->mainContext()->insert(session);
            container->mainContext()->save();
        }
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(clickItemNamed("sessionRow", "OVIK"));
        ASSERT_TRUE(waitForText("processingText", told, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
        const test::ScreenProbe seen = probe();
        for (const test::ProbeItem& item : seen.items)
            EXPECT_FALSE(item.text.contains(QStringLiteral("speaker separation"))
                         || item.text.contains(QString::fromUtf8("화자 분리")))
                << item.objectName.toStdString() << ": " << item.text.toStdString();
        shoot(shot);
        EXPECT_TRUE(stop());
    }
};

TEST_F(OnDevicePass, WhileItTranscribesThePageNamesNoSpeakerSeparationInEnglish)
{
    pageNamesNoSpeakerSeparation(OvikLanguageChoice::english, QStringLiteral("Transcribing the recording on this computer…"),
                                 QStringLiteral("on-device-pass-english"));
}

TEST_F(OnDevicePass, WhileItTranscribesThePageNamesNoSpeakerSeparationInKorean)
{
    pageNamesNoSpeakerSeparation(OvikLanguageChoice::korean, QString::fromUtf8("이 컴퓨터에서 녹음을 전사하고 있어요…"),
                                 QStringLiteral("on-device-pass-korean"));
}

namespace {

// A recording whose pass ran with `engine`, stored `source` and found no
// speech, its audio still here.
void seedSilentRecording(const QString& storePath, const QString& folder, const QString& source)
{
    const QString audioFolder = sessionsDirectory() + QLatin1Char('/') + folder;
    ASSERT_TRUE(QDir().mkpath(audioFolder));
    ASSERT_TRUE(test::makeSilenceWav(audioFolder + "/microphone.wav", 3));
    ASSERT_TRUE(QFile::rename(audioFolder + "/microphone.wav", audioFolder + "/microphone.m4a"));
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    auto* session = new RecordingSession(QStringLiteral("Quiet room"), SessionSource::voiceMemo, folder,
                                         QDateTime::currentDateTime().addSecs(-600));
    session->setState(SessionState::ready);
    session->setDuration(3);
    session->setTranscriptSource(source);
    session->setProcessingError(QStringLiteral("No speech was found in this recording."));
    session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, folder + "/microphone.m4a", 3));
    container->mainContext()->insert(session);
    container->mainContext()->save();
}

} // namespace

// A recording in which the pass found no speech, with either engine: its
// page says so alone — no card promising a transcript, no "Retry now" —
// and nothing is sent again, neither on the page nor after a restart.
class SilentRecording : public PassFailure {
protected:
    void pageSaysNoSpeechWasFoundAndOffersNoRetry(const char* engine)
    {
        arrange(OvikLanguageChoice::english);
        settings().setString("transcriptionEngine", engine);
        settings().setString("transcribeLocale", "en-US");
        const QString folder = QStringLiteral("3E4F5A6B-7C8D-4E9F-A0B1-C2D3E4F5A6B7");
        seedSilentRecording(storePath(), folder, QString::fromLatin1(engine) + QStringLiteral(":en-US"));
        test::FakeHttpServer& server = openAI([](const test::HttpRequest&) {
            return test::HttpReply::json(R"({"language":"en","segments":[]})");
        });
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch == 0 ? "first launch" : "after a restart");
            ASSERT_TRUE(start());
            ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
            ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
            ASSERT_TRUE(tabIntoTheRecordingsList());
            display().tap(XK_Down);
            ASSERT_TRUE(waitForText("errorText", QStringLiteral("No speech was found in this recording.")))
                << probe().describe().toStdString();
            const test::ScreenProbe seen = probe();
            for (const char* absent : {"retryState", "retryButton", "retryDescription", "errorRetryButton", "waitingState"})
                EXPECT_FALSE(seen.item(absent)) << absent << " on the page of a recording without speech";
            // A press where "Retry now" used to be sends nothing either.
            if (const std::optional<test::ProbeItem> retry = seen.item("retryButton"))
                clickItem(*retry);
            shoot(QStringLiteral("no-speech-") + QString::fromLatin1(engine) + QString::number(launch));
            ASSERT_TRUE(stop());
            EXPECT_EQ(transcriptionRequests(server), 0) << "a recording without speech was sent again";
            StoreFile store(storePath());
            EXPECT_EQ(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
            EXPECT_EQ(store.value("SELECT processingError FROM RecordingSession").toString(),
                      "No speech was found in this recording.");
        }
    }
};

TEST_F(SilentRecording, WithTheCloudEngineItsPageSaysNoSpeechWasFoundAndOffersNoRetry)
{
    pageSaysNoSpeechWasFoundAndOffersNoRetry("cloudDiarized");
}

TEST_F(SilentRecording, WithTheOnDeviceEngineItsPageSaysNoSpeechWasFoundAndOffersNoRetry)
{
    pageSaysNoSpeechWasFoundAndOffersNoRetry("localFree");
}

TEST_F(PassFailure, ThePageWorksByKeysAt1366x768)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    walkTheFailurePageByKeys(OvikLanguageChoice::english, std::nullopt, QStringLiteral("keys-1366"));
}

// The same with the main window at its minimum size: Korean with a refused
// key, then English with a failing service.
TEST_F(PassFailure, ThePageWorksByKeysAtTheWindowsMinimumSize)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    walkTheFailurePageByKeys(OvikLanguageChoice::korean, QSize(1142, 640), QStringLiteral("keys-minimum"));
}

// Korean, both keys kept: the transcript comes, the notes do not (Anthropic
// overloaded, OpenAI's summary failing too). The page says so with no
// estimate of audio to send; a timed try, "Retry now" and a restart each ask
// for the notes again and upload no audio; once a summary service answers,
// the notes are made from the stored transcript. Counted at the fakes before
// and after each, and read in the store. The launch's first network report
// brings no sweep.
TEST_F(PassFailure, FailedNotesAreRetriedWithoutSendingTheAudioAgain)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::korean);
    settings().setString("passRetryDelays", "3,600,600");
    writeHomeFile(".ovik/voice-keys.json", kAnthropicKeys);
    bool recovered = false;
    auto [anthropic, openAI] = notesFailingUntil(recovered);
    const auto uploads = [&] { return transcriptionRequests(openAI); };
    const auto summaries = [&] { return requestsTo(anthropic, "/v1/messages") + requestsTo(openAI, "/v1/responses"); };
    const auto report = [&](const char* step) {
        std::cout << step << ": transcription uploads " << uploads() << ", summary requests " << summaries()
                  << " (Anthropic " << requestsTo(anthropic, "/v1/messages") << ", OpenAI "
                  << requestsTo(openAI, "/v1/responses") << ")" << std::endl;
    };

    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    report("first pass");
    const int uploaded = uploads();
    ASSERT_GT(uploaded, 0);
    ASSERT_GT(summaries(), 0);
    {
        StoreFile store(storePath());
        EXPECT_GT(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0) << "the transcript was not kept";
        EXPECT_TRUE(store.value("SELECT transcriptSource FROM RecordingSession").toString().startsWith("cloudDiarized:"));
    }
    // Both services are named: the chosen one, busy, and the one asked
    // instead.
    ASSERT_TRUE(explainedOnce(atAnyTime(QStringLiteral("전사는 끝나서 저장했지만 노트는 못 만들었어요. Anthropic 서버가 지금 "
                                                       "바쁘거나 오류를 냈어요. 대신 물어본 OpenAI 서버도 바쁘거나 오류를 "
                                                       "냈어요. "),
                                        QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."), true),
                              false, true, false));
    const std::optional<test::ProbeItem> estimate = probe().item("errorEstimate");
    EXPECT_TRUE(!estimate || estimate->text.isEmpty()) << "audio to re-transcribe promised: " << estimate->text.toStdString();
    shoot("notes-failed-korean");

    // The timed try: the notes only.
    int asked = summaries();
    ASSERT_TRUE(waitForTrace("^final pass: trying " + QRegularExpression::escape(folder) + " again by itself \\(1 of 3\\)$",
                             60000));
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 2; }, 120000));
    report("after the timed try");
    EXPECT_EQ(uploads(), uploaded) << "the timed try uploaded the audio again";
    EXPECT_GT(summaries(), asked);
    EXPECT_TRUE(waitForTrace("^final pass: making the notes of " + QRegularExpression::escape(folder)
                             + " from its stored transcript, no audio sent$"));

    // "Retry now": the notes only.
    asked = summaries();
    ASSERT_TRUE(clickItemNamed("errorRetryButton"));
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 3; }, 120000));
    report("after Retry now");
    EXPECT_EQ(uploads(), uploaded) << "Retry now uploaded the audio again";
    EXPECT_GT(summaries(), asked);
    expectNoViewWarnings();
    ASSERT_TRUE(stop());
    EXPECT_FALSE(traceLines().contains(kNetworkSweep)) << "the launch's network report swept";

    // A restart: the launch sweep, the notes only.
    asked = summaries();
    const qsizetype firstRun = traceLines().size();
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    // The launch sweep's pass, and the first timed try after it, which may
    // come before the page is open.
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) >= 4; }, 120000));
    report("after the restart");
    EXPECT_EQ(uploads(), uploaded) << "the launch sweep uploaded the audio again";
    EXPECT_GT(summaries(), asked);

    // The summary service answers: "Retry now" makes the notes.
    ASSERT_TRUE(waitForItem("errorRetryButton"));
    recovered = true;
    ASSERT_TRUE(clickItemNamed("errorRetryButton"));
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT COUNT(*) FROM RecordingSession WHERE qualityPassPending = 0 AND processingError "
                               "IS NULL AND title = '배포 회의'")
                       .toInt()
                   == 1;
        },
        120000))
        << "the notes were not made";
    report("after the service recovered");
    EXPECT_EQ(uploads(), uploaded) << "the audio was uploaded again for the notes";
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.value("SELECT summaryMarkdown FROM SessionNote").toString(), QStringLiteral("금요일에 배포해요."));
        EXPECT_GT(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    }
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) { return seen.item("transcriptHeading") && !seen.item("errorBanner"); },
        "the notes without the error", 60000));
    EXPECT_FALSE(traceLines().mid(firstRun).contains(kNetworkSweep)) << "the launch's network report swept";
    shoot("notes-made-korean");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// Korean, an Anthropic key its service refuses and OpenAI's notes failing:
// the page names both, the refused key with its button and OpenAI's failure
// with the timed tries, which ask OpenAI alone (the refused key is not sent
// again by itself) until they are used up. The key button opens Settings.
TEST_F(PassFailure, ARefusedAnthropicKeyIsToldThoughTheFallbackFailedToo)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::korean);
    settings().setString("passRetryDelays", "1,1,1");
    writeHomeFile(".ovik/voice-keys.json", kAnthropicKeys);
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kAnthropicRefused, 401); });
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest& request) {
        return isTranscription(request) ? test::HttpReply::json(kTranscript) : test::HttpReply::json(kUnavailable, 500);
    });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    const int asked = requestsTo(anthropic, "/v1/messages");
    EXPECT_GT(asked, 0);
    // The three timed tries come, each asking OpenAI alone.
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 4; }, 120000)) << failuresTraced(folder);
    ASSERT_EQ(traceLines().filter("final pass: trying " + folder).size(), 3);
    const QStringList failed = traceLines().filter("final pass failed for " + folder);
    EXPECT_TRUE(failed[0].contains("(service busy)")) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].contains("tries again by itself")) << failed[0].toStdString();
    EXPECT_TRUE(failed.last().contains("stopped trying by itself")) << failed.last().toStdString();
    EXPECT_EQ(requestsTo(anthropic, "/v1/messages"), asked) << "the refused key was sent again by itself";
    EXPECT_GE(requestsTo(openAI, "/v1/responses"), 4);
    ASSERT_TRUE(explainedOnce(QStringLiteral("전사는 끝나서 저장했지만 노트는 못 만들었어요. Anthropic이 API 키를 거절했어요. "
                                             "대신 물어본 OpenAI 서버는 지금 바쁘거나 오류를 냈어요. 자동으로 다시 시도하는 건 "
                                             "멈췄어요. 잠시 뒤에 '지금 다시 시도'를 눌러 주세요."),
                              true, true, false));
    shoot("anthropic-key-refused-openai-failing-korean");
    ASSERT_TRUE(clickItemNamed("errorOpenKeysButton"));
    ASSERT_TRUE(waitForItem("settingsView"));
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("settingsView"));
    expectNoViewWarnings();
    ASSERT_TRUE(stop());
    EXPECT_EQ(requestsTo(anthropic, "/v1/messages"), asked) << "the refused key was tried again by itself";
}

namespace {

// The titles of the notifications on the desktop for the recording `folder`.
QStringList bubblesOf(const test::FakeNotificationServer& server, const QString& folder)
{
    QStringList titles;
    for (const test::FakeNotificationServer::Notification& n : server.shown())
        if (n.hints.value(QStringLiteral("sessionUID")).toString() == folder)
            titles << n.summary;
    return titles;
}

} // namespace

// English, both keys kept, the notes failing: the recording has one
// notification on the desktop. The failure told before a restart is
// replaced by the launch's failing try (the notification server ran on),
// and the retry that makes the notes takes it off: "✅ Notes ready" alone.
TEST_F(PassFailure, TheFailureNotificationIsReplacedAfterARestartAndGoesWhenTheNotesCome)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::english);
    settings().setString("passRetryDelays", "600,600,600");
    writeHomeFile(".ovik/voice-keys.json", kAnthropicKeys);
    bool recovered = false;
    notesFailingUntil(recovered);
    const QString failed = QStringLiteral("⚠️ Recording saved, processing failed");
    const QString folder = recordUntilThePassFails(true);
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    test::FakeNotificationServer* server = notificationServer();
    ASSERT_TRUE(server);
    ASSERT_TRUE(waitFor([&] { return bubblesOf(*server, folder) == QStringList{failed}; }, 60000))
        << bubblesOf(*server, folder).join(" | ").toStdString();
    const uint first = server->received().last().id;
    shoot("notification-failed");
    ASSERT_TRUE(stop());

    // The next launch tries again at once and fails again: the same
    // notification, replaced.
    const qsizetype posted = server->received().size();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) >= 2; }, 120000));
    ASSERT_TRUE(waitFor([&] { return server->received().size() > posted; }, 60000)) << "the second failure was not told";
    EXPECT_EQ(server->received().last().replacesId, first);
    EXPECT_EQ(bubblesOf(*server, folder), QStringList{failed}) << bubblesOf(*server, folder).join(" | ").toStdString();

    // "Retry now" makes the notes: the failure leaves the desktop.
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(waitForItem("errorRetryButton"));
    recovered = true;
    ASSERT_TRUE(clickItemNamed("errorRetryButton"));
    EXPECT_TRUE(waitFor([&] { return bubblesOf(*server, folder) == QStringList{QStringLiteral("✅ Notes ready")}; },
                        120000))
        << bubblesOf(*server, folder).join(" | ").toStdString();
    for (const test::FakeNotificationServer::Notification& n : server->received())
        std::cout << "notification " << n.id << " (replaces " << n.replacesId << "): " << n.summary.toStdString()
                  << " — " << n.body.toStdString() << std::endl;
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

namespace {

const QString kNewAnthropicKey = QStringLiteral("sk-ant-e2e-new-77aa12c4");
const QString kOpenAIShapedKey = QStringLiteral("sk-proj-e2e-wrong-4c2d90");
// Anthropic refused its key and OpenAI, asked instead, is busy or failing:
// both are named, and the timed tries (asking OpenAI alone) come or are
// used up.
const QRegularExpression kAnthropicRefusedOpenAIBusyKo(QRegularExpression::anchoredPattern(QStringLiteral(
    "전사는 끝나서 저장했지만 노트는 못 만들었어요\\. Anthropic이 API 키를 거절했어요\\. 대신 물어본 OpenAI 서버는 지금 "
    "바쁘거나 오류를 냈어요\\. (.+에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요|자동으로 다시 시도하는 건 멈췄어요\\. "
    "잠시 뒤에 '지금 다시 시도'를 눌러 주세요)\\.")));
const QRegularExpression kAnthropicRefusedOpenAIBusyEn(QRegularExpression::anchoredPattern(QStringLiteral(
    "The transcript is done and saved, but the notes couldn't be made\\. Anthropic refused the API key\\. The OpenAI "
    "service, asked instead, is busy or failing right now\\. OVIK (tries again by itself at .+ — or press Retry now|"
    "stopped trying by itself\\. Press Retry now in a while)\\.")));

// The requests that carry `secret` anywhere in their headers.
int requestsCarrying(const test::FakeHttpServer& server, const QString& secret)
{
    int count = 0;
    for (const test::HttpRequest& request : server.requests()) {
        bool carries = request.body.contains(secret.toLatin1());
        for (const auto& header : request.headers)
            carries = carries || header.second.contains(secret.toLatin1());
        count += carries ? 1 : 0;
    }
    return count;
}

class RefusedAnthropicKey : public PassFailure {
protected:
    // Both keys kept (Anthropic's from the key file); Anthropic refuses its
    // key, OpenAI transcribes and fails the notes it is asked for instead.
    void arrangeRefusal(OvikLanguageChoice language)
    {
        arrange(language);
        writeHomeFile(".ovik/voice-keys.json", kAnthropicKeys);
        anthropic = &fakeService(OvikCloud::anthropicHostKey);
        anthropic->setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kAnthropicRefused, 401); });
        openAIService = &fakeService("openAIHost");
        openAIService->setFallback([](const test::HttpRequest& request) {
            return isTranscription(request) ? test::HttpReply::json(kTranscript) : test::HttpReply::json(kUnavailable, 500);
        });
    }

    // The keyboard is in the field named `name` of the settings sheet, and
    // the sheet says so in its trace.
    ::testing::AssertionResult caretIn(const QString& name)
    {
        if (::testing::AssertionResult traced = waitForTrace("^settings: focus " + name + "$"); !traced)
            return traced;
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> focused = focusedIn(seen, QStringLiteral("OVIK"));
                return seen.item("settingsView") && focused && focused->objectName == name && focused->view
                       && focused->view->height() > 10;
            },
            QStringLiteral("the keyboard in ") + name);
    }

    void typeText(const QString& text)
    {
        for (const QChar c : text)
            display().tap(c.unicode());
    }

    test::FakeHttpServer* anthropic = nullptr;
    test::FakeHttpServer* openAIService = nullptr;
};

} // namespace

// Korean, by a click: the notes failed on Anthropic's refused key, and the
// key button opens Settings with the caret in the Anthropic key field. The
// new Anthropic key typed into the OpenAI field instead and saved is refused
// there, in Korean: the key ring keeps the old keys, nothing is retried, and
// the next recording's uploads go to OpenAI with the OpenAI key only.
TEST_F(RefusedAnthropicKey, TheKeyButtonOpensTheAnthropicFieldAndAnAnthropicKeyIsNotSavedAsOpenAIs)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrangeRefusal(OvikLanguageChoice::korean);
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    ASSERT_TRUE(explainedOnce(kAnthropicRefusedOpenAIBusyKo, true, true, false));
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("anthropic")).has_value(); }, kWaitTimeoutMs));
    const std::optional<QString> anthropicBefore = keyRingSecret(QStringLiteral("anthropic"));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), kKeptKey);

    ASSERT_TRUE(clickItemNamed("errorOpenKeysButton"));
    EXPECT_TRUE(caretIn(QStringLiteral("anthropicKeyField")));
    shoot("anthropic-refused-korean-settings");

    // The new key typed into the OpenAI field and saved with Return.
    const int summariesAsked = requestsTo(*anthropic, "/v1/messages");
    ASSERT_TRUE(clickItemNamed("openAIKeyField"));
    ASSERT_TRUE(caretIn(QStringLiteral("openAIKeyField")));
    display().chord({XK_Control_L}, XK_a);
    typeText(kNewAnthropicKey);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^settings: openAI key not saved, an Anthropic key in the OpenAI field$"));
    const std::optional<test::ProbeItem> refusal = waitForText(
        "openAIKeyRefusal", QStringLiteral("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 아래 "
                                           "Anthropic API 키 칸에 넣어 주세요."));
    EXPECT_TRUE(refusal) << probe().describe().toStdString();
    EXPECT_TRUE(laidOut());
    EXPECT_FALSE(probe().item("anthropicKeyRefusal"));
    shoot("anthropic-refused-korean-settings-refusal");
    EXPECT_FALSE(traceLines().contains(QStringLiteral("settings: keys saved")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), kKeptKey) << "the OpenAI key was replaced";
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), anthropicBefore);
    EXPECT_EQ(filesContaining(kNewAnthropicKey.toLatin1()), QStringList()) << "the key was written somewhere";
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("settingsView"));

    // The next recording: its uploads carry the OpenAI key, never the
    // Anthropic one, and nothing was retried with it meanwhile.
    const int uploadsBefore = transcriptionRequests(*openAIService);
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return traceLines().filter(QRegularExpression("^record started, channels: ")).size() == 2; },
                        60000));
    const QString speech = home().tempDir() + QStringLiteral("/speech-2.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("the budget review is next week"), speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT COUNT(*) FROM RecordingSession WHERE processingError IS NOT NULL "
                               "AND stateRaw = 'ready'")
                       .toInt()
                   == 2;
        },
        180000))
        << "the second recording's pass did not end";
    std::cout << "OpenAI requests: " << openAIService->requestCount() << ", transcription uploads "
              << transcriptionRequests(*openAIService) << " (" << uploadsBefore << " before the second recording)"
              << ", carrying the Anthropic key " << requestsCarrying(*openAIService, kNewAnthropicKey)
              << "; Anthropic requests carrying it " << requestsCarrying(*anthropic, kNewAnthropicKey) << std::endl;
    EXPECT_GT(transcriptionRequests(*openAIService), uploadsBefore);
    EXPECT_EQ(requestsCarrying(*openAIService, kNewAnthropicKey), 0) << "the Anthropic key went to OpenAI";
    EXPECT_EQ(requestsCarrying(*anthropic, kNewAnthropicKey), 0);
    for (const test::HttpRequest& request : openAIService->requests()) {
        if (isTranscription(request)) {
            EXPECT_EQ(request.header("authorization"), "Bearer " + kKeptKey.toLatin1());
        }
    }
    EXPECT_GT(requestsTo(*anthropic, "/v1/messages"), summariesAsked);
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), kKeptKey);
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English, by the keyboard: Tab to the key button, Return opens Settings
// with the caret in the Anthropic key field, and so does Space after Escape.
// An OpenAI key typed there and saved is refused, in English, and the key
// ring keeps the Anthropic key it had.
TEST_F(RefusedAnthropicKey, TheKeyButtonByKeyboardOpensTheAnthropicFieldInEnglishWhichRefusesAnOpenAIKey)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrangeRefusal(OvikLanguageChoice::english);
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    ASSERT_TRUE(explainedOnce(kAnthropicRefusedOpenAIBusyEn, true, true, false));
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("anthropic")).has_value(); }, kWaitTimeoutMs));
    const std::optional<QString> anthropicBefore = keyRingSecret(QStringLiteral("anthropic"));

    ASSERT_EQ(handOver({}).exitCode, 0);  // the window has the keyboard
    QStringList path;
    ASSERT_GT(tabTo(QStringLiteral("errorOpenKeysButton"), path), 0)
        << "Tab never reached the key button: " << path.join(QStringLiteral(" > ")).toStdString();
    ASSERT_TRUE(keyboardOn(QStringLiteral("errorOpenKeysButton")));
    display().tap(XK_Return);
    ASSERT_TRUE(caretIn(QStringLiteral("anthropicKeyField")));
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("settingsView"));
    ASSERT_TRUE(keyboardOn(QStringLiteral("errorOpenKeysButton")));
    const int focusedBefore = int(traceLines().filter(QStringLiteral("settings: focus anthropicKeyField")).size());
    display().tap(XK_space);
    ASSERT_TRUE(waitFor(
        [&] { return traceLines().filter(QStringLiteral("settings: focus anthropicKeyField")).size() > focusedBefore; },
        kWaitTimeoutMs))
        << "Space did not open Settings on the Anthropic key field";
    ASSERT_TRUE(caretIn(QStringLiteral("anthropicKeyField")));

    // An OpenAI key where the caret is, saved with Return.
    display().chord({XK_Control_L}, XK_a);
    typeText(kOpenAIShapedKey);
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^settings: anthropic key not saved, an OpenAI key in the Anthropic field$"));
    ASSERT_TRUE(waitForText("anthropicKeyRefusal",
                            QStringLiteral("That's an OpenAI key (sk-…), so it wasn't saved as the Anthropic key — put "
                                           "it in the OpenAI API Key field above.")))
        << probe().describe().toStdString();
    EXPECT_TRUE(laidOut());
    shoot("anthropic-refused-english-settings-refusal");
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), anthropicBefore) << "the Anthropic key was replaced";
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), kKeptKey);
    EXPECT_EQ(filesContaining(kOpenAIShapedKey.toLatin1()), QStringList());
    EXPECT_EQ(requestsCarrying(*anthropic, kOpenAIShapedKey), 0);
    EXPECT_EQ(requestsCarrying(*openAIService, kOpenAIShapedKey), 0);

    // Typing again takes the line away.
    display().tap(XK_BackSpace);
    EXPECT_TRUE(waitForItemGone("anthropicKeyRefusal"));
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// Korean, both keys kept: Anthropic refuses its key (401), OpenAI makes
// the notes. The page shows the notes with one quiet line naming the
// refused key and the key button, which opens Settings on the Anthropic
// field; no error box. The meeting chat asked then (Anthropic refusing,
// OpenAI's chat failing) answers in Korean, naming the refused key, with
// none of the services' words.
TEST_F(RefusedAnthropicKey, NotesMadeByOpenAISayTheAnthropicKeyWasRefusedAndSoDoesTheMeetingChat)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrangeRefusal(OvikLanguageChoice::korean);
    // OpenAI writes the notes; its chat (the meeting chat's stand-in) fails.
    openAIService->setFallback([](const test::HttpRequest& request) {
        if (isTranscription(request))
            return test::HttpReply::json(kTranscript);
        if (request.body.contains("gpt-4o-mini"))
            return test::HttpReply::json(R"({"error":{"message":"Internal server error","type":"server_error"}})", 500);
        return test::HttpReply::json(kNotes);
    });
    const QString folder = recordUntil("qualityPassPending = 0 AND processingError IS NULL AND title = '배포 회의'");
    ASSERT_FALSE(folder.isEmpty()) << "the notes were not made";
    EXPECT_GT(requestsTo(*anthropic, "/v1/messages"), 0);
    const QString notice = QStringLiteral("Anthropic이 API 키를 거절해서 이 노트는 OpenAI가 만들었어요. 설정 › API 키에서 "
                                          "Anthropic 키를 확인해 주세요.");
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> line = seen.item("notesNoticeText");
            return line && line->text == notice && seen.item("notesNoticeKeysButton") && seen.item("noteCards");
        },
        "the notes with the line about the refused key"));
    {
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(seen.itemsNamed("notesNoticeText").size(), 1);
        EXPECT_FALSE(seen.item("errorBanner")) << "an error box for notes that were made";
        EXPECT_EQ(seen.item("notesNoticeKeysButton")->text, QStringLiteral("설정 › API 키 열기"));
    }
    EXPECT_TRUE(laidOut());
    shoot("notes-by-openai-korean");

    // The key button, reached by Tab and pressed with Return, opens
    // Settings on the Anthropic key.
    ASSERT_EQ(handOver({}).exitCode, 0);  // the window has the keyboard
    QStringList path;
    ASSERT_GT(tabTo(QStringLiteral("notesNoticeKeysButton"), path), 0)
        << "Tab never reached the key button: " << path.join(QStringLiteral(" > ")).toStdString();
    ASSERT_TRUE(keyboardOn(QStringLiteral("notesNoticeKeysButton")));
    shoot("notes-by-openai-korean-keys-button");
    display().tap(XK_Return);
    ASSERT_TRUE(caretIn(QStringLiteral("anthropicKeyField")));
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("settingsView"));

    // The meeting chat: Anthropic refuses, OpenAI's chat fails.
    ASSERT_TRUE(openMeetingChatOnThePage(folder));
    const int chatsBefore = openAIService->requestCount();
    typeText(QStringLiteral("when do we ship"));
    display().tap(XK_Return);
    const QString told = QStringLiteral("Anthropic이 API 키를 거절했어요. 설정 › API 키에서 Anthropic 키를 확인해 주세요. "
                                        "대신 물어본 OpenAI 서버는 지금 바쁘거나 오류를 냈어요.");
    QList<QVariantList> rows;
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        if (store.isOpen())
            rows = store.rows("SELECT roleRaw, text FROM ChatLogEntry WHERE conversationId = 'meeting-" + folder
                              + "' ORDER BY createdAt");
        return rows.size() == 2;
    }, 60000)) << rows.size();
    EXPECT_EQ(rows[1][1].toString(), told);
    EXPECT_GT(openAIService->requestCount(), chatsBefore) << "the OpenAI chat was not asked";
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> sheet = seen.item("meetingChatPopup");
            return sheet && showsTurns(seen, *sheet, QStringLiteral("when do we ship"), told);
        },
        "the chat's answer naming the refused key"));
    for (const test::ProbeItem& item : probe().items)
        for (const char* raw : {"HTTP", "Internal server error", "OpenAI chat failed", "invalid x-api-key"})
            EXPECT_FALSE(item.text.contains(QLatin1String(raw))) << item.objectName.toStdString() << ": "
                                                                << item.text.toStdString();
    shoot("notes-by-openai-korean-chat");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

namespace {

const QString kAnthropicAsOpenAI = QStringLiteral("sk-ant-e2e-misplaced-6e20b9");
const QString kInviteCode = QStringLiteral("jane.doe@example.com.1766140000.e2einvitetoken4c8d1f2a");
const QString kTypedOpenAIKey = QStringLiteral("sk-proj-e2e-replaced-0f7c55");
const QString kGitHubTokenAsOpenAI = QStringLiteral("ghp_e2eTokenInTheKeyFile7d04b3a1");

const QString kNotSentAnthropicKo = QStringLiteral(
    "전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 키로 저장된 게 Anthropic 키(sk-ant-…)라서 OpenAI에 보내지 "
    "않았어요. 설정 › API 키에 OpenAI 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 시도해요.");
const QString kNotSentAnthropicEn = QStringLiteral(
    "The transcript couldn't be made — the audio is kept. The key kept as the OpenAI key is an Anthropic key "
    "(sk-ant-…), so nothing was sent to OpenAI. Put the OpenAI key in Settings › API Keys — saving a new key tries "
    "again right away.");
const QString kNotSentInviteKo = QStringLiteral(
    "전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 키로 저장된 건 키가 아니라 초대 코드라서 OpenAI에 보내지 "
    "않았어요. 설정 › API 키에 OpenAI 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 시도해요.");
const QString kNotSentInviteEn = QStringLiteral(
    "The transcript couldn't be made — the audio is kept. The key kept as the OpenAI key is an invite code, not a "
    "key, so nothing was sent to OpenAI. Put the OpenAI key in Settings › API Keys — saving a new key tries again "
    "right away.");

const QString kNotSentGitHubKo = QStringLiteral(
    "전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 키로 저장된 게 GitHub 토큰(ghp_…)이라서 OpenAI에 보내지 "
    "않았어요. 설정 › API 키에 OpenAI 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 시도해요.");
const QString kNotSentGitHubEn = QStringLiteral(
    "The transcript couldn't be made — the audio is kept. The key kept as the OpenAI key is a GitHub token (ghp_…), "
    "so nothing was sent to OpenAI. Put the OpenAI key in Settings › API Keys — saving a new key tries again right "
    "away.");

// Each key header a fake received, with how many requests carried it.
QString keyHeadersSeen(const test::FakeHttpServer& server)
{
    QMap<QString, int> seen;
    for (const test::HttpRequest& request : server.requests()) {
        QString key = QStringLiteral("(none)");
        if (!request.header("authorization").isEmpty())
            key = QStringLiteral("authorization: ") + QString::fromUtf8(request.header("authorization"));
        else if (!request.header("x-api-key").isEmpty())
            key = QStringLiteral("x-api-key: ") + QString::fromUtf8(request.header("x-api-key"));
        ++seen[request.path + QStringLiteral(" ") + key];
    }
    QStringList lines;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
        lines << QStringLiteral("%1 × %2").arg(it.value()).arg(it.key());
    return lines.isEmpty() ? QStringLiteral("no requests") : lines.join(QStringLiteral("; "));
}

// A kept OpenAI key that is not one (from the key file, or left in the key
// ring by an earlier version) against a fake OpenAI and a fake Anthropic
// that would both answer.
class KeptKeyNotSent : public RefusedAnthropicKey {
protected:
    void arrangeServices()
    {
        openAIService = &openAI([](const test::HttpRequest&) { return test::HttpReply::json(kTranscript); });
        anthropic = &fakeService(OvikCloud::anthropicHostKey);
        anthropic->setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kOverloaded, 529); });
    }

    // The pass fails on the kept key, told as a key problem with the key
    // button and no "Retry now", in Korean; and again at the next launch,
    // in English. Nothing carrying `secret` reached either service, and no
    // automatic try was planned. Leaves the program running in English.
    void toldAsAKeyProblemInBothLanguages(const QString& secret, const QString& korean, const QString& english)
    {
        const QString folder = recordUntilThePassFails(true);
        ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
        ASSERT_TRUE(explainedOnce(korean, true, false, false));
        // The desktop's notification tells the same key problem.
        test::FakeNotificationServer* server = notificationServer();
        ASSERT_TRUE(server);
        ASSERT_TRUE(waitFor([&] { return !bubblesOf(*server, folder).isEmpty(); }, 60000)) << "no notification";
        for (const test::FakeNotificationServer::Notification& n : server->shown()) {
            if (n.hints.value(QStringLiteral("sessionUID")).toString() != folder)
                continue;
            std::cout << "notification: " << n.summary.toStdString() << " — " << n.body.toStdString() << std::endl;
            EXPECT_TRUE(korean.contains(n.body) || n.body.contains(korean.section(QStringLiteral(". "), 1, 1)))
                << n.body.toStdString();
            EXPECT_FALSE(n.body.contains(QStringLiteral("인터넷")) || n.body.contains(QStringLiteral("네트워크")));
        }
        EXPECT_TRUE(laidOut());
        shoot("kept-key-not-sent-korean");
        const QStringList failed = traceLines().filter(QStringLiteral("final pass failed for ") + folder);
        ASSERT_FALSE(failed.isEmpty());
        std::cout << "trace: " << failed.constLast().toStdString() << std::endl;
        EXPECT_TRUE(failed.constLast().contains(QStringLiteral(" (key refused): ")) &&
                    failed.constLast().contains(QStringLiteral("OpenAI key not sent: ")))
            << failed.constLast().toStdString();
        EXPECT_FALSE(failed.constLast().contains(QStringLiteral("tries again by itself")));
        EXPECT_FALSE(failed.constLast().contains(secret)) << "the key in the trace";
        ASSERT_TRUE(stop());

        setLanguage(OvikLanguageChoice::english);
        const int failures = failuresTraced(folder);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) > failures; }, 120000));
        ASSERT_TRUE(explainedOnce(english, true, false, false));
        shoot("kept-key-not-sent-english");
        std::cout << "OpenAI saw: " << keyHeadersSeen(*openAIService).toStdString() << std::endl
                  << "Anthropic saw: " << keyHeadersSeen(*anthropic).toStdString() << std::endl;
        EXPECT_EQ(requestsCarrying(*openAIService, secret), 0) << "the kept key went to OpenAI";
        EXPECT_EQ(requestsCarrying(*anthropic, secret), 0) << "the kept key went to Anthropic";
        EXPECT_EQ(transcriptionRequests(*openAIService), 0) << "the audio left without a key";
        EXPECT_EQ(processLog().count(QStringLiteral("couldn't reach")), 0);
        expectNoViewWarnings();
    }

    void keyFileEntryNeverSent(const QString& entry, const QString& korean, const QString& english,
                               const QString& importLine);
};

} // namespace

// The key file's "openAI" holds an Anthropic key, or an invite code: it is
// not imported (the start-up says why), the key ring keeps nothing for
// OpenAI, and the pass that would have sent it with the audio is told as a
// key problem, never as a busy service or the network, in both languages.
void KeptKeyNotSent::keyFileEntryNeverSent(const QString& entry, const QString& korean, const QString& english,
                                           const QString& importLine)
{
    arrange(OvikLanguageChoice::korean, QString());
    writeHomeFile(".ovik/voice-keys.json", QStringLiteral("{\"openAI\":\"%1\"}").arg(entry).toUtf8());
    arrangeServices();
    toldAsAKeyProblemInBothLanguages(entry, korean, english);
    EXPECT_TRUE(processLog().contains(QStringLiteral("[OvikVoice] key import: openAI refused: ") + importLine))
        << processLog().toStdString();
    std::cout << "key ring openAI: " << asOdC(keyRingBytes(QStringLiteral("openAI"))).toStdString() << std::endl;
    EXPECT_EQ(keyRingBytes(QStringLiteral("openAI")), std::nullopt);
    EXPECT_TRUE(stop());
}

TEST_F(KeptKeyNotSent, AnAnthropicKeyInTheKeyFilesOpenAIEntryIsNeverSent)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    keyFileEntryNeverSent(kAnthropicAsOpenAI, kNotSentAnthropicKo, kNotSentAnthropicEn,
                          QStringLiteral("The \"openAI\" entry of ~/.ovik/voice-keys.json is an Anthropic key "
                                         "(sk-ant-…), so it wasn't imported as the OpenAI key — it belongs in "
                                         "\"anthropic\"."));
}

// The e-mail address inside the code never goes to OpenAI either.
TEST_F(KeptKeyNotSent, AnInviteCodeInTheKeyFilesOpenAIEntryIsNeverSent)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    keyFileEntryNeverSent(kInviteCode, kNotSentInviteKo, kNotSentInviteEn,
                          QStringLiteral("The \"openAI\" entry of ~/.ovik/voice-keys.json is an invite code, not a "
                                         "key, so it wasn't imported — an invite code goes in the Brain card of the "
                                         "first-run story."));
    EXPECT_EQ(requestsCarrying(*openAIService, QStringLiteral("jane.doe@example.com")), 0);
}

// A GitHub token in the key file's "openAI" entry is no OpenAI key: it is
// not imported, and the audio never goes to OpenAI with it.
TEST_F(KeptKeyNotSent, AGitHubTokenInTheKeyFilesOpenAIEntryIsNeverSent)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    keyFileEntryNeverSent(kGitHubTokenAsOpenAI, kNotSentGitHubKo, kNotSentGitHubEn,
                          QStringLiteral("The \"openAI\" entry of ~/.ovik/voice-keys.json is a GitHub token (ghp_…), "
                                         "so it wasn't imported as the OpenAI key — a GitHub token goes in Settings › "
                                         "Sync."));
    EXPECT_EQ(requestsCarrying(*openAIService, QStringLiteral("ghp_")), 0);
}

// An earlier version left an Anthropic key, with its line end, as the
// OpenAI key in the key ring: never sent, told as a key problem. The key
// button opens Settings with that key selected in the OpenAI field, so the
// new key typed there replaces it; saved, it is kept exactly as typed and
// the pass runs again with it alone.
TEST_F(KeptKeyNotSent, AnAnthropicKeyLeftInTheKeyRingIsNeverSentAndTheKeyButtonLetsANewKeyReplaceIt)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrange(OvikLanguageChoice::korean, kAnthropicAsOpenAI + QLatin1Char('\n'));
    arrangeServices();
    std::cout << "key ring openAI before: " << asOdC(keyRingBytes(QStringLiteral("openAI"))).toStdString()
              << std::endl;
    toldAsAKeyProblemInBothLanguages(kAnthropicAsOpenAI, kNotSentAnthropicKo, kNotSentAnthropicEn);

    ASSERT_TRUE(clickItemNamed("errorOpenKeysButton"));
    ASSERT_TRUE(caretIn(QStringLiteral("openAIKeyField")));
    // The field says what the kept key is: kept, not used, replaced by a
    // new one.
    EXPECT_TRUE(waitForText("openAIKeyRefusal",
                            QStringLiteral("The kept OpenAI key is an Anthropic key (sk-ant-…), so it's kept but not "
                                           "used — a new key saved here replaces it.")))
        << probe().describe().toStdString();
    shoot("kept-key-settings");
    // Typed where the caret is, with no select-all first.
    typeText(kTypedOpenAIKey);
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_TRUE(waitForItemGone("openAIKeyRefusal"));
    const std::optional<QByteArray> kept = keyRingBytes(QStringLiteral("openAI"));
    std::cout << "key ring openAI after: " << asOdC(kept).toStdString() << std::endl;
    EXPECT_EQ(kept, kTypedOpenAIKey.toUtf8()) << "the new key was glued onto the old one";
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("settingsView"));

    // The save runs the pass again, with the new key only.
    ASSERT_TRUE(waitFor([&] { return transcriptionRequests(*openAIService) > 0; }, 120000))
        << "the pass did not run with the new key";
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT COUNT(*) FROM RecordingSession WHERE processingError IS NULL AND "
                               "qualityPassPending = 0 AND stateRaw = 'ready'")
                       .toInt()
                   == 1;
        },
        180000))
        << "the pass with the new key did not end";
    std::cout << "OpenAI saw: " << keyHeadersSeen(*openAIService).toStdString() << std::endl
              << "Anthropic saw: " << keyHeadersSeen(*anthropic).toStdString() << std::endl;
    for (const test::HttpRequest& request : openAIService->requests())
        EXPECT_EQ(request.header("authorization"), "Bearer " + kTypedOpenAIKey.toLatin1()) << request.path.toStdString();
    EXPECT_EQ(requestsCarrying(*openAIService, kAnthropicAsOpenAI), 0);
    EXPECT_EQ(requestsCarrying(*anthropic, kAnthropicAsOpenAI), 0);
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}

// English, Anthropic refusing its key and OpenAI busy with the notes asked
// of it instead (429): the page names the refused Anthropic key with its
// button and OpenAI's trouble with the timed tries. No try of the program's
// own sends that key again, not the timed ones (which ask OpenAI alone) and
// not the next launch's (which tells the same with the key button); the new
// key saved from there makes the notes.
TEST_F(RefusedAnthropicKey, TheRefusedKeyIsNotSentAgainByItselfAcrossARestartAndANewKeyMakesTheNotes)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    arrangeRefusal(OvikLanguageChoice::english);
    settings().setString("passRetryDelays", "1,1,1");
    const QJsonObject notes{{"title", "Release plan"}, {"tldr", "We ship on Friday."}, {"sections", QJsonArray()},
                            {"decisions", QJsonArray{"Ship on Friday"}}, {"actionItems", QJsonArray()},
                            {"openQuestions", QJsonArray()}, {"enhancedNotesMarkdown", QJsonValue()}};
    anthropic->setFallback([notes](const test::HttpRequest& request) {
        if (request.header("x-api-key") == kNewAnthropicKey.toLatin1())
            return test::HttpReply::json(anthropicToolUse(QStringLiteral("record_meeting_notes"), notes));
        return test::HttpReply::json(kAnthropicRefused, 401);
    });
    openAIService->setFallback([](const test::HttpRequest& request) {
        if (isTranscription(request))
            return test::HttpReply::json(kTranscript);
        return test::HttpReply::json(
            R"({"error":{"message":"Rate limit reached for gpt-5-mini","type":"requests","code":"rate_limit_exceeded"}})", 429);
    });
    const QString folder = recordUntilThePassFails();
    ASSERT_FALSE(folder.isEmpty()) << "the pass did not fail";
    // The timed tries, a second apart, ask OpenAI alone until they are used
    // up: the refused key is not sent again by itself.
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) == 4; }, 120000)) << failuresTraced(folder);
    EXPECT_EQ(traceLines().filter("final pass: trying " + folder).size(), 3);
    EXPECT_EQ(requestsTo(*anthropic, "/v1/messages"), 1) << "the refused key was tried again by itself";
    ASSERT_TRUE(explainedOnce(kAnthropicRefusedOpenAIBusyEn, true, true, false));
    ASSERT_TRUE(stop());

    // The next launch tries the pass again at once, without the refused key.
    const int failedBefore = failuresTraced(folder);
    const int askedInstead = requestsTo(*openAIService, "/v1/responses");
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(waitFor([&] { return failuresTraced(folder) > failedBefore; }, 120000)) << "the launch tried nothing";
    EXPECT_TRUE(waitForTrace("^final pass: the Anthropic key it refused is not sent again$"));
    EXPECT_EQ(requestsTo(*anthropic, "/v1/messages"), 1) << "the launch sent the refused key again";
    EXPECT_GT(requestsTo(*openAIService, "/v1/responses"), askedInstead) << "OpenAI was not asked instead";
    ASSERT_TRUE(explainedOnce(kAnthropicRefusedOpenAIBusyEn, true, true, false));
    EXPECT_TRUE(laidOut());
    shoot("anthropic-refused-after-restart");

    // The key button opens the Anthropic field; the new key saved there is
    // sent at once and makes the notes.
    ASSERT_TRUE(clickItemNamed("errorOpenKeysButton"));
    ASSERT_TRUE(caretIn(QStringLiteral("anthropicKeyField")));
    display().chord({XK_Control_L}, XK_a);
    typeText(kNewAnthropicKey);
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^settings: anthropic key saved$"));
    ASSERT_TRUE(waitFor([&] { return requestsCarrying(*anthropic, kNewAnthropicKey) == 1; }, 120000))
        << "the new key was not sent";
    EXPECT_EQ(requestsTo(*anthropic, "/v1/messages"), 2);
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT COUNT(*) FROM RecordingSession WHERE qualityPassPending = 0 AND title = "
                               "'Release plan'")
                       .toInt()
                   == 1;
        },
        120000))
        << "the notes were not made";
    ASSERT_TRUE(clickItemNamed("settingsDone"));
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) { return seen.item("noteCards") && !seen.item("errorBanner"); },
        "the notes without the error"));
    shoot("anthropic-new-key-notes");
    expectNoViewWarnings();
    EXPECT_TRUE(stop());
}
