// OVIK_RECOVER: queuing passes for recordings without a transcript and
// watching them finish, as told by the trace.
#include "App/Recording/LaunchRecovery.h"

#include "RecordingTestSupport.h"

#include "Store/AudioAsset.h"
#include "Store/StoredSegment.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class RecoveryTest : public RecordingTest {
protected:
    RecordingSession* needing(const QString& folder, double seconds, int channels = 1, const QString& title = "R")
    {
        auto* session = new RecordingSession(title, SessionSource::voiceMemo, folder, clock.now());
        session->setState(SessionState::ready);
        session->setDuration(seconds);
        QDir().mkpath(sessionsDirectory() + "/" + folder);
        for (int i = 0; i < channels; ++i) {
            const CaptureChannel channel = i == 0 ? CaptureChannel::microphone : CaptureChannel::systemAudio;
            QFile file(sessionsDirectory() + "/" + folder + "/" + audioFileName(channel));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'x'));  // no audio: the on-device pass fails on it
            session->appendToAudioAssets(new AudioAsset(channel, folder + "/" + audioFileName(channel), seconds));
        }
        context()->insert(session);
        context()->save();
        return session;
    }

    // The recovery's trace lines, in order.
    QStringList recoverLines() { return traceLines().filter(QRegularExpression("^recover: ")); }

    void finish(RecordingSession* session)
    {
        session->appendToSegments(new StoredSegment("done", 0, 1, CaptureChannel::microphone, std::nullopt, true));
        context()->save();
    }
};

} // namespace

TEST_F(RecoveryTest, EngineNameSelectsTheCloudOnlyForPaid)
{
    for (const char* paid : {"paid", "PAID", "Paid"})
        EXPECT_EQ(recoveryEngine(paid), TranscriptionEngine::cloudDiarized) << paid;
    for (const char* other : {"paid ", "free", "", "openai"})
        EXPECT_EQ(recoveryEngine(other), TranscriptionEngine::localFree) << other;
}

TEST_F(RecoveryTest, NothingToRecoverIsAllDoneAtOnce)
{
    recoverUnfinishedSessions("", container.get());
    EXPECT_EQ(recoverLines(), (QStringList{"recover: engine=localFree sessions=0 audio=0min", "recover: started 0",
                                           "recover: ALL DONE"}));
}

TEST_F(RecoveryTest, QueuesAndCountsAudioMinutesOfEveryChannel)
{
    clock.advance(1);
    needing("AAAAAAAA-1111", 90, 2, "First");
    clock.advance(1);
    needing("BBBBBBBB-2222", 30.9, 2, "Second");
    // The cloud engine without a key: each start stores the missing-key
    // message and counts as started.
    recoverUnfinishedSessions("paid", container.get());
    const QStringList lines = recoverLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "recover: engine=cloudDiarized sessions=2 audio=4min");
    EXPECT_EQ(lines[1], "recover: queued BBBBBBBB 30s Second");
    EXPECT_EQ(lines[2], "recover: queued AAAAAAAA 90s First");
    EXPECT_EQ(lines[3], "recover: started 2");
    for (RecordingSession* s : sessions()) {
        EXPECT_TRUE(s->qualityPassPending());
        EXPECT_EQ(s->processingError(), FinalPassRunner::noKeyMessage());
        EXPECT_FALSE(s->hasChanges());
    }
}

TEST_F(RecoveryTest, TheWatchReportsEachChangeEveryTenSecondsUntilNoneRemain)
{
    RecordingSession* a = needing("AAAAAAAA-1", 90);
    RecordingSession* b = needing("BBBBBBBB-2", 30);
    RecordingSession* c = needing("CCCCCCCC-3", 59.9, 1, "Third");
    recoverUnfinishedSessions("free", container.get());
    EXPECT_TRUE(recoverLines().contains("recover: queued CCCCCCCC 59s Third"));
    EXPECT_EQ(recoverLines().last(), "recover: started 3");
    // Their on-device passes fail on files without audio and leave them
    // waiting. Each loads the speech model before it reads its file: on two
    // busy cores, and far more so in the sanitizer build, that takes many
    // seconds, so the limit is as generous as for any other pass.
    ASSERT_TRUE(waitUntil([] { return FinalPassRunner::inFlight().isEmpty(); }, 180000));

    const qsizetype before = recoverLines().size();
    clock.advance(10);
    EXPECT_EQ(recoverLines().size(), before);  // nothing changed: nothing printed

    finish(b);
    clock.advance(10);
    EXPECT_EQ(recoverLines().mid(before),
              (QStringList{"recover: DONE BBBBBBBB segments=1 title=R", "recover: remaining 2"}));

    finish(a);
    finish(c);
    clock.advance(10);
    EXPECT_EQ(recoverLines().mid(before + 2),
              (QStringList{"recover: DONE AAAAAAAA segments=1 title=R", "recover: DONE BBBBBBBB segments=1 title=R",
                           "recover: DONE CCCCCCCC segments=1 title=Third", "recover: remaining 0",
                           "recover: ALL DONE"}));
    clock.advance(60);
    EXPECT_EQ(recoverLines().last(), "recover: ALL DONE");
    EXPECT_EQ(clock.pendingCount(), 0);
}
