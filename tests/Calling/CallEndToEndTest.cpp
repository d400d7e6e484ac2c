// Two call sessions talking through the signalling and relay stand-ins, each
// end on a sound server of its own: speech played into one end's microphone
// must come out of the other end's speaker.
#include "Calling/CallAudioEngine.h"
#include "Calling/CallSession.h"

#include "AudioProbe.h"
#include "CallTestSupport.h"
#include "Correlation.h"
#include "Speech.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <sstream>

using namespace ovik;
using namespace ovik::test;

namespace {

// Both states are read in the same poll, so this fails if one end has already moved on by the time
// the other arrives.
bool bothIn(const CallSession& a, const CallSession& b, CallState::Kind kind, int timeoutMs = 30000)
{
    return waitFor([&] { return a.state().kind == kind && b.state().kind == kind; }, timeoutMs);
}

// Media flows both ways (a fresh null sink delivers its first block late).
bool mediaFlows(const CallRig& rig, uint64_t atLeast = 25)
{
    // Counts what the relay received from each end, so it shows that both are sending and not yet
    // that either is playing.
    return waitFor([&] { return rig.relay.mediaReceivedFrom(0) > atLeast && rig.relay.mediaReceivedFrom(1) > atLeast; },
                     30000);
}

// Read from the running call. When the call never became active nothing is filled in, and the
// recorded failure is what counts.
struct CallFigures {
    CallQualitySnapshot last; // the receiving end's latest snapshot
    CallJitterBuffer::Statistics jitter;
};

// Holds a call for `seconds` after media flows and returns what the callee
// measured of the caller's audio.
CallFigures holdCall(CallRig& rig, const QString& room, bool fec, double seconds)
{
    // The caller uses sound server A and the callee B. `fec` goes to both ends, so sender and
    // receiver agree on it.
    CallSession a(rig.configuration(rig.soundA, fec), rig.recordings.path());
    CallSession b(rig.configuration(rig.soundB, fec), rig.recordings.path());
    a.start(room, CallSide::caller);
    b.start(room, CallSide::callee);
    CallFigures f;
    if (!bothIn(a, b, CallState::Kind::active)) {
        // This function returns a value, so it cannot use ASSERT; it records the failure and
        // leaves early instead.
        ADD_FAILURE() << "the call did not become active";
        return f;
    }
    // One rig carries several calls in turn, so the wait counts from the present figure rather
    // than from zero.
    const uint64_t before = rig.relay.mediaReceivedFrom(0);
    waitFor([&] { return rig.relay.mediaReceivedFrom(0) > before + 25; }, 30000);
    settle(int(seconds * 1000));
    // Taken while the call still runs, so that hanging up has no part in the figures.
    f.last = b.pipeline()->latestQuality();
    f.jitter = b.pipeline()->jitterStatistics();
    a.hangUp("끝");
    // Lets the callee learn of the hang-up before both sessions are destroyed on return.
    waitFor([&] { return b.state().kind == CallState::Kind::ended; }, 20000);
    return f;
}

} // namespace

