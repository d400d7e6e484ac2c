/*
 * Drives StorageJanitor against a real SQLite store and real audio files below a temporary home,
 * and checks what it measures and what it removes. The fixture opens the store, pins the clock to
 * one instant and offers helpers that create a recording, its audio row and its file. A test then
 * awaits refresh() for the report or purge() for the removal, and compares the report, the rows
 * and the disk. Tests about saving or lazy loading also read the store through a second SQLite
 * connection, which sees only committed data. Automatic runs start with runIfDue() and are awaited
 * through waitUntil().
 */
#include "App/AppServices.h"
#include "App/Settings/StorageJanitor.h"
#include "App/Shared/OrderlyQuit.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "AwaitTask.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace ovik {
// Called in the quit test once the shared quit handler and the shared janitor have been replaced;
// the order matters, see there.
void installSettingsFeature(AppServices& hub);
}

namespace ovik::test {
namespace {

// A fixed instant in UTC, so that day arithmetic meets no daylight saving change. With 30 days of
// retention the cutoff is 2026-05-02 12:00 UTC.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Each test gets its own store, janitor and sessions folder, so rows and files never carry over
// from one test to the next.
class StorageJanitorTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The base class goes first: home() is used for the store path right below.
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        QDir().mkpath(home().dataHome() + QStringLiteral("/store"));
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/store/test.store"));
        // A fatal failure here makes gtest skip the test body, so no test runs with a null
        // container. TearDown still runs, and resetting the empty pointers does no harm.
        ASSERT_TRUE(container);
        janitor = std::make_unique<StorageJanitor>(nullptr);
        // The lambda reads the member at each call, so a test that assigns to now moves the
        // janitor's time along with the ages that addSession computes.
        janitor->setClock([this] { return now; });
        // With no delay an automatic run begins as soon as the event loop turns, yet it is still
        // pending when runIfDue() returns; the tests rely on both.
        janitor->setAutomaticDelayMs(0);
        QDir().mkpath(sessionsDirectory());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the janitor goes before the container whose context it worked on,
        // and the container closes its file before the base class takes down the home.
        janitor.reset();
        container.reset();
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }

    ModelContext* context() const { return container->mainContext(); }

    // A ready recording with a final segment, `daysOld` days before now.
    RecordingSession* addSession(const QString& folder, double daysOld, bool withText = true,
                                 SessionState state = SessionState::ready)
    {
        // The age is rounded to whole seconds, not truncated: 30 + 1.0 / 86400 days may come out a
        // hair under 2,592,001 seconds, and cutting that to 2,592,000 would put the recording
        // exactly on the cutoff instead of one second past it.
        auto* session = new RecordingSession(folder, SessionSource::macMeeting, folder,
                                             now.addSecs(-std::llround(daysOld * 86400)));
        session->setState(state);
        context()->insert(session);
        if (withText)
            session->appendToSegments(new StoredSegment(QStringLiteral("hi"), 0, 1, CaptureChannel::microphone,
                                                        std::nullopt, true));
        // Saved at once, so the recording is in the file when a test reopens the store. Tests that
        // create more than a thousand recordings build them by hand to save only once.
        context()->save();
        return session;
    }
    // A file of `bytes` bytes at `relative` below the sessions folder and an
    // asset pointing at it.
    QString addAudio(RecordingSession* session, const QString& relative, qint64 bytes)
    {
        // A negative size writes no file and leaves only the row, which is how a test makes
        // missing audio; 0 makes an empty file. The returned path is valid in both cases.
        const QString path = sessionsDirectory() + QLatin1Char('/') + relative;
        if (bytes >= 0) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            // The file is closed, and so flushed, when this block ends; its size on disk is final
            // before anything measures it.
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'a'));
        }
        // The row holds the path relative to the sessions folder, not the absolute one that is
        // returned.
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, relative, 1));
        context()->save();
        return path;
    }
    // Returns nothing because ASSERT_TRUE needs a void function; addAudio returns a path and so
    // has to use EXPECT_TRUE. A failure here leaves only this helper, and the calling test goes
    // on.
    static void writeFile(const QString& path, qint64 bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }

    // The report is returned by value, so a test can keep it as the state before a purge and read
    // janitor->report() for the state after.
    StorageJanitor::Report refresh()
    {
        awaitTask(janitor->refresh(context()));
        return janitor->report();
    }
    // The result counts recordings, not files or rows. A recording whose file is missing counts
    // too, so this number can be larger than purgeableSessions in the report.
    int purge() { return awaitTask(janitor->purge(context())); }

    QDateTime now = kNow;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<StorageJanitor> janitor;
};

// The purge rule, one recording per row (retention 30 days).
struct RuleCase {
    const char* name;
    double daysOld;
    SessionState state;
    // False gives the recording no segment at all; non-final segments have their own cases in the
    // table of StoredRuleCase.
    bool finalSegment;
    // No value means no note is attached; an empty string means a note whose summary is empty.
    // Neither counts as text worth keeping the recording's audio rule satisfied.
    std::optional<QString> summary;
    bool qualityPassPending;
    bool purgeable;
};

