/*
 * Runs whole CallSession objects against local servers and checks the states, reasons and outcomes
 * they reach. The first two tests call static helpers only; the others build a CallRig, start one
 * or two sessions on it and steer them through the signalling server. With automatic replies
 * switched off, a test sends the server's messages itself and so decides when a peer appears.
 * Results arrive through the event loop, so the tests wait for a condition, or let time pass
 * before checking that nothing happened.
 */
#include "Calling/CallCrypto.h"
#include "Calling/CallMediaTransport.h"
#include "Calling/CallSession.h"

#include "CallTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace ovik;
using namespace ovik::test;

namespace {

// Polls through waitFor, so the event loop keeps running and can deliver results to the session
// meanwhile. A state entered and left between two polls can be missed, so wait only for states
// that last.
bool inState(const CallSession& s, CallState::Kind kind, int timeoutMs = 20000)
{
    return waitFor([&] { return s.state().kind == kind; }, timeoutMs);
}

// Record streams of our own still open on a sound server.
int callStreamsOn(CallSoundServer& sound)
{
    // This counts matches in the listing's text, so comparing it with 1 relies on the name being
    // printed once for a stream.
    const QString list = sound.server().pactl({"list", "source-outputs"});
    return int(list.count(QStringLiteral("OVIK call microphone")));
}

} // namespace

TEST(CallSession, RoomCodesComeFromTheAlphabet)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString code = CallSession::makeRoomCode();
        ASSERT_EQ(code.size(), 6);
        for (const QChar c : code) {
            ASSERT_TRUE(QString::fromLatin1(CallSession::roomCodeAlphabet).contains(c)) << code.toStdString();
            ASSERT_FALSE(QStringLiteral("IO01").contains(c));
        }
        seen.insert(code);
    }
    // Random codes may repeat: the bound accepts up to nine duplicates among the 2000.
    EXPECT_GT(seen.size(), 1990);
}

TEST(CallSession, RecordingFolderIsOneComponentInsideCalls)
{
    // The time is given as local time and the folder name shows the same clock figures, so the
    // expected names hold in whatever zone the test runs.
    const QDateTime at(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    struct Case {
        QString code;
        QString name;
    };
    // Separators and control characters are dropped while dots stay, so "../../ETC" becomes
    // "....ETC", an ordinary name that does not climb out of calls. For the oversized code the
    // hyphen goes too, leaving just the time.
    const Case cases[] = {
        {"K7PQ2M", "20250304-050607-K7PQ2M"},
        {"../../ETC", "20250304-050607-....ETC"},
        {"A/B\\C", "20250304-050607-ABC"},
        {QString("AB") + QChar(0x07) + "C", "20250304-050607-ABC"},
        {QString(300, 'X'), "20250304-050607"}, // too long for a name: the time alone
    };
    for (const Case& c : cases) {
        const auto dir = CallSession::recordingDirectory("/rec", at, c.code);
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, "/rec/calls/" + c.name);
    }
}

TEST(CallSession, StartsWithTheNormalisedCodeAndWaits)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    // Declared after the rig and therefore destroyed before it, while the servers it talks to
    // still exist.
    CallSession session(rig.configuration(rig.soundA), rig.recordings.path());
    int stateChanges = 0;
    QObject::connect(&session, &CallSession::stateChanged, [&] { ++stateChanges; });
    session.start("  k7pq2m \n", CallSide::callee);
    ASSERT_TRUE(rig.signaling.waitForMessages(1));
    const auto join = rig.signaling.received().first().json;
    EXPECT_EQ(join.value("room").toString(), "K7PQ2M");
    EXPECT_EQ(join.value("side").toString(), "callee");
    // The key travels as Base64 text; 32 is its size once decoded.
    EXPECT_EQ(QByteArray::fromBase64(join.value("publicKey").toString().toLatin1()).size(), 32);
    EXPECT_EQ(session.roomCode(), "K7PQ2M");
    EXPECT_EQ(session.side(), CallSide::callee);
    EXPECT_EQ(session.state(), CallState::waitingForPeer());
    EXPECT_EQ(stateChanges, 1);

    // Starting again while waiting changes nothing and opens nothing.
    session.start("OTHER1", CallSide::caller);
    // A second connection would open through the event loop, so without this pause the count below
    // could be read before it showed.
    settle(300);
    EXPECT_EQ(rig.signaling.connectionCount(), 1);
    EXPECT_EQ(session.roomCode(), "K7PQ2M");

    session.hangUp("그만");
    EXPECT_EQ(session.state(), CallState::ended("그만"));
    // No media had started, so hanging up yields no outcome even though the state is ended.
    EXPECT_FALSE(session.lastOutcome());
    ASSERT_TRUE(rig.signaling.waitForMessages(2));
    EXPECT_EQ(rig.signaling.received()[1].json.value("type").toString(), "leave");
}

