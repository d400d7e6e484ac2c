// The recording list on a real store file: the banner, deleting, rebuilding.
#include "App/Library/SessionListModel.h"

#include "App/AppServices.h"
#include "App/Recording/PassRetryScheduler.h"
#include "Core/SessionsDirectory.h"
#include "Store/QueryModel.h"
#include "Store/ChatLogEntry.h"
#include "Store/RecordingCopy.h"
#include "Store/SessionDeletions.h"
#include "Store/TodoTask.h"

#include "LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QMutex>
#include <QTest>
#include <QThread>

using namespace ovik;
using namespace ovik::test;

namespace {

// GoogleTest builds a new fixture for each test, so list starts every test without a selection, a
// notice or a delete problem. Hooks put into LibraryPasses::current() sit outside the fixture.
// Several tests replace them to record calls or to make a step refuse.
class SessionListTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because context() is asked for on the next line.
        LibraryTest::SetUp();
        list.setContext(context());
    }
    // Counts in the store and not in the list, so a delete is judged by what is stored, even
    // before the list is refreshed.
    int storedSessions() { return context()->fetchCount(FetchDescriptor<RecordingSession>{}); }
    // As the window's event loop would: the store's notice of the last
    // changes arrives, and the banner's look at the files ends.
    static bool settled(SessionListModel& model)
    {
        // Pending events go first because one of them may start a look at the files. Without this,
        // looksAtFiles() could still be false from before the change, and the wait would end at
        // once on an old banner. After that the wait keeps the event loop turning until the look
        // ends, and gives false after 10 seconds.
        QCoreApplication::processEvents();
        return QTest::qWaitFor([&] { return !model.looksAtFiles(); }, 10000);
    }
    // Waits for the fixture's own list. Tests that build a second model pass that one in instead.
    bool settled() { return settled(list); }
    // The transcription settings changed (the engine, its key, the language).
    static void settingsChanged() { emit AppServices::shared().settingChanged(QStringLiteral("transcriptionEngine")); }
    // Only builds the path; the folder need not exist. Several tests use it to check that a folder
    // is gone or was never made.
    QString folderOf(const QString& name) const { return sessionsDirectory() + QLatin1Char('/') + name; }
    // Where the desktop's trash keeps a deleted folder, and its record.
    QString trashed(const QString& name) { return home().dataHome() + QStringLiteral("/Trash/files/") + name; }
    // An unreadable or missing record gives an empty text, so an empty answer can stand for "the
    // trash no longer lists it", as the undo test uses it.
    QString trashInfo(const QString& name)
    {
        QFile file(home().dataHome() + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    SessionListModel list;
};

TEST_F(SessionListTest, NewestFirstAndNoBannerWithoutRecordings)
{
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.showsBanner());
    // The older recording is added first, so a list that merely kept the order of adding would put
    // "Old" on top and fail.
    addSession(QStringLiteral("Old"), {}, SessionState::ready, QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
    addSession(QStringLiteral("New"), {}, SessionState::ready, QDateTime(QDate(2025, 2, 1), QTime(9, 0)));
    list.sessions()->refresh();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.sessionList()[0]->title(), "New");
}

// One length with the banner line expected in each language. A length of 0 stands for a length
// that is not known, and its expected lines are empty.
struct BannerCase {
    const char* name;
    double seconds;
    const char* english;  // the estimate with the cloud engine
    const char* korean;
};

class BannerAmount : public SessionListTest, public ::testing::WithParamInterface<BannerCase> {};

// Under a minute the banner says seconds; from a minute on whole minutes,
// rounded to the nearest; no estimate when the length is not known.
TEST_P(BannerAmount, SecondsUnderAMinuteAndRoundedMinutesAfter)
{
    // With the cloud engine chosen the estimate speaks of audio sent to the cloud. The line for
    // the engine on this computer is checked with the banner's count further down.
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    RecordingSession* session = addSession(QStringLiteral("A"));
    // 5000 bytes is enough for the file to count as audio; a file of 4096 bytes is left out, as
    // the test with "Tiny" shows. The length is the only thing that changes from case to case.
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, GetParam().seconds);
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(list.showsBanner());
    EXPECT_EQ(list.bannerEstimate(), QString::fromUtf8(GetParam().english));
    // Only the language changes here, with no refresh and no new look at the files, so the text
    // must be made in the current language when it is read.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(list.bannerEstimate(), QString::fromUtf8(GetParam().korean));
}

// These are macros because the amount is joined to the sentence as neighbouring string literals,
// which works only at compile time. The Korean amount brings its own particle, as in 10초를 but 1분을,
// since that ending depends on the unit before it.
#define CLOUD_EN(amount) "About " amount " of audio would go to the cloud (channels summed, which is what gets billed)."
#define CLOUD_KO(amount) "오디오 약 " amount " 클라우드로 보내요 (채널 합산, 과금 기준)."
// The lengths sit on both sides of each change. 59 stays in seconds and 60 becomes 1 min; 89 / 60
// = 1.48 gives 1 and 90 / 60 = 1.5 gives 2. 150 / 60 = 2.5 gives 3, so a half goes up and not to
// the even number. 59950 / 60 = 999.2 stays 999, while 59970 / 60 = 999.5 gives 1,000 and with it
// the first separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerAmount,
    ::testing::Values(BannerCase{"noLength", 0, "", ""},
                      BannerCase{"tenSeconds", 10, CLOUD_EN("10 s"), CLOUD_KO("10초를")},
                      BannerCase{"twentySeconds", 20, CLOUD_EN("20 s"), CLOUD_KO("20초를")},
                      BannerCase{"fiftyNine", 59, CLOUD_EN("59 s"), CLOUD_KO("59초를")},
                      BannerCase{"oneMinute", 60, CLOUD_EN("1 min"), CLOUD_KO("1분을")},
                      BannerCase{"eightyNine", 89, CLOUD_EN("1 min"), CLOUD_KO("1분을")},
                      BannerCase{"ninetySeconds", 90, CLOUD_EN("2 min"), CLOUD_KO("2분을")},
                      BannerCase{"hundredFifty", 150, CLOUD_EN("3 min"), CLOUD_KO("3분을")},
                      BannerCase{"justUnderAThousand", 59950, CLOUD_EN("999 min"), CLOUD_KO("999분을")},
                      BannerCase{"aThousand", 59970, CLOUD_EN("1,000 min"), CLOUD_KO("1,000분을")},
                      BannerCase{"thousands", 100000, CLOUD_EN("1,667 min"), CLOUD_KO("1,667분을")},
                      BannerCase{"aMillion", 60000000, CLOUD_EN("1,000,000 min"), CLOUD_KO("1,000,000분을")}),
    [](const auto& info) { return std::string(info.param.name); });