TEST_F(StorageJanitorTest, PurgeRuleAndDryRunAgreeWithPurge)
{
    // The cutoff is strict: 30 days to the second stays, one second more goes. Rows 0, 2 and 8 are
    // purgeable, so the expected values below come to 3 recordings and 100 + 102 + 108 = 310
    // bytes.
    const QList<RuleCase> cases = {
        {"old ready with final text", 31, SessionState::ready, true, std::nullopt, false, true},
        {"exactly at the cutoff", 30, SessionState::ready, true, std::nullopt, false, false},
        {"a second before the cutoff", 30 + 1.0 / 86400, SessionState::ready, true, std::nullopt, false, true},
        {"young", 3, SessionState::ready, true, std::nullopt, false, false},
        {"still processing", 40, SessionState::processing, true, std::nullopt, false, false},
        {"failed", 40, SessionState::failed, true, std::nullopt, false, false},
        {"no text at all", 40, SessionState::ready, false, std::nullopt, false, false},
        {"only an empty summary", 40, SessionState::ready, false, QString(), false, false},
        {"only a summary", 40, SessionState::ready, false, QStringLiteral("# sum"), false, true},
        {"quality pass pending", 40, SessionState::ready, true, std::nullopt, true, false},
    };
    QList<RecordingSession*> sessions;
    QStringList files;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const RuleCase& c = cases[i];
        const QString folder = QStringLiteral("S%1").arg(i);
        RecordingSession* session = addSession(folder, c.daysOld, c.finalSegment, c.state);
        if (c.summary) {
            auto* note = new SessionNote(QString());
            note->setSummaryMarkdown(*c.summary);
            session->setNote(note);
        }
        session->setQualityPassPending(c.qualityPassPending);
        // Each file has its own size, so taking one recording in place of another changes the byte
        // total even when the count stays right.
        files << addAudio(session, folder + QStringLiteral("/mic.m4a"), 100 + i);
        sessions << session;
    }
    context()->save();

    const StorageJanitor::Report dry = refresh();
    int expectedCount = 0;
    qint64 expectedBytes = 0;
    for (qsizetype i = 0; i < cases.size(); ++i)
        if (cases[i].purgeable) {
            ++expectedCount;
            expectedBytes += 100 + i;
        }
    // Recordings that may not be purged are measured too: the ten files here give ten audio
    // sessions, of which three are purgeable.
    EXPECT_EQ(dry.audioSessions, cases.size());
    EXPECT_EQ(dry.purgeableSessions, expectedCount);
    EXPECT_EQ(dry.purgeableBytes, expectedBytes);

    EXPECT_EQ(purge(), expectedCount);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(QFileInfo::exists(files[i]), !cases[i].purgeable);
        EXPECT_EQ(sessions[i]->audioAssets().isEmpty(), cases[i].purgeable);
        // Emptied folders go; the rows and their transcripts stay.
        EXPECT_EQ(QFileInfo::exists(QFileInfo(files[i]).absolutePath()), !cases[i].purgeable);
        EXPECT_EQ(sessions[i]->segments().isEmpty(), !cases[i].finalSegment);
    }
    // Read without another refresh(): the purge itself has to leave the report up to date. Of ten
    // recordings with audio, seven remain.
    const StorageJanitor::Report after = janitor->report();
    EXPECT_EQ(after.purgeableSessions, 0);
    EXPECT_EQ(after.audioSessions, cases.size() - expectedCount);
    EXPECT_FALSE(janitor->isWorking());
    // A purge called directly records its date as well, taken from the injected clock.
    EXPECT_EQ(janitor->lastRun(), now);
    EXPECT_EQ(context()->fetchCount(FetchDescriptor<AudioAsset>()), cases.size() - expectedCount);
}

// The same rule on a store opened afresh, where nothing of the recordings
// is in memory: the store answers which have a final segment, and neither
// the measurement nor the purge reads a segment for it.
struct StoredRuleCase {
    const char* name;
    double daysOld;
    // An empty list means no segments. One final segment among non-final ones is enough, as the
    // first case with {false, true} shows.
    std::vector<bool> finals; // isFinal of each segment
    std::optional<QString> summary;
    bool qualityPassPending;
    // False keeps the audio row but writes no file, which separates what the rule allows from what
    // can be measured.
    bool audioOnDisk;
    bool purgeable;
};

