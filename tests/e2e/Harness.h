#pragma once

// End-to-end tests: the real `ovik` binary, started the way a desktop starts
// it and looked at only from outside.
//
// Each case (one TEST_F of OvikE2eTest) gets a fresh temporary home (HOME,
// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, TMPDIR), a
// D-Bus session bus of its own with gnome-keyring's Secret Service on it (or
// none), an Xvfb and a PulseAudio server of its own (run-case.sh starts them),
// and as many fake HTTP services on 127.0.0.1 as it asks for. Nothing is
// shared between cases, so CTest runs them side by side.
//
// Adding the case of a feature: one TEST_F in the file of its area (say
// tests/e2e/RecordingTest.cpp, suite `using Recording = OvikE2eTest;`);
// every .cpp here is built into the one test program, and every TEST_F line
// becomes the CTest test e2e.<Suite>.<Name> (keep `TEST_F(Suite, Name)` on
// one line).
//
//   1. Arrange before start(): files in the home (`writeHomeFile`), settings
//      (`settings()`, `setLanguage`), accounts (`addAccount`, `switchTo`),
//      environment switches (`setEnvironment`), fake services whose origin
//      goes into a host setting (`fakeService`), no key ring
//      (`withoutKeyRing`). Every outside service a path reaches must be a
//      fake here.
//   2. start() the program; it returns once the program has logged that its
//      start-up ran to the end.
//   3. Drive it as a user or another program would: `handOver` (a second
//      `ovik` handing its arguments, such as an ovik: URL, to the running
//      one), keys through `display()`, files it watches.
//   4. Wait for what can be seen from outside: `waitForLog` (its standard
//      error), `waitForTrace` (trace.log), `waitForWindow` and
//      `waitForScreenshot` (pictures of its windows), `keyRingSecret`,
//      `StoreFile` (the store read-only), files in the home, the requests a
//      fake service received.
//   5. stop() ends it with SIGTERM and checks it exits with code 0; the
//      fixture does this for a case that does not, and removes everything.
//      A QML warning the program wrote to its standard error (a binding
//      that could not assign its value, a binding loop, a TypeError or
//      ReferenceError) fails the case, at stop() or at the fixture's end.
//
// Example: the URL command "record" reaches the running program.
//
//   using Recording = OvikE2eTest;
//
//   TEST_F(Recording, RecordCommandReachesTheRunningProgram)
//   {
//       setLanguage(OvikLanguageChoice::english);
//       ASSERT_TRUE(start());
//       EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
//       EXPECT_TRUE(waitForTrace("^url: record$"));
//       EXPECT_TRUE(stop());
//   }
//
// KeyRing.KeptKeyIsSentByTheRunningProgram (KeyRingTest.cpp) shows a fake
// service, Keys.ShiftControlJOpensTheChatWindow (KeysTest.cpp) keys and
// windows, StoreFaults (StoreFaultsTest.cpp) the store file.
//
// Waits take generous time limits (the tests run on two busy cores); never
// sleep for a fixed time instead. Failures print the program's log and trace.

#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "FakeHttpServer.h"
#include "ScreenLayout.h"
#include "TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;
class QProcessEnvironment;
struct sqlite3;

namespace ovik::test {
class FakeNotificationServer;
class ScopedEnvironment;
}