TEST(CallEndToEnd, TwoSessionsHearEachOtherAndRecordBothSides)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    TraceCollector trace;
    QTemporaryDir work;
    const QString speechA = work.filePath("a.wav");
    const QString speechB = work.filePath("b.wav");
    // The two ends get different sentences and voices, so that speech found at one speaker can be
    // told from that end's own.
    ASSERT_TRUE(makeSpeechWav("the quick brown fox jumps over the lazy dog", speechA, 48000, "en-us"));
    ASSERT_TRUE(makeSpeechWav("seven eight nine ten, calling from the far end", speechB, 48000, "en+f3"));
    const std::vector<float> refA = readMonoWav(speechA);
    const std::vector<float> refB = readMonoWav(speechB);
    ASSERT_FALSE(refA.empty());
    ASSERT_FALSE(refB.empty());

    CallSession a(rig.configuration(rig.soundA, false, true), rig.recordings.filePath("a"));
    CallSession b(rig.configuration(rig.soundB, false, true), rig.recordings.filePath("b"));
    a.start("TALK22", CallSide::caller);
    b.start("TALK22", CallSide::callee);
    ASSERT_TRUE(bothIn(a, b, CallState::Kind::active));
    EXPECT_TRUE(a.isTransportReady());
    EXPECT_TRUE(a.startedAt().isValid());
    ASSERT_TRUE(mediaFlows(rig));
    settle(1000); // the jitter buffers find their depth
    EXPECT_EQ(a.safetyCode().size(), 6);
    EXPECT_EQ(a.safetyCode(), b.safetyCode());

    // The monitor of a speaker sink carries what is played to it. The recorders start before any
    // speech does, so the first words are not missed.
    SourceRecorder speakerA(rig.soundA.address(), "speaker.monitor");
    SourceRecorder speakerB(rig.soundB.address(), "speaker.monitor");
    ASSERT_TRUE(speakerA.start());
    ASSERT_TRUE(speakerB.start());
    settle(300);
    ASSERT_NE(rig.soundA.startPlayingIntoMic(speechA), 0);
    ASSERT_NE(rig.soundB.startPlayingIntoMic(speechB), 0);
    // In seconds; the call and its recording must both last longer than this, because the whole of
    // the longer speech is played during the call.
    const double longest = double(std::max(refA.size(), refB.size())) / 48000.0;
    // Each quarter second of speech is found again at the other end (a
    // jitter-buffer underrun may shift later pieces by a few milliseconds).
    const std::size_t piece = 12000;
    // The references are crossed: A's speech is sought at B's speaker and B's at A's. More than
    // 0.6 of the pieces must be found, not all of them, since pieces may be lost while the buffers
    // settle.
    const auto heard = [&] {
        return matchedShare(refA, speakerB.samples(), piece, 0.7) > 0.6
            && matchedShare(refB, speakerA.samples(), piece, 0.7) > 0.6;
    };
    // Nothing is compared until the longer speech has had time to play; after that the check is
    // repeated for up to 30 s.
    settle(int(longest * 1000));
    EXPECT_TRUE(waitFor(heard, 30000, 2000));
    // What each end received, for the record when the speech was not heard.
    const auto describe = [](const char* end, const std::shared_ptr<CallMediaPipeline>& p,
                             const std::vector<float>& speaker) {
        std::ostringstream out;
        double peak = 0;
        for (float x : speaker)
            peak = std::max(peak, double(std::fabs(x)));
        out << end << ": speaker " << speaker.size() / 48000.0 << " s, peak " << peak;
        if (p) {
            const auto j = p->jitterStatistics();
            out << "; jitter buffer received " << j.received << ", held " << j.bufferedFrames << ", concealed "
                << j.concealed << ", underruns " << j.underruns << ", late " << j.late << "; ring "
                << p->audio().bufferedMilliseconds() << " ms";
        }
        return out.str();
    };
    // The text is built here, while both pipelines still exist, and is added to any later failure
    // in this test.
    SCOPED_TRACE(describe("A", a.pipeline(), speakerA.samples()));
    SCOPED_TRACE(describe("B", b.pipeline(), speakerB.samples()));
    speakerA.stop();
    speakerB.stop();
    // Measured again now that the recorders have stopped, so the final figures are printed if they
    // fall short.
    EXPECT_GT(matchedShare(refA, speakerB.samples(), piece, 0.7), 0.6) << "A's speech at B's speaker";
    EXPECT_GT(matchedShare(refB, speakerA.samples(), piece, 0.7), 0.6) << "B's speech at A's speaker";
    // A's own words do not come back out of A's speaker.
    EXPECT_LT(matchedShare(refA, speakerA.samples(), piece, 0.7), 0.2);

    // Each session writes four quality lines when its call ends. Counting from here, there must be
    // 4 more after A hangs up and 8 once B has ended too.
    const int qualityLinesBefore = trace.linesStartingWith("quality: ").size();
    a.hangUp("통화를 마쳤습니다");
    // No wait comes before this: hangUp() has set the state by the time it returns, with the
    // caller's own text as the reason.
    EXPECT_EQ(a.state(), CallState::ended("통화를 마쳤습니다"));
    EXPECT_FALSE(a.startedAt().isValid());
    ASSERT_TRUE(a.lastOutcome());
    const CallOutcome& outcome = *a.lastOutcome();
    EXPECT_EQ(outcome.roomCode, "TALK22");
    EXPECT_GT(outcome.duration, longest);
    EXPECT_GE(outcome.quality.samples.size(), 3);
    const QStringList quality = trace.linesStartingWith("quality: ");
    ASSERT_EQ(quality.size(), qualityLinesBefore + 4);
    EXPECT_TRUE(quality.last().startsWith("quality: 품질 불량 구간 "));

    ASSERT_TRUE(waitFor([&] { return b.state().kind == CallState::Kind::ended; }, 20000));
    // B did not hang up, so it gives the fixed reason for a far-end hang-up and not the text A
    // passed.
    EXPECT_EQ(b.state().reason, "상대방이 종료했습니다");
    ASSERT_TRUE(b.lastOutcome());
    EXPECT_EQ(trace.linesStartingWith("quality: ").size(), qualityLinesBefore + 8);

    ASSERT_TRUE(outcome.recording);
    // A recording lies in a directory called "calls", in a folder of its own whose name ends in
    // the room code.
    EXPECT_TRUE(QFileInfo(outcome.recording->directory).fileName().endsWith("-TALK22"));
    EXPECT_EQ(QFileInfo(outcome.recording->directory).dir().dirName(), "calls");
    EXPECT_GT(outcome.recording->duration, longest);
    // Each side has a file of its own. Both must outlast the speech and have a peak above 0.1, so
    // a silent track fails even when its length is right.
    for (const QString track : {"me", "them"}) {
        SCOPED_TRACE(track.toStdString());
        const ProbedAudio audio = probeAudioFile(outcome.recording->trackURLs.value(track));
        ASSERT_TRUE(audio.ok);
        EXPECT_EQ(audio.codec, "aac");
        EXPECT_EQ(audio.sampleRate, 48000);
        EXPECT_EQ(audio.channels, 1);
        EXPECT_GT(audio.duration, longest);
        EXPECT_GT(audio.peak, 0.1);
    }

    // The keys never reach the trace.
    for (const auto& r : rig.signaling.receivedOfType("join")) {
        const QString key = r.json.value("publicKey").toString();
        for (const QString& line : trace.lines())
            EXPECT_FALSE(line.contains(key));
    }
    // The join messages give the public keys, which can be searched for word for word. Other keys
    // are not known to the test, so lines are also checked for anything shaped like a key.
    for (const QString& line : trace.lines())
        EXPECT_FALSE(looksLikeKey(line)) << line.toStdString();
}