// The banner's count in either language: one recording, or more.
TEST_F(SessionListTest, TheBannerCountsTheRecordingsInTheUsersLanguage)
{
    // The rows must stay in rising order, since recordings are only added from one case to the
    // next and none is taken away.
    const struct {
        int recordings;
        const char* english;
        const char* korean;
    } cases[] = {
        {1, "1 recording has no transcript — the audio is still here", "전사가 비어 있는 녹음 1개 — 오디오는 그대로 있어요"},
        {2, "2 recordings have no transcript — the audio is still here", "전사가 비어 있는 녹음 2개 — 오디오는 그대로 있어요"},
        {3, "3 recordings have no transcript — the audio is still here", "전사가 비어 있는 녹음 3개 — 오디오는 그대로 있어요"},
        // The count grouped by thousands, as each language writes it.
        {1000, "1,000 recordings have no transcript — the audio is still here",
         "전사가 비어 있는 녹음 1,000개 — 오디오는 그대로 있어요"},
    };
    // Carries over between the cases: the row for 3 adds one recording to the two already there,
    // and the row for 1000 adds the 997 still lacking.
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordings);
        // Saved once for the lot: a thousand recordings, one file each.
        while (made < c.recordings) {
            const QString name = QStringLiteral("R%1").arg(++made);
            auto* session = new RecordingSession(name, SessionSource::macMeeting, name,
                                                 QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
            session->setState(SessionState::ready);
            context()->insert(session);
            // QFile does not make missing folders, so the recording's folder has to exist before
            // its file is opened for writing.
            QDir().mkpath(folderOf(name));
            QFile file(folderOf(name) + QStringLiteral("/microphone.m4a"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'a'));
            // Closing writes out what is still buffered, so the file has its 5000 bytes on disk
            // when the banner looks at its size.
            file.close();
            session->appendToAudioAssets(
                new AudioAsset(CaptureChannel::microphone, name + QStringLiteral("/microphone.m4a"), 30));
        }
        context()->save();
        list.sessions()->refresh();
        ASSERT_TRUE(settled());
        // Set in every round, because the round before ended in Korean.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(list.bannerTitle(), QString::fromUtf8(c.english));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(list.bannerTitle(), QString::fromUtf8(c.korean));
    }
}

// A recording whose page explains how its last pass failed (the key refused,
// the credit used up, a busy service) is neither counted nor rebuilt by the
// banner: the page tells it once, with its own Retry. A recording without a
// known failure still is.
TEST_F(SessionListTest, TheBannerLeavesOutWhatThePageAlreadyExplains)
{
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    // Leaves a recording as a failed pass would: still pending, its failure known to the scheduler
    // under the folder name, and the message of that failure stored on the recording. The banner
    // leaves it out only while both the known failure and the stored message are there; the end of
    // this test takes away one and then the other.
    const auto failedWith = [&](const QString& name, UserFacingError::Trouble trouble) {
        RecordingSession* session = addSession(name);
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 20);
        PassFailure failure;
        failure.trouble = trouble;
        failure.service = QStringLiteral("OpenAI");
        // The scheduler hands back the failure with the message to store, so its answer replaces
        // the local one before storedMessage is read.
        failure = PassRetryScheduler::shared().passFailed(session->directoryName(), failure);
        session->setQualityPassPending(true);
        session->setProcessingError(failure.storedMessage);
        context()->save();
        return session;
    };
    // Only this one is kept in a variable, since its message is cleared later. The other three
    // keep theirs to the end.
    RecordingSession* refused = failedWith(QStringLiteral("Refused"), UserFacingError::Trouble::keyRefused);
    failedWith(QStringLiteral("Quota"), UserFacingError::Trouble::billing);
    failedWith(QStringLiteral("Busy"), UserFacingError::Trouble::busy);
    failedWith(QStringLiteral("Offline"), UserFacingError::Trouble::offline);
    RecordingSession* plain = addSession(QStringLiteral("Never tried"));
    addAudio(plain, QStringLiteral("microphone.m4a"), 5000, 20);
    context()->save();
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    // All five recordings have audio and no segments, so without the rule about known failures
    // this list would hold five and the estimate would be 100 s, worded in minutes.
    EXPECT_EQ(list.sessionsMissingTranscript(), QList<RecordingSession*>{plain});
    EXPECT_EQ(list.bannerTitle(), "1 recording has no transcript — the audio is still here");
    EXPECT_EQ(list.bannerEstimate(), CLOUD_EN("20 s"));
    QList<RecordingSession*> started;
    // Stands in for the real start of a pass: it notes the recording and transcribes nothing, so
    // the test sees exactly which ones rebuildAll picks.
    LibraryPasses::current().startFinalPass = [&](RecordingSession* session, const QString&, const QList<QString>&,
                                                  std::optional<bool>) { started.append(session); };
    list.rebuildAll(false);
    EXPECT_EQ(started, QList<RecordingSession*>{plain});

    // Once the recording no longer shows that failure, it counts again.
    refused->setProcessingError(std::nullopt);
    // The save is what tells the list of the change; settled() then lets that notice arrive and
    // the new look finish.
    context()->save();
    ASSERT_TRUE(settled());
    // The recording never tried, and the one whose message was just cleared.
    EXPECT_EQ(list.sessionsMissingTranscript().size(), 2);
    // The other three still carry their stored message, but with the failures forgotten it no
    // longer matches a known one. Forgetting is followed by the notice of changed passes, which
    // makes the list work out its recordings again: 1 + 4 = 5.
    PassRetryScheduler::shared().forgetFailures();
    PassRetryScheduler::shared().notePassesChanged();
    ASSERT_TRUE(settled());
    EXPECT_EQ(list.sessionsMissingTranscript().size(), 5);
}

TEST_F(SessionListTest, BannerCountsOnlyFinishedRecordingsWithoutSegmentsWithAudio)
{
    // Only this recording meets every condition. Each of the others misses exactly one: it is
    // still processing, it has a segment, or its file is too small.
    RecordingSession* counted = addSession(QStringLiteral("Counted"));
    addAudio(counted, QStringLiteral("microphone.m4a"), 5000, 60);
    RecordingSession* processing = addSession(QStringLiteral("Busy"), {}, SessionState::processing);
    addAudio(processing, QStringLiteral("microphone.m4a"), 5000, 60);
    RecordingSession* withSegments = addSession(QStringLiteral("Talked"));
    addAudio(withSegments, QStringLiteral("microphone.m4a"), 5000, 60);
    addSegment(withSegments, QStringLiteral("hi"), 0);
    RecordingSession* tiny = addSession(QStringLiteral("Tiny"));
    // The length of 60 s is known here, so it is the file's size alone that keeps this recording
    // out.
    addAudio(tiny, QStringLiteral("microphone.m4a"), 4096, 60);
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    ASSERT_EQ(list.sessionsMissingTranscript(), QList<RecordingSession*>{counted});
    EXPECT_EQ(list.bannerTitle(), "1 recording has no transcript — the audio is still here");
    // The minute comes from "Counted" alone. If the other three slipped in, their 60 s each would
    // make it 4 min.
    EXPECT_EQ(list.bannerEstimate(),
              "About 1 min of audio, re-transcribed on this computer — free, no network. It takes a while.");
    EXPECT_EQ(list.rebuildTitle(), "Rebuild all, free");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(list.bannerTitle(), "전사가 비어 있는 녹음 1개 — 오디오는 그대로 있어요");
}

// A recording whose pass ran and found no speech has its transcript, empty:
// the banner neither counts nor rebuilds it. One whose only transcript was
// the live one, or none, is still offered a pass.
TEST_F(SessionListTest, ARecordingWhosePassFoundNoSpeechIsNotOfferedARebuild)
{
    // The part of the source before the colon tells the kind of transcript. The last row has
    // nothing after the colon and still counts as a finished pass, so an unknown language must not
    // turn it back into a recording that waits.
    const struct {
        const char* title;
        std::optional<QString> source;
        bool offered;
    } cases[] = {
        {"Never transcribed", std::nullopt, true},
        {"Live found nothing", QStringLiteral("live:en-US"), true},
        {"Pass on this computer found nothing", QStringLiteral("localFree:en-US"), false},
        {"Cloud pass found nothing", QStringLiteral("cloudDiarized:"), false},
    };
    // Filled from the table, so a new row needs no other change for the two title checks. The
    // banner's count of 2 is written out and would have to follow.
    QList<RecordingSession*> offered;
    for (const auto& c : cases) {
        RecordingSession* session = addSession(QString::fromUtf8(c.title));
        session->setTranscriptSource(c.source);
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 30);
        if (c.offered)
            offered.append(session);  // same start: in the order made
    }
    context()->save();
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    // Titles are compared in place of pointers, so a failed check prints names that can be read.
    const auto titles = [](const QList<RecordingSession*>& sessions) {
        QStringList out;
        for (RecordingSession* session : sessions)
            out << session->title();
        return out;
    };
    EXPECT_EQ(titles(list.sessionsMissingTranscript()), titles(offered));
    EXPECT_EQ(list.bannerTitle(), "2 recordings have no transcript — the audio is still here");
    QList<RecordingSession*> started;
    LibraryPasses::current().startFinalPass = [&](RecordingSession* session, const QString&, const QList<QString>&,
                                                  std::optional<bool>) { started.append(session); };
    list.rebuildAll(false);
    EXPECT_EQ(titles(started), titles(offered));
}