namespace ovik::e2e {

class PrivateScreen;
class SessionBus;
class XDisplay;

// Time limits for waits, in milliseconds.
constexpr int kStartTimeoutMs = 60000;
constexpr int kWaitTimeoutMs = 30000;

// A store file opened read-only, as another program would read it.
class StoreFile {
public:
    explicit StoreFile(const QString& path);
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    QString error() const { return m_error; }
    // The rows of a query, each as its column values.
    QList<QVariantList> rows(const QString& sql);
    // The first column of the first row; invalid when there is none.
    QVariant value(const QString& sql);
    // SQLite's quick check: "ok" for a sound file.
    QString quickCheck();

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// What a second `ovik` process did with the arguments it was started with.
struct HandOver {
    int exitCode = -1;
    bool crashed = true;
    QString stderrText;
};

// What two `ovik` processes started close together did.
struct DoubleStart {
    int owners = 0;  // launches that logged the end of their start-up
    int ended = 0;   // processes that ended
    int exitCode = -1;  // the exit code of the one that ended (or -1)
    QString failure;    // why the pair could not be started or did not settle
};

// A streamed Anthropic messages reply whose one text block is `text` (JSON
// string content, escaped by the caller), ending the turn.
test::HttpReply streamedAnthropicText(const QByteArray& text);
// The deepest item holding the keyboard in the window titled `title`; absent
// when that window does not have it.
std::optional<test::ProbeItem> focusedIn(const test::ScreenProbe& seen, const QString& title);
// The body of an Anthropic messages reply (not streamed) whose one block is
// a call of the tool `name` with `input`, as a forced tool choice gets it.
QByteArray anthropicToolUse(const QString& name, const QJsonObject& input);

// Runs `sql` on the SQLite file at `path` (the program not running);
// whether every statement succeeded.
bool execute(const QString& path, const QByteArray& sql);

// Both turns of a conversation are drawn inside `container`: the user's
// text `question` in one chat bubble and the answer's text `answer` in one,
// each bubble inside its window.
bool showsTurns(const test::ScreenProbe& seen, const test::ProbeItem& container, const QString& question,
                const QString& answer);

// A vitals day file as the phone writes it for `day` (yyyy-MM-dd): a
// readiness score of 74, resting heart rate 57, 9,120 steps.
QByteArray phonesMeasuredDay(const QString& day);

// The requests `server` received that carry `needle` anywhere: in the
// target, a header or the body.
int requestsCarrying(const test::FakeHttpServer& server, const QByteArray& needle);

// Pixels of `image` within `tolerance` (per channel) of `colour`.
int pixelsNear(const QImage& image, QRgb colour, int tolerance = 24);
// The middle of the pixels near `colour` inside `area`; (-1, -1) when
// `minPixels` or fewer are near it.
QPoint centreOf(const QImage& image, QRgb colour, const QRect& area, int tolerance = 10, int minPixels = 20);

// The clock a case runs on. The program reads the real clock, so a chosen
// clock is made by choosing the zone: the case's TZ becomes a zone named
// `name` whose offset from UTC makes the local clock read `local` at the
// moment it is chosen; from then on it runs at the wall clock's pace, in the
// test process and in the program it starts. The fixture's own is a clock
// that reads between noon and one.
struct CaseClock {
    // None: the zone's standard offset is `offsetMinutes` (east of UTC), and
    // the clock reads what it reads there (Qt's own zone rules go wrong
    // around a change of the clocks in a zone far from any real offset, so
    // a case about daylight saving keeps a real one).
    QTime local{};
    int offsetMinutes = 0;
    QByteArray name = "LOC";  // the zone's abbreviation: three letters or more
    bool aheadOfUtc = true;   // east of Greenwich (Korea, Berlin), else west (New York)
    // A change of the clocks for daylight saving on the local day `local`
    // falls on, when the clock reads `changeAt` (before the change): forward
    // an hour (spring; `local` never in the hour skipped), or back an hour
    // (autumn; an hour the clock shows twice counts as the second time).
    enum class Change { none, forward, back };
    Change change = Change::none;
    QTime changeAt{};
    QByteArray daylightName = "LDT";
};
// The POSIX zone (a TZ value) that makes `clock` true at `utcNow`.
QByteArray zoneFor(const CaseClock& clock, const QDateTime& utcNow);

class OvikE2eTest : public ::testing::Test {
public:
    OvikE2eTest();
    ~OvikE2eTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    // ---- before start() --------------------------------------------------

