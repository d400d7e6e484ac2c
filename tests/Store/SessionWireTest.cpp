#include "StoreTestSupport.h"
#include "WireFixtures.h"

#include "Store/SessionWire.h"
#include "Core/Sha256.h"
#include "Store/RelayCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::test;

namespace {

const QString kUid = QStringLiteral("6F9619FF-8B86-4D11-B42D-00C04FC964FF");

class SessionWires : public StoreTest {
protected:
    // The recording that session-wire.json describes, with a participant, a
    // processing error and an audio file that never travel.
    RecordingSession* designReview()
    {
        auto* session = new RecordingSession(QStringLiteral("Design review"), SessionSource::macMeeting, kUid,
                                             utc("2025-03-04T14:30:00Z"));
        context->insert(session);
        session->setState(SessionState::ready);
        session->setDuration(2405.5);
        session->setMeetingApp(QStringLiteral("Zoom"));
        session->setProcessingError(QStringLiteral("cloud pass failed"));
        session->setParticipants({MeetingParticipant::make(QStringLiteral("Mina"), std::nullopt,
                                                           MeetingParticipant::Origin::typed)});
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, kUid + QStringLiteral("/mic.m4a"), 2405));
        auto* mina = context->insert(new SpeakerRecord(QStringLiteral("Mina Park"), QStringLiteral("#FF8800")));
        auto* reply = new StoredSegment(QStringLiteral("Let's ship it."), 12.25, 14, CaptureChannel::systemAudio,
                                        QStringLiteral("systemAudio:S2"), true);
        session->appendToSegments(reply);
        reply->setSpeaker(mina);
        session->appendToSegments(new StoredSegment(QStringLiteral("Agenda first"), 0, 3.5, CaptureChannel::microphone,
                                                    QStringLiteral("owner"), true));
        session->appendToSegments(new StoredSegment(QStringLiteral("Same start"), 12.25, 13, CaptureChannel::microphone,
                                                    std::nullopt, false));
        auto* note = new SessionNote(QStringLiteral("- check budget"));
        note->setEnhancedMarkdown(QStringLiteral("## Notes\n- ok"));
        note->setSummaryMarkdown(QStringLiteral("Shipped/approved"));
        note->setDecisionsJSON(QByteArray(R"(["Ship v2"])"));
        note->setActionItemsJSON(QByteArray(R"([{"text":"Send deck","assigneeName":"Mina"}])"));
        session->setNote(note);
        session->setUpdatedAt(utc("2025-03-04T15:10:05.500Z"));
        return session;
    }

    static SessionWire::SegmentWire segment(const QString& text, double start, std::optional<bool> isFinal,
                                            const QString& channel = QStringLiteral("microphone"))
    {
        SessionWire::SegmentWire s;
        s.text = text;
        s.start = start;
        s.end = start + 1;
        s.channelRaw = channel;
        s.isFinal = isFinal;
        return s;
    }

    static SessionWire wireWith(const QList<SessionWire::SegmentWire>& segments)
    {
        SessionWire wire;
        wire.uid = kUid;
        wire.title = QStringLiteral("From the phone");
        wire.createdAt = utc("2025-03-06T09:00:00Z");
        wire.updatedAt = utc("2025-03-06T10:00:00Z");
        wire.stateRaw = QStringLiteral("ready");
        wire.sourceRaw = QStringLiteral("voiceMemo");
        wire.duration = 61;
        wire.segments = segments;
        return wire;
    }

    static QStringList texts(const RecordingSession* session)
    {
        QStringList result;
        for (const StoredSegment* s : session->segmentsByStart())
            result.append(s->text());
        return result;
    }
};

TEST_F(SessionWires, RecordingEncodesToTheFixtureBytes)
{
    RecordingSession* session = designReview();
    const SessionWire wire(*session);
    EXPECT_EQ(wire.encode(), storeFixture(QStringLiteral("session-wire.json")));
    EXPECT_EQ(wire.encode(), SessionWire(*session).encode());
    EXPECT_EQ(session->updatedAt(), utc("2025-03-04T15:10:05.500Z")); // building changed nothing

    // Saved and read back, the store's order of equal starts still holds.
    context->save();
    reopen();
    session = context->fetch(FetchDescriptor<RecordingSession>()).value(0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SessionWire(*session).encode(), storeFixture(QStringLiteral("session-wire.json")));
}

TEST_F(SessionWires, RecordingWithoutNoteOrSegmentsEncodesToTheBareFixture)
{
    auto* session = context->insert(new RecordingSession(QStringLiteral("Memo"), SessionSource::voiceMemo,
                                                         QStringLiteral("3B241101-E2BB-4255-8CAF-4136C566A962"),
                                                         utc("2025-03-05T08:00:00Z")));
    session->setState(SessionState::ready);
    EXPECT_EQ(SessionWire(*session).encode(), storeFixture(QStringLiteral("session-wire-bare.json")));

    // A note with empty rough notes still sends them.
    session->setNote(new SessionNote(QString()));
    const SessionWire wire(*session);
    EXPECT_EQ(wire.roughMarkdown, QString());
    EXPECT_TRUE(wire.encode().contains("\"roughMarkdown\" : \"\""));
    EXPECT_FALSE(wire.encode().contains("summaryMarkdown"));
}

TEST_F(SessionWires, RoundTripBuildsTheSameRecordingOnAnotherDevice)
{
    const auto wire = SessionWire::decode(storeFixture(QStringLiteral("session-wire.json")));
    ASSERT_TRUE(wire);
    ASSERT_EQ(wire->segments.size(), 3);
    EXPECT_EQ(wire->decisionsJSON, QByteArray(R"(["Ship v2"])"));

    // As the relay does for a uid it does not know: create, apply, insert.
    auto* session = new RecordingSession(wire->title, fromRaw<SessionSource>(wire->sourceRaw).value_or(SessionSource::voiceMemo),
                                         wire->uid, wire->createdAt);
    wire->apply(*session, *context);
    context->insert(session);
    context->save();
    reopen();

    session = context->fetch(FetchDescriptor<RecordingSession>()).value(0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->directoryName(), kUid);
    EXPECT_EQ(session->updatedAt(), utc("2025-03-04T15:10:05.500Z"));
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(session->meetingApp(), QStringLiteral("Zoom"));
    EXPECT_EQ(context->fetchCount(FetchDescriptor<SpeakerRecord>()), 0); // names never create speakers

    // Sent back, it is the same wire except for the speaker name, which
    // does not travel into the store.
    SessionWire expected = *wire;
    expected.segments[1].speakerName.reset();
    EXPECT_EQ(SessionWire(*session), expected);
}

TEST_F(SessionWires, SegmentRuleNeverReplacesAFinalTranscriptWithALiveOne)
{
    enum Local { none, live, final };
    struct Case {
        const char* name;
        Local local;
        QList<std::optional<bool>> incoming; // isFinal of each wire segment
        bool replaced;
    };
    const Case cases[] = {
        {"empty wire keeps live", live, {}, false},
        {"empty wire keeps final", final, {}, false},
        {"live over final is refused", final, {false, false}, false},
        {"live over live replaces", live, {false}, true},
        {"live into nothing", none, {false}, true},
        {"final over final replaces", final, {false, true}, true},
        {"absent flag counts as final", final, {std::nullopt}, true},
    };
    for (const Case& c : cases) {
        auto* session = context->insert(makeSession(QStringLiteral("s"), 1));
        if (c.local != none) {
            session->appendToSegments(new StoredSegment(QStringLiteral("old a"), 0, 1, CaptureChannel::microphone, std::nullopt, c.local == final));
            session->appendToSegments(new StoredSegment(QStringLiteral("old b"), 1, 2, CaptureChannel::microphone, std::nullopt, false));
        }
        context->save();
        const QStringList before = texts(session);
        QList<SessionWire::SegmentWire> segments;
        for (int i = 0; i < c.incoming.size(); ++i)
            segments.append(segment(QStringLiteral("new %1").arg(i), i, c.incoming[i]));
        wireWith(segments).apply(*session, *context);
        context->save();

        // The other fields are applied either way.
        EXPECT_EQ(session->title(), QStringLiteral("From the phone")) << c.name;
        EXPECT_EQ(session->duration(), 61) << c.name;
        if (c.replaced) {
            QStringList expected;
            for (int i = 0; i < c.incoming.size(); ++i)
                expected.append(QStringLiteral("new %1").arg(i));
            EXPECT_EQ(texts(session), expected) << c.name;
            for (int i = 0; i < c.incoming.size(); ++i)
                EXPECT_EQ(session->segmentsByStart()[i]->isFinal(), c.incoming[i].value_or(true)) << c.name;
        } else {
            EXPECT_EQ(texts(session), before) << c.name;
        }
        const int stored = context->fetchCount(FetchDescriptor<StoredSegment>());
        EXPECT_EQ(stored, session->segments().size()) << c.name << ": replaced segments are deleted";
        context->remove(session);
        context->save();
    }
}