TEST_F(StorageJanitorTest, TheStoreAnswersThePurgeRuleWithoutLoadingSegments)
{
    const QList<StoredRuleCase> cases = {
        {"final segments", 40, {false, true}, std::nullopt, false, true, true},
        {"only non-final segments", 40, {false, false}, std::nullopt, false, true, false},
        {"no segments", 40, {}, std::nullopt, false, true, false},
        {"no segments, an empty summary", 40, {}, QString(), false, true, false},
        {"no segments, a summary", 40, {}, QStringLiteral("# sum"), false, true, true},
        {"non-final segments, a summary", 40, {false}, QStringLiteral("# sum"), false, true, true},
        {"final segments, audio missing", 40, {true}, std::nullopt, false, false, true},
        {"non-final segments, audio missing", 40, {false}, std::nullopt, false, false, false},
        {"final segments, young", 3, {true}, std::nullopt, false, true, false},
        {"final segments, pass pending", 40, {true}, std::nullopt, true, true, false},
    };
    QStringList files;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const StoredRuleCase& c = cases[i];
        const QString folder = QStringLiteral("S%1").arg(i);
        // Created without the default final segment, so the recording has just the segments that
        // the case lists.
        RecordingSession* session = addSession(folder, c.daysOld, false);
        session->setTitle(QString::fromUtf8(c.name));
        for (bool isFinal : c.finals)
            session->appendToSegments(
                new StoredSegment(QStringLiteral("hi"), 0, 1, CaptureChannel::microphone, std::nullopt, isFinal));
        if (c.summary) {
            auto* note = new SessionNote(QString());
            note->setSummaryMarkdown(*c.summary);
            session->setNote(note);
        }
        session->setQualityPassPending(c.qualityPassPending);
        files << addAudio(session, folder + QStringLiteral("/mic.m4a"), c.audioOnDisk ? 100 + i : -1);
    }
    context()->save();
    const QString storeFile = context()->filePath();
    // Closing the container drops the objects in memory, so the session pointers used above must
    // not be touched again; the recordings are fetched anew from the reopened file.
    container.reset();
    container = ModelContainer::open(storeFile);
    ASSERT_TRUE(container);

    FetchDescriptor<RecordingSession> byName;
    // The results are matched to the cases by index, which holds because S0 to S9 sort as text in
    // numeric order. An eleventh case would be S10, sort between S1 and S2 and shift the rest.
    byName.sortBy.append({QStringLiteral("directoryName")});
    const QList<RecordingSession*> sessions = context()->fetch(byName);
    ASSERT_EQ(sessions.size(), cases.size());
    // The flags come back in the order of the given sessions. The cutoff is passed in by hand and
    // equals the default retention, so refresh() and purge() must agree with it.
    const QList<bool> flags = StorageJanitor::purgeableAmong(context(), sessions, now.addDays(-30));
    int expectedCount = 0;
    int measuredCount = 0;
    qint64 expectedBytes = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(flags.value(i), cases[i].purgeable);
        measuredCount += cases[i].audioOnDisk ? 1 : 0;
        if (cases[i].purgeable) {
            ++expectedCount;
            if (cases[i].audioOnDisk)
                expectedBytes += 100 + i;
        }
    }

    // Cases 0, 4, 5 and 6 are purgeable, but case 6 has no file. The report therefore shows 3
    // purgeable recordings with 100 + 104 + 105 = 309 bytes out of 8 measured, while the purge
    // returns 4.
    const StorageJanitor::Report dry = refresh();
    EXPECT_EQ(dry.audioSessions, measuredCount);
    EXPECT_EQ(dry.purgeableSessions, expectedCount - 1) << "the one without its file is not measured";
    EXPECT_EQ(dry.purgeableBytes, expectedBytes);
    EXPECT_EQ(purge(), expectedCount);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A recording that is kept but never had a file would fail this comparison, so the disk is
        // checked only where a file was written. The rows are checked for both kinds.
        if (cases[i].audioOnDisk)
            EXPECT_EQ(QFileInfo::exists(files[i]), !cases[i].purgeable);
        EXPECT_EQ(sessions[i]->audioAssets().isEmpty(), cases[i].purgeable);
    }

    // Removed behind the store's back now: a list read before would still
    // hold them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storeFile).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM StoredSegment", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Segments are loaded on first access, so this call reads the emptied table unless something
    // had loaded them earlier. Cases 2, 3 and 4 had none to begin with; the others carry the
    // proof.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(sessions[i]->segments().isEmpty()) << "its segments were read";
    }
}