TEST(CallSession, ASecondStartDuringTheMicrophoneCheckChangesNothing)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    CallSession session(rig.configuration(rig.soundA), rig.recordings.path());
    // The three calls follow one another without the event loop running, so the later two meet a
    // session that has not yet reached waitingForPeer. Even the empty code, which ends an idle
    // session in the next test, is ignored here. The code also shows that start accepts characters
    // makeRoomCode does not produce.
    session.start("ROOM01", CallSide::caller);
    session.start("ROOM02", CallSide::callee);
    session.start("", CallSide::callee);
    ASSERT_TRUE(inState(session, CallState::Kind::waitingForPeer));
    settle(300);
    EXPECT_EQ(rig.signaling.connectionCount(), 1);
    EXPECT_EQ(rig.signaling.received().size(), 1);
    EXPECT_EQ(session.roomCode(), "ROOM01");
}

TEST(CallSession, EndsAtOnceForAnEmptyCodeOrWithoutAMicrophone)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    CallConfiguration noServer = rig.configuration(rig.soundA);
    noServer.audioServer = "unix:/nonexistent/socket"; // asking would deny
    CallSession session(noServer, rig.recordings.path());
    session.start(" \n ", CallSide::caller);
    // Checked without waiting: a code that trims to nothing ends the session inside start itself.
    EXPECT_EQ(session.state(), CallState::ended("방 코드가 없습니다"));

    session.start("ROOM01", CallSide::caller);
    // The session is already ended from the empty code, so inState would return at once on the old
    // state. Waiting for the state with its new reason proves that the second start ran.
    EXPECT_TRUE(waitFor([&] { return session.state() == CallState::ended("마이크 권한이 필요합니다"); }, 20000));

    // A sound server with nothing but a sink's monitor has no microphone.
    PrivatePulseServer monitorsOnly(QStringList{"module-null-sink sink_name=speaker"});
    ASSERT_TRUE(monitorsOnly.isRunning());
    CallConfiguration c = rig.configuration(rig.soundA);
    c.audioServer = monitorsOnly.address();
    CallSession other(c, rig.recordings.path());
    other.start("ROOM01", CallSide::caller);
    ASSERT_TRUE(inState(other, CallState::Kind::ended));
    EXPECT_EQ(other.state().reason, "마이크 권한이 필요합니다");
    // Both refusals came before any signalling connection was opened, so the microphone check
    // precedes the join.
    EXPECT_EQ(rig.signaling.connectionCount(), 0);

    CallSession idle(c, rig.recordings.path());
    // Hanging up a session that was never started leaves it idle instead of moving it to ended.
    idle.hangUp("x");
    EXPECT_EQ(idle.state(), CallState::idle());
}

TEST(CallSession, ServerSignalsEndTheCallButKeepTheConnection)
{
    struct Case {
        QByteArray message;
        QString reason;
    };
    // The last two keys fail in different ways: the first is not Base64, while "AAAA" decodes
    // properly but to 3 bytes instead of 32. An error without a message falls back to a fixed
    // text.
    const Case cases[] = {
        {R"({"type":"room-full"})", "이미 통화 중인 방입니다"},
        {R"({"type":"error","message":"방을 찾을 수 없습니다"})", "방을 찾을 수 없습니다"},
        {R"({"type":"error"})", "signaling error"},
        {R"({"type":"peer-ready","publicKey":"!!!not base64"})", "키 교환 실패"},
        {R"({"type":"peer-ready","publicKey":"AAAA"})", "키 교환 실패"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.constData());
        CallRig rig;
        ASSERT_TRUE(rig.isReady());
        rig.signaling.setAutomatic(false);
        // Recording is switched on so that the missing calls folder, checked below, means
        // something: with it off there would be no folder in any case.
        CallSession session(rig.configuration(rig.soundA, false, true), rig.recordings.path());
        session.start("ROOM01", CallSide::caller);
        ASSERT_TRUE(rig.signaling.waitForMessages(1));
        rig.signaling.sendText(0, c.message);
        ASSERT_TRUE(inState(session, CallState::Kind::ended));
        EXPECT_EQ(session.state().reason, c.reason);
        EXPECT_FALSE(session.hasStartedMedia());
        EXPECT_FALSE(session.pipeline());
        EXPECT_FALSE(session.lastOutcome());
        EXPECT_FALSE(QDir(rig.recordings.filePath("calls")).exists());
        // Gives a delayed close time to arrive before the connection is found still open.
        settle(200);
        EXPECT_TRUE(rig.signaling.isOpen(0));
    }
}