TEST_F(SessionWires, RebuiltSegmentsTakeTheMicrophoneForUnknownChannelsAndNoSpeaker)
{
    auto* session = context->insert(makeSession(QStringLiteral("s"), 1));
    QList<SessionWire::SegmentWire> segments{
        segment(QStringLiteral("a"), 0, true, QStringLiteral("Mixed")),
        segment(QStringLiteral("b"), 1, true, QStringLiteral("systemAudio")),
        segment(QStringLiteral("c"), 2, true, QStringLiteral("mixed")),
        segment(QStringLiteral("d"), 3, true, QString()),
    };
    segments[0].speakerName = QStringLiteral("Mina");
    segments[1].speakerKey = QStringLiteral("systemAudio:S1");
    wireWith(segments).apply(*session, *context);
    const QList<StoredSegment*> stored = session->segmentsByStart();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0]->channelRaw(), QStringLiteral("microphone"));
    EXPECT_EQ(stored[1]->channelRaw(), QStringLiteral("systemAudio"));
    EXPECT_EQ(stored[2]->channelRaw(), QStringLiteral("mixed"));
    EXPECT_EQ(stored[3]->channelRaw(), QStringLiteral("microphone"));
    EXPECT_EQ(stored[0]->speaker(), nullptr);
    EXPECT_EQ(stored[0]->speakerKey(), std::nullopt);
    EXPECT_EQ(stored[1]->speakerKey(), QStringLiteral("systemAudio:S1"));

    // A recording not yet inserted gets its segments replaced the same way.
    auto detached = std::unique_ptr<RecordingSession>(makeSession(QStringLiteral("new"), 1, 0, 2));
    wireWith(segments).apply(*detached, *context);
    EXPECT_EQ(texts(detached.get()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(detached->modelContext(), nullptr);
    EXPECT_EQ(detached->note()->roughMarkdown(), QString());
}

TEST_F(SessionWires, ApplyFillsTheNoteWithoutClearingAndLeavesLocalOnlyValues)
{
    RecordingSession* session = designReview();
    context->save();
    SessionWire wire = wireWith({});
    wire.uid = QStringLiteral("00000000-0000-4000-8000-000000000000");
    wire.roughMarkdown = QStringLiteral("typed on the phone");
    wire.enhancedMarkdown = QStringLiteral("better notes");
    wire.apply(*session, *context);

    EXPECT_EQ(session->directoryName(), kUid);
    EXPECT_EQ(session->meetingApp(), std::nullopt); // absent clears it
    EXPECT_EQ(session->processingError(), QStringLiteral("cloud pass failed"));
    EXPECT_EQ(session->participants().size(), 1);
    EXPECT_EQ(session->audioAssets().size(), 1);
    EXPECT_EQ(session->segments().size(), 3);
    SessionNote* note = session->note();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->roughMarkdown(), QStringLiteral("typed on the phone"));
    EXPECT_EQ(note->enhancedMarkdown(), QStringLiteral("better notes"));
    EXPECT_EQ(note->summaryMarkdown(), QStringLiteral("Shipped/approved")); // absent keeps it
    EXPECT_EQ(note->decisionsJSON(), QByteArray(R"(["Ship v2"])"));
    EXPECT_EQ(context->fetchCount(FetchDescriptor<SessionNote>()), 1);

    // A recording without a note gets one with empty rough notes.
    auto* bare = context->insert(makeSession(QStringLiteral("bare"), 1));
    wireWith({}).apply(*bare, *context);
    context->save();
    ASSERT_NE(bare->note(), nullptr);
    EXPECT_EQ(bare->note()->roughMarkdown(), QString());
    EXPECT_EQ(bare->note()->summaryMarkdown(), std::nullopt);
    EXPECT_EQ(bare->note()->actionItemsJSON(), std::nullopt);
    EXPECT_EQ(context->fetchCount(FetchDescriptor<SessionNote>()), 2);
}