// The measuring and the purge read the recordings' audio rows from the
// store without loading them: a list they did not load shows a change made
// behind the store's back afterwards; the purged recording's rows and files
// go all the same.
TEST_F(StorageJanitorTest, AudioRowsAreReadAndRemovedWithoutLoadingThem)
{
    RecordingSession* old = addSession(QStringLiteral("OLD"), 40);
    const QString oldMic = addAudio(old, QStringLiteral("OLD/mic.m4a"), 300);
    const QString oldSystem = addAudio(old, QStringLiteral("OLD/system.m4a"), 200);
    RecordingSession* young = addSession(QStringLiteral("YOUNG"), 2);
    const QString youngMic = addAudio(young, QStringLiteral("YOUNG/mic.m4a"), 50);
    // Old and with final text but without audio: it must add neither to the measured recordings
    // nor to the number that the purge returns.
    addSession(QStringLiteral("SILENT"), 40);
    const QString storeFile = context()->filePath();
    container.reset();
    container = ModelContainer::open(storeFile);
    ASSERT_TRUE(container);
    // Opens a connection of its own for each statement and steps it once, which is enough for a
    // single value and also runs an UPDATE, where the result is an empty string. The statement is
    // finalized before the close, since SQLite refuses to close a connection with one still open.
    const auto onFile = [&](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(storeFile).constData(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        const int rc = sqlite3_step(s);
        const QString value = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                               : QString();
        EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    };

    // OLD holds 300 + 200 bytes and YOUNG 50, which gives 550 in total and 500 purgeable. Two
    // files of one recording count as one session.
    const StorageJanitor::Report report = refresh();
    EXPECT_EQ(report.audioSessions, 2);
    EXPECT_EQ(report.audioBytes, 550);
    EXPECT_EQ(report.purgeableSessions, 1);
    EXPECT_EQ(report.purgeableBytes, 500);
    EXPECT_EQ(purge(), 1);
    EXPECT_FALSE(QFileInfo::exists(oldMic));
    EXPECT_FALSE(QFileInfo::exists(oldSystem));
    EXPECT_FALSE(QFileInfo::exists(sessionsDirectory() + QStringLiteral("/OLD")));
    EXPECT_TRUE(QFileInfo::exists(youngMic));
    // The whole table is joined into one string, so a row left over from OLD would show up here
    // next to the one expected.
    EXPECT_EQ(onFile("SELECT group_concat(relativePath) FROM AudioAsset"), "YOUNG/mic.m4a");
    EXPECT_EQ(janitor->report().audioSessions, 1);

    onFile("UPDATE AudioAsset SET relativePath = 'YOUNG/moved.m4a'");
    FetchDescriptor<RecordingSession> byName;
    byName.sortBy.append({QStringLiteral("directoryName")});
    const QList<RecordingSession*> sessions = context()->fetch(byName);
    // Sorted by name the order is OLD, SILENT, YOUNG, hence index 0 for the purged recording and
    // index 2 for the kept one.
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_TRUE(sessions[0]->audioAssets().isEmpty());
    EXPECT_TRUE(sessions[0]->audioClearedAt().has_value());
    ASSERT_EQ(sessions[2]->audioAssets().size(), 1);
    EXPECT_EQ(sessions[2]->audioAssets()[0]->relativePath(), "YOUNG/moved.m4a") << "its audio rows were loaded";
    EXPECT_FALSE(sessions[2]->audioClearedAt().has_value());
}

// A purge of many recordings is saved in parts, so that no one save (nor
// what the screens do on it) holds it all: each save holds whole recordings (their audio rows gone and
// their cleared date set together), and together they purge what one save
// would, no more.
TEST_F(StorageJanitorTest, APurgeOfManyRecordingsIsSavedInPartsOfWholeRecordings)
{
    // Three of every four recordings are old, so 900 are to go and 300 stay, with the young ones
    // spread evenly among them. The number must be large enough that the purge needs more than one
    // save.
    const int recordings = 1200;
    QStringList files;
    for (int i = 0; i < recordings; ++i) {
        const QString folder = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        const bool old = i % 4 != 0;
        auto* session = new RecordingSession(folder, SessionSource::macMeeting, folder, now.addDays(old ? -40 : -2));
        session->setState(SessionState::ready);
        context()->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("hi"), 0, 1, CaptureChannel::microphone,
                                                    std::nullopt, true));
        const QString relative = folder + QStringLiteral("/mic.m4a");
        writeFile(sessionsDirectory() + QLatin1Char('/') + relative, 10);
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, relative, 1));
        files << sessionsDirectory() + QLatin1Char('/') + relative;
    }
    context()->save();
    const QString storeFile = context()->filePath();

    // After each save, as another reader of the file sees it: recordings
    // whose rows are half purged, and how many are purged so far.
    const auto onFile = [&](const char* sql) {
        // A read-only connection opened during the signal sees what has been committed at that
        // moment, not what the context still holds in memory.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(storeFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const int rc = sqlite3_step(s);
        const int value = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    };
    QList<int> purgedAtEachSave;
    int halfPurged = 0;
    // Connected after the setup was saved, so the list holds only the saves made by the purge.
    QObject::connect(context(), &ModelContext::didSave, [&] {
        purgedAtEachSave << onFile("SELECT COUNT(*) FROM RecordingSession WHERE audioClearedAt IS NOT NULL");
        // Counts recordings where the date and the rows disagree. Whole gives 1 != 1 and purged
        // gives 0 != 0, both false; a date with rows left gives 0 != 1, rows gone without a date 1
        // != 0. It works because each recording here starts with an audio row.
        halfPurged += onFile("SELECT COUNT(*) FROM RecordingSession r WHERE (r.audioClearedAt IS NULL) != "
                             "EXISTS (SELECT 1 FROM AudioAsset a WHERE a._owner = r.id)");
    });
    EXPECT_EQ(purge(), 900);

    ASSERT_GT(purgedAtEachSave.size(), 1) << "the purge was saved at once";
    EXPECT_EQ(purgedAtEachSave.last(), 900);
    // The number of cleared recordings may only grow from save to save; a drop would mean that a
    // later save took back a purge.
    EXPECT_TRUE(std::is_sorted(purgedAtEachSave.begin(), purgedAtEachSave.end()));
    EXPECT_EQ(halfPurged, 0) << "a save held part of a recording's purge";
    for (int i = 0; i < recordings; ++i)
        ASSERT_EQ(QFileInfo::exists(files[i]), i % 4 == 0) << files[i].toStdString();
    EXPECT_EQ(onFile("SELECT COUNT(*) FROM AudioAsset"), 300);
    EXPECT_EQ(onFile("SELECT COUNT(*) FROM RecordingSession WHERE audioClearedAt IS NOT NULL"), 900);
}

