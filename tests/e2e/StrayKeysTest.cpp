// Keys the user did not aim at the recordings' list: after a click that
// opens a meeting or presses something on its page, in the home window or
// at the notch, a blank, Return, Delete and BackSpace typed into the home
// window delete no meeting and put nothing in the trash. The list holds the
// keyboard only where the user put it (Tab), ringed there; a click on a row
// gives it none, and every click elsewhere, and a meeting opened from
// elsewhere, takes it back. Checked from outside: the store file, the desktop's trash, and
// which item holds the keyboard as the screen self-test reports it.
#include "Harness.h"
#include "Speech.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <functional>
#include <iostream>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kFirst = QStringLiteral("3E1A7C52-9B4D-4F60-8A13-2C5D7E9F0B14");
const QString kSecond = QStringLiteral("4F2B8D63-0C5E-4A71-9B24-3D6E8F0A1C25");

// Two finished meetings with a speaker, notes and an audio file each.
void seedMeetings(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    const QList<std::tuple<QString, QString, int>> meetings{
        {kFirst, QStringLiteral("Launch review"), 21}, {kSecond, QStringLiteral("Budget sync"), 22}};
    for (const auto& [folder, title, day] : meetings) {
        auto* session = new RecordingSession(title, SessionSource::macMeeting, folder,
                                             QDateTime(QDate(2025, 9, day), QTime(14, 5), Qt::LocalTime));
        session->setState(SessionState::ready);
        session->setDuration(120);
        context->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("The beta build is ready for review."), 2, 8,
                                                    CaptureChannel::systemAudio, QStringLiteral("Ana"), true));
        auto* note = new SessionNote(QString());
        note->setSummaryMarkdown(QStringLiteral("We ship the beta next week."));
        session->setNote(note);
        session->appendToAudioAssets(
            new AudioAsset(CaptureChannel::microphone, folder + QStringLiteral("/microphone.m4a"), 120));
        const QString recording = sessionsDirectory() + QLatin1Char('/') + folder;
        QDir().mkpath(recording);
        QFile audio(recording + QStringLiteral("/microphone.m4a"));
        if (audio.open(QIODevice::WriteOnly))
            audio.write(QByteArray(8192, 'a'));
    }
    context->save();
}