// A waiting recording whose pass runs now is being transcribed: the banner
// neither counts nor rebuilds it, and follows the passes as they start and
// end.
TEST_F(SessionListTest, ARecordingBeingTranscribedNoLongerWaits)
{
    // The passes under way, by folder name. The hook below reads this set by reference, so the
    // test starts or ends a pass by changing the set and then calling passesChanged.
    QSet<QString> running;
    std::function<void()> passesChanged;
    // Both hooks must be in place before the new model gets its context, because that is when it
    // hands over its callback. The fixture's list took its context in SetUp, before these hooks,
    // which is why this test needs a model of its own.
    LibraryPasses::current().passRunning = [&](RecordingSession* s) { return running.contains(s->directoryName()); };
    LibraryPasses::current().watchPasses = [&](QObject*, std::function<void()> onChange) { passesChanged = onChange; };
    SessionListModel watched;
    watched.setContext(context());
    // Stops the test here if no callback was handed over; calling an empty std::function further
    // down would throw.
    ASSERT_TRUE(passesChanged);
    QSignalSpy banner(&watched, &SessionListModel::bannerChanged);
    RecordingSession* first = addSession(QStringLiteral("First"));
    RecordingSession* second = addSession(QStringLiteral("Second"));
    for (RecordingSession* s : {first, second}) {
        s->setQualityPassPending(true);
        addAudio(s, QStringLiteral("microphone.m4a"), 5000, 30);
    }
    watched.sessions()->refresh();
    ASSERT_TRUE(settled(watched));
    EXPECT_EQ(watched.bannerTitle(), "2 recordings have no transcript — the audio is still here");

    // The set changes before the callback is called, since the model asks passRunning again in
    // answer to it. The other way round it would find the old state.
    running.insert(first->directoryName());
    // Drops the notices from building the list, so the count below covers only the start of this
    // pass.
    banner.clear();
    passesChanged();
    ASSERT_TRUE(settled(watched));
    // At least one notice is asked for, not exactly one: the change of passes and the end of a
    // look may each bring one.
    EXPECT_GE(banner.count(), 1);
    EXPECT_TRUE(watched.showsBanner());
    EXPECT_EQ(watched.bannerTitle(), "1 recording has no transcript — the audio is still here");
    // Two files of 30 s waited before. With the first recording being transcribed only the second
    // one's 30 s remain in the amount.
    EXPECT_EQ(watched.bannerAmount(), "30 s");
    QList<RecordingSession*> started;
    LibraryPasses::current().startFinalPass = [&](RecordingSession* s, const QString&, const QList<QString>&,
                                                  std::optional<bool>) { started.append(s); };
    watched.rebuildAll(false);
    EXPECT_EQ(started, QList<RecordingSession*>{second});

    // From here both recordings are in the set, so nothing is left for the banner to offer.
    running.insert(second->directoryName());
    passesChanged();
    ASSERT_TRUE(settled(watched));
    EXPECT_FALSE(watched.showsBanner()) << "nothing waits while both are being transcribed";
    EXPECT_TRUE(watched.sessionsMissingTranscript().isEmpty());

    // A pass that ends without a transcript leaves its recording waiting.
    running.remove(first->directoryName());
    // The second recording is still in the set, so only the first is counted again.
    passesChanged();
    ASSERT_TRUE(settled(watched));
    EXPECT_EQ(watched.bannerTitle(), "1 recording has no transcript — the audio is still here");
}

// Opening the list looks at each channel file of the recordings that wait
// for a transcript once, off the GUI thread, however often the banner's
// texts are read; the files of a transcribed recording are not looked at,
// and the banner makes no other look at the files.
TEST_F(SessionListTest, OpeningTheListLooksAtEachChannelFileOnceOffTheGuiThread)
{
    // The cloud engine makes the estimate add up the channels: 3 recordings with 2 files of 30 s
    // each are 180 s, the 3 min expected below.
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        RecordingSession* session = addSession(name);
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 30);
        addAudio(session, QStringLiteral("systemAudio.m4a"), 5000, 30);
    }
    RecordingSession* talked = addSession(QStringLiteral("Talked"));
    addAudio(talked, QStringLiteral("microphone.m4a"), 5000, 30);
    addSegment(talked, QStringLiteral("hi"), 0);
    // Lets the fixture's own list finish its look before the counting hooks go in. A look of that
    // list falling later would be added to the counts of the model under test.
    ASSERT_TRUE(settled());

    // Guards looked and offTheGuiThread, which the hook changes on whichever thread the look runs.
    QMutex mutex;
    QHash<QString, int> looked;
    bool offTheGuiThread = true;
    LibraryPasses& passes = LibraryPasses::current();
    // The capture copies the present hook before the assignment replaces it, so the wrapper counts
    // and then does the real look. Reading passes.lookAtAudio inside the body would instead call
    // the wrapper again without end.
    passes.lookAtAudio = [&, look = passes.lookAtAudio](const QString& root,
                                                        const QList<QList<LibraryPasses::ChannelFile>>& recordings) {
        QMutexLocker lock(&mutex);
        // Once a call has come on the GUI thread this stays false, whatever later calls do.
        offTheGuiThread = offTheGuiThread && QThread::currentThread() != qApp->thread();
        for (const QList<LibraryPasses::ChannelFile>& files : recordings)
            for (const LibraryPasses::ChannelFile& file : files)
                ++looked[file.relativePath];
        return look(root, recordings);
    };
    // Counts recordings looked at through the three other hooks, which the opened list is not to
    // use. A call with an empty list adds nothing, as it touches no files.
    int otherLooks = 0;
    passes.withLocalAudio = [&, with = passes.withLocalAudio](const QList<RecordingSession*>& sessions) {
        otherLooks += int(sessions.size());
        return with(sessions);
    };
    passes.billableAudioSeconds = [&, billable = passes.billableAudioSeconds](const QList<RecordingSession*>& sessions) {
        otherLooks += int(sessions.size());
        return billable(sessions);
    };
    passes.hasLocalAudio = [&, has = passes.hasLocalAudio](RecordingSession* session) {
        ++otherLooks;
        return has(session);
    };

    // Made only after the hooks are in, so its first look is counted too.
    SessionListModel opened;
    opened.setContext(context());
    // Reads the banner's three texts three times over. It is called once while the look may still
    // be running and once after it has ended, since neither may start another look.
    const auto readAsTheViewDoes = [&] {
        for (int i = 0; i < 3; ++i)
            (void)opened.showsBanner(), (void)opened.bannerTitle(), (void)opened.bannerEstimate();
    };
    readAsTheViewDoes();
    ASSERT_TRUE(settled(opened));
    readAsTheViewDoes();
    EXPECT_TRUE(opened.showsBanner());
    EXPECT_EQ(opened.bannerTitle(), "3 recordings have no transcript — the audio is still here");
    EXPECT_EQ(opened.bannerEstimate(), CLOUD_EN("3 min"));
    // A QHash has no fixed order, so the counts are turned into texts and sorted before they are
    // compared. One joined line then shows both a file looked at twice and a file that should not
    // be there, such as the one of "Talked".
    QStringList counts;
    for (auto it = looked.cbegin(); it != looked.cend(); ++it)
        counts << it.key() + QLatin1Char('=') + QString::number(it.value());
    counts.sort();
    EXPECT_EQ(counts.join(QStringLiteral(", ")).toStdString(),
              "A/microphone.m4a=1, A/systemAudio.m4a=1, B/microphone.m4a=1, B/systemAudio.m4a=1, "
              "C/microphone.m4a=1, C/systemAudio.m4a=1");
    EXPECT_TRUE(offTheGuiThread);
    EXPECT_EQ(otherLooks, 0);
}