// A quit while the automatic run removes recordings waits for the slice it
// is on, and the run stops there: at the moment the program would end, every
// recording is whole (its files, its audio rows, no cleared date) or purged
// (files and folder gone, no audio row, its cleared date set), the run's
// date is not stored, and the next run purges the rest.
TEST_F(StorageJanitorTest, AQuitDuringThePurgeLeavesOnlyWholeOrPurgedRecordings)
{
    // Takes the place of the application object and counts the Quit events that reach it. A count
    // of zero after one was sent means the quit was held back.
    struct Application : QObject {
        int quits = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Quit)
                ++quits;
            return QObject::event(e);
        }
    } application;
    OrderlyQuit quit;
    // Declared after quit, so it is destroyed before it and the shared pointer never outlives the
    // object. As a destructor it also runs when an ASSERT leaves the test early.
    struct Restore {
        ~Restore()
        {
            StorageJanitor::setSharedForTesting(nullptr);
            OrderlyQuit::setSharedForTesting(nullptr);
        }
    } restore;
    // Both shared instances are set before installSettingsFeature() runs, so a look-up of either
    // one from then on gets the objects of this test.
    OrderlyQuit::setSharedForTesting(&quit);
    quit.install(&application);
    StorageJanitor::setSharedForTesting(janitor.get());
    AppServices hub(nullptr);
    installSettingsFeature(hub);

    const int recordings = 1200;
    QStringList folders;
    for (int i = 0; i < recordings; ++i) {
        const QString folder = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        const bool old = i % 4 != 0;
        auto* session = new RecordingSession(folder, SessionSource::macMeeting, folder, now.addDays(old ? -40 : -2));
        session->setState(SessionState::ready);
        context()->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("hi"), 0, 1, CaptureChannel::microphone,
                                                    std::nullopt, true));
        // Two files and two rows for each recording make a half-done removal visible: with one
        // file there would be no state between present and gone.
        for (const char* name : {"/mic.m4a", "/system.m4a"}) {
            const QString relative = folder + QLatin1String(name);
            writeFile(sessionsDirectory() + QLatin1Char('/') + relative, 10);
            session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, relative, 1));
        }
        folders << folder;
    }
    context()->save();
    const QString storeFile = context()->filePath();

    // Every recording as another reader of the store and of the sessions
    // folder sees it now: how many are whole, purged, or neither.
    struct Seen {
        int whole = 0;
        int purged = 0;
        // One line for each recording that is neither whole nor purged, such as "R0001: 2 rows, 1
        // files" when a removal stopped between its two files.
        QStringList broken;
    };
    const auto look = [&] {
        Seen seen;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(storeFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT r.directoryName, r.audioClearedAt IS NOT NULL, "
                                     "(SELECT COUNT(*) FROM AudioAsset a WHERE a._owner = r.id) "
                                     "FROM RecordingSession r",
                                     -1, &s, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString folder = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            const bool cleared = sqlite3_column_int(s, 1) != 0;
            const int rows = sqlite3_column_int(s, 2);
            const QString path = sessionsDirectory() + QLatin1Char('/') + folder;
            const int files = int(QFileInfo::exists(path + QStringLiteral("/mic.m4a")))
                              + int(QFileInfo::exists(path + QStringLiteral("/system.m4a")));
            // Rows, date, files and folder must agree. A cleared recording whose empty folder is
            // still there counts as broken, and so does one whose files are gone while its rows
            // remain.
            if (!cleared && rows == 2 && files == 2)
                ++seen.whole;
            else if (cleared && rows == 0 && files == 0 && !QFileInfo::exists(path))
                ++seen.purged;
            else
                seen.broken << QStringLiteral("%1: %2 rows, %3 files%4")
                                   .arg(folder)
                                   .arg(rows)
                                   .arg(files)
                                   .arg(cleared ? QStringLiteral(", cleared") : QString());
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return seen;
    };

    // The quit comes once the first slice is saved, while the next one's
    // files are being removed.
    int quitsPassed = -1;
    std::optional<Seen> atQuit;
    // The snapshot is taken inside the signal, at the moment the waiting quit is let go, and not
    // later when more could have changed.
    QObject::connect(&quit, &OrderlyQuit::released, [&](bool allFinished) {
        EXPECT_TRUE(allFinished);
        atQuit = look();
    });
    const QMetaObject::Connection asking = QObject::connect(context(), &ModelContext::didSave, [&] {
        if (quitsPassed >= 0)
            return;
        // Set before the timer fires, so that another save in between does not schedule a second
        // quit.
        quitsPassed = 0;
        // Posted to the event loop rather than sent from within the save, so the quit arrives
        // after the save's signal has been handled.
        QTimer::singleShot(0, [&] {
            QEvent event(QEvent::Quit);
            // Delivered synchronously, so the count read on the next line already tells whether
            // this quit was held.
            QCoreApplication::sendEvent(&application, &event);
            quitsPassed = application.quits;
            if (quitsPassed > 0)
                atQuit = look();  // the quit went through: the program ends here
        });
    });
    const QString key = AccountDefaults::scopedKey(QStringLiteral("storageJanitorLastRun"), janitor->accountId());
    janitor->runIfDue(container.get());
    // Both conditions are needed: the snapshot shows the state at the quit, and the run must also
    // have ended before its stored date and isWorking() can be judged.
    ASSERT_TRUE(waitUntil([&] { return atQuit.has_value() && !janitor->isAutomaticRunPending(); }, 60000));
    QObject::disconnect(asking);
    EXPECT_EQ(quitsPassed, 0) << "the quit did not wait for the janitor";
    EXPECT_EQ(atQuit->broken.size(), 0) << atQuit->broken.mid(0, 5).join(QStringLiteral("; ")).toStdString();
    // The first save had happened before the quit was asked for, so some recordings must be
    // purged; fewer than 900 shows that the run stopped early.
    EXPECT_GT(atQuit->purged, 0);
    EXPECT_LT(atQuit->purged, 900) << "the run went on to the end";
    // The sum also catches a recording whose row vanished from the store, which would be missing
    // from the broken list too.
    EXPECT_EQ(atQuit->whole + atQuit->purged, recordings);
    // A stored date would hold back the next run for twenty hours, leaving the remaining
    // recordings in place until then.
    EXPECT_FALSE(UserDefaults::standard().object(key).has_value()) << "a stopped run stored its date";
    EXPECT_FALSE(janitor->isWorking());

    // The next run purges the rest.
    QSignalSpy finished(janitor.get(), &StorageJanitor::automaticRunFinished);
    janitor->runIfDue(container.get());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    const Seen after = look();
    EXPECT_EQ(after.broken.size(), 0) << after.broken.mid(0, 5).join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(after.purged, 900);
    EXPECT_EQ(after.whole, 300);
    EXPECT_EQ(UserDefaults::standard().object(key)->toDateTime(), now);
}