    test::TempHome& home() { return *m_home; }
    // Runs the case, and the program, on `clock` from now on (see CaseClock);
    // true when the local clock reads it.
    ::testing::AssertionResult useClock(const CaseClock& clock);
    // Writes a file below the home folder (".ovik/voice-keys.json").
    QString writeHomeFile(const QString& relativePath, const QByteArray& contents);
    // The program's settings file, as it will read it.
    UserDefaults settings() const;
    void setLanguage(OvikLanguageChoice choice);
    // Adds an account to the registry in ~/.ovik and returns its id; makes it
    // current at the next start.
    QString addAccount(const QString& displayName);
    bool switchTo(const QString& accountId);
    // A variable for the program's environment (for example OVIK_NETTEST).
    void setEnvironment(const QString& name, const QString& value);
    // A fake HTTP service on 127.0.0.1 whose origin is written into the host
    // setting `hostSettingKey` (for example OvikCloud::anthropicHostKey).
    test::FakeHttpServer& fakeService(const char* hostSettingKey);
    // A local server for the addresses of pictures that text from outside
    // names (`<img src="…">`): it answers every request with a small PNG
    // and records it, so a case can count what the program fetched.
    test::FakeHttpServer& pictureServer();
    // `key` in the hand-edited key file, and a fake Anthropic Messages
    // service streaming `answer` to every request.
    test::FakeHttpServer& answerWith(const QByteArray& key, const QByteArray& answer);
    // The case's session bus gets no Secret Service.
    void withoutKeyRing() { m_keyRing = false; }
    // The case meets the first-run story. Otherwise every start() marks the
    // current account as onboarded ("macOnboarded") with its guided tour
    // done ("companionTourDone"), unless the case stored "macOnboarded"
    // itself, so that the program opens straight on the home window.
    void withFirstRun() { m_firstRun = true; }
    // The case starts from a fresh home exactly as a new user does: no
    // launch writes anything into the settings beforehand (not the marks
    // above, not the briefing hour below), so the first-run story shows and
    // every setting has its default. Only for paths that reach no outside
    // service with the default settings (no keys, no hosts).
    void withNothingWritten()
    {
        m_firstRun = true;
        m_writeNothing = true;
    }
    // The case sees the notch panel. Otherwise every launch runs with
    // OVIK_NO_NOTCH set, so that the panel stays out of the other cases'
    // windows and pictures.
    void withNotch() { m_notch = true; }
    // The case runs on an X screen of `size` of its own (a private Xvfb)
    // instead of the 1440 x 900 one run-case.sh starts. Before the first
    // start() or display().
    ::testing::AssertionResult withScreen(const QSize& size);
    // A window manager that draws frames (openbox) runs on the case's X
    // screen, as on a desktop: windows get a title bar and borders, reported
    // as _NET_FRAME_EXTENTS, and the manager places them. After withScreen,
    // when the case has one.
    ::testing::AssertionResult withFramedWindows();

    // ---- running -----------------------------------------------------------

    // Starts the program and waits until it has logged the end of its
    // start-up. Several starts in one case are several launches (one at a
    // time); the log then means the current launch's.
    ::testing::AssertionResult start(const QStringList& arguments = {});
    // SIGTERM, then waits for the program to end with exit code 0. The case
    // fails (beside what stop() returns) when the program wrote a QML warning
    // to its standard error ("Unable to assign …", a binding loop, a
    // TypeError or ReferenceError); the fixture checks the same at its end,
    // for launches that ended by themselves and for handOver's launches.
    ::testing::AssertionResult stop();
    bool isRunning() const;
    qint64 pid() const;
    // Starts a second `ovik` with `arguments` in the same session, waits for
    // it to end and reports what it did.
    HandOver handOver(const QStringList& arguments);
    // Starts two `ovik` processes `delayMs` apart (as a desktop does when a
    // link is opened while the program is starting) and waits until they
    // settle: one running and one ended, both ended, or both running their
    // start-up to the end. The one still running is the current launch; a
    // second one running is ended (SIGKILL).
    DoubleStart doubleStart(const QStringList& first, const QStringList& second, int delayMs);

    // ---- looking from outside ----------------------------------------------