TEST_F(SessionListTest, EngineDecidesTheButtons)
{
    // The hooks below capture these two by reference, so changing a variable changes the answer at
    // once, with no new hook.
    bool cloud = false;
    bool key = false;
    LibraryPasses::current().cloudEngineSelected = [&] { return cloud; };
    LibraryPasses::current().hasOpenAIKey = [&] { return key; };
    // The paid rebuild needs a key and an engine that is not the cloud one. Without a key it is
    // not offered, with a key it is, and with the cloud engine chosen it goes away again, as the
    // plain rebuild then uses the cloud already and its title drops "free".
    EXPECT_FALSE(list.showsPaidRebuild());
    key = true;
    EXPECT_TRUE(list.showsPaidRebuild());
    cloud = true;
    EXPECT_FALSE(list.showsPaidRebuild());
    EXPECT_EQ(list.rebuildTitle(), "Rebuild all");
    addAudio(addSession(QStringLiteral("A")), QStringLiteral("microphone.m4a"), 5000, 60);
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    // Only the end of the sentence is checked here; the amounts belong to the BannerAmount cases.
    EXPECT_TRUE(list.bannerEstimate().endsWith("min of audio would go to the cloud (channels summed, which is what gets billed)."));
}

// Re-transcribing is offered only when the chosen engine can transcribe
// (a Korean recording with the on-device engine here cannot).
TEST_F(SessionListTest, NoBannerWhenTheChosenEngineCannotTranscribe)
{
    // The banner has to be up before the engine is taken away. Otherwise its absence at the end
    // could have some other cause.
    RecordingSession* a = addSession(QStringLiteral("A"));
    addAudio(a, QStringLiteral("microphone.m4a"), 5000, 60);
    list.sessions()->refresh();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(list.showsBanner());
    LibraryPasses::current().passAvailable = [] { return false; };
    // Replacing the hook tells the list nothing. It is the signal that makes it ask passAvailable
    // again.
    settingsChanged();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(list.showsBanner());
    EXPECT_TRUE(list.sessionsMissingTranscript().isEmpty());
}

TEST_F(SessionListTest, RebuildMarksAndStartsEveryRecordingThatNeedsIt)
{
    RecordingSession* a = addSession(QStringLiteral("A"));
    addAudio(a, QStringLiteral("microphone.m4a"), 5000, 60);
    QList<std::pair<RecordingSession*, std::optional<bool>>> started;
    LibraryPasses::current().startFinalPass = [&](RecordingSession* session, const QString&, const QList<QString>&,
                                                  std::optional<bool> cloud) { started.append({session, cloud}); };
    // Neither a refresh nor settled() comes before this call, so rebuildAll has to find the
    // recordings by itself, without waiting for the banner's look.
    list.rebuildAll(true);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].first, a);
    // The argument of rebuildAll goes through to the pass as its choice of the cloud; a missing
    // value would leave that choice open.
    EXPECT_EQ(started[0].second, std::optional<bool>(true));
    EXPECT_TRUE(a->qualityPassPending());
    // The pending mark must be saved and not merely set, so the store has nothing unsaved once the
    // passes are started.
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SessionListTest, DeleteRemovesTheSessionAndOnlyItsOwnFolder)
{
    // Four kinds of folder name go through one delete: an ordinary one, one that climbs out of the
    // sessions folder, one whose folder does not exist and a blank one. All four recordings leave
    // the store, but only the first has a folder to move.
    RecordingSession* safe = addSession(QStringLiteral("Safe"), QStringLiteral("AAAA-1111"));
    addAudio(safe, QStringLiteral("microphone.m4a"), 10, 1);
    addSession(QStringLiteral("Crafted"), QStringLiteral("../x"));
    addSession(QStringLiteral("Gone"), QStringLiteral("BBBB-2222"));  // its folder was never there
    addSession(QStringLiteral("Nameless"), QStringLiteral(" "));
    // What a crafted name would reach: a folder beside the sessions folder.
    const QString outside = sessionsDirectory() + QStringLiteral("/../x");
    QDir().mkpath(outside);
    // The temporary QFile makes an empty file and closes it at the end of the statement. Its
    // survival shows that the folder "../x" leads to was left alone.
    QFile(outside + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    list.sessions()->refresh();
    ASSERT_EQ(list.count(), 4);

    QList<int> rows;
    for (int row = 0; row < list.count(); ++row)
        rows.append(row);
    list.deleteSessions(rows);
    EXPECT_EQ(storedSessions(), 0);
    EXPECT_FALSE(QFileInfo::exists(folderOf(QStringLiteral("AAAA-1111"))));
    // 10 is the number of bytes addAudio was asked for. QFileInfo gives 0 for a missing file, so
    // the size shows both that the file is there and that it is complete.
    EXPECT_EQ(QFileInfo(trashed(QStringLiteral("AAAA-1111")) + QStringLiteral("/microphone.m4a")).size(), 10)
        << "the audio is in the trash";
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory())) << "the sessions folder itself stays";
    EXPECT_EQ(context()->fetchCount(FetchDescriptor<AudioAsset>{}), 0) << "assets go with their session";
}