TEST_F(StorageJanitorTest, RetentionSettingDecidesTheCutoff)
{
    RecordingSession* session = addSession(QStringLiteral("A"), 20);
    const QString file = addAudio(session, QStringLiteral("A/mic.m4a"), 10);
    // Nothing is stored yet, so this is the default. The recording is 20 days old: kept at 30
    // days, purgeable at 14.
    EXPECT_EQ(StorageJanitor::retentionDays(), 30);
    EXPECT_EQ(refresh().purgeableSessions, 0);

    // Set outside the storage screen: 14 days counts as 14.
    UserDefaults::standard().setInteger(QStringLiteral("audioRetentionDays"), 14);
    EXPECT_EQ(refresh().purgeableSessions, 1);

    // 0 keeps audio for ever: nothing purgeable, the purge removes nothing.
    StorageJanitor::setRetentionDays(0);
    EXPECT_EQ(refresh().purgeableSessions, 0);
    EXPECT_EQ(purge(), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    // With retention switched off the purge does not count as a run and leaves no date.
    EXPECT_FALSE(janitor->lastRun().has_value());

    // A value that is not an integer counts as absent.
    UserDefaults::standard().setString(QStringLiteral("audioRetentionDays"), QStringLiteral("soon"));
    EXPECT_EQ(StorageJanitor::retentionDays(), 30);
}

TEST_F(StorageJanitorTest, MissingFilesAreNotMeasuredButTheirRowsArePurged)
{
    RecordingSession* gone = addSession(QStringLiteral("G"), 40);
    addAudio(gone, QStringLiteral("G/mic.m4a"), -1);
    RecordingSession* empty = addSession(QStringLiteral("E"), 40);
    addAudio(empty, QStringLiteral("E/mic.m4a"), 0);
    const StorageJanitor::Report report = refresh();
    // One recording has a row without a file, the other a file of zero bytes. Neither is measured,
    // since there is no space to win back.
    EXPECT_EQ(report.audioSessions, 0);
    EXPECT_EQ(report.purgeableSessions, 0);
    // The purge still counts both, deletes their rows, and keeps a folder
    // that holds another file.
    writeFile(sessionsDirectory() + QStringLiteral("/G/notes.md"), 3);
    EXPECT_EQ(purge(), 2);
    EXPECT_TRUE(gone->audioAssets().isEmpty());
    EXPECT_TRUE(empty->audioAssets().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory() + QStringLiteral("/G/notes.md")));
    // The empty file was left out of the report but is removed all the same, and its folder, now
    // empty, goes with it.
    EXPECT_FALSE(QFileInfo::exists(sessionsDirectory() + QStringLiteral("/E")));
}