// Ended after a key failure is not final: the connection is still open, and a valid key takes the
// same session on to active.
TEST(CallSession, APeerKeyAfterAKeyFailureStartsTheMedia)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    rig.signaling.setAutomatic(false);
    CallSession session(rig.configuration(rig.soundA), rig.recordings.path());
    session.start("ROOM01", CallSide::caller);
    ASSERT_TRUE(rig.signaling.waitForMessages(1));
    rig.signaling.sendText(0, R"({"type":"peer-ready","publicKey":"bad"})");
    ASSERT_TRUE(inState(session, CallState::Kind::ended));
    const CallKeyExchange peer;
    rig.signaling.sendText(0, QByteArray(R"({"type":"peer-ready","publicKey":")") + peer.publicKeyBase64().toLatin1() + "\"}");
    ASSERT_TRUE(inState(session, CallState::Kind::active));
    const auto pipeline = session.pipeline();
    ASSERT_TRUE(pipeline);
    // The peer computes its code from its own key pair, the session's public key as sent in the
    // join, and the room. Equality shows that both ends reach the same code from opposite halves.
    EXPECT_EQ(session.safetyCode(), *peer.safetyCode(rig.signaling.received().first().json.value("publicKey").toString(), "ROOM01"));

    // A repeated peer-ready does not start the media again.
    rig.signaling.sendText(0, QByteArray(R"({"type":"peer-ready","publicKey":")") + CallKeyExchange().publicKeyBase64().toLatin1() + "\"}");
    // The repeated message carries a newly made key, so taking it up would need a new pipeline;
    // the same pointer below shows that it was ignored.
    settle(500);
    EXPECT_EQ(session.pipeline(), pipeline);
    EXPECT_EQ(session.state(), CallState::active());

    // A transport that stops being ready does not change the state.
    pipeline->transport()->stop();
    // Readiness and state are separate: isTransportReady drops to false while the state stays
    // active until something ends the call.
    ASSERT_TRUE(waitFor([&] { return !session.isTransportReady(); }, 10000));
    EXPECT_EQ(session.state(), CallState::active());
    session.hangUp("끝");
}

TEST(CallSession, AFailedMediaStartFinishesTheCall)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    TraceCollector trace;
    CallConfiguration a = rig.configuration(rig.soundA, false, true);
    // Port 0 makes the transport refuse to start, which happens after the keys were exchanged and
    // the pipeline was built. Only the caller gets this setting; the callee's is valid.
    a.relayPort = 0;
    CallSession caller(a, rig.recordings.path());
    CallSession callee(rig.configuration(rig.soundB), rig.recordings.path());
    caller.start("PORT00", CallSide::caller);
    callee.start("PORT00", CallSide::callee);
    ASSERT_TRUE(inState(caller, CallState::Kind::ended));
    const QString error = "transportFailed(\"bad relay port\")";
    EXPECT_EQ(caller.state().reason, "통화 시작 실패: " + error);
    EXPECT_TRUE(trace.contains("session: media start failed — " + error));
    // The pipeline had been made: it is stopped and the call has an outcome.
    EXPECT_FALSE(caller.pipeline());
    ASSERT_TRUE(caller.lastOutcome());
    // The duration is zero because the caller never became active, yet an outcome exists, unlike
    // in calls that end before media starts.
    EXPECT_EQ(caller.lastOutcome()->duration, 0);
    EXPECT_EQ(callStreamsOn(rig.soundA), 0);
    // The signalling stays open, so the peer learns nothing yet.
    settle(300);
    EXPECT_TRUE(rig.signaling.isOpen(rig.signaling.connectionOf("caller")));
    EXPECT_TRUE(callee.state().isInProgress());
    callee.hangUp("bye");
}