// A deleted recording can be had back: its folder is in the desktop's trash
// with the record the file manager restores it by, and holds the meeting's
// text beside the audio.
TEST_F(SessionListTest, DeleteMovesTheFolderWithTheMeetingsTextToTheTrash)
{
    RecordingSession* session = addSession(QStringLiteral("Budget review"), QStringLiteral("CCCC-3333"));
    addAudio(session, QStringLiteral("microphone.m4a"), 64, 2);
    addSegment(session, QStringLiteral("We keep the budget."), 0);
    addNote(session, QStringLiteral("The budget stays."), {}, {QStringLiteral("Keep the budget")});
    list.sessions()->refresh();
    list.deleteSessions({0});
    EXPECT_EQ(storedSessions(), 0);
    EXPECT_FALSE(QFileInfo::exists(folderOf(QStringLiteral("CCCC-3333"))));
    EXPECT_EQ(QFileInfo(trashed(QStringLiteral("CCCC-3333")) + QStringLiteral("/microphone.m4a")).size(), 64);
    // The record beside the trashed folder, in the form the desktop's trash uses: a heading, the
    // place the folder came from and the time it was deleted.
    const QString info = trashInfo(QStringLiteral("CCCC-3333"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("[Trash Info]"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Path=") + folderOf(QStringLiteral("CCCC-3333")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("DeletionDate="))) << info.toStdString();
    QFile text(trashed(QStringLiteral("CCCC-3333")) + QStringLiteral("/meeting.md"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(markdown.contains(QStringLiteral("The budget stays."))) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(QStringLiteral("We keep the budget."))) << markdown.toStdString();

    // A second recording of the same folder name does not replace the first
    // in the trash.
    RecordingSession* again = addSession(QStringLiteral("Again"), QStringLiteral("CCCC-3333"));
    // Half the size of the first recording's file, so the size found under CCCC-3333 tells which
    // of the two lies there. It must still be 64; the new folder gets another name, which makes
    // two entries in the trash.
    addAudio(again, QStringLiteral("microphone.m4a"), 32, 1);
    list.sessions()->refresh();
    list.deleteSessions({0});
    EXPECT_EQ(storedSessions(), 0);
    EXPECT_EQ(QFileInfo(trashed(QStringLiteral("CCCC-3333")) + QStringLiteral("/microphone.m4a")).size(), 64);
    EXPECT_EQ(QDir(home().dataHome() + QStringLiteral("/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// Beside meeting.md the trashed folder holds the recording's copy (private
// to the user), from which it reads back whole, with whether its minutes were
// mailed; a recording whose audio was cleaned up leaves one too.
TEST_F(SessionListTest, DeleteLeavesTheRecordingsCopyInTheTrash)
{
    const QString uid = QStringLiteral("7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D");
    const QString bare = QStringLiteral("8B9C0D1E-2F3A-4B4C-9D5E-6F7A8B9C0D1E");
    RecordingSession* session = addSession(QStringLiteral("Budget review"), uid);
    addAudio(session, QStringLiteral("microphone.m4a"), 64, 2);
    addSegment(session, QStringLiteral("We keep the budget."), 0, CaptureChannel::systemAudio, QStringLiteral("Mina"));
    addNote(session, QStringLiteral("The budget stays."), {item(QStringLiteral("Send the deck"), QStringLiteral("Mina"))},
            {QStringLiteral("Keep the budget")});
    session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    // The mark of mailed minutes is kept apart from the recording, under its folder name. The
    // delete has to look it up and write it into the copy, or it would be lost with the recording.
    MailedMinutes::insert(uid);
    // Has words but no audio, so there is no folder to move. The delete must make one to hold the
    // copy.
    RecordingSession* cleaned = addSession(QStringLiteral("Cleaned up"), bare);
    addSegment(cleaned, QStringLiteral("Only words left."), 0);
    context()->save();
    list.sessions()->refresh();
    list.deleteSessions({0, 1});
    EXPECT_EQ(storedSessions(), 0);

    const QFileInfo file(trashed(uid) + QStringLiteral("/recording.json"));
    // Qt reports the owner's rights a second time as the current user's, so both pairs are listed.
    // The comparison is exact: any right for the group or for others would fail it.
    EXPECT_EQ(file.permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const RecordingCopyFound found = RecordingCopy::read(trashed(uid));
    // The copy is optional and must be there before it is opened up below; if it is not, the
    // reason from reading it is printed.
    ASSERT_TRUE(found.copy) << found.why.toStdString();
    const RecordingCopy& copy = *found.copy;
    EXPECT_EQ(copy.wire.title, QStringLiteral("Budget review"));
    // The recording was added without a time of its own, so this is the start addSession gives by
    // default.
    EXPECT_EQ(copy.createdAt, QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
    ASSERT_EQ(copy.wire.segments.size(), 1);
    EXPECT_EQ(copy.wire.segments.first().text, QStringLiteral("We keep the budget."));
    EXPECT_EQ(copy.wire.segments.first().speakerKey, QStringLiteral("Mina"));
    EXPECT_EQ(copy.wire.segments.first().channelRaw, QStringLiteral("systemAudio"));
    EXPECT_EQ(copy.wire.summaryMarkdown, QStringLiteral("The budget stays."));
    ASSERT_TRUE(copy.wire.actionItemsJSON);
    EXPECT_TRUE(copy.wire.actionItemsJSON->contains("Send the deck"));
    EXPECT_EQ(copy.transcriptSource, QStringLiteral("cloudDiarized:en-US"));
    ASSERT_EQ(copy.audio.size(), 1);
    EXPECT_EQ(copy.audio.first().file, QStringLiteral("microphone.m4a"));
    // One flag was set before the delete and the other never was, so each must come back with its
    // own value.
    EXPECT_TRUE(copy.minutesMailed);
    EXPECT_FALSE(copy.vaultExported);

    // The second copy must not pick up anything from the first, although both were written in the
    // same delete: no mailed mark, and no audio.
    const RecordingCopyFound other = RecordingCopy::read(trashed(bare));
    ASSERT_TRUE(other.copy) << other.why.toStdString();
    EXPECT_EQ(other.copy->wire.title, QStringLiteral("Cleaned up"));
    EXPECT_FALSE(other.copy->minutesMailed);
    EXPECT_TRUE(other.copy->audio.isEmpty());
}

// Where the trash cannot take the folder, nothing is lost: the recording and
// its folder stay.
TEST_F(SessionListTest, AFolderTheTrashCannotTakeKeepsItsRecording)
{
    RecordingSession* session = addSession(QStringLiteral("Kept"), QStringLiteral("DDDD-4444"));
    addAudio(session, QStringLiteral("microphone.m4a"), 16, 1);
    addSession(QStringLiteral("Folderless"), QStringLiteral("EEEE-5555"));  // no folder: goes
    // A trash that refuses (a full disk, a trash on another device).
    QStringList asked;
    // An empty answer means the trash did not take the folder. The hook gets the full path of the
    // folder, while recordingDeleted below gets the bare folder name, and the checks at the end
    // compare accordingly.
    LibraryPasses::current().moveToTrash = [&](const QString& folder) -> std::optional<QString> {
        asked.append(folder);
        return std::nullopt;
    };
    QStringList withdrawn;
    LibraryPasses::current().recordingDeleted = [&](const QString& folder) { withdrawn.append(folder); };
    list.sessions()->refresh();
    // Both go in one call, so a refusal for one recording must not hold back the other.
    list.deleteSessions({0, 1});
    list.sessions()->refresh();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.sessionList().first()->title(), "Kept");
    EXPECT_EQ(withdrawn, QStringList{QStringLiteral("EEEE-5555")})
        << "only the recording that went takes its notifications along";
    // The record of deletions is kept by folder name. A kept recording entered here would be taken
    // off the relay while it still exists.
    EXPECT_EQ(SessionDeletions::all(UserDefaults::standard()).keys(), QStringList{QStringLiteral("EEEE-5555")})
        << "only the recording that went is taken off the relay";
    EXPECT_EQ(QFileInfo(folderOf(QStringLiteral("DDDD-4444")) + QStringLiteral("/microphone.m4a")).size(), 16);
    EXPECT_EQ(asked, QStringList{folderOf(QStringLiteral("DDDD-4444"))}) << "a session without a folder asks nothing";
}

// The meeting's text reaches the trash whether or not its audio folder is
// still there: a recording whose audio (and then its emptied folder) the
// clean-up removed gets its folder made anew for meeting.md. Whatever cannot
// reach the trash stays in the store, nothing is left behind in the
// sessions folder, and the list says why, in the user's language.
TEST_F(SessionListTest, TheMeetingsTextReachesTheTrashOrTheRecordingStays)
{
    // How the recording's folder stands before the delete: there with its audio, not there at all,
    // or its name taken by a link that leads nowhere.
    enum Folder { withAudio, purged, blockedByALink };
    // A recording without folder and text is deleted without asking the trash, as it has nothing
    // to keep. One without a folder but with text gets a folder made for it; if the trash then
    // refuses, that folder goes away again and the recording stays.
    const struct {
        const char* name;
        Folder folder;
        bool text;
        bool trashTakesIt;
        bool deleted;
        bool trashed;  // the folder with meeting.md is in the trash
        bool askedTheTrash;
    } cases[] = {
        {"audioAndText", withAudio, true, true, true, true, true},
        {"purgedWithText", purged, true, true, true, true, true},
        {"purgedWithTextTrashRefuses", purged, true, false, false, false, true},
        {"purgedWithoutText", purged, false, true, true, false, false},
        {"audioTrashRefuses", withAudio, true, false, false, false, true},
        {"purgedFolderNameTakenByALink", blockedByALink, true, true, false, false, false},
    };
    // All cases share one store and one list, so each has to end with the store empty. Otherwise
    // row 0 in the next case could be an older recording.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("REC-") + QString::fromLatin1(c.name);
        RecordingSession* session = addSession(QStringLiteral("Budget review"), name);
        if (c.text) {
            addSegment(session, QStringLiteral("We keep the budget."), 0);
            addNote(session, QStringLiteral("The budget stays."));
        }
        if (c.folder == withAudio)
            addAudio(session, QStringLiteral("microphone.m4a"), 64, 2);
        if (c.folder == blockedByALink) {
            // The link's target does not exist, so a plain check says nothing is there, and yet no
            // folder can be made under that name. The trash is then never asked and the recording
            // stays.
            ASSERT_TRUE(QFile::link(home().root() + QStringLiteral("/nowhere"), folderOf(name)));
        }
        int asked = 0;
        LibraryPasses::current().moveToTrash = [&](const QString& folder) -> std::optional<QString> {
            ++asked;
            QString inTrash;
            // Really moves the folder when the case allows it, so the checks below find real files
            // in the trash. Where the case refuses, the first condition is false and nothing is
            // moved.
            if (c.trashTakesIt && QFile::moveToTrash(folder, &inTrash))
                return inTrash;
            return std::nullopt;
        };
        list.sessions()->refresh();
        list.deleteSessions({0});

        EXPECT_EQ(storedSessions(), c.deleted ? 0 : 1);
        // Whether the trash was asked is what counts, not how often.
        EXPECT_EQ(asked > 0, c.askedTheTrash);
        // The problem line is empty exactly when the recording went. A delete that had nothing to
        // put in the trash is no problem either.
        EXPECT_EQ(list.deleteProblem().isEmpty(), c.deleted) << list.deleteProblem().toStdString();
        QFile text(trashed(name) + QStringLiteral("/meeting.md"));
        // Opening fails for a file that is not there, so its result doubles as the check that
        // meeting.md reached the trash.
        EXPECT_EQ(text.open(QIODevice::ReadOnly), c.trashed);
        if (c.trashed) {
            const QString markdown = QString::fromUtf8(text.readAll());
            EXPECT_TRUE(markdown.contains(QStringLiteral("The budget stays."))) << markdown.toStdString();
            EXPECT_TRUE(markdown.contains(QStringLiteral("We keep the budget."))) << markdown.toStdString();
            EXPECT_TRUE(trashInfo(name).contains(QStringLiteral("Path=") + folderOf(name))) << trashInfo(name).toStdString();
            EXPECT_EQ(QFileInfo::exists(trashed(name) + QStringLiteral("/microphone.m4a")), c.folder == withAudio);
        }
        // The sessions folder holds what it held before: the audio folder of
        // a kept recording, no folder made for a text that stayed.
        const QFileInfo left(folderOf(name));
        if (c.folder == withAudio) {
            EXPECT_EQ(left.isDir(), !c.deleted);
        } else if (c.folder == blockedByALink) {
            EXPECT_TRUE(left.isSymLink());
        } else {
            // exists() follows a link and says no for one that leads nowhere, so isSymLink() is
            // asked as well to be sure that nothing bears the name.
            EXPECT_FALSE(left.exists() || left.isSymLink());
        }
        if (!c.deleted) {
            // Only the beginning is compared; the reason that follows is not checked here.
            EXPECT_TRUE(list.deleteProblem().startsWith(QStringLiteral("The recording couldn't be moved to the trash")))
                << list.deleteProblem().toStdString();
            OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
            EXPECT_TRUE(list.deleteProblem().startsWith(QString::fromUtf8("휴지통으로 옮기지 못해서 녹음을 지우지 않았어요.")))
                << list.deleteProblem().toStdString();
            // The choice of language outlasts the round, and the next case compares English text
            // again.
            OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
            list.dismissDeleteProblem();
            EXPECT_TRUE(list.deleteProblem().isEmpty());
            // A kept recording is taken out by hand, so the next case starts with an empty store.
            context()->remove(session);
            context()->save();
        }
        // Puts the usual passes back. The hook refers to asked and to this round's case, which end
        // with the round, so it must not be left in place.
        LibraryPasses::reset();
    }
}

// The desktop's trash as the program uses it: where no trash folder can be
// made, nothing moves (and nothing lands under the current folder, where the
// toolkit would otherwise put it); once the trash can be made, the folder
// goes there.
TEST_F(SessionListTest, ATrashThatCannotBeMadeTakesNothing)
{
    // An empty folder that becomes the current one, so anything the toolkit drops there by mistake
    // shows up as an entry.
    const QString here = home().root() + QStringLiteral("/working");
    ASSERT_TRUE(QDir().mkpath(here));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const QString trash = home().dataHome() + QStringLiteral("/Trash");
    RecordingSession* session = addSession(QStringLiteral("Kept"), QStringLiteral("TRASH-1"));
    addAudio(session, QStringLiteral("microphone.m4a"), 16, 1);
    addNote(session, QStringLiteral("The budget stays."));
    // Each round puts a plain file where the trash needs a folder: at the trash itself, at its
    // files or at its records. If any one of the three cannot be made, nothing may move.
    for (const char* blocked : {"Trash", "Trash/files", "Trash/info"}) {
        SCOPED_TRACE(blocked);
        // Clears what the round before left. The first call takes away a folder with its contents,
        // the second the plain file that stood in for the whole trash.
        QDir(trash).removeRecursively();
        QFile::remove(trash);
        const QString blocker = home().dataHome() + QLatin1Char('/') + QString::fromLatin1(blocked);
        // Makes the folder above the blocker: the data folder for "Trash", the trash folder itself
        // for the other two. The file could not be written without it.
        QDir().mkpath(QFileInfo(blocker).absolutePath());
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The move is tried directly first and through the list afterwards. Neither may take the
        // folder, and the second must also keep the recording and say so.
        EXPECT_FALSE(LibraryPasses::moveToDesktopTrash(folderOf(QStringLiteral("TRASH-1"))));
        list.sessions()->refresh();
        list.deleteSessions({0});
        EXPECT_EQ(storedSessions(), 1);
        EXPECT_FALSE(list.deleteProblem().isEmpty());
        EXPECT_EQ(QFileInfo(folderOf(QStringLiteral("TRASH-1")) + QStringLiteral("/microphone.m4a")).size(), 16);
        EXPECT_TRUE(QDir(here).isEmpty()) << QDir(here).entryList().join(", ").toStdString();
    }
    // With the last blocker gone the trash folders can be made again, so the same delete of the
    // same row now succeeds and puts the problem line away.
    QDir(trash).removeRecursively();
    list.deleteSessions({0});
    EXPECT_EQ(storedSessions(), 0);
    EXPECT_TRUE(list.deleteProblem().isEmpty());
    EXPECT_EQ(QFileInfo(trashed(QStringLiteral("TRASH-1")) + QStringLiteral("/microphone.m4a")).size(), 16);
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("TRASH-1")) + QStringLiteral("/meeting.md")).isFile());
    EXPECT_TRUE(QDir(here).isEmpty());
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QDir::setCurrent(before);
}

// Two kept at once are counted; the next delete that keeps none puts the
// line away.
TEST_F(SessionListTest, TheDeleteProblemCountsWhatWasKeptAndGoesWithTheNextDelete)
{
    for (const QString& name : {QStringLiteral("KEPT-1"), QStringLiteral("KEPT-2")}) {
        RecordingSession* session = addSession(name, name);
        addAudio(session, QStringLiteral("microphone.m4a"), 16, 1);
    }
    LibraryPasses::current().moveToTrash = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    list.sessions()->refresh();
    // Set up after the refresh, so it counts only what the deletes below bring about.
    QSignalSpy changes(&list, &SessionListModel::deleteProblemChanged);
    list.deleteSessions({0, 1});
    EXPECT_EQ(storedSessions(), 2);
    // One notice for the whole delete, though two recordings were kept.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(list.deleteProblem().startsWith(QStringLiteral("2 recordings couldn't be moved to the trash")))
        << list.deleteProblem().toStdString();
    // Either way of naming the trash passes: the usual place under the home folder, or some other
    // path that ends in /Trash before the closing bracket.
    EXPECT_TRUE(list.deleteProblem().contains(QStringLiteral("~/.local/share/Trash"))
                || list.deleteProblem().contains(QStringLiteral("/Trash)")))
        << list.deleteProblem().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(list.deleteProblem().startsWith(QString::fromUtf8("휴지통으로 옮기지 못해서 녹음 2개를 지우지 않았어요.")))
        << list.deleteProblem().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    // Gives the list the working trash again, so the next delete goes through.
    LibraryPasses::reset();
    list.deleteSessions({0});
    EXPECT_EQ(storedSessions(), 1);
    // One recording of the two kept is still stored, and yet the line is gone: it speaks of the
    // latest delete only. The second change counted below is this clearing.
    EXPECT_TRUE(list.deleteProblem().isEmpty());
    EXPECT_EQ(changes.count(), 2);
}

// A delete says what went to the trash, in the user's language, and its
// undo brings the recording back whole from there: the folder (audio and
// all) back in the sessions folder and out of the trash's list, the stored
// recording with its transcript, notes and audio, its mark of mailed
// minutes, selected again; nothing of what Delete wrote for the trash stays
// in the folder. A recording the trash no longer holds cannot come back, and
// the notice says so.
TEST_F(SessionListTest, TheDeleteSaysWhatWentToTheTrashAndItsUndoBringsItBackWhole)
{
    const QString uid = QStringLiteral("6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F");
    RecordingSession* session = addSession(QStringLiteral("Budget review"), uid);
    addAudio(session, QStringLiteral("microphone.m4a"), 64, 2);
    addSegment(session, QStringLiteral("We keep the budget."), 0, CaptureChannel::systemAudio, QStringLiteral("Mina"));
    addNote(session, QStringLiteral("The budget stays."), {item(QStringLiteral("Send the deck"), QStringLiteral("Mina"))});
    // Set before the delete, so the copy in the trash carries the mark the undo is to bring back.
    MailedMinutes::insert(uid);
    const QString other = QStringLiteral("1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D");
    addSession(QStringLiteral("Other"), other);
    context()->save();
    list.sessions()->refresh();
    list.setSelection(session);
    QSignalSpy told(&list, &SessionListModel::trashedChanged);
    list.deleteSelected();
    ASSERT_EQ(storedSessions(), 1);
    ASSERT_TRUE(QFileInfo(trashed(uid)).isDir());
    // One notice covers the whole delete, so a view listening to it shows its line once.
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(list.offersUndo());
    EXPECT_EQ(list.trashedNotice(), QString::fromUtf8("“Budget review” went to the trash."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(list.trashedNotice(), QString::fromUtf8("“Budget review”를 휴지통으로 옮겼어요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // Forgets every mark, as no folder name passes the test. The mark found after the undo can
    // then only have come from the copy in the trash.
    MailedMinutes::keepOnly([](const QString&) { return false; });

    // The result is the number of recordings brought back, which makes 0 the answer when there is
    // nothing to undo or nothing came back.
    EXPECT_EQ(list.undoDelete(), 1);
    list.sessions()->refresh();
    ASSERT_EQ(storedSessions(), 2);
    EXPECT_FALSE(list.offersUndo());
    EXPECT_TRUE(list.trashedNotice().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(trashed(uid)));
    // The trash keeps a folder and its record apart, so both have to go. A record left behind
    // would list a recording that is no longer there.
    EXPECT_TRUE(trashInfo(uid).isEmpty()) << "the trash still lists it";
    EXPECT_EQ(QFileInfo(folderOf(uid) + QStringLiteral("/microphone.m4a")).size(), 64);
    // Delete wrote these two beside the audio for the trash only, so the folder must be as it was
    // before the delete.
    EXPECT_FALSE(QFileInfo::exists(folderOf(uid) + QStringLiteral("/recording.json")));
    EXPECT_FALSE(QFileInfo::exists(folderOf(uid) + QStringLiteral("/meeting.md")));
    // The recording is read from the selection because session points to the one that was deleted.
    // Nothing after the delete may go through that old pointer.
    RecordingSession* back = list.selection();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->directoryName(), uid);
    EXPECT_EQ(back->title(), QStringLiteral("Budget review"));
    ASSERT_EQ(back->segments().size(), 1);
    EXPECT_EQ(back->segments().first()->text(), QStringLiteral("We keep the budget."));
    ASSERT_TRUE(back->note());
    EXPECT_EQ(back->note()->summaryMarkdown(), QStringLiteral("The budget stays."));
    ASSERT_EQ(back->audioAssets().size(), 1);
    // The path of the audio starts with the folder name, so the recording and its folder have to
    // come back under the same name to find each other.
    EXPECT_EQ(back->audioAssets().first()->relativePath(), uid + QStringLiteral("/microphone.m4a"));
    EXPECT_TRUE(MailedMinutes::contains(uid));
    EXPECT_EQ(list.undoDelete(), 0) << "an undo brings back once";

    // Deleted again, and emptied from the trash before the undo.
    list.setSelection(back);
    list.deleteSelected();
    ASSERT_EQ(storedSessions(), 1);
    // Empties the trash behind the list's back: the folder with the copy is gone, so the undo has
    // nothing left to read the recording from.
    ASSERT_TRUE(QDir(trashed(uid)).removeRecursively());
    EXPECT_EQ(list.undoDelete(), 0);
    EXPECT_EQ(storedSessions(), 1);
    // The undo is withdrawn while the notice stays, now telling that the recording could not be
    // brought back. It stays until it is dismissed.
    EXPECT_FALSE(list.offersUndo());
    EXPECT_TRUE(list.trashedNotice().startsWith(QString::fromUtf8("“Budget review” couldn't be brought back")))
        << list.trashedNotice().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(list.trashedNotice().startsWith(QString::fromUtf8("“Budget review”를 되돌리지 못했어요.")))
        << list.trashedNotice().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    list.dismissTrashedNotice();
    EXPECT_TRUE(list.trashedNotice().isEmpty());

    // Two at once are counted; a delete the trash refuses puts the notice
    // away (its own line says why).
    const QString third = QStringLiteral("2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E");
    addSession(QStringLiteral("Third"), third);
    // Neither recording has audio or text. Without a folder they would be deleted with nothing put
    // in the trash, so each gets an empty one and both count in the notice.
    for (const QString& name : {other, third})
        ASSERT_TRUE(QDir().mkpath(folderOf(name)));
    list.sessions()->refresh();
    list.deleteSessions({0, 1});
    EXPECT_EQ(list.trashedNotice(), QStringLiteral("2 recordings went to the trash."));
    ASSERT_EQ(list.undoDelete(), 2);
    list.sessions()->refresh();
    ASSERT_EQ(storedSessions(), 2);
    ASSERT_EQ(list.count(), 2);
    // Taken by its place in the list, since the undo made new recordings and both have the same
    // start; the test does not depend on which of the two comes first.
    RecordingSession* kept = list.sessionList().first();
    addAudio(kept, QStringLiteral("microphone.m4a"), 16, 1);
    list.deleteSessions({0});
    ASSERT_FALSE(list.trashedNotice().isEmpty());
    // The recording still left has the folder the undo brought back, so the trash is asked for it
    // and refuses. The older notice must not stay up beside the new problem line.
    LibraryPasses::current().moveToTrash = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    list.sessions()->refresh();
    ASSERT_EQ(list.count(), 1);
    list.deleteSessions({0});
    EXPECT_TRUE(list.trashedNotice().isEmpty());
    EXPECT_FALSE(list.deleteProblem().isEmpty());
}

TEST_F(SessionListTest, DeletingTwoRowsRemovesExactlyThoseShown)
{
    // Four days in a row, shown newest first, put S4 to S1 in rows 0 to 3.
    for (int day = 1; day <= 4; ++day)
        addSession(QStringLiteral("S%1").arg(day), {}, SessionState::ready, QDateTime(QDate(2025, 3, day), QTime(9, 0)));
    list.sessions()->refresh();
    // Both rows must be looked up before anything is removed. Taken one after the other, row 1
    // would remove S3, row 2 would by then be S1, and S4 and S2 would be left in place of S4 and
    // S1.
    list.deleteSessions({1, 2});  // S3 and S2
    list.sessions()->refresh();
    QStringList left;
    for (RecordingSession* session : list.sessionList())
        left << session->title();
    EXPECT_EQ(left, (QStringList{"S4", "S1"}));
}

TEST_F(SessionListTest, DeleteKeyRemovesTheSelectedRow)
{
    RecordingSession* a = addSession(QStringLiteral("A"), QStringLiteral("FOLDER-A"));
    addAudio(a, QStringLiteral("microphone.m4a"), 10, 1);
    addSession(QStringLiteral("B"));
    list.sessions()->refresh();
    list.deleteSelected();  // nothing selected: nothing happens
    EXPECT_EQ(storedSessions(), 2);
    list.setSelection(a);
    list.deleteSelected();
    EXPECT_EQ(storedSessions(), 1);
    EXPECT_FALSE(QFileInfo::exists(folderOf(QStringLiteral("FOLDER-A"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("FOLDER-A"))));
    // The selected recording no longer exists, so the selection has to be empty and not point to
    // it.
    EXPECT_EQ(list.selection(), nullptr);
}

// The choice is the user's: a recording saved or deleted beside it only moves
// its row; the chosen recording deleted (from anywhere) is no longer chosen.
TEST_F(SessionListTest, TheChoiceOutlivesChangesAroundItUntilItIsDeleted)
{
    // Hours on one day fix the order: the chosen one at 10 stands above the one at 9, and the one
    // saved later at 11 goes on top and pushes it down a row.
    const auto at = [](int hour) { return QDateTime(QDate(2025, 9, 21), QTime(hour, 0), Qt::LocalTime); };
    RecordingSession* chosen = addSession(QStringLiteral("Chosen"), {}, SessionState::ready, at(10));
    RecordingSession* other = addSession(QStringLiteral("Other"), {}, SessionState::ready, at(9));
    list.sessions()->refresh();
    list.setSelection(chosen);
    const int rowBefore = list.selectedRow();
    // Starts after the choice is made, so only later changes of it are counted.
    QSignalSpy choices(&list, &SessionListModel::selectionChanged);

    addSession(QStringLiteral("Just saved"), {}, SessionState::ready, at(11));
    list.sessions()->refresh();
    EXPECT_EQ(list.selection(), chosen);
    EXPECT_EQ(list.selectedRow(), rowBefore + 1);
    // Removed straight from the store and not through the list, as some other part of the program
    // might do it.
    context()->remove(other);
    context()->save();
    list.sessions()->refresh();
    EXPECT_EQ(list.selection(), chosen);
    // Checks that row and recording still belong together, which a row number kept from before the
    // change would not ensure.
    EXPECT_EQ(list.sessionList().at(list.selectedRow()), chosen);
    EXPECT_TRUE(choices.isEmpty()) << "the list changing is not a new choice";

    context()->remove(chosen);
    context()->save();
    list.sessions()->refresh();
    EXPECT_EQ(list.selection(), nullptr);
    EXPECT_EQ(list.selectedRow(), -1);
    // Losing the chosen recording is told exactly once; the two changes around it told nothing.
    EXPECT_EQ(choices.size(), 1);
}

TEST_F(SessionListTest, RowTexts)
{
    RecordingSession* session = addSession(QStringLiteral("A"));
    // 3725 s are 62 minutes and 5 seconds. The minutes run on past 60 with no hours split off, and
    // the seconds keep two digits.
    session->setDuration(3725);
    EXPECT_EQ(SessionListModel::rowDuration(session), "62:05");
    // Another year's date shows its year; this year's leaves it out.
    EXPECT_EQ(SessionListModel::rowDate(session), "Sep 21, 2025");
    const QDate today = QDate::currentDate();
    // Built from today's year, so the short form without the year is expected whenever the test
    // runs.
    session->setCreatedAt(QDateTime(QDate(today.year(), 3, 4), QTime(10, 0), Qt::LocalTime));
    EXPECT_EQ(SessionListModel::rowDate(session), "Mar 4");
    EXPECT_EQ(SessionListModel::sourceSymbol(session), "video.fill");
    session->setSource(SessionSource::dayLog);
    EXPECT_EQ(SessionListModel::sourceSymbol(session), "sun.horizon.fill");
    session->setSource(SessionSource::imported);
    // An imported recording has no symbol; the empty text says so.
    EXPECT_EQ(SessionListModel::sourceSymbol(session), "");
    EXPECT_FALSE(SessionListModel::hasSegments(session));
}

} // namespace

// The list looks at the waiting recordings' files again when recordings
// change, and not when a save changed only other things (a chat turn, a
// to-do).
TEST_F(SessionListTest, OnlyASaveOfRecordingsLooksAtTheirFilesAgain)
{
    RecordingSession* waiting = addSession(QStringLiteral("Waiting"));
    waiting->setQualityPassPending(true);
    addAudio(waiting, QStringLiteral("microphone.m4a"), 5000, 30);
    context()->save();
    // Raised wherever the look runs, but read only after settled() has seen the look end.
    int looks = 0;
    LibraryPasses& passes = LibraryPasses::current();
    passes.lookAtAudio = [&, look = passes.lookAtAudio](const QString& root,
                                                        const QList<QList<LibraryPasses::ChannelFile>>& recordings) {
        ++looks;
        return look(root, recordings);
    };
    ASSERT_TRUE(settled());
    EXPECT_TRUE(list.showsBanner());

    // Each row makes one unsaved change; the loop saves it. The number is how many looks that save
    // may start: none for things that are not recordings, one for the recording itself or its
    // audio.
    const struct {
        const char* name;
        std::function<void()> save;
        int looks;
    } cases[] = {
        {"a chat turn",
         [&] {
             context()->insert(new ChatLogEntry(QStringLiteral("user"), QStringLiteral("hi"), QStringLiteral("c1"),
                                                std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc()));
         },
         0},
        {"a to-do",
         [&] {
             context()->insert(new TodoTask(QStringLiteral("Call back"), QString(), TaskActionKind::manual, QString(),
                                            QStringLiteral("user"), QDateTime::currentDateTimeUtc()));
         },
         0},
        {"the recording", [&] { waiting->setTitle(QStringLiteral("Renamed")); }, 1},
        {"its audio", [&] { addAudio(waiting, QStringLiteral("systemAudio.m4a"), 5000, 30); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the difference counts, so the look made while the test was set up does not matter.
        const int before = looks;
        c.save();
        context()->save();
        // Needed for the rows that expect 0 as well: the notice of the save has to arrive first,
        // or a look still to come would be missed and counted in the next case.
        ASSERT_TRUE(settled());
        EXPECT_EQ(looks - before, c.looks);
    }
}