    // The standard error of the current launch so far.
    QString processLog() const;
    // Waits until a line of the current launch's standard error matches.
    ::testing::AssertionResult waitForLog(const QString& pattern, int timeoutMs = kWaitTimeoutMs);
    // The lines of the program's trace log, without their time stamps.
    QStringList traceLines() const;
    ::testing::AssertionResult waitForTrace(const QString& pattern, int timeoutMs = kWaitTimeoutMs);
    // Clicks the home window's sidebar row of the section `id` (its raw name).
    ::testing::AssertionResult openHomeSection(const QString& id);
    // Presses Tab in the home window until the recordings' list (or its
    // current row) holds the keyboard, as a user does before the arrows or
    // Delete there: the list takes it from no one by itself.
    ::testing::AssertionResult tabIntoTheRecordingsList();
    // Clicks the recordings' list row titled `title` once it stands still in
    // its window (the click selects it; its page opens).
    ::testing::AssertionResult clickRowOf(const QString& title);

    // The secret of a key-ring item by its "service" and "account"
    // attributes; absent when there is no such item (read with secret-tool
    // on the case's session bus).
    std::optional<QString> keyRingSecret(const QString& account,
                                         const QString& service = QStringLiteral("com.quillmere.ovik.voice"));
    // The same item's bytes exactly as kept (a line end included), and
    // written out the way `od -c` shows them.
    std::optional<QByteArray> keyRingBytes(const QString& account,
                                           const QString& service = QStringLiteral("com.quillmere.ovik.voice"));
    static QString asOdC(const std::optional<QByteArray>& bytes);

    // Stores a secret in the case's key ring as the program stores its keys
    // (the item the program reads for `account`), starting the session bus
    // when no launch has yet. For keys that have no key file to import.
    ::testing::AssertionResult storeKeyRingSecret(const QString& account, const QString& secret,
                                                  const QString& service = QStringLiteral("com.quillmere.ovik.voice"));

    // Removes that item again (none there is no failure).
    ::testing::AssertionResult removeKeyRingSecret(const QString& account,
                                                   const QString& service = QStringLiteral("com.quillmere.ovik.voice"));

    // A desktop notification server on the case's session bus, made on the
    // first call after start() (which makes the bus); null before. It
    // records what the program posts (test::FakeNotificationServer).
    test::FakeNotificationServer* notificationServer();

    // The store file of an account, as the program places it.
    QString storePath(const QString& accountId = QStringLiteral("default")) const;

    // Every file below the temporary root whose bytes contain `needle`.
    QStringList filesContaining(const QByteArray& needle) const;

    // The test X server, for key input and pictures.
    XDisplay& display();
    // Waits until the program shows a window whose title matches
    // `titlePattern` (empty: any window) and whose picture `accept`s (none:
    // any picture), and returns that picture; null when none appears.
    QImage waitForWindow(const QString& titlePattern = QString(),
                         const std::function<bool(const QImage&)>& accept = {}, int timeoutMs = kWaitTimeoutMs);
    // Takes pictures of the program's largest window until `accept` holds
    // for one or the time is up; returns the last picture. The first frames
    // of a window may not be drawn yet, so tests wait for what they expect.
    QImage waitForScreenshot(const std::function<bool(const QImage&)>& accept, int timeoutMs = kWaitTimeoutMs);
    // Keeps a picture with the test's output (in the temporary root, named
    // after the case) and returns its path.
    QString keepScreenshot(const QImage& image, const QString& name);

    // ---- what is on screen, by name ----------------------------------------
    //
    // Every launch runs with the screen self-test switched on
    // (OVIK_SCREEN_PROBE=1): "ovik://probe" makes the program write its
    // visible windows and items (object names, types, texts, rectangles,
    // state) to a file beside the trace log. Cases that claim a screen check
    // it by its named controls, never by colours.