TEST_F(SessionWires, DecodingRefusesMalformedFilesAndUidsThatAreNotRecordingNames)
{
    const QByteArray fixture = storeFixture(QStringLiteral("session-wire.json"));
    auto edited = [&](const char* from, const char* to) { return QByteArray(fixture).replace(from, to); };
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    const Case cases[] = {
        {"fixture", fixture, true},
        {"unknown key", edited(R"("duration")", R"("colour" : 1, "duration")"), true},
        {"null meeting app", edited(R"("Zoom")", "null"), true},
        {"no uid", edited(R"("uid")", R"("id")"), false},
        {"duration as text", edited("2405.5", R"("2405.5")"), false},
        {"date with a fraction", edited("15:10:05Z", "15:10:05.5Z"), false},
        {"without the milliseconds", edited(R"("updatedAtMilliseconds" : 500)", R"("colour" : 1)"), true},
        {"null milliseconds", edited(R"("updatedAtMilliseconds" : 500)", R"("updatedAtMilliseconds" : null)"), true},
        {"milliseconds as text", edited(R"("updatedAtMilliseconds" : 500)", R"("updatedAtMilliseconds" : "500")"), false},
        {"a second of milliseconds", edited(R"("updatedAtMilliseconds" : 500)", R"("updatedAtMilliseconds" : 1000)"),
         false},
        {"negative milliseconds", edited(R"("updatedAtMilliseconds" : 500)", R"("updatedAtMilliseconds" : -1)"), false},
        {"a fraction of a millisecond", edited(R"("updatedAtMilliseconds" : 500)", R"("updatedAtMilliseconds" : 5.5)"),
         false},
        {"bytes not Base64", edited("WyJTaGlwIHYyIl0=", "not base64!"), false},
        {"segment without text", edited(R"("text" : "Agenda first")", R"("words" : "Agenda first")"), false},
        {"segment flag as text", edited(R"("isFinal" : false)", R"("isFinal" : "no")"), false},
        {"lower-case uid", edited("6F9619FF-8B86", "6f9619ff-8b86"), false},
        {"uid walks out of the folder", edited(kUid.toUtf8(), "..\\/..\\/Library"), false},
        {"uid with a path", edited(kUid.toUtf8(), "6F9619FF-8B86-4D11-B42D-00C04FC964FF\\/x"), false},
        {"uid in braces", edited(kUid.toUtf8(), "{6F9619FF-8B86-4D11-B42D-00C04FC964FF}"), false},
        {"empty uid", edited(kUid.toUtf8(), ""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionWire::decode(c.json).has_value(), c.decodes) << c.name;

    const auto wire = SessionWire::decode(edited(R"("Zoom")", "null"));
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->meetingApp, std::nullopt);

    // The change time to the millisecond; without the key, its whole second.
    EXPECT_EQ(wire->updatedAt, utc("2025-03-04T15:10:05.500Z"));
    EXPECT_TRUE(wire->updatedAtToTheMillisecond);
    const auto withoutMilliseconds = SessionWire::decode(edited(R"(,
  "updatedAtMilliseconds" : 500)", ""));
    ASSERT_TRUE(withoutMilliseconds);
    EXPECT_EQ(withoutMilliseconds->updatedAt, utc("2025-03-04T15:10:05Z"));
    EXPECT_FALSE(withoutMilliseconds->updatedAtToTheMillisecond);
    EXPECT_FALSE(withoutMilliseconds->encode().contains("updatedAtMilliseconds"));

    // A segment without the flag reads as final.
    const auto unflagged = SessionWire::decode(edited(R"("isFinal" : false,)", ""));
    ASSERT_TRUE(unflagged);
    EXPECT_EQ(unflagged->segments[2].isFinal, std::nullopt);
    EXPECT_TRUE(unflagged->segments[2].isFinalOrAbsent());
}

} // namespace

// A blank title from another device becomes the default title of the
// recording's own start, for a recording made from the wire at another
// moment and for one already stored with another start.
TEST_F(SessionWires, ABlankTitleTakesTheDefaultTitleOfTheRecordingsOwnStart)
{
    const QString expected = RecordingSession::defaultTitle(utc("2025-03-06T09:00:00Z"));
    ASSERT_NE(expected, RecordingSession::defaultTitle(utc("2026-12-19T11:30:00Z")));
    struct Case {
        const char* name;
        QString title;
        bool stored;
    };
    const Case cases[] = {
        {"empty, new", QString(), false},
        {"blanks, new", QStringLiteral("  \t "), false},
        {"line breaks only, new", QStringLiteral("\n\r\n"), false},
        {"empty, stored", QString(), true},
        {"blanks, stored", QStringLiteral("  "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionWire wire = wireWith({segment(QStringLiteral("hi"), 0, true)});
        wire.title = c.title;
        // Made when it arrives, as the relay makes a new one.
        auto* session = new RecordingSession(wire.title, SessionSource::voiceMemo, kUid, utc("2026-12-19T11:30:00Z"));
        if (c.stored) {
            context->insert(session);
            context->save();
        }
        wire.apply(*session, *context);
        if (!c.stored)
            context->insert(session);
        context->save();
        EXPECT_EQ(session->createdAt(), wire.createdAt);
        EXPECT_EQ(session->title(), expected);
        EXPECT_EQ(SessionWire(*session).title, expected);
        EXPECT_EQ(wire.asStoredHere().title, expected);
        context->remove(session);
        context->save();
    }
}

// What this device keeps of a wire: equal to the wire of a recording made
// from it and of one the wire replaced entirely; unequal once the recording
// holds something of its own.
TEST_F(SessionWires, TheWireAsStoredHereIsWhatARecordingMadeFromItGivesBack)
{
    QList<SessionWire::SegmentWire> segments{segment(QStringLiteral("b"), 1, std::nullopt, QStringLiteral("Mixed")),
                                             segment(QStringLiteral("a"), 0, true)};
    segments[0].speakerName = QStringLiteral("Mina");
    segments[0].speakerKey = QStringLiteral("S1");
    SessionWire wire = wireWith(segments);
    wire.title = QStringLiteral("Plan\nreview");
    wire.meetingApp = QStringLiteral("Zoom");
    const SessionWire here = wire.asStoredHere();
    EXPECT_EQ(here.title, "Plan review");
    ASSERT_EQ(here.segments.size(), 2);
    EXPECT_EQ(here.segments[0].text, "a");
    EXPECT_EQ(here.segments[1].channelRaw, "microphone");
    EXPECT_EQ(here.segments[1].isFinal, true);
    EXPECT_EQ(here.segments[1].speakerName, std::nullopt);
    EXPECT_EQ(here.segments[1].speakerKey, QStringLiteral("S1"));
    EXPECT_EQ(here.roughMarkdown, QString());
    EXPECT_EQ(here.meetingApp, QStringLiteral("Zoom"));
    EXPECT_NE(here, wire);
    EXPECT_EQ(wire.asStoredHere(), here) << "changes nothing";

    struct Case {
        const char* name;
        std::function<RecordingSession*()> local;  // none: made from the wire
        bool liveWire;  // the wire's transcript is a live one
        bool same;
    };
    const Case cases[] = {
        {"made from the wire", nullptr, false, true},
        {"replaced entirely", [&] { return context->insert(makeSession(QStringLiteral("x"), 1, 0, 2)); }, false, true},
        {"its own final transcript stays",
         [&] {
             RecordingSession* s = context->insert(makeSession(QStringLiteral("x"), 0));
             s->appendToSegments(new StoredSegment(QStringLiteral("mine"), 0, 1, CaptureChannel::microphone,
                                                   std::nullopt, true));
             return s;
         },
         true, false},
        {"its own summary stays",
         [&] {
             RecordingSession* s = context->insert(makeSession(QStringLiteral("x"), 0));
             auto* note = new SessionNote(QString());
             note->setSummaryMarkdown(QStringLiteral("mine"));
             s->setNote(note);
             return s;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionWire live = wire;
        if (c.liveWire)
            for (auto& s : live.segments)
                s.isFinal = false;
        RecordingSession* session = c.local ? c.local() : nullptr;
        if (!session)
            session = new RecordingSession(live.title, SessionSource::voiceMemo, kUid, utc("2026-01-01T00:00:00Z"));
        session->setDirectoryName(kUid);
        live.apply(*session, *context);
        if (!session->modelContext())
            context->insert(session);
        context->save();
        EXPECT_EQ(SessionWire(*session) == live.asStoredHere(), c.same);
        context->remove(session);
        context->save();
    }
}

// A recording whose transcript a final pass made carries that pass's
// source, with its segments or without (the pass found no speech); a live
// transcript's source stays out. What the relay compares to tell a change
// keeps the form it had before the key came with segments, so no recording
// is sent again for it alone.
TEST_F(SessionWires, ARecordingWhoseTranscriptAPassMadeCarriesItsTranscriptSource)
{
    struct Case {
        const char* name;
        std::optional<QString> source;
        int segments;
        std::optional<QString> carried;
    };
    const Case cases[] = {
        {"pass found no speech, cloud", QStringLiteral("cloudDiarized:en-US"), 0, QStringLiteral("cloudDiarized:en-US")},
        {"pass found no speech, on this computer", QStringLiteral("localFree:ko-KR"), 0,
         QStringLiteral("localFree:ko-KR")},
        {"language found by the service", QStringLiteral("cloudDiarized:"), 0, QStringLiteral("cloudDiarized:")},
        {"pass found speech", QStringLiteral("cloudDiarized:en-US"), 2, QStringLiteral("cloudDiarized:en-US")},
        {"live transcript kept", QStringLiteral("live:en-US"), 2, std::nullopt},
        {"live source without segments", QStringLiteral("live:en-US"), 0, std::nullopt},
        {"no pass yet", std::nullopt, 0, std::nullopt},
        {"empty source", QString(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = context->insert(makeSession(QStringLiteral("s"), 1, 1, c.segments, true));
        session->setDirectoryName(session->directoryName().toUpper());
        session->setState(SessionState::ready);
        session->setTranscriptSource(c.source);
        const QByteArray bytes = SessionWire(*session).encode();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        EXPECT_EQ(object.contains("transcriptSource"), c.carried.has_value());
        EXPECT_EQ(object.value("transcriptSource").toString(), c.carried.value_or(QString()));
        const auto decoded = SessionWire::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->encode(), bytes);
        context->remove(session);
    }

    // The fixtures' recordings with a pass's source: the key in the file,
    // and the same form as without it where the relay tells a change.
    const auto compact = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    RecordingSession* review = designReview();
    review->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    const SessionWire reviewWire(*review);
    const QJsonObject fixtureObject = QJsonDocument::fromJson(storeFixture(QStringLiteral("session-wire.json"))).object();
    EXPECT_EQ(reviewWire.transcriptSource, QStringLiteral("cloudDiarized:en-US"));
    EXPECT_NE(reviewWire.encode(), storeFixture(QStringLiteral("session-wire.json")));
    // Nor do the milliseconds of the change count as one.
    QJsonObject toTheSecond = fixtureObject;
    toTheSecond.remove(QStringLiteral("updatedAtMilliseconds"));
    EXPECT_EQ(compact(reviewWire.changeJson()), compact(toTheSecond));
    QJsonObject withSource = fixtureObject;
    withSource.insert(QStringLiteral("transcriptSource"), QStringLiteral("cloudDiarized:en-US"));
    EXPECT_EQ(compact(reviewWire.toJson()), compact(withSource));
    auto* memo = context->insert(new RecordingSession(QStringLiteral("Memo"), SessionSource::voiceMemo,
                                                      QStringLiteral("3B241101-E2BB-4255-8CAF-4136C566A962"),
                                                      utc("2025-03-05T08:00:00Z")));
    memo->setState(SessionState::ready);
    memo->setTranscriptSource(QStringLiteral("live:en-US"));
    EXPECT_EQ(SessionWire(*memo).encode(), storeFixture(QStringLiteral("session-wire-bare.json")));

    // The key in its sorted place.
    memo->setTitle(QStringLiteral("Quiet room"));
    memo->setDuration(3);
    memo->setNote(new SessionNote(QString()));
    memo->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    memo->setUpdatedAt(utc("2025-03-05T08:01:00Z"));
    EXPECT_EQ(SessionWire(*memo).encode(), storeFixture(QStringLiteral("session-wire-no-speech.json")));
}

// A wire that says its pass found no speech tells a recording left without
// segments, and only such a one; a wire without the key, as older devices
// write it, leaves the recording's own source as it was.
TEST_F(SessionWires, ARecordingLeftWithoutSegmentsTakesInThatThePassFoundNoSpeech)
{
    const auto noSpeech = SessionWire::decode(storeFixture(QStringLiteral("session-wire-no-speech.json")));
    ASSERT_TRUE(noSpeech);
    EXPECT_EQ(noSpeech->transcriptSource, QStringLiteral("cloudDiarized:en-US"));
    SessionWire older = *noSpeech;
    older.transcriptSource.reset();
    SessionWire live = *noSpeech;
    live.transcriptSource = QStringLiteral("live:en-US");
    SessionWire withSegments = *noSpeech;
    withSegments.segments = {segment(QStringLiteral("from the phone"), 0, true)};

    struct Case {
        const char* name;
        const SessionWire* wire;
        int localSegments;
        std::optional<QString> localSource;
        std::optional<QString> expected;
        bool takes;  // takeNoSpeechFound's answer on a wire that is not applied
        // The source once the wire is applied, where it differs: a wire whose
        // segments the recording takes brings their source along.
        std::optional<std::optional<QString>> expectedApplied = std::nullopt;
    };
    const Case cases[] = {
        {"new here", &*noSpeech, 0, std::nullopt, QStringLiteral("cloudDiarized:en-US"), true},
        {"only the live transcript was here", &*noSpeech, 0, QStringLiteral("live:en-US"),
         QStringLiteral("cloudDiarized:en-US"), true},
        {"its own transcript stays", &*noSpeech, 2, std::nullopt, std::nullopt, false},
        {"its own pass stays", &*noSpeech, 0, QStringLiteral("localFree:en-US"), QStringLiteral("localFree:en-US"), false},
        {"older wire", &older, 0, std::nullopt, std::nullopt, false},
        {"older wire keeps what is known", &older, 0, QStringLiteral("localFree:en-US"),
         QStringLiteral("localFree:en-US"), false},
        {"a live source is no pass", &live, 0, std::nullopt, std::nullopt, false},
        {"a wire with segments", &withSegments, 0, std::nullopt, std::nullopt, false,
         QStringLiteral("cloudDiarized:en-US")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool applied : {true, false}) {
            SCOPED_TRACE(applied ? "applied" : "not newer");
            RecordingSession* session = context->insert(makeSession(QStringLiteral("x"), 0, 0, c.localSegments));
            session->setTranscriptSource(c.localSource);
            if (applied)
                c.wire->apply(*session, *context);
            else
                EXPECT_EQ(c.wire->takeNoSpeechFound(*session), c.takes);
            context->save();
            EXPECT_EQ(session->transcriptSource(), applied && c.expectedApplied ? *c.expectedApplied : c.expected);
            context->remove(session);
            context->save();
        }
    }

    // Made on another device from that wire alone, the recording gives the
    // same wire back: it is not sent again.
    auto* made = new RecordingSession(noSpeech->title, SessionSource::voiceMemo, noSpeech->uid, utc("2026-01-01T00:00:00Z"));
    noSpeech->apply(*made, *context);
    context->insert(made);
    context->save();
    EXPECT_EQ(SessionWire(*made), noSpeech->asStoredHere());
    EXPECT_EQ(SessionWire(*made), *noSpeech);

    // The key's type is checked like every other; null is no value.
    const QByteArray fixture = storeFixture(QStringLiteral("session-wire-no-speech.json"));
    EXPECT_FALSE(SessionWire::decode(QByteArray(fixture).replace(R"("cloudDiarized:en-US")", "3")));
    const auto nulled = SessionWire::decode(QByteArray(fixture).replace(R"("cloudDiarized:en-US")", "null"));
    ASSERT_TRUE(nulled);
    EXPECT_EQ(nulled->transcriptSource, std::nullopt);
}

// A recording that waits here for its pass stops waiting when a wire tells
// of that pass done on its device: a final transcript made by a pass (the
// recording takes it, with its source), or a pass that found nothing where
// no final transcript of its own stands. It then drops its processing error.
// A wire without a source (older devices), one whose device still waits for
// that pass itself, and a live transcript leave the wait as it was; so does
// a wire that is not newer, unless it tells of a pass that found nothing.
TEST_F(SessionWires, AWireTellingOfAPassDoneOnItsDeviceEndsTheWaitHere)
{
    const QString cloud = QStringLiteral("cloudDiarized:ko-KR");
    const auto wire = [&](QList<SessionWire::SegmentWire> segments, std::optional<QString> source,
                          std::optional<QString> reason) {
        SessionWire w = wireWith(segments);
        w.transcriptSource = std::move(source);
        w.noTranscriptReason = std::move(reason);
        w.roughMarkdown = QString();
        w.summaryMarkdown = QStringLiteral("Made there");
        return w;
    };
    const QList<SessionWire::SegmentWire> finals = {segment(QStringLiteral("from the other device"), 0, true)};
    const QList<SessionWire::SegmentWire> lives = {segment(QStringLiteral("live words"), 0, false)};
    struct Case {
        const char* name;
        SessionWire wire;
        int localSegments;       // live ones, or final ones with `localFinal`
        bool localFinal;
        bool endsApplied;        // the wire newer than the recording
        bool endsNotNewer;       // the same wire, not newer
        std::optional<QString> reasonApplied;
    };
    const Case cases[] = {
        {"a pass's transcript", wire(finals, cloud, std::nullopt), 0, false, true, false, std::nullopt},
        {"a pass's transcript over the live one", wire(finals, cloud, std::nullopt), 2, false, true, false,
         std::nullopt},
        {"a pass's transcript over one made here", wire(finals, cloud, std::nullopt), 2, true, true, false,
         std::nullopt},
        {"an older device's transcript", wire(finals, std::nullopt, std::nullopt), 0, false, false, false,
         std::nullopt},
        {"its device waits for the notes", wire(finals, cloud, QStringLiteral("waiting")), 0, false, false, false,
         QStringLiteral("waitingForNotes")},
        {"a live transcript", wire(lives, QStringLiteral("live:ko-KR"), std::nullopt), 0, false, false, false,
         std::nullopt},
        {"its pass found no speech", wire({}, cloud, QStringLiteral("noSpeech")), 0, false, true, true,
         QStringLiteral("noSpeech")},
        {"its pass found the recording too short", wire({}, cloud, QStringLiteral("tooShort")), 0, false, true, true,
         QStringLiteral("tooShort")},
        {"an older device's pass found no speech", wire({}, cloud, std::nullopt), 0, false, true, true, std::nullopt},
        {"its pass found no speech beside the live transcript", wire(lives, std::nullopt, QStringLiteral("noSpeech")),
         2, false, true, false, QStringLiteral("noSpeech")},
        {"nothing found there, a transcript made here", wire({}, cloud, QStringLiteral("noSpeech")), 2, true, false,
         false, QStringLiteral("noSpeech")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool applied : {true, false}) {
            SCOPED_TRACE(applied ? "applied" : "not newer");
            RecordingSession* session = context->insert(makeSession(QStringLiteral("x"), 0, 1, 0, true));
            for (int i = 0; i < c.localSegments; ++i)
                session->appendToSegments(new StoredSegment(QStringLiteral("here %1").arg(i), i, i + 1,
                                                            CaptureChannel::microphone, std::nullopt, c.localFinal));
            if (c.localSegments && c.localFinal)
                session->setTranscriptSource(QStringLiteral("localFree:en-US"));
            else if (c.localSegments)
                session->setTranscriptSource(QStringLiteral("live:en-US"));
            session->setState(SessionState::ready);
            session->setQualityPassPending(true);
            session->setProcessingError(QStringLiteral("The transcript couldn't be made"));
            const std::optional<QString> sourceBefore = session->transcriptSource();
            const bool ends = applied ? c.endsApplied : c.endsNotNewer;
            if (applied) {
                EXPECT_EQ(c.wire.endsTheWait(*session), c.endsApplied);
                c.wire.apply(*session, *context);
            } else {
                c.wire.takeNoSpeechFound(*session);
            }
            context->save();
            EXPECT_EQ(session->qualityPassPending(), !ends);
            EXPECT_EQ(session->processingError().has_value(), !ends);
            if (applied)
                EXPECT_EQ(session->noTranscriptReasonRaw(), c.reasonApplied);
            if (ends && c.wire.transcriptSource && !c.wire.transcriptSource->startsWith("live:")
                && (c.wire.segments.isEmpty() ? c.localSegments == 0 : applied))
                EXPECT_EQ(session->transcriptSource(), c.wire.transcriptSource);
            else if (!applied || c.wire.transcriptSource == std::nullopt)
                EXPECT_EQ(session->transcriptSource(), sourceBefore);
            context->remove(session);
            context->save();
        }
    }

    // A recording that no longer waits keeps its own message: nothing of
    // its own pass is undone.
    RecordingSession* done = context->insert(makeSession(QStringLiteral("y"), 0, 1, 0, true));
    done->setState(SessionState::ready);
    done->setProcessingError(QStringLiteral("This recording captured no audio — the file came back empty."));
    done->setNoTranscriptReason(NoTranscriptReason::noAudio);
    const SessionWire told = wire({}, cloud, QStringLiteral("noSpeech"));
    EXPECT_FALSE(told.endsTheWait(*done));
    told.apply(*done, *context);
    EXPECT_FALSE(done->qualityPassPending());
    EXPECT_EQ(done->processingError(), QStringLiteral("This recording captured no audio — the file came back empty."));
}

// The wire says why a recording has no final transcript: "waiting" while it
// waits for its pass, else what its pass found when it found nothing, as
// the recording keeps it (and what a device that took it in was told). The
// key travels in its sorted place, is read back alike, is checked like every
// other, and is left out when there is nothing to say.
TEST_F(SessionWires, TheWireSaysWhyTheRecordingHasNoTranscript)
{
    struct Case {
        const char* name;
        bool pending;
        std::optional<NoTranscriptReason> kept;
        std::optional<QString> carried;
    };
    const Case cases[] = {
        {"waits for its pass", true, std::nullopt, QStringLiteral("waiting")},
        {"waits, what an earlier pass found aside", true, NoTranscriptReason::noSpeech, QStringLiteral("waiting")},
        {"captured no audio", false, NoTranscriptReason::noAudio, QStringLiteral("noAudio")},
        {"too short", false, NoTranscriptReason::tooShort, QStringLiteral("tooShort")},
        {"no speech", false, NoTranscriptReason::noSpeech, QStringLiteral("noSpeech")},
        {"told that its device waits", false, NoTranscriptReason::waiting, QStringLiteral("waiting")},
        {"nothing to say", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = context->insert(makeSession(QStringLiteral("s"), 1, 1, 0, true));
        session->setDirectoryName(session->directoryName().toUpper());
        session->setState(SessionState::ready);
        session->setQualityPassPending(c.pending);
        session->setNoTranscriptReason(c.kept);
        const QByteArray bytes = SessionWire(*session).encode();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        EXPECT_EQ(object.contains("noTranscriptReason"), c.carried.has_value());
        EXPECT_EQ(object.value("noTranscriptReason").toString(), c.carried.value_or(QString()));
        const auto decoded = SessionWire::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->noTranscriptReason, c.carried);
        EXPECT_EQ(decoded->encode(), bytes);
        // Taken in on another device, and given back unchanged.
        auto* there = new RecordingSession(decoded->title, SessionSource::voiceMemo, decoded->uid, utc("2026-01-01T00:00:00Z"));
        decoded->apply(*there, *context);
        EXPECT_EQ(there->noTranscriptReasonRaw(), c.carried);
        EXPECT_EQ(SessionWire(*there), decoded->asStoredHere());
        delete there;
        context->remove(session);
    }

    const QByteArray fixture = storeFixture(QStringLiteral("session-wire-no-speech.json"));
    const QByteArray told = QByteArray(fixture).replace(R"("roughMarkdown")", R"("noTranscriptReason" : "tooShort", "roughMarkdown")");
    const auto read = SessionWire::decode(told);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->noTranscriptReason, QStringLiteral("tooShort"));
    EXPECT_FALSE(SessionWire::decode(QByteArray(told).replace(R"("tooShort")", "3")));
    const auto nulled = SessionWire::decode(QByteArray(told).replace(R"("tooShort")", "null"));
    ASSERT_TRUE(nulled);
    EXPECT_EQ(nulled->noTranscriptReason, std::nullopt);
    // A device that reads no such key, as older ones, takes the file as it
    // always did.
    EXPECT_EQ(SessionWire::decode(fixture)->noTranscriptReason, std::nullopt);
}

// A device may hold only some of a recording's files, and its pass runs over
// those: the wire says which channels that pass heard. A pass that heard
// less than the recording here holds (its audio files, the channels of its
// words, what its own pass heard; a mixed file holds both sides) neither
// ends the recording's wait nor replaces its transcript; one that heard it
// all does, and a wire that does not say (an older device) counts as having
// heard everything. The recording keeps the channels with the transcript it
// takes, and its own wire carries them on.
TEST_F(SessionWires, APassOverPartOfTheAudioNeitherEndsTheWaitNorReplacesAFullerTranscript)
{
    const QString mic = QStringLiteral("microphone");
    const QString system = QStringLiteral("systemAudio");
    const QString mixed = QStringLiteral("mixed");
    struct Case {
        const char* name;
        std::optional<QStringList> heard;  // the wire's channels
        QStringList files;                 // audio here
        QStringList words;                 // channels of the segments here
        bool wordsFinal;
        QStringList heardHere;             // what a pass here heard
        bool waiting;
        bool ends;
        bool replaced;
    };
    const Case cases[] = {
        {"the microphone alone, both files and both sides' words here", QStringList{mic}, {mic, system}, {mic, system},
         false, {}, true, false, false},
        {"the microphone alone, both files and only the owner's words here", QStringList{mic}, {mic, system}, {mic},
         false, {}, true, false, false},
        {"both channels", QStringList{mic, system}, {mic, system}, {mic, system}, false, {}, true, true, true},
        {"an older device says nothing", std::nullopt, {mic, system}, {mic, system}, false, {}, true, true, true},
        {"the microphone alone, the only file here", QStringList{mic}, {mic}, {mic}, false, {}, true, true, true},
        {"the mixed file, heard", QStringList{mixed}, {mixed}, {mic}, false, {}, true, true, true},
        {"both channels cover a mixed file", QStringList{mic, system}, {mixed}, {}, false, {}, true, true, true},
        {"the microphone alone does not cover a mixed file", QStringList{mic}, {mixed}, {}, false, {}, true, false,
         false},
        {"no audio here, both sides' words", QStringList{mic}, {}, {mic, system}, false, {}, false, false, false},
        {"no audio here, a pass here heard both sides", QStringList{mic}, {}, {mic}, true, {mic, system}, false, false,
         false},
        {"no audio here, nothing yet", QStringList{mic}, {}, {}, false, {}, false, false, true},
    };
    const QList<SessionWire::SegmentWire> theirs = {segment(QStringLiteral("the owner alone"), 0, true)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = context->insert(makeSession(QStringLiteral("x"), 0, 0, 0, true));
        for (const QString& file : c.files) {
            auto* asset = new AudioAsset(CaptureChannel::microphone, session->directoryName() + "/" + file + ".m4a", 10);
            asset->setChannelRaw(file);
            session->appendToAudioAssets(asset);
        }
        int at = 0;
        for (const QString& channel : c.words) {
            auto* words = new StoredSegment(QStringLiteral("here ") + channel, at, at + 1, CaptureChannel::microphone,
                                            std::nullopt, c.wordsFinal);
            words->setChannelRaw(channel);
            session->appendToSegments(words);
            ++at;
        }
        session->setTranscriptSource(c.wordsFinal ? QStringLiteral("localFree:en-US") : QStringLiteral("live:en-US"));
        if (!c.heardHere.isEmpty())
            session->setTranscriptChannels(c.heardHere);
        session->setState(SessionState::ready);
        session->setQualityPassPending(c.waiting);
        session->setProcessingError(c.waiting ? std::optional<QString>(QStringLiteral("failed")) : std::nullopt);
        const QStringList before = texts(session);

        SessionWire wire = wireWith(theirs);
        wire.transcriptSource = QStringLiteral("cloudDiarized:en-US");
        wire.transcriptChannels = c.heard;
        wire.summaryMarkdown = QStringLiteral("Made there");
        EXPECT_EQ(wire.coversChannelsOf(*session), c.replaced);
        EXPECT_EQ(wire.endsTheWait(*session), c.ends);
        wire.apply(*session, *context);
        context->save();
        EXPECT_EQ(session->qualityPassPending(), c.waiting && !c.ends);
        EXPECT_EQ(texts(session), c.replaced ? QStringList{QStringLiteral("the owner alone")} : before);
        // The note and the dates still come.
        ASSERT_TRUE(session->note());
        EXPECT_EQ(session->note()->summaryMarkdown(), QStringLiteral("Made there"));
        EXPECT_EQ(session->updatedAt(), wire.updatedAt);
        if (c.replaced) {
            EXPECT_EQ(session->transcriptSource(), wire.transcriptSource);
            EXPECT_EQ(SessionWire(*session).transcriptChannels, c.heard);
        } else {
            // What a pass here would owe is still owed: no pass's source
            // stands beside words it did not make.
            EXPECT_EQ(session->transcriptSource(),
                      c.wordsFinal ? QStringLiteral("localFree:en-US") : QStringLiteral("live:en-US"));
            EXPECT_EQ(session->transcriptChannels(), c.heardHere);
        }
        context->remove(session);
        context->save();
    }

    // A pass over the microphone alone that heard nothing says nothing of
    // the other side: the recording holding both files keeps waiting.
    RecordingSession* quiet = context->insert(makeSession(QStringLiteral("q"), 0, 2, 0, true));
    quiet->setState(SessionState::ready);
    quiet->setQualityPassPending(true);
    SessionWire nothing = wireWith({});
    nothing.transcriptSource = QStringLiteral("cloudDiarized:en-US");
    nothing.transcriptChannels = QStringList{mic};
    nothing.noTranscriptReason = QStringLiteral("noSpeech");
    EXPECT_FALSE(nothing.endsTheWait(*quiet));
    EXPECT_FALSE(nothing.takeNoSpeechFound(*quiet));
    EXPECT_TRUE(quiet->qualityPassPending());
    EXPECT_FALSE(quiet->transcriptSource());
    nothing.transcriptChannels = QStringList{mic, system};
    EXPECT_TRUE(nothing.takeNoSpeechFound(*quiet));
    EXPECT_FALSE(quiet->qualityPassPending());
    EXPECT_EQ(quiet->transcriptChannels(), (QStringList{mic, system}));
}

// The channels travel as a sorted array of raw texts beside the pass's
// source, only where the recording knows them; they read back alike, and a
// key of the wrong form makes the file undecodable like any other.
TEST_F(SessionWires, TheChannelsAPassHeardTravelBesideItsSource)
{
    RecordingSession* session = context->insert(makeSession(QStringLiteral("s"), 1, 0, 1, true));
    session->setDirectoryName(session->directoryName().toUpper());
    session->setState(SessionState::ready);
    session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    EXPECT_FALSE(QJsonDocument::fromJson(SessionWire(*session).encode()).object().contains("transcriptChannels"));
    session->setTranscriptChannels(QStringList{QStringLiteral("systemAudio"), QStringLiteral("microphone")});
    EXPECT_EQ(session->transcriptChannelsRaw(), QStringLiteral("microphone,systemAudio"));
    const QByteArray bytes = SessionWire(*session).encode();
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value("transcriptChannels").toArray(),
              QJsonArray({"microphone", "systemAudio"}));
    // In its sorted place.
    EXPECT_LT(bytes.indexOf("\"title\""), bytes.indexOf("\"transcriptChannels\""));
    EXPECT_LT(bytes.indexOf("\"transcriptChannels\""), bytes.indexOf("\"transcriptSource\""));
    const auto decoded = SessionWire::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->transcriptChannels, (QStringList{QStringLiteral("microphone"), QStringLiteral("systemAudio")}));
    EXPECT_EQ(decoded->encode(), bytes);

    // A live transcript carries no channels, whatever the recording kept.
    session->setTranscriptSource(QStringLiteral("live:en-US"));
    EXPECT_FALSE(SessionWire(*session).transcriptChannels);

    QJsonObject object = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue& wrong : {QJsonValue(QStringLiteral("microphone")), QJsonValue(QJsonArray{1}), QJsonValue(3)}) {
        object.insert(QStringLiteral("transcriptChannels"), wrong);
        EXPECT_FALSE(SessionWire::decode(QJsonDocument(object).toJson()));
    }
    object.insert(QStringLiteral("transcriptChannels"), QJsonValue::Null);
    const auto withNull = SessionWire::decode(QJsonDocument(object).toJson());
    ASSERT_TRUE(withNull);
    EXPECT_FALSE(withNull->transcriptChannels);
}

// Two versions of one recording changed in the same second (the relay's
// dates keep whole seconds): the later change wins, to the millisecond, the
// same one whichever side asks and after either travelled as bytes; where
// even the milliseconds are equal, exactly one wins. Versions the same but
// for their milliseconds, and versions a second apart, are left to the
// other rules.
TEST_F(SessionWires, TheLaterOfTwoChangesOfOneSecondWinsOnEitherSide)
{
    const auto wire = [&](const char* updatedAt, const QString& rough) {
        SessionWire w = wireWith({segment(QStringLiteral("words"), 0, true)});
        w.updatedAt = utc(updatedAt);
        w.roughMarkdown = rough;
        return w;
    };
    struct Case {
        const char* name;
        SessionWire a;
        SessionWire b;
        const char* winner;  // "a", "b", "one" of them, or "none"
    };
    const QString onA = QStringLiteral("- Mina sends the deck (edited on A)");
    const QString onB = QStringLiteral("- Speaker 2 is Ana (named on B)");
    const Case cases[] = {
        {"B 700 ms later", wire("2025-03-06T10:00:00.200Z", onA), wire("2025-03-06T10:00:00.900Z", onB), "b"},
        {"A 100 ms later", wire("2025-03-06T10:00:00.300Z", onA), wire("2025-03-06T10:00:00.200Z", onB), "a"},
        {"A 800 ms later", wire("2025-03-06T10:00:00.900Z", onA), wire("2025-03-06T10:00:00.100Z", onB), "a"},
        {"B 1 ms later", wire("2025-03-06T10:00:00.000Z", onA), wire("2025-03-06T10:00:00.001Z", onB), "b"},
        {"the same millisecond", wire("2025-03-06T10:00:00.400Z", onA), wire("2025-03-06T10:00:00.400Z", onB), "one"},
        {"the same whole second", wire("2025-03-06T10:00:00Z", onA), wire("2025-03-06T10:00:00Z", onB), "one"},
        {"the same but for the milliseconds", wire("2025-03-06T10:00:00.100Z", onA),
         wire("2025-03-06T10:00:00.700Z", onA), "none"},
        {"one second apart", wire("2025-03-06T10:00:00.900Z", onA), wire("2025-03-06T10:00:01.000Z", onB), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray aBytes = c.a.encode();
        const QByteArray bBytes = c.b.encode();
        const bool aWins = c.a.winsTieOver(aBytes, c.b, bBytes);
        const bool bWins = c.b.winsTieOver(bBytes, c.a, aBytes);
        const std::string winner = c.winner;
        EXPECT_FALSE(aWins && bWins);
        if (winner == "one")
            EXPECT_TRUE(aWins || bWins);
        else
            EXPECT_EQ(std::pair(aWins, bWins), std::pair(winner == "a", winner == "b"));
        // Each device holds its own wire as built and the other's as it came.
        const auto aCame = SessionWire::decode(aBytes);
        const auto bCame = SessionWire::decode(bBytes);
        ASSERT_TRUE(aCame && bCame);
        EXPECT_EQ(aCame->updatedAt, c.a.updatedAt);
        EXPECT_TRUE(aCame->updatedAtToTheMillisecond);
        EXPECT_EQ(aCame->winsTieOver(aBytes, c.b, bBytes), aWins);
        EXPECT_EQ(c.b.winsTieOver(bBytes, *aCame, aBytes), bWins);
        EXPECT_EQ(bCame->winsTieOver(bBytes, c.a, aBytes), bWins);
        EXPECT_EQ(c.a.winsTieOver(aBytes, *bCame, bBytes), aWins);
        EXPECT_EQ(c.a.sameButForTheMilliseconds(c.b), winner == "none" && std::string(c.name) != "one second apart");
    }
}

// Where even the milliseconds are equal, the hash is taken of the bytes as
// the relay holds them: a version written by a later device, with a key
// this one does not know, wins or loses alike on both devices, whose own
// encoding of the other's wire would drop that key. A version from a
// device that writes no milliseconds is settled as that device settles it:
// on the bytes of both without the key, each as its device wrote it.
TEST_F(SessionWires, TheHashOfATieIsTakenOfTheBytesAsTheRelayHoldsThem)
{
    for (int variant = 0; variant < 8; ++variant) {
        SCOPED_TRACE(variant);
        SessionWire a = wireWith({segment(QStringLiteral("words"), 0, true)});
        a.updatedAt = utc("2025-03-06T10:00:00.400Z");
        a.roughMarkdown = QStringLiteral("edited on A, take %1").arg(variant);
        SessionWire b = a;
        b.roughMarkdown = QStringLiteral("edited on B, take %1").arg(variant);
        const QByteArray aBytes = a.encode();

        // B is a later version: its file carries a key of its own.
        std::optional<QJsonObject> object = RelayCodec::decodeObject(b.encode());
        ASSERT_TRUE(object);
        object->insert(QStringLiteral("speakerColours"), QJsonArray{QStringLiteral("#FF8800")});
        const QByteArray laterBytes = RelayCodec::encode(*object);
        const auto laterCame = SessionWire::decode(laterBytes);
        ASSERT_TRUE(laterCame);
        const bool aWins = a.winsTieOver(aBytes, *laterCame, laterBytes);
        const bool laterWins = laterCame->winsTieOver(laterBytes, a, aBytes);
        EXPECT_NE(aWins, laterWins) << "both devices keep their own, or neither does";

        // B writes no milliseconds: its wire came as the whole second.
        const QByteArray olderBytes = SessionWire::withoutMilliseconds(b.encode());
        EXPECT_FALSE(olderBytes.contains("updatedAtMilliseconds"));
        const auto olderCame = SessionWire::decode(olderBytes);
        ASSERT_TRUE(olderCame);
        EXPECT_FALSE(olderCame->updatedAtToTheMillisecond);
        EXPECT_EQ(olderCame->updatedAt, utc("2025-03-06T10:00:00Z"));
        EXPECT_EQ(olderCame->encode(), olderBytes);
        // That device hashes its own file and A's wire as it reads it back.
        const auto aReadThere = SessionWire::withoutMilliseconds(aBytes);
        const bool olderWinsThere = sha256Hex(olderBytes) > sha256Hex(aReadThere);
        EXPECT_EQ(a.winsTieOver(aBytes, *olderCame, olderBytes), !olderWinsThere);
        EXPECT_EQ(olderCame->winsTieOver(olderBytes, a, aBytes), olderWinsThere);
        // A version held later within that second does not win over it: the
        // older device cannot tell.
        SessionWire aLater = a;
        aLater.updatedAt = utc("2025-03-06T10:00:00.999Z");
        EXPECT_EQ(aLater.winsTieOver(aLater.encode(), *olderCame, olderBytes),
                  sha256Hex(SessionWire::withoutMilliseconds(aLater.encode())) > sha256Hex(olderBytes));
    }
}

// Beside "waiting" the wire says what its device waits for: the transcript
// of its pass, or only the notes of a pass whose transcript it carries. A
// device that takes it in keeps that, gives it back unchanged, and reads a
// wire without the key (from a device that does not write it) by what it
// brings. Once the notes come, nothing is owed any more.
TEST_F(SessionWires, TheWireSaysWhatItsDeviceWaitsFor)
{
    const QString cloud = QStringLiteral("cloudDiarized:en-US");
    struct Case {
        const char* name;
        bool pending;
        bool finalSegments;
        std::optional<QString> source;
        std::optional<NoTranscriptReason> kept;
        std::optional<QString> carried;
        std::optional<QString> waitingFor;
        std::optional<NoTranscriptReason> keptThere;
    };
    const Case cases[] = {
        {"its pass failed, the live transcript kept", true, false, QStringLiteral("live:en-US"), std::nullopt,
         QStringLiteral("waiting"), QStringLiteral("transcript"), NoTranscriptReason::waiting},
        {"its notes failed, the pass's transcript kept", true, true, cloud, std::nullopt, QStringLiteral("waiting"),
         QStringLiteral("notes"), NoTranscriptReason::waitingForNotes},
        {"told that its device waits for the notes", false, true, cloud, NoTranscriptReason::waitingForNotes,
         QStringLiteral("waiting"), QStringLiteral("notes"), NoTranscriptReason::waitingForNotes},
        {"told that its device waits for the transcript", false, false, QStringLiteral("live:en-US"),
         NoTranscriptReason::waiting, QStringLiteral("waiting"), QStringLiteral("transcript"),
         NoTranscriptReason::waiting},
        {"its pass found no speech beside the live transcript", false, false, QStringLiteral("live:en-US"),
         NoTranscriptReason::noSpeech, QStringLiteral("noSpeech"), std::nullopt, NoTranscriptReason::noSpeech},
        {"done", false, true, cloud, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* session = new RecordingSession(QStringLiteral("Standup"), SessionSource::macMeeting, kUid,
                                             utc("2026-02-01T09:00:00Z"));
        context->insert(session);
        session->setState(SessionState::ready);
        session->setQualityPassPending(c.pending);
        session->setTranscriptSource(c.source);
        session->setNoTranscriptReason(c.kept);
        session->appendToSegments(new StoredSegment(QStringLiteral("ship it on friday"), 0, 2,
                                                    CaptureChannel::microphone, QStringLiteral("owner"),
                                                    c.finalSegments));
        const QByteArray bytes = SessionWire(*session).encode();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        EXPECT_EQ(object.value("noTranscriptReason").toString(), c.carried.value_or(QString()));
        EXPECT_EQ(object.contains("waitingFor"), c.waitingFor.has_value());
        EXPECT_EQ(object.value("waitingFor").toString(), c.waitingFor.value_or(QString()));
        const auto decoded = SessionWire::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->waitingFor, c.waitingFor);
        EXPECT_EQ(decoded->encode(), bytes);
        auto* there = new RecordingSession(decoded->title, SessionSource::voiceMemo, decoded->uid,
                                           utc("2026-02-02T00:00:00Z"));
        decoded->apply(*there, *context);
        EXPECT_EQ(there->noTranscriptReason(), c.keptThere);
        EXPECT_FALSE(there->qualityPassPending());
        const SessionWire back(*there);
        EXPECT_EQ(back.noTranscriptReason, c.carried);
        EXPECT_EQ(back.waitingFor, c.waitingFor);
        EXPECT_EQ(back, decoded->asStoredHere());

        // Without the key, as from a device that does not write it.
        SessionWire older = *decoded;
        older.waitingFor.reset();
        auto* olderThere = new RecordingSession(decoded->title, SessionSource::voiceMemo, decoded->uid,
                                                utc("2026-02-02T00:00:00Z"));
        older.apply(*olderThere, *context);
        EXPECT_EQ(olderThere->noTranscriptReason(), c.keptThere);
        // What the relay notes of it is what it holds: it is not sent back
        // for the key alone.
        EXPECT_EQ(SessionWire(*olderThere), older.asStoredHere());

        // The notes come: the wait is over there too.
        SessionWire done = *decoded;
        done.noTranscriptReason.reset();
        done.waitingFor.reset();
        done.summaryMarkdown = QStringLiteral("Ship on Friday.");
        done.updatedAt = decoded->updatedAt.addSecs(60);
        done.apply(*there, *context);
        EXPECT_EQ(there->noTranscriptReason(), std::nullopt);
        EXPECT_FALSE(SessionWire(*there).waitingFor);
        delete there;
        delete olderThere;
        context->remove(session);
        context->save();
    }
}

// The channel files a recording was made of travel where there are several:
// the device that recorded it lists its own files, another device what it
// was told, never the files it downloaded. They are taken in beside what
// the recording knew, read back alike, and are no change the relay sends a
// recording again for.
TEST_F(SessionWires, TheChannelFilesOfARecordingTravelWhereThereAreSeveral)
{
    const QString mic = QStringLiteral("microphone");
    const QString system = QStringLiteral("systemAudio");
    struct Case {
        const char* name;
        bool elsewhere;
        QStringList files;  // audio files listed here
        QStringList told;   // what the recording was told it was made of
        std::optional<QStringList> carried;
    };
    const Case cases[] = {
        {"made here, both files", false, {system, mic}, {}, QStringList{mic, system}},
        {"made here, the microphone alone", false, {mic}, {}, std::nullopt},
        {"made here, no files left", false, {}, {}, std::nullopt},
        {"taken in, told of both, one downloaded", true, {mic}, {mic, system}, QStringList{mic, system}},
        {"taken in, told nothing, one downloaded", true, {mic}, {}, std::nullopt},
        {"taken in, told nothing, both downloaded", true, {mic, system}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* session = context->insert(new RecordingSession(QStringLiteral("Standup"), SessionSource::macMeeting, kUid,
                                                             utc("2026-02-01T09:00:00Z")));
        session->setState(SessionState::ready);
        session->setRecordedElsewhere(c.elsewhere);
        for (const QString& file : c.files) {
            auto* asset = new AudioAsset(CaptureChannel::microphone, kUid + "/" + file + ".m4a", 10);
            asset->setChannelRaw(file);
            session->appendToAudioAssets(asset);
        }
        if (!c.told.isEmpty())
            session->setRecordedChannels(c.told);
        const SessionWire wire(*session);
        EXPECT_EQ(wire.audioChannels, c.carried);
        const QByteArray bytes = wire.encode();
        EXPECT_EQ(QJsonDocument::fromJson(bytes).object().contains("audioChannels"), c.carried.has_value());
        const auto decoded = SessionWire::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->audioChannels, c.carried);
        EXPECT_EQ(decoded->encode(), bytes);
        // Not part of what the relay tells a change by.
        EXPECT_FALSE(wire.changeJson().contains("audioChannels"));
        SessionWire without = wire;
        without.audioChannels.reset();
        EXPECT_EQ(wire.changeJson(), without.changeJson());

        // Another device takes them in and gives them back as it was told.
        auto* there = new RecordingSession(decoded->title, SessionSource::macMeeting, decoded->uid,
                                           utc("2026-02-02T00:00:00Z"));
        decoded->apply(*there, *context);
        there->setRecordedElsewhere(true);
        context->insert(there);
        EXPECT_EQ(there->recordedChannels(), c.carried.value_or(QStringList()));
        EXPECT_EQ(SessionWire(*there), decoded->asStoredHere());
        context->remove(there);
        context->remove(session);
        context->save();
    }

    // What a recording was told stays: a wire without the key, or one that
    // names fewer, adds to it and takes nothing away.
    auto* there = context->insert(makeSession(QStringLiteral("there"), 0));
    there->setRecordedElsewhere(true);
    SessionWire told = wireWith({});
    told.audioChannels = QStringList{mic, system};
    told.apply(*there, *context);
    wireWith({}).apply(*there, *context);
    EXPECT_EQ(there->recordedChannels(), (QStringList{mic, system}));
    SessionWire mixed = wireWith({});
    mixed.audioChannels = QStringList{QStringLiteral("mixed"), mic};
    mixed.apply(*there, *context);
    EXPECT_EQ(there->recordedChannelsRaw(), QStringLiteral("microphone,mixed,systemAudio"));

    // A key of the wrong form makes the file undecodable like any other.
    const QByteArray fixture = storeFixture(QStringLiteral("session-wire.json"));
    const QByteArray edited =
        QByteArray(fixture).replace(R"("duration")", R"("audioChannels" : "microphone", "duration")");
    EXPECT_FALSE(SessionWire::decode(edited));
}

// Which sides of another device's recording the audio files here leave out:
// those its recorded channels, its files and its segments tell of ("mixed"
// holds both). A recording made here misses nothing, and one with no audio
// here is told as such elsewhere.
TEST_F(SessionWires, ARecordingTakenInFromAnotherDeviceKnowsWhichSideItsFilesLeaveOut)
{
    const QString mic = QStringLiteral("microphone");
    const QString system = QStringLiteral("systemAudio");
    const QString mixed = QStringLiteral("mixed");
    struct Case {
        const char* name;
        bool elsewhere;
        QStringList told;
        QStringList files;
        QStringList words;  // the channels of its segments
        QStringList missing;
    };
    const Case cases[] = {
        {"told of both, the microphone here", true, {mic, system}, {mic}, {}, {system}},
        {"told of both, the other side here", true, {mic, system}, {system}, {}, {mic}},
        {"told of both, both here", true, {mic, system}, {mic, system}, {}, {}},
        {"told nothing, the other side's words, the microphone here", true, {}, {mic}, {mic, system}, {system}},
        {"told nothing, the microphone's words alone", true, {}, {mic}, {mic}, {}},
        {"told of both, a mixed file here", true, {mic, system}, {mixed}, {}, {}},
        {"told of a mixed file, the microphone here", true, {mixed}, {mic}, {}, {system}},
        {"told of both, nothing here", true, {mic, system}, {}, {}, {}},
        {"made here, one file gone from the list", false, {}, {mic}, {mic, system}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = context->insert(makeSession(QStringLiteral("x"), 0));
        session->setState(SessionState::ready);
        session->setRecordedElsewhere(c.elsewhere);
        if (!c.told.isEmpty())
            session->setRecordedChannels(c.told);
        for (const QString& file : c.files) {
            auto* asset = new AudioAsset(CaptureChannel::microphone, session->directoryName() + "/" + file + ".m4a", 10);
            asset->setChannelRaw(file);
            session->appendToAudioAssets(asset);
        }
        for (const QString& channel : c.words) {
            auto* words = new StoredSegment(channel, 0, 1, CaptureChannel::microphone, std::nullopt, false);
            words->setChannelRaw(channel);
            session->appendToSegments(words);
        }
        EXPECT_EQ(session->sidesMissingHere(), c.missing);
        context->save();
        // Saved and read back, without the segments loaded first, the same.
        const QList<RecordingSession*> bare = RecordingSession::withoutTranscript(context, {session});
        EXPECT_EQ(bare.contains(session), c.words.isEmpty() && c.missing.isEmpty());
        context->remove(session);
        context->save();
    }
}

// A final transcript another device's pass made of part of the audio (the
// microphone alone) gives way to the wire of the recording's own pass over
// all of it that found no speech: the live words of both sides it kept, or
// none; the two devices then hold one transcript. A wire that still waits,
// that heard part of the audio itself, or a final transcript here of all of
// it, changes nothing of the transcript.
TEST_F(SessionWires, APartialFinalTranscriptGivesWayToAPassOverAllTheAudioThatFoundNothing)
{
    const QString mic = QStringLiteral("microphone");
    const QString system = QStringLiteral("systemAudio");
    const QList<SessionWire::SegmentWire> live = {segment(QStringLiteral("owner, live"), 0, false, mic),
                                                  segment(QStringLiteral("other side, live"), 2, false, system)};
    struct Case {
        const char* name;
        QStringList heardHere;  // what the pass behind the transcript here heard
        QList<SessionWire::SegmentWire> words;
        std::optional<QString> source;
        std::optional<QStringList> heardThere;
        QString reason;
        QStringList after;
        std::optional<QString> sourceAfter;
    };
    const QString cloud = QStringLiteral("cloudDiarized:en-US");
    const Case cases[] = {
        {"no speech there, both sides' live words kept", {mic}, live, std::nullopt, std::nullopt,
         QStringLiteral("noSpeech"), {QStringLiteral("owner, live"), QStringLiteral("other side, live")},
         std::nullopt},
        {"no speech there, no words", {mic}, {}, cloud, QStringList{mic, system}, QStringLiteral("noSpeech"), {},
         cloud},
        {"too short there, no words", {mic}, {}, cloud, QStringList{mic, system}, QStringLiteral("tooShort"), {},
         cloud},
        {"still waiting there", {mic}, live, std::nullopt, std::nullopt, QStringLiteral("waiting"),
         {QStringLiteral("from the microphone alone")}, cloud},
        {"no speech in the microphone alone there", {mic}, {}, cloud, QStringList{mic}, QStringLiteral("noSpeech"),
         {QStringLiteral("from the microphone alone")}, cloud},
        {"the transcript here heard both sides", {mic, system}, live, std::nullopt, std::nullopt,
         QStringLiteral("noSpeech"), {QStringLiteral("from the microphone alone")}, cloud},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* session = context->insert(new RecordingSession(QStringLiteral("Release sync"), SessionSource::macMeeting,
                                                             kUid, utc("2026-02-01T09:00:00Z")));
        session->setState(SessionState::ready);
        session->setRecordedElsewhere(true);
        session->setRecordedChannels(QStringList{mic, system});
        auto* file = new AudioAsset(CaptureChannel::microphone, kUid + "/microphone.m4a", 10);
        session->appendToAudioAssets(file);
        session->appendToSegments(new StoredSegment(QStringLiteral("from the microphone alone"), 0, 2,
                                                    CaptureChannel::microphone, QStringLiteral("A"), true));
        session->setTranscriptSource(cloud);
        session->setTranscriptChannels(c.heardHere);
        auto* note = new SessionNote(QString());
        note->setSummaryMarkdown(QStringLiteral("Made from the microphone"));
        session->setNote(note);
        context->save();

        SessionWire wire = wireWith(c.words);
        wire.uid = kUid;
        wire.transcriptSource = c.source;
        wire.transcriptChannels = c.heardThere;
        wire.noTranscriptReason = c.reason;
        if (c.reason == QLatin1String("waiting"))
            wire.waitingFor = QStringLiteral("transcript");
        wire.roughMarkdown = QString();
        wire.summaryMarkdown = QStringLiteral("Made from the microphone");
        wire.apply(*session, *context);
        context->save();
        EXPECT_EQ(texts(session), c.after);
        EXPECT_EQ(session->transcriptSource(), c.sourceAfter);
        EXPECT_EQ(session->note()->summaryMarkdown(), QStringLiteral("Made from the microphone"));
        if (c.after != QStringList{QStringLiteral("from the microphone alone")}) {
            // What the device that recorded it holds is what this one holds.
            EXPECT_EQ(SessionWire(*session).segments, wire.segments);
            EXPECT_EQ(SessionWire(*session).transcriptChannels, c.heardThere);
            EXPECT_EQ(session->noTranscriptReasonRaw(), c.reason);
        }
        EXPECT_EQ(context->fetchCount(FetchDescriptor<StoredSegment>()), c.after.size());
        context->remove(session);
        context->save();
    }
}