// Paths that could reach outside the sessions folder: never measured,
// never removed; the rows go as for a missing file.
TEST_F(StorageJanitorTest, UnsafePathsAndLinksCountAsMissing)
{
    const QString outside = home().dataHome() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/x.m4a"), 50);
    writeFile(outside + QStringLiteral("/secret.txt"), 50);
    // A recording folder that is a link to the outside folder, and a file
    // that is a link to an outside file.
    ASSERT_TRUE(QFile::link(outside, sessionsDirectory() + QStringLiteral("/linked")));
    QDir().mkpath(sessionsDirectory() + QStringLiteral("/L"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.m4a"), sessionsDirectory() + QStringLiteral("/L/mic.m4a")));
    // These two lie inside the sessions folder and do exist, so only the form of the path can
    // protect them: one names no recording folder, the other has a level too many.
    writeFile(sessionsDirectory() + QStringLiteral("/x.m4a"), 50);
    writeFile(sessionsDirectory() + QStringLiteral("/a/b/c"), 50);

    const QStringList unsafe = {QStringLiteral("../outside/x.m4a"), QStringLiteral("../x.m4a"),
                                QStringLiteral("a/../../outside/x.m4a"), outside + QStringLiteral("/x.m4a"),
                                QStringLiteral("a/b/c"), QStringLiteral("linked/x.m4a"), QStringLiteral("L/mic.m4a"),
                                QStringLiteral("x.m4a")};
    QList<RecordingSession*> sessions;
    for (qsizetype i = 0; i < unsafe.size(); ++i) {
        RecordingSession* session = addSession(QStringLiteral("U%1").arg(i), 40);
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, unsafe[i], 1));
        sessions << session;
    }
    // A recording whose folder name would climb out, and one whose folder is
    // the link: neither is removed.
    RecordingSession* climbing = addSession(QStringLiteral(".."), 40);
    // The folder name itself is the danger here: removing the emptied folder ".." would mean the
    // parent of the sessions folder.
    climbing->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, QStringLiteral("../outside/x.m4a"), 1));
    RecordingSession* linkedFolder = addSession(QStringLiteral("linked"), 40);
    linkedFolder->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, QStringLiteral("linked/secret.txt"), 1));
    context()->save();

    const StorageJanitor::Report report = refresh();
    EXPECT_EQ(report.audioSessions, 0);
    EXPECT_EQ(report.audioBytes, 0);
    // Eight recordings with such paths plus the two with unusual folder names give ten. They are
    // counted like those with missing files, so they do not come up again at the next purge.
    EXPECT_EQ(purge(), unsafe.size() + 2);

    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/x.m4a")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/secret.txt")));
    // Asked with isSymLink() because exists() follows the link and would describe its target
    // instead of the link.
    EXPECT_TRUE(QFileInfo(sessionsDirectory() + QStringLiteral("/linked")).isSymLink());
    EXPECT_TRUE(QFileInfo(sessionsDirectory() + QStringLiteral("/L/mic.m4a")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory() + QStringLiteral("/x.m4a")));
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory() + QStringLiteral("/a/b/c")));
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory()));
    for (RecordingSession* session : sessions)
        EXPECT_TRUE(session->audioAssets().isEmpty());
}

TEST_F(StorageJanitorTest, DayLogAndLogsAreMeasuredWithoutFollowingLinks)
{
    const QString base = StorageJanitor::baseFolder();
    writeFile(base + QStringLiteral("/daylog/2026-05-01/a.jpg"), 300);
    writeFile(base + QStringLiteral("/daylog/2026-05-02/deep/b.json"), 20);
    // Reached only through the link below. If links were followed, the day log would measure 5,320
    // bytes instead of 300 + 20 = 320, where the 20 lie one folder deeper.
    writeFile(home().dataHome() + QStringLiteral("/big/huge.bin"), 5000);
    ASSERT_TRUE(QFile::link(home().dataHome() + QStringLiteral("/big"), base + QStringLiteral("/daylog/link")));
    writeFile(base + QStringLiteral("/trace.log"), 7);
    const StorageJanitor::Report report = refresh();
    EXPECT_EQ(report.dayLogBytes, 320);
    EXPECT_EQ(report.logBytes, 7);

    QFile::remove(base + QStringLiteral("/trace.log"));
    // A log that does not exist counts as 0 bytes and does not disturb the measurement.
    EXPECT_EQ(refresh().logBytes, 0);
}