    // What the program shows now; `error` says why it could not be read.
    test::ScreenProbe probe();
    // Probes until an item named `objectName` is visible (in a window whose
    // title matches `windowTitle`, when given); absent when none shows in time.
    std::optional<test::ProbeItem> waitForItem(const QString& objectName, int timeoutMs = kWaitTimeoutMs,
                                               const QString& windowTitle = QString());
    // Probes until every item of `objectNames` is visible and inside its
    // window (the window titled `windowTitle`, when given); the failure names
    // the missing ones and lists what was seen.
    ::testing::AssertionResult expectOnScreen(const QStringList& objectNames, int timeoutMs = kWaitTimeoutMs,
                                              const QString& windowTitle = QString());
    // Probes until an item named `objectName` whose text contains `text` is
    // visible inside its window (titled `windowTitle`, when given); absent
    // when none shows in time.
    std::optional<test::ProbeItem> waitForText(const QString& objectName, const QString& text,
                                               int timeoutMs = kWaitTimeoutMs, const QString& windowTitle = QString());
    // Probes until `accept` holds for what is on screen; the failure says
    // `what` was awaited and lists what was seen last.
    ::testing::AssertionResult waitForScreen(const std::function<bool(const test::ScreenProbe&)>& accept,
                                             const QString& what, int timeoutMs = kWaitTimeoutMs);
    // Waits for the item named `objectName` (in the window titled
    // `windowTitle`, when given) and clicks it where it is once two looks
    // in a row agree (after a few looks, where it was seen last).
    ::testing::AssertionResult clickItemNamed(const QString& objectName, const QString& windowTitle = QString(),
                                              int timeoutMs = kWaitTimeoutMs);
    // Clicks the item named `objectName` once it stands still inside its
    // window (the same place in two looks in a row): menus grow in and
    // pages settle, slowly on a busy machine.
    ::testing::AssertionResult clickWhenStill(const QString& objectName);
    // Probes until no item named `objectName` is visible.
    ::testing::AssertionResult waitForItemGone(const QString& objectName, int timeoutMs = kWaitTimeoutMs);
    // Clicks the middle of the item's visible part.
    void clickItem(const test::ProbeItem& item);
    // Taps the resting notch of `seen` (its idle surface, or the collapsed
    // notch itself) to open its dashboard, at most once every 3 s by
    // `sinceTap`, so that a notice still holding the notch gets another tap
    // later.
    void tapTheRestingNotch(const test::ScreenProbe& seen, int notchWindow, QElapsedTimer& sinceTap);
    // On the meeting page of the recording `folder` in the main window:
    // scrolls the page to its top and clicks its "Chat about this" chip,
    // until the meeting's chat sheet says it opened (its input then has the
    // keyboard).
    ::testing::AssertionResult openMeetingChatOnThePage(const QString& folder);

private:
    QProcessEnvironment programEnvironment() const;
    ::testing::AssertionResult ensureSessionBus();
    // stop() without the check of the log.
    ::testing::AssertionResult endLaunch();
    // Fails the case with each QML warning of the log not read before.
    void failOnQmlWarnings();
    void reportQmlWarnings(const QStringList& warnings, const char* who);
    // What every launch does first: no launch running, the session bus up,
    // the default settings a case did not set itself, the log offset.
    ::testing::AssertionResult prepareLaunch();
    ::testing::AssertionResult waitForLine(const std::function<QStringList()>& lines, const QString& pattern,
                                           int timeoutMs, const char* where);
    void printDiagnostics() const;
    // Probes until an item for which `matches` holds is visible in the
    // window titled `windowTitle` (any window when empty).
    std::optional<test::ProbeItem> waitForMatch(
        const std::function<bool(const test::ScreenProbe&, const test::ProbeItem&)>& matches,
        const QString& windowTitle, int timeoutMs);

    std::unique_ptr<test::ScopedEnvironment> m_zone;  // the clock both sides read, see SetUp
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<PrivateScreen> m_screen;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<XDisplay> m_display;
    std::vector<std::unique_ptr<test::FakeHttpServer>> m_fakes;
    std::unique_ptr<test::FakeNotificationServer> m_notifications;
    QString m_notificationConnection;
    std::unique_ptr<QProcess> m_process;
    QHash<QString, QString> m_environment;
    QString m_logPath;
    qint64 m_logOffset = 0;
    qint64 m_qmlCheckedOffset = 0;  // the log up to here was searched for QML warnings
    bool m_keyRing = true;
    bool m_firstRun = false;
    bool m_writeNothing = false;
    bool m_notch = false;
    bool m_stopped = false;
};

} // namespace ovik::e2e