TEST(CallSession, AServerErrorDuringACallStopsTheMicrophone)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    CallSession a(rig.configuration(rig.soundA, false, true), rig.recordings.path());
    CallSession b(rig.configuration(rig.soundB), rig.recordings.path());
    a.start("ERR001", CallSide::caller);
    b.start("ERR001", CallSide::callee);
    ASSERT_TRUE(inState(a, CallState::Kind::active));
    ASSERT_TRUE(inState(b, CallState::Kind::active));
    // Establishes that the microphone stream was open, so that the count of zero after the error
    // is a real change.
    ASSERT_TRUE(waitFor([&] { return callStreamsOn(rig.soundA) == 1; }, 10000));
    // A fresh null sink starts delivering after its first long block.
    ASSERT_TRUE(waitFor([&] { return rig.relay.mediaReceivedFrom(0) > 10 && rig.relay.mediaReceivedFrom(1) > 10; },
                          20000));
    // The two sessions join independently, so the order of their connections is not fixed and the
    // index is looked up by side.
    const int connectionA = rig.signaling.connectionOf("caller");
    rig.signaling.sendText(connectionA, R"({"type":"error","message":"server restarting"})");
    ASSERT_TRUE(inState(a, CallState::Kind::ended));
    EXPECT_EQ(a.state().reason, "server restarting");
    EXPECT_FALSE(a.pipeline());
    ASSERT_TRUE(a.lastOutcome());
    ASSERT_TRUE(a.lastOutcome()->recording);
    EXPECT_EQ(callStreamsOn(rig.soundA), 0);
    // Nothing more leaves A, while B still sends.
    const uint64_t fromA = rig.relay.mediaReceivedFrom(0);
    const uint64_t fromB = rig.relay.mediaReceivedFrom(1);
    settle(1000);
    EXPECT_EQ(rig.relay.mediaReceivedFrom(0), fromA);
    EXPECT_GT(rig.relay.mediaReceivedFrom(1), fromB);
    EXPECT_TRUE(rig.signaling.isOpen(connectionA));
    b.hangUp("bye");
}

TEST(CallSession, MediaThatNeverBecameActiveGivesAnEmptyDuration)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    CallConfiguration a = rig.configuration(rig.soundA);
    // The .invalid domain is reserved and does not resolve, so the transport cannot become ready
    // and the caller stays in connecting.
    a.relayHost = "no-such-relay.invalid";
    CallSession caller(a, rig.recordings.path());
    CallSession callee(rig.configuration(rig.soundB), rig.recordings.path());
    caller.start("NOWAY1", CallSide::caller);
    callee.start("NOWAY1", CallSide::callee);
    ASSERT_TRUE(inState(caller, CallState::Kind::connecting));
    ASSERT_TRUE(waitFor([&] { return caller.pipeline() != nullptr; }, 20000));
    settle(500);
    EXPECT_EQ(caller.state(), CallState::connecting());
    // Taken just before hanging up: a call that was never active has no earlier start, so
    // startedAt falls at the hang-up. The millisecond of slack below covers rounding.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    caller.hangUp("포기");
    ASSERT_TRUE(caller.lastOutcome());
    EXPECT_EQ(caller.lastOutcome()->duration, 0);
    EXPECT_GE(caller.lastOutcome()->startedAt, before.addMSecs(-1));
    EXPECT_EQ(caller.state(), CallState::ended("포기"));
    // The callee ends without a call of its own to hangUp; the caller's departure reaches it
    // through the signalling server.
    ASSERT_TRUE(inState(callee, CallState::Kind::ended));
    EXPECT_EQ(callee.state().reason, "상대방이 종료했습니다");
}

TEST(CallSession, SafetyCodesDifferWhenTheServerSwapsTheKeys)
{
    CallRig rig;
    ASSERT_TRUE(rig.isReady());
    rig.signaling.setAutomatic(false);
    CallSession a(rig.configuration(rig.soundA), rig.recordings.path());
    CallSession b(rig.configuration(rig.soundB), rig.recordings.path());
    a.start("MITM01", CallSide::caller);
    b.start("MITM01", CallSide::callee);
    ASSERT_TRUE(rig.signaling.waitForMessages(2));
    const CallKeyExchange mallory;
    const QByteArray forged = QByteArray(R"({"type":"peer-ready","publicKey":")") + mallory.publicKeyBase64().toLatin1() + "\"}";
    // Both ends get the same message, so it does not matter which session holds connection 0. Each
    // then combines its own key pair with the third key, and the differing pairs give differing
    // codes, where a direct exchange gives equal ones.
    rig.signaling.sendText(0, forged);
    rig.signaling.sendText(1, forged);
    ASSERT_TRUE(waitFor([&] { return !a.safetyCode().isEmpty() && !b.safetyCode().isEmpty(); }, 20000));
    EXPECT_NE(a.safetyCode(), b.safetyCode());
    a.hangUp("x");
    b.hangUp("x");
}