class StrayKeys : public OvikE2eTest {
protected:
    int recordings()
    {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT COUNT(*) FROM RecordingSession").toInt() : -1;
    }
    // What the desktop's trash holds.
    QStringList trashed()
    {
        return QDir(home().dataHome() + QStringLiteral("/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Whether the item holding the home window's keyboard is the recordings'
    // list or lies in it.
    static bool inList(const test::ScreenProbe& seen)
    {
        const std::optional<test::ProbeItem> item = focusedIn(seen, QStringLiteral("OVIK"));
        if (!item)
            return false;
        if (item->objectName == QLatin1String("sessionList"))
            return true;
        for (const test::ProbeItem& list : seen.itemsNamed(QStringLiteral("sessionList"), item->window))
            if (seen.liesInside(*item, list))
                return true;
        return false;
    }
    // Whether the keyboard's item in the list draws its focus ring.
    static bool ringedInList(const test::ScreenProbe& seen)
    {
        const std::optional<test::ProbeItem> item = focusedIn(seen, QStringLiteral("OVIK"));
        return inList(seen) && seen.itemInside(*item, "focusRing").has_value();
    }

    // Clicks the list's row of `title` (its page opens), then puts the
    // keyboard in the list by Tab, ringed on the row, as a user who goes on
    // with the arrows does.
    ::testing::AssertionResult chooseRowAndTabIn(const QString& title)
    {
        if (auto clicked = clickRowOf(title); !clicked)
            return clicked;
        if (auto r = waitForScreen(
                [&](const test::ScreenProbe& seen) {
                    for (const test::ProbeItem& candidate : seen.itemsNamed("sessionRow"))
                        if (seen.itemInside(candidate, "rowTitle", title)
                            && seen.itemInside(candidate, "selectedRowMark"))
                            return seen.item("sessionDetailView").has_value();
                    return false;
                },
                "the row of " + title + " selected and its page open");
            !r)
            return r;
        if (inList(probe()))
            return ::testing::AssertionFailure() << "a click on a row gave the list the keyboard";
        if (auto r = tabIntoTheRecordingsList(); !r)
            return r;
        return waitForScreen([](const test::ScreenProbe& seen) { return ringedInList(seen); },
                             "the keyboard ringed in the list");
    }

    std::optional<XDisplay::Window> windowTitled(const QString& title)
    {
        std::optional<XDisplay::Window> found;
        waitFor(
            [&] {
                for (const XDisplay::Window& w : display().windowsOf(pid()))
                    if (w.title == title)
                        found = w;
                return found.has_value();
            },
            kWaitTimeoutMs);
        return found;
    }

    // The notch's dashboard, opened by a click on the resting notch.
    ::testing::AssertionResult openDashboard()
    {
        QElapsedTimer sinceClick;
        const bool shown = waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
                if (!notch)
                    return false;
                if (const std::optional<test::ProbeItem> button = seen.item("briefButton", notch->index))
                    return seen.insideWindow(*button);
                tapTheRestingNotch(seen, notch->index, sinceClick);
                return false;
            },
            60000);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the notch's dashboard did not open:\n" << probe().describe().toStdString();
    }
};

// One table over the clicks after which the keys came. Each case is a launch
// of its own on the same store, in its language; most first choose a row
// with a click and put the keyboard in the list with Tab, as a user who
// went through the list did, so that the case's click has to take it back.
TEST_F(StrayKeys, KeysTypedAfterAClickDeleteNoMeeting)
{
    ASSERT_TRUE(withScreen({1366, 768}));
    ASSERT_TRUE(withFramedWindows());
    withNotch();
    const bool withSound = !qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK");
    // The brief's request reaches a fake that has no briefing to give.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-stray"})");
    fakeService(OvikCloud::anthropicHostKey).setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"type":"error","error":{"type":"overloaded_error","message":"busy"}})", 529);
    });
    seedMeetings(storePath());

    const struct {
        const char* name;
        OvikLanguageChoice language;
        bool rowFirst;  // a row chosen and the keyboard put in the list first
        bool needsSound;
        std::function<::testing::AssertionResult()> click;
    } cases[] = {
        {"a meeting page's Copy notes", OvikLanguageChoice::english, true, false,
         [&] { return clickItemNamed(QStringLiteral("copyNotesChip"), QStringLiteral("OVIK")); }},
        {"a speaker's box saved and closed", OvikLanguageChoice::korean, true, false,
         [&]() -> ::testing::AssertionResult {
             if (auto r = clickItemNamed(QStringLiteral("chipName"), QStringLiteral("OVIK")); !r)
                 return r;
             if (auto r = clickWhenStill(QStringLiteral("saveButton")); !r)
                 return r;
             return waitForItemGone(QStringLiteral("speakerPopup"));
         }},
        {"the notch's Brief, the Library just opened", OvikLanguageChoice::english, false, false,
         [&]() -> ::testing::AssertionResult {
             if (auto r = openDashboard(); !r)
                 return r;
             return clickItemNamed(QStringLiteral("briefButton"), QStringLiteral("OVIK Notch"));
         }},
        {"the notch's Brief after a row", OvikLanguageChoice::korean, true, false,
         [&]() -> ::testing::AssertionResult {
             if (auto r = openDashboard(); !r)
                 return r;
             return clickItemNamed(QStringLiteral("briefButton"), QStringLiteral("OVIK Notch"));
         }},
        {"the notch's Stop", OvikLanguageChoice::english, true, true,
         [&]() -> ::testing::AssertionResult {
             const int before = recordings();
             const qsizetype pages = traceLines().filter(QRegularExpression("^library: page ")).size();
             if (handOver({"ovik://record"}).exitCode != 0)
                 return ::testing::AssertionFailure() << "the record link was refused";
             if (auto r = waitForTrace("^record started, channels: ", 60000); !r)
                 return r;
             const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
             if (!test::makeSpeechWav(QStringLiteral("we keep the budget"), speech)
                 || !test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")))
                 return ::testing::AssertionFailure() << "no speech for the recording";
             if (auto r = clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")); !r)
                 return r;
             if (!waitFor([&] { return recordings() == before + 1; }, 60000))
                 return ::testing::AssertionFailure() << "the stopped recording was not saved";
             // The library opens the meeting just recorded.
             if (!waitFor([&] { return traceLines().filter(QRegularExpression("^library: page ")).size() > pages; },
                          kWaitTimeoutMs))
                 return ::testing::AssertionFailure() << "the new meeting's page did not open";
             return expectOnScreen({QStringLiteral("sessionDetailView")}, kWaitTimeoutMs, QStringLiteral("OVIK"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSound && !withSound) {
            std::cout << "skipped without the PulseAudio test service: " << c.name << std::endl;
            continue;
        }
        setLanguage(c.language);
        ASSERT_TRUE(start());
        const std::optional<XDisplay::Window> home = windowTitled(QStringLiteral("OVIK"));
        ASSERT_TRUE(home) << "no home window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        EXPECT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return seen.item("sessionRow").has_value(); },
                                  "the library's rows"));
        EXPECT_FALSE(inList(probe())) << "the list took the keyboard as the library opened";
        if (c.rowFirst)
            ASSERT_TRUE(chooseRowAndTabIn(QStringLiteral("Budget sync")));
        ASSERT_TRUE(c.click());
        const int stored = recordings();
        const QStringList inTrash = trashed();

        // The keys go to the home window, wherever the pointer is.
        display().focus(*home);
        for (const quint32 key : {quint32(XK_space), quint32(XK_Return), quint32(XK_Delete), quint32(XK_BackSpace)})
            display().tap(key);
        display().sync();
        const test::ScreenProbe seen = probe();
        EXPECT_FALSE(inList(seen)) << "the keyboard is in the list after " << c.name;
        // Tab after the keys: once it has moved the keyboard, the keys
        // before it were handled.
        ASSERT_TRUE(tabIntoTheRecordingsList());
        EXPECT_EQ(recordings(), stored) << "a stray key deleted a meeting";
        EXPECT_EQ(trashed(), inTrash) << "a stray key put a meeting in the trash";
        EXPECT_TRUE(traceLines().filter(QRegularExpression("^library: moved a recording")).isEmpty());
        keepScreenshot(display().grab(*home), QStringLiteral("stray-keys-%1").arg(&c - cases));
        ASSERT_TRUE(stop());
    }
    EXPECT_TRUE(trashed().isEmpty());
}

} // namespace