// The log trim: 1,000,000 bytes stay, 1,000,001 are cut to the last 200,000.
TEST_F(StorageJanitorTest, LogsPastTheThresholdAreCutToTheirTail)
{
    const QString trace = TraceLog::filePath();
    const QString keys = KeychainStore::tracePath();
    QByteArray big(1000001, 'a');
    // Replaces five bytes with five, so the size stays at 1,000,001, one past the threshold. The
    // marker shows that the end of the log is kept and not its start.
    big.replace(big.size() - 5, 5, "TAIL\n");
    for (const QString& path : {trace, keys}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two logs sit on either side of the threshold, so a single call to trimLogs() shows
        // both outcomes.
        file.write(path == trace ? big : QByteArray(1000000, 'k'));
    }
    StorageJanitor::trimLogs();
    QFile cut(trace);
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray kept = cut.readAll();
    EXPECT_EQ(kept.size(), 200000);
    EXPECT_TRUE(kept.endsWith("TAIL\n"));
    EXPECT_EQ(QFileInfo(keys).size(), 1000000);
    // A line appended after the cut lands after the kept tail.
    ovik::trace(QStringLiteral("after"));
    EXPECT_GT(QFileInfo(trace).size(), 200000);
}

TEST_F(StorageJanitorTest, AutomaticRunIsDueAfterTwentyHoursPerAccount)
{
    const QString key = AccountDefaults::scopedKey(QStringLiteral("storageJanitorLastRun"), janitor->accountId());
    RecordingSession* session = addSession(QStringLiteral("A"), 40);
    const QString file = addAudio(session, QStringLiteral("A/mic.m4a"), 10);

    // Twenty hours are 72,000 seconds: one second less is not yet due, exactly that many is. The
    // stored date is moved here, while the clock stands still.
    UserDefaults::standard().setObject(key, now.addSecs(-71999));
    janitor->runIfDue(container.get());
    EXPECT_FALSE(janitor->isAutomaticRunPending());
    EXPECT_TRUE(QFileInfo::exists(file));

    UserDefaults::standard().setObject(key, now.addSecs(-72000));
    // Created before the run starts, so that its signal cannot be missed.
    QSignalSpy finished(janitor.get(), &StorageJanitor::automaticRunFinished);
    janitor->runIfDue(container.get());
    EXPECT_TRUE(janitor->isAutomaticRunPending());
    // One automatic run at a time.
    janitor->runIfDue(container.get());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(UserDefaults::standard().object(key)->toDateTime(), now);
    EXPECT_EQ(finished.count(), 1);

    // Another account keeps its own date: none stored, so its run starts.
    StorageJanitor other(nullptr);
    // The account id is part of the key under which the date is stored. The key is spelled out in
    // full in the check below, so a change to its format, which would lose the dates already
    // stored, fails here.
    other.setAccountId(QStringLiteral("work"));
    other.setClock([this] { return now; });
    other.setAutomaticDelayMs(0);
    // A value that is not a date counts as never run.
    UserDefaults::standard().setString(AccountDefaults::scopedKey(QStringLiteral("storageJanitorLastRun"), QStringLiteral("work")),
                                       QStringLiteral("yesterday"));
    QSignalSpy otherFinished(&other, &StorageJanitor::automaticRunFinished);
    other.runIfDue(container.get());
    ASSERT_TRUE(waitUntil([&] { return otherFinished.count() == 1; }, 60000));
    EXPECT_EQ(UserDefaults::standard()
                  .object(QStringLiteral("acct.work.storageJanitorLastRun"))
                  ->toDateTime(),
              now);
    EXPECT_EQ(UserDefaults::standard().object(key)->toDateTime(), now);
}

// The sessions folder is the one of the account the janitor was given (the
// open store's), even when the current account changed since.
TEST_F(StorageJanitorTest, SessionsFolderIsTheOpenStoresAccount)
{
    RecordingSession* session = addSession(QStringLiteral("A"), 40);
    const QString file = addAudio(session, QStringLiteral("A/mic.m4a"), 10);
    // Given before the switch. The audio file's path was worked out before it as well, so the file
    // stays in the first account's folder, and the janitor finds it only if it keeps to this id.
    janitor->setAccountId(AccountStore::currentAccountId());
    const OvikAccount other = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    AccountStore::switchTo(other.id);
    EXPECT_EQ(refresh().audioSessions, 1);
    EXPECT_EQ(purge(), 1);
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
} // namespace ovik::test