TEST(CallEndToEnd, ChoosingAacEldEndsWithTheCodecError)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    CallConfiguration ca = rig.configuration(rig.soundA);
    CallConfiguration cb = rig.configuration(rig.soundB);
    // Both ends get the same codec, so each fails by itself and neither reports the other's
    // departure as its reason.
    ca.codec = cb.codec = CallCodecKind::aacELD;
    CallSession a(ca, rig.recordings.path());
    CallSession b(cb, rig.recordings.path());
    a.start("ELD001", CallSide::caller);
    b.start("ELD001", CallSide::callee);
    ASSERT_TRUE(bothIn(a, b, CallState::Kind::ended));
    // The session puts its own prefix before the textual form of the CallError that the codec
    // throws.
    const QString reason = "통화 시작 실패: codecUnavailable(\"AAC-ELD encoder unavailable\")";
    EXPECT_EQ(a.state().reason, reason);
    EXPECT_EQ(b.state().reason, reason);
    EXPECT_FALSE(a.lastOutcome());
    // The flag records that media was begun, so it stays set although the codec failed, while no
    // outcome is kept for a call that never ran.
    EXPECT_TRUE(a.hasStartedMedia());
}

TEST(CallEndToEnd, InjectedLossIsConcealedAndForwardErrorCorrectionLowersIt)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    // A run without faults must conceal nothing; otherwise the counts in the lossy runs could not
    // be put down to the dropped datagrams.
    const CallFigures clean = holdCall(rig, "LOSS00", false, 3);
    EXPECT_EQ(clean.last.concealedFrames, 0u);

    rig.relay.setFaults({5, false, false}); // every fifth datagram is lost
    // The two calls meet the same loss and differ only in error correction, so their loss rates
    // can be compared directly.
    const CallFigures lossy = holdCall(rig, "LOSS01", false, 4);
    const CallFigures corrected = holdCall(rig, "LOSS02", true, 4);
    rig.relay.setFaults({});

    // A missing frame is concealed when a later one is already held, and ends in an underrun when
    // the buffer is empty, so either count shows the loss.
    EXPECT_GT(lossy.last.concealedFrames + lossy.last.underruns, 0u);
    // One datagram in five is a nominal rate of 0.2; the bound is far lower because the call is
    // short.
    EXPECT_GT(lossy.last.lossRate, 0.05);
    // At this loss the score is below "very good" whatever the delay.
    EXPECT_LT(lossy.last.meanOpinionScore(), 4.0);
    EXPECT_NE(lossy.last.qualityLabel(), "아주 좋음 (일반 통화보다 나음)");
    EXPECT_LT(corrected.last.lossRate, lossy.last.lossRate / 2);
}

TEST(CallEndToEnd, DuplicatedAndReorderedDatagramsAreSortedOut)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    // The first field is 0, so nothing is dropped, and the second turns on duplication alone.
    rig.relay.setFaults({0, true, false});
    const CallFigures twice = holdCall(rig, "DUP001", false, 3);
    // Each frame comes twice: the second copy is a duplicate while the first
    // is held and late once it has been played; never a second playout.
    EXPECT_GT(twice.jitter.duplicates + twice.jitter.late, twice.jitter.received * 9 / 10);
    EXPECT_GT(twice.last.duplicateRate, 0.2);
    // Second copies must not be counted as losses.
    EXPECT_LT(twice.last.lossRate, 0.05);

    rig.relay.setFaults({0, false, true});
    const CallFigures swapped = holdCall(rig, "ORD001", false, 3);
    // Frames last 10 ms, so three seconds bring about 300; more than 200 shows that swapping did
    // not stop the flow.
    EXPECT_GT(swapped.jitter.received, 200u);
    EXPECT_LT(swapped.last.lossRate, 0.1);
}
