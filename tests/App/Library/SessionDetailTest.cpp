// The meeting page: speakers and renaming, participants, empty states, the
// quick send and the e-mail sheet against a fake Composio server.
#include "App/Library/EmailMinutesSheetModel.h"
#include "App/Library/SessionDetailModel.h"
#include "App/Library/SessionPlayback.h"

#include "App/AppServices.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/PassRetryScheduler.h"
#include "Core/AccountDefaults.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Store/RecordingCopy.h"
#include "Store/SessionWire.h"
#include "Store/SpeakerRecord.h"

#include "FakeHttpServer.h"
#include "LibraryTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace ovik;
using namespace ovik::test;

namespace {

// Fixture of the page tests. It adds two views of the store that the page itself does not give:
// the saved speaker records, and the raw speaker keys behind the labels the page shows. It also
// cleans up the static test hooks of SessionDetailModel, which belong to the class and not to one
// page.
class SessionDetailTest : public LibraryTest {
protected:
    // The sender factory, the hold and the kept quick send answers are static, so what one test
    // sets would still be in force in the next. An empty factory means that the page builds its
    // sender from the connections file again; a factory returning nullopt means that there is no
    // sender.
    void TearDown() override
    {
        SessionDetailModel::setSenderFactoryForTesting({});
        SessionDetailModel::setQuickSendHoldForTesting(2500);
        // A quick send's answer outlives the page that pressed: a page opened later on the same
        // recording still shows it. Destroying the pages is therefore not enough to get rid of it.
        SessionDetailModel::forgetQuickSendAnswersForTesting();
        LibraryTest::TearDown();
    }
    // Fetches without a filter, so the size tells whether a rename or an added participant reused
    // a record or made a second one.
    QList<SpeakerRecord*> records() { return context()->fetch(FetchDescriptor<SpeakerRecord>{}); }
    QStringList keys(RecordingSession* session)
    {
        QStringList out;
        for (StoredSegment* segment : session->segmentsByStart())
            out << segment->speakerKey().value_or(QStringLiteral("<none>"));
        return out;
    }
};

// The segments go in at 5, 1 and 3 and must be listed at 1, 3 and 5. Two have no key: the
// microphone one is labelled "Me" and the system audio one "Other". The colour hangs on that label
// and not on the segment, so the same two rows change from 2 and 2 to 0 and 1 when the labels turn
// Korean.
TEST_F(SessionDetailTest, SpeakersInFirstAppearanceWithColoursByLabel)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addSegment(session, QStringLiteral("c"), 5, CaptureChannel::systemAudio);
    addSegment(session, QStringLiteral("a"), 1, CaptureChannel::microphone);
    addSegment(session, QStringLiteral("b"), 3, CaptureChannel::systemAudio, QStringLiteral("Ana"));
    SessionDetailModel page;
    page.setSession(session);
    // The pointer is taken once and read again after the page has left and reopened its session,
    // so the page has to keep one transcript model and refill it.
    const auto* rows = static_cast<TranscriptListModel*>(page.transcript());
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->rows()[0].text, "a");
    EXPECT_EQ(rows->rows()[2].text, "c");
    EXPECT_EQ(page.speakerNames(), (QStringList{"Me", "Ana", "Other"}));
    EXPECT_EQ(rows->rows()[0].colorIndex, 2) << "Me is green";
    EXPECT_EQ(rows->rows()[2].colorIndex, 2) << "Other is green";
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // Leaving the session and opening it again has the rows built anew under the language just
    // chosen; the labels and colours asserted below come from that.
    page.setSession(nullptr);
    page.setSession(session);
    EXPECT_EQ(rows->rows()[0].colorIndex, 0) << "나 is blue";
    EXPECT_EQ(rows->rows()[2].colorIndex, 1) << "상대 is orange";
}

// The page says which language and engine made the transcript it lists,
// and follows the pass when it replaces the transcript.
TEST_F(SessionDetailTest, TheTranscriptSaysWhatMadeIt)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    SessionDetailModel page;
    page.setSession(session);
    // The source is set before there is a segment: a source alone must not produce a line, and the
    // line appears with the first segment although the source has not changed.
    session->setTranscriptSource(QStringLiteral("live:en-US"));
    EXPECT_EQ(page.transcriptSourceText(), QString()) << "no transcript, nothing to say";
    addSegment(session, QStringLiteral("a"), 1, CaptureChannel::microphone);
    EXPECT_EQ(page.transcriptSourceText(), "Transcript: English · live, on this computer");
    // The spy exists before the save, so a signal sent during the save is counted as well as a
    // later one.
    QSignalSpy changed(&page, &SessionDetailModel::changed);
    session->setTranscriptSource(QStringLiteral("localFree:en-US"));
    context()->save();
    // wait() sees only signals that arrive after it is called. Asking isEmpty() first keeps a
    // signal that came during save() from turning into a five second wait and a failure.
    EXPECT_TRUE(!changed.isEmpty() || changed.wait(5000)) << "the page did not follow the saved change";
    EXPECT_EQ(page.transcriptSourceText(), "Transcript: English · on this computer");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The page is not reopened after the change of language, so the text has to be put together at
    // the call. The "en-US" part of the source stays as it is and is told as the Korean word for
    // English.
    EXPECT_EQ(page.transcriptSourceText(), QString::fromUtf8("전사: 영어 · 이 컴퓨터에서"));
    session->setTranscriptSource(std::nullopt);
    EXPECT_EQ(page.transcriptSourceText(), QString());
}

// One rename and the keys it must leave. The name also ends up in the name of the generated test,
// so it has to consist of letters, digits and underscores and be different in each case.
struct RenameCase {
    const char* name;
    QString oldName;
    QString newName;
    QStringList keys;  // of the segments in start order after the rename
};

class Renaming : public SessionDetailTest, public ::testing::WithParamInterface<RenameCase> {};

// The four segments cover the ways to a label: no key on the microphone (shown as "Me"), the key
// "Me", the key "me", and no key on system audio (shown as "Other"). A rename goes by the shown
// label with its case, so renaming "Me" reaches the first two, writes a key into the first one
// that had none, and leaves the third alone.
TEST_P(Renaming, ChangesExactlyTheMatchingLabels)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addSegment(session, QStringLiteral("1"), 1, CaptureChannel::microphone);
    addSegment(session, QStringLiteral("2"), 2, CaptureChannel::microphone, QStringLiteral("Me"));
    addSegment(session, QStringLiteral("3"), 3, CaptureChannel::microphone, QStringLiteral("me"));
    addSegment(session, QStringLiteral("4"), 4, CaptureChannel::systemAudio);
    SessionDetailModel page;
    page.setSession(session);
    // The empty QVariant stands for a rename that carries no e-mail address.
    page.renameSpeaker(GetParam().oldName, GetParam().newName, QVariant());
    EXPECT_EQ(keys(session), GetParam().keys);
}

// Besides the plain rename: the new name is trimmed before it is stored, a name of blanks leaves
// the four keys as they were, and "me" reaches the third segment alone. The lambda turns the
// case's name into the test's suffix, so a failure names the case and not its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, Renaming,
    ::testing::Values(RenameCase{"meToDana", "Me", "Dana", {"Dana", "Dana", "me", "<none>"}},
                      RenameCase{"trimmed", "Other", "  Kim  ", {"<none>", "Me", "me", "Kim"}},
                      RenameCase{"blankChangesNothing", "Me", "   ", {"<none>", "Me", "me", "<none>"}},
                      RenameCase{"lowerCaseKey", "me", "Lee", {"<none>", "Me", "Lee", "<none>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A rename compares names in two ways. Segments and assignees match with their case, so the item
// assigned to "me" stays as it is; the speaker record called "me" is nevertheless taken for "Me"
// and updated, or a second record would appear beside it.
TEST_F(SessionDetailTest, RenameUpdatesAssigneesAndOneSpeakerRecord)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addSegment(session, QStringLiteral("hi"), 1, CaptureChannel::microphone);
    SessionNote* note = addNote(session, QStringLiteral("S"), {item("a", QStringLiteral("Me")), item("b", QStringLiteral("me"))});
    auto* known = new SpeakerRecord(QStringLiteral("me"), QString(), QStringLiteral("old@example.com"));
    context()->insert(known);
    // Saved here so that the hasChanges() check further down speaks of the rename alone: it is
    // false only if renameSpeaker() saved its own work.
    context()->save();
    SessionDetailModel page;
    page.setSession(session);
    // The address is handed over with blanks around it and must be stored without them.
    page.renameSpeaker(QStringLiteral("Me"), QStringLiteral("Dana"), QStringLiteral(" dana@example.com "));
    const auto items = LibraryText::decodeActionItems(note->actionItemsJSON()).value();
    EXPECT_EQ(items[0].assigneeName, QStringLiteral("Dana"));
    EXPECT_EQ(items[1].assigneeName, QStringLiteral("me"));
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(known->name(), "Dana");
    // The record began with an empty colour; the rename gives it the colour that belongs to the
    // new name.
    EXPECT_EQ(known->colorHex(), LibraryText::speakerColorHex(QStringLiteral("Dana")));
    EXPECT_EQ(known->email(), QStringLiteral("dana@example.com"));
    EXPECT_FALSE(context()->hasChanges());

    // Old and new name are the same here, as when only the address is edited. The call must not be
    // skipped as a change of nothing, because it still has an address to clear.
    page.renameSpeaker(QStringLiteral("Dana"), QStringLiteral("Dana"), QVariant());
    EXPECT_FALSE(known->email()) << "a rename without an address clears it";
    EXPECT_EQ(static_cast<TranscriptListModel*>(page.transcript())->rows()[0].label, "Dana");
}

// The list is put together from three sources in this order: speakers of the transcript,
// participants stored with the session, people added by hand. A later entry that names someone
// already listed is folded in without regard to case, so the stored "kim" adds no row beside the
// speaker "Kim".
TEST_F(SessionDetailTest, ParticipantsAddedByHandAppearOnceWithTheirRecord)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addSegment(session, QStringLiteral("hi"), 1, CaptureChannel::microphone, QStringLiteral("Kim"));
    session->setParticipants({MeetingParticipant::make(QStringLiteral("Lee"), QStringLiteral("lee@example.com"),
                                                       MeetingParticipant::Origin::typed),
                              MeetingParticipant::make(QStringLiteral("kim"), std::nullopt,
                                                       MeetingParticipant::Origin::screen)});
    context()->save();
    SessionDetailModel page;
    page.setSession(session);
    // Of the three calls the first one counts. The second is the same person once name and address
    // are trimmed, and the third has a blank address, so it leaves neither an attendee nor a
    // record.
    page.addParticipantOnly(QStringLiteral(" Park "), QStringLiteral("park@example.com"));
    page.addParticipantOnly(QStringLiteral("Park"), QStringLiteral("park@example.com "));
    page.addParticipantOnly(QStringLiteral("Nobody"), QStringLiteral("  "));
    EXPECT_EQ(page.participantOnlyAttendees().size(), 1);
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0]->email(), QStringLiteral("park@example.com"));

    const QList<MeetingPageParticipant> list = page.participants();
    ASSERT_EQ(list.size(), 3);
    // The last value is true for a person who speaks in the transcript and false for one who is
    // only a participant. The address stays empty where no source gave one.
    EXPECT_EQ(list[0], (MeetingPageParticipant{QStringLiteral("Kim"), std::nullopt, true}));
    EXPECT_EQ(list[1], (MeetingPageParticipant{QStringLiteral("Lee"), QStringLiteral("lee@example.com"), false}));
    EXPECT_EQ(list[2], (MeetingPageParticipant{QStringLiteral("Park"), QStringLiteral("park@example.com"), false}));
}

// Walks one session through the states in turn, each step building on the one before: processing
// gives "none", ready without audio "empty", a file too small to use still "empty", and a pass
// that is owed "retry". The rest checks the retry text and the estimate of billed audio.
TEST_F(SessionDetailTest, EmptyTranscriptStatesAndTheEstimate)
{
    RecordingSession* session = addSession(QStringLiteral("M"), {}, SessionState::processing);
    SessionDetailModel page;
    page.setSession(session);
    EXPECT_EQ(page.emptyTranscriptState(), "none");
    // The page is open while the state changes, and the new answer has to come without opening the
    // session again.
    session->setState(SessionState::ready);
    context()->save();
    EXPECT_EQ(page.emptyTranscriptState(), "empty");
    // A file of 4096 bytes is still too small; the tests below that need usable audio add 5000
    // bytes.
    addAudio(session, QStringLiteral("microphone.m4a"), 4096, 60);
    EXPECT_EQ(page.emptyTranscriptState(), "empty") << "4096 bytes is no usable audio";
    // An owed pass outweighs the unusable file: the state becomes "retry" while the estimate stays
    // empty, since no seconds can be billed.
    session->setQualityPassPending(true);
    EXPECT_EQ(page.emptyTranscriptState(), "retry");
    EXPECT_EQ(page.retranscribeEstimate(), QString()) << "no billable audio, no estimate";
    // The description follows the engine: billed minutes only in the cloud.
    LibraryPasses::current().retryDescription = [] { return QStringLiteral("how it runs"); };
    // With the on-device engine the description is the hook's text alone. With the cloud engine a
    // line break and the estimate follow, and as the estimate is empty here, only the break is
    // left at the end.
    LibraryPasses::current().cloudEngineSelected = [] { return false; };
    EXPECT_EQ(page.retryDescription(), "how it runs");
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    EXPECT_EQ(page.retryDescription(), "how it runs\n");

    // Under a minute in seconds; from a minute on in whole minutes, rounded.
    struct Estimate {
        double seconds;
        const char* english;
        const char* korean;
    };
    // The values sit on the edges. 59 is still told in seconds and 60 is the first told as a
    // minute; 89 s is 1.48 minutes and rounds to 1, 91 s is 1.52 and rounds to 2. Zero gives no
    // sentence at all, not "About 0 s".
    const Estimate estimates[] = {
        {0, "", ""},
        {10, "About 10 s of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 10초 — 채널 합산, 과금 기준이에요."},
        {45, "About 45 s of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 45초 — 채널 합산, 과금 기준이에요."},
        {59, "About 59 s of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 59초 — 채널 합산, 과금 기준이에요."},
        {60, "About 1 min of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 1분 — 채널 합산, 과금 기준이에요."},
        {89, "About 1 min of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 1분 — 채널 합산, 과금 기준이에요."},
        {91, "About 2 min of audio to re-transcribe — channels summed, which is what gets billed.",
         "다시 전사할 오디오 약 2분 — 채널 합산, 과금 기준이에요."},
    };
    for (const Estimate& e : estimates) {
        // The seconds are copied into the lambda, because the hook stays installed after this
        // round of the loop, when the reference e is gone.
        LibraryPasses::current().billableAudioSeconds = [s = e.seconds](const QList<RecordingSession*>&) { return s; };
        EXPECT_EQ(page.retranscribeEstimate(), QString::fromUtf8(e.english)) << e.seconds;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(page.retranscribeEstimate(), QString::fromUtf8(e.korean)) << e.seconds;
        // The next round begins with the English check, so the language has to be put back at the
        // end of each one.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    QList<RecordingSession*> retried;
    // The hook stands in for the real pass and notes the recording it was asked for. It holds a
    // reference to a local list, so it must not be called once the test has returned.
    LibraryPasses::current().startFinalPass = [&](RecordingSession* s, const QString&, const QList<QString>&,
                                                  std::optional<bool> cloud) {
        retried.append(s);
        // This asks whether the optional holds a value, not whether the value is false: a retry
        // from the page names no engine and leaves the choice to the pass.
        EXPECT_FALSE(cloud);
    };
    page.retryTranscription();
    EXPECT_EQ(retried, QList<RecordingSession*>{session});
}

// A recording whose pass ran and found no speech says that alone: no card
// promising a transcript, no retry, with either engine. A transcript source
// that is only the live one (or none) still leaves the pass owed.
TEST_F(SessionDetailTest, ARecordingInWhichNoSpeechWasFoundPromisesNoTranscript)
{
    // A source as the session stores it, engine and language joined by a colon, and the state the
    // page must derive from it.
    struct Case {
        std::optional<QString> source;
        const char* state;
    };
    // What counts is the engine before the colon. "cloudDiarized:" without a language still proves
    // that a pass ran, so nothing is owed. "live:" comes from the recording itself, and with no
    // source at all no pass has spoken, so both leave "retry".
    const Case cases[] = {
        {QStringLiteral("cloudDiarized:en-US"), "none"},
        {QStringLiteral("cloudDiarized:"), "none"},
        {QStringLiteral("localFree:en-US"), "none"},
        {QStringLiteral("live:en-US"), "retry"},
        {std::nullopt, "retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.value_or(QStringLiteral("<none>")).toStdString());
        RecordingSession* session = addSession(QStringLiteral("Silent"));
        // The audio is large enough to use in each case, so a "none" comes from the source and not
        // from a lack of something to transcribe.
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 60);
        session->setTranscriptSource(c.source);
        session->setProcessingError(QStringLiteral("No speech was found in this recording."));
        context()->save();
        SessionDetailModel page;
        page.setSession(session);
        EXPECT_EQ(page.emptyTranscriptState(), c.state);
        EXPECT_TRUE(page.hasProcessingError()) << "the stored sentence is the page's one word on it";
        // True of the "retry" rows as well: there the card offers the retry, and a second offer in
        // the error box would repeat it.
        EXPECT_FALSE(page.errorOffersRetry());
    }
}

// The same recording taken in from the device whose pass it was: the pass's
// message stayed there, and its audio downloaded here makes no difference.
// The page says no speech was found, in the interface language, and offers
// no pass; a stored message of this device's own is told instead.
TEST_F(SessionDetailTest, ARecordingWhoseOtherDevicesPassFoundNoSpeechSaysSoHere)
{
    // The message this device has stored, if there is one, and the sentence the page must show for
    // it.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool korean;
        const char* shown;
    };
    const Case cases[] = {
        {"English", std::nullopt, false, "No speech was found in this recording."},
        {"Korean", std::nullopt, true, "녹음에서 말소리를 찾지 못했어요."},
        {"its own message", QStringLiteral("stored here"), false, "stored here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        RecordingSession* session = addSession(QString::fromUtf8(c.name));
        // Together with the source of a finished pass this is all the page has to go by when
        // nothing is stored: it has to write the sentence itself. With "stored here" it must leave
        // that text alone.
        session->setRecordedElsewhere(true);
        session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
        session->setProcessingError(c.stored);
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 60);
        SessionDetailModel page;
        page.setSession(session);
        EXPECT_EQ(page.emptyTranscriptState(), "none");
        EXPECT_TRUE(page.hasProcessingError());
        EXPECT_EQ(page.processingErrorText(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(page.errorOffersRetry());
    }

    // Not said of a recording that waits for its pass, has a transcript, or
    // whose only transcript was the live one.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // Each row takes away one condition for the sentence: the source is only the live one, there
    // is no source, the pass is owed again although an earlier one finished, or there is a segment
    // to show.
    const struct {
        const char* name;
        std::optional<QString> source;
        bool pending;
        bool segment;
    } others[] = {
        {"live only", QStringLiteral("live:en-US"), false, false},
        {"no pass yet", std::nullopt, false, false},
        {"its pass is owed again", QStringLiteral("cloudDiarized:en-US"), true, false},
        {"a transcript", QStringLiteral("cloudDiarized:en-US"), false, true},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        RecordingSession* session = addSession(QString::fromUtf8(o.name));
        // No row stores a message, so an error shown for one of them could come only from the
        // page's own conclusion about the source.
        session->setTranscriptSource(o.source);
        session->setQualityPassPending(o.pending);
        addAudio(session, QStringLiteral("microphone.m4a"), 5000, 60);
        if (o.segment)
            addSegment(session, QStringLiteral("hello"), 0);
        SessionDetailModel page;
        page.setSession(session);
        EXPECT_FALSE(page.hasProcessingError());
        EXPECT_EQ(page.processingErrorText(), QString());
    }
}

// A recording the chosen engine cannot transcribe waits: its page says why
// and the ways once, in the transcript's place (not again above it), in the
// words of the settings chosen now.
TEST_F(SessionDetailTest, ARecordingThatWaitsForALanguageOrEngineSaysSoOnce)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, 60);
    session->setQualityPassPending(true);
    session->setProcessingError(QStringLiteral("stored when it stopped"));
    context()->save();
    // The hook reads this variable by reference, so flipping it below acts as if the user had
    // picked another engine or language while the page is open.
    bool available = false;
    LibraryPasses::current().passAvailable = [&] { return available; };
    LibraryPasses::current().waitingMessage = [] { return QStringLiteral("why, and the ways"); };
    SessionDetailModel page;
    page.setSession(session);
    // The stored message is held back as long as the state is "waits", because the waiting message
    // already explains the same thing in the transcript's place.
    EXPECT_EQ(page.emptyTranscriptState(), "waits");
    EXPECT_EQ(page.waitingMessage(), "why, and the ways");
    EXPECT_FALSE(page.hasProcessingError()) << "one explanation, not two";

    // Nothing is saved and the session is not set again, so the page has to ask the hook at each
    // call. The waiting text goes, and the stored message takes its place in the error box.
    available = true;
    EXPECT_EQ(page.emptyTranscriptState(), "retry");
    EXPECT_EQ(page.waitingMessage(), QString());
    EXPECT_TRUE(page.hasProcessingError());
}

// A failed pass this run knows is explained once, in the error box, with
// what the user can do: the key refused points to Settings › API Keys; a
// busy service offers "Retry now" and the audio a retry sends. The card in
// the transcript's place stays away; the service's words are only the
// details.
TEST_F(SessionDetailTest, AFailedPassIsExplainedOnceWithWhatToDo)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, 20);
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    // What a pass reports when it fails: the kind of trouble, the service and the service's own
    // words. The sentence for the user is not set here; passFailed() fills in storedMessage.
    PassFailure failure;
    failure.trouble = UserFacingError::Trouble::keyRefused;
    failure.service = QStringLiteral("OpenAI");
    failure.detail = QStringLiteral("OpenAI transcription failed (HTTP 401): Incorrect API key provided: sk-…1234.");
    const QString folder = session->directoryName();
    // The scheduler files the failure under the recording's folder and returns it with
    // storedMessage filled in. That text has to be stored in the session unchanged: the page uses
    // the filed failure only while the session's message is the one it wrote, as the last part of
    // this test shows.
    failure = PassRetryScheduler::shared().passFailed(folder, failure);
    session->setQualityPassPending(true);
    session->setProcessingError(failure.storedMessage);
    context()->save();

    SessionDetailModel page;
    page.setSession(session);
    EXPECT_TRUE(page.hasProcessingError());
    EXPECT_EQ(page.processingErrorText(),
              "The transcript couldn't be made — the audio is kept. OpenAI refused the API key. Check the OpenAI key "
              "in Settings › API Keys — saving a new key tries again right away.");
    EXPECT_EQ(page.errorDetail(),
              "Details: OpenAI transcription failed (HTTP 401): Incorrect API key provided: sk-…1234.");
    // The 20 s are the length given to the audio added above. The estimate stands in the box
    // because saving a new key sends that audio again.
    EXPECT_EQ(page.errorEstimate(),
              "About 20 s of audio to re-transcribe — channels summed, which is what gets billed.");
    // A refused key is not mended by sending again, so the box leads to the key settings and does
    // not offer a retry.
    EXPECT_TRUE(page.errorOffersKeys());
    EXPECT_FALSE(page.errorOffersRetry());
    EXPECT_EQ(page.emptyTranscriptState(), "none") << "one explanation on the page";

    // In the language of the moment: the sentence kept in English reads in
    // Korean once the interface is.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The session still holds the sentence stored in English. The Korean one is written anew from
    // the filed failure, and only the service's own words stay in the language they came in.
    EXPECT_EQ(page.processingErrorText(),
              "전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI가 API 키를 거절했어요. 설정 › API 키에서 OpenAI 키를 "
              "확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요.");
    EXPECT_EQ(page.errorDetail(),
              "자세히: OpenAI transcription failed (HTTP 401): Incorrect API key provided: sk-…1234.");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    // The key button opens Settings at the refused key's field.
    QSignalSpy posted(&AppServices::shared(), &AppServices::notificationPosted);
    page.openKeySettings();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), "ovik.openSettings.apiKeys");
    // The second argument of the notification is a map whose "field" tells Settings which key to
    // show. It follows the service of the failure, as the next block shows with another one.
    EXPECT_EQ(posted.at(0).at(1).toMap().value("field").toString(), "openAI");
    {
        // Anthropic refusing the notes' key: its own field.
        PassFailure notes;
        // A failure in the notes stage replaces the one filed for the same folder, so the page now
        // speaks of this service's key.
        notes.stage = PassFailure::Stage::notes;
        notes.trouble = UserFacingError::Trouble::keyRefused;
        notes.service = QStringLiteral("Anthropic");
        notes = PassRetryScheduler::shared().passFailed(folder, notes);
        session->setProcessingError(notes.storedMessage);
        context()->save();
        ASSERT_TRUE(page.errorOffersKeys());
        page.openKeySettings();
        ASSERT_EQ(posted.size(), 2);
        EXPECT_EQ(posted.at(1).at(1).toMap().value("field").toString(), "anthropic");
        // Files the transcription failure again and stores its message, because the steps that
        // follow start from it and not from the notes' failure.
        failure = PassRetryScheduler::shared().passFailed(folder, failure);
        session->setProcessingError(failure.storedMessage);
        context()->save();
    }

    // A busy service: "Retry now", and the retry is the user's own.
    failure.trouble = UserFacingError::Trouble::busy;
    // Only the trouble is changed; service and detail stay. passFailed() must run again to write
    // the sentence for the new trouble, and the session needs that new text or the page would no
    // longer recognise the failure.
    failure = PassRetryScheduler::shared().passFailed(folder, failure);
    session->setProcessingError(failure.storedMessage);
    context()->save();
    EXPECT_FALSE(page.errorOffersKeys());
    EXPECT_TRUE(page.errorOffersRetry());
    // Only a part of the sentence is compared, as a time of day follows it.
    EXPECT_TRUE(page.processingErrorText().contains("OVIK tries again by itself at"));
    // The retry now stands in the error box, so the card that would offer the same thing stays
    // away.
    EXPECT_EQ(page.emptyTranscriptState(), "none");
    QList<RecordingSession*> retried;
    LibraryPasses::current().startFinalPass = [&](RecordingSession* s, const QString&, const QList<QString>&,
                                                  std::optional<bool>) { retried.append(s); };
    page.retryTranscription();
    EXPECT_EQ(retried, QList<RecordingSession*>{session});

    // A message the failure did not write (another pass's, or one kept from
    // an earlier run) is shown as it is, with the card below.
    session->setProcessingError(QStringLiteral("kept from before"));
    context()->save();
    EXPECT_EQ(page.processingErrorText(), "kept from before");
    EXPECT_EQ(page.errorDetail(), QString());
    EXPECT_FALSE(page.errorOffersRetry());
    EXPECT_EQ(page.emptyTranscriptState(), "retry");
    // The scheduler is shared by the whole process and would carry this failure into later tests.
    PassRetryScheduler::shared().forgetFailures();
}

// While a retried pass runs, the page says so rather than offering it.
TEST_F(SessionDetailTest, ARunningPassShowsAsProcessing)
{
    // The session is not in the processing state; that a pass is running comes from the hook
    // alone. This is the case of a retry started for a recording that was already finished.
    RecordingSession* session = addSession(QStringLiteral("M"));
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, 20);
    session->setQualityPassPending(true);
    context()->save();
    bool running = false;
    // The flag is read through a reference at each call, so both answers below come from the same
    // open page.
    LibraryPasses::current().passRunning = [&](RecordingSession*) { return running; };
    SessionDetailModel page;
    page.setSession(session);
    EXPECT_FALSE(page.isProcessing());
    EXPECT_EQ(page.emptyTranscriptState(), "retry");
    running = true;
    EXPECT_TRUE(page.isProcessing());
    EXPECT_EQ(page.emptyTranscriptState(), "none");
}

// The page says what the pass of a recording being transcribed does: the
// cloud engine tells speakers apart, the on-device engine only transcribes,
// by the engine of the pass running (the one chosen while none runs), in
// both languages.
TEST_F(SessionDetailTest, TheProcessingLineSaysWhatTheEngineDoes)
{
    // One session serves all cases, as only the setting and the language differ between them. No
    // pass is really running, so the line follows the engine chosen in the settings.
    RecordingSession* session = addSession(QStringLiteral("M"));
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, 20);
    session->setState(SessionState::processing);
    context()->save();
    // nullptr stands for a setting that was never made. It must read like "localFree", so the page
    // does not announce the cloud engine to someone who has not chosen it.
    const struct {
        const char* engine;
        OvikLanguageChoice language;
        const char* text;
    } cases[] = {
        {"localFree", OvikLanguageChoice::english, "Transcribing the recording on this computer…"},
        {"localFree", OvikLanguageChoice::korean, "이 컴퓨터에서 녹음을 전사하고 있어요…"},
        {nullptr, OvikLanguageChoice::english, "Transcribing the recording on this computer…"},
        {"cloudDiarized", OvikLanguageChoice::english, "High-quality transcription & speaker separation in progress…"},
        {"cloudDiarized", OvikLanguageChoice::korean, "고품질 전사와 화자 분리를 진행하고 있어요…"},
    };
    for (const auto& c : cases) {
        // Engine and language together name the round, because the same engine appears twice.
        SCOPED_TRACE(std::string(c.engine ? c.engine : "no setting") + (c.language == OvikLanguageChoice::korean ? " ko" : " en"));
        if (c.engine)
            UserDefaults::standard().setString(QStringLiteral("transcriptionEngine"), QString::fromLatin1(c.engine));
        else
            UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
        OvikLanguageResolver::setChoice(c.language);
        SessionDetailModel page;
        page.setSession(session);
        EXPECT_TRUE(page.isProcessing());
        EXPECT_EQ(page.processingText().toStdString(), std::string(c.text));
    }
    // The language and the engine setting are kept outside the page, so both are put back after
    // the last round.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
}

// The card under a missing transcript promises an automatic retry only to a
// recording that still waits for its pass.
TEST_F(SessionDetailTest, TheRetryCardPromisesOnlyWhatComes)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    // The audio is large enough to use but has a length of 0, so the estimate is empty. That is
    // why both texts below end in a bare line break even though the cloud engine is chosen.
    addAudio(session, QStringLiteral("microphone.m4a"), 5000, 0);
    LibraryPasses::current().cloudEngineSelected = [] { return true; };
    LibraryPasses::current().retryDescription = [] { return QStringLiteral("retries once it can reach the network"); };
    SessionDetailModel page;
    page.setSession(session);
    ASSERT_EQ(page.emptyTranscriptState(), "retry");
    // Without a pending pass the hook's sentence is not used, since it promises a retry that is
    // not coming. The page says instead that the user can start one now.
    EXPECT_EQ(page.retryDescription(), "The audio is still on this device — it can be transcribed again now.\n");
    session->setQualityPassPending(true);
    context()->save();
    EXPECT_EQ(page.retryDescription(), "retries once it can reach the network\n");
}

// Of the five parts of the note three become cards, in the order rough notes, summary, decisions.
// The improved text is empty and the action items are valid JSON of the wrong shape, so neither
// gives a card or an empty heading.
TEST_F(SessionDetailTest, NoteCardsInPageOrder)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    SessionNote* note = addNote(session, QStringLiteral("Sum"), {}, {QStringLiteral("A"), QString()});
    note->setRoughMarkdown(QStringLiteral("rough"));
    note->setEnhancedMarkdown(QString());  // zero characters: not present
    note->setActionItemsJSON(QByteArray("{\"text\":\"not an array\"}"));
    SessionDetailModel page;
    page.setSession(session);
    const QVariantList cards = page.noteCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].toMap().value("title").toString(), "My Notes");
    EXPECT_EQ(cards[0].toMap().value("markdown").toString(), "rough");
    EXPECT_EQ(cards[1].toMap().value("title").toString(), "Meeting Summary");
    // Each decision gets its own bullet, including the empty one, so the text ends in a bullet and
    // a blank.
    EXPECT_EQ(cards[2].toMap().value("markdown").toString(), QStringLiteral("\u2022 A\n\u2022 "));
    EXPECT_FALSE(page.showsActionItems());
    EXPECT_TRUE(page.hasNotesForEmail());
    // The rough notes and the decisions are still there, yet there is nothing to mail: the summary
    // alone decides.
    note->setSummaryMarkdown(QString());
    EXPECT_FALSE(page.hasNotesForEmail()) << "an empty summary is no summary";
}

TEST_F(SessionDetailTest, HeaderPlaybackBarAndCalendarWindow)
{
    RecordingSession* session = addSession(QStringLiteral("M"));
    // A recording of 20 s gets a calendar window of 60 s, so the end handed to the calendar is not
    // the recording's real end.
    session->setDuration(20);
    session->setMeetingApp(QStringLiteral("Zoom"));
    SessionDetailModel page;
    page.setSession(session);
    EXPECT_EQ(page.videoCallText(), "Video call · Zoom");
    EXPECT_EQ(page.sessionStart().secsTo(page.sessionEnd()), 60);
    EXPECT_TRUE(page.showsPlaybackBar());
    // The source is changed under the open page. A screenshot is no meeting and has no playback
    // bar although the duration is still set, while a voice memo has the bar again.
    session->setSource(SessionSource::screenshot);
    EXPECT_FALSE(page.isMeeting());
    EXPECT_FALSE(page.showsPlaybackBar());
    session->setSource(SessionSource::voiceMemo);
    EXPECT_TRUE(page.showsPlaybackBar());
}

// A page opened before the notes: what Share offers follows its content as
// the notes (or the transcript) arrive, told through the page's signal; the
// heading is the title as one line.
TEST_F(SessionDetailTest, ShareFollowsTheNotesThatArriveWhileThePageIsOpen)
{
    // Three kinds of trouble for a one-line heading: a plain line break, a CR LF pair and Markdown
    // signs. The pair becomes a single blank and the signs stay as text.
    RecordingSession* session = addSession(QStringLiteral("Weekly\n# sync\r\n---"));
    SessionDetailModel page;
    page.setSession(session);
    EXPECT_EQ(page.title(), "Weekly # sync ---");
    EXPECT_FALSE(page.hasShareText());

    QSignalSpy changed(&page, &SessionDetailModel::changed);
    addNote(session, QStringLiteral("The launch is next month."), {}, {});
    context()->save();
    // Unlike a check of the count, wait() needs a signal that arrives after it starts. The page is
    // therefore told through the event loop once the save is done, not inside save().
    ASSERT_TRUE(changed.wait(10000)) << "the page was not told";
    EXPECT_TRUE(page.hasShareText());

    RecordingSession* other = addSession(QStringLiteral("Transcript only"));
    page.setSession(other);
    EXPECT_FALSE(page.hasShareText());
    addSegment(other, QStringLiteral("hi"), 1, CaptureChannel::microphone, QStringLiteral("Kim"));
    context()->save();
    // Read directly after the save without waiting: the answer is worked out from the session at
    // the call, and the signal only tells a view to ask again. One segment is enough, without
    // notes.
    EXPECT_TRUE(page.hasShareText());
}

// ---- e-mail ----------------------------------------------------------------------

class EmailTest : public SessionDetailTest {
protected:
    // The server has to listen before its address can be written to the settings, and the settings
    // and the connections file have to stand before a sender is built. The file names a linked
    // Gmail account, so a send goes straight to the tool without looking the account up.
    void SetUp() override
    {
        SessionDetailTest::SetUp();
        ASSERT_TRUE(server.listen());
        UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl());
        home().writeFile(QStringLiteral(".ovik/connections.json"),
                         R"({"userId":"u1","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g"}})");
        // The recording has something for each part of the minutes: a summary, an action item and
        // a decision. The page is opened last, when all of it is in place.
        session = addSession(QStringLiteral("Weekly"));
        addSegment(session, QStringLiteral("hi"), 1, CaptureChannel::microphone, QStringLiteral("Kim"));
        addNote(session, QStringLiteral("**Summary** here"), {item("Ship", QStringLiteral("Kim"))}, {QStringLiteral("Go")});
        page.setSession(session);
    }
    // Reads the recipient out of the body of each request in the order of arrival. A request
    // without such a body, a lookup for example, adds an empty string, so the list also shows
    // requests that should not have been made.
    QStringList recipientsSent() const
    {
        QStringList out;
        for (const HttpRequest& request : server.requests())
            out << QJsonDocument::fromJson(request.body).object().value("arguments").toObject().value("recipient_email").toString();
        return out;
    }

    // Declared before the page and so destroyed after it: while the page goes away the server is
    // still there.
    FakeHttpServer server;
    RecordingSession* session = nullptr;
    SessionDetailModel page;
    const QString sendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
};

TEST_F(EmailTest, QuickSendWithoutARecipientFailsAtOnceAndStays)
{
    SessionDetailModel::setQuickSendHoldForTesting(50);
    // A sender can be built here, as the fixture links an account, so the press gets as far as
    // asking for the recipient. The failure is there when the call returns, with no need to wait.
    page.sendSummaryNow();
    EXPECT_EQ(page.quickSendState(), "failed");
    EXPECT_EQ(page.quickSendMessage(), "No summary recipient set");
    // Four times the hold. A failure that the user has to mend in Settings must not fade away as a
    // finished send does.
    QTest::qWait(200);
    EXPECT_EQ(page.quickSendState(), "failed") << "no timer for this failure";
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(EmailTest, QuickSendWithoutGmailFails)
{
    // AccountDefaults takes the value first and then the key, the other way round from
    // UserDefaults in the fixture. Both are strings, so a swap would compile.
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    SessionDetailModel::setSenderFactoryForTesting([] { return std::nullopt; });
    page.sendSummaryNow();
    EXPECT_EQ(page.quickSendState(), "failed");
    EXPECT_EQ(page.quickSendMessage(), "No Gmail connector");
    // The page says why and what to connect, until the user puts it away.
    EXPECT_EQ(page.quickSendProblem(), QStringLiteral("No Gmail connector — connect Gmail in Settings › Connectors."));
    // Putting the problem away also ends the failed state, so the chip and the text under it go
    // together.
    page.dismissQuickSendProblem();
    EXPECT_EQ(page.quickSendState(), "idle");
    EXPECT_EQ(page.quickSendProblem(), QString());
}

// A sender whose Gmail account Composio does not list (it is found as the
// mail goes out): the same "No Gmail connector" as without a sender, and it
// stays until the next press.
TEST_F(EmailTest, QuickSendWithGmailNotLinkedAtComposioFailsAsWithoutGmail)
{
    SessionDetailModel::setQuickSendHoldForTesting(50);
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    int sends = 0;
    // This time there is a sender, so the press goes through "sending", and the trouble turns up
    // only inside the send. The page has to recognise this kind of error and give the same words
    // as for no sender at all.
    SessionDetailModel::setSenderFactoryForTesting([&sends] {
        return std::optional<ComposioEmailSender>(
            ComposioEmailSender([&sends](QString, QString, QString) -> QCoro::Task<> {
                ++sends;
                throw ConnectorError::makeNotLinked(QStringLiteral("Gmail"));
                // Not reached, but its presence makes the lambda a coroutine. Without it the
                // exception would leave the call itself instead of coming out where the returned
                // task is awaited.
                co_return;
            }));
    });
    page.sendSummaryNow();
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "failed"; }, 30000));
    // The sender is asked once: an account that is not linked gives no reason to try again by
    // itself.
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(page.quickSendProblem(), QStringLiteral("No Gmail connector — connect Gmail in Settings › Connectors."));
    QTest::qWait(200);
    EXPECT_EQ(page.quickSendState(), "failed") << "no timer for this failure";
    // Nothing was mailed, so the recording must not be marked, or a later pass would hold its
    // minutes back.
    EXPECT_FALSE(MailedMinutes::contains(session->directoryName()));
}

// Each failure of a quick send says why under the chips while the chip
// shows "Failed", in the interface language; nothing shows otherwise.
TEST_F(EmailTest, AFailedQuickSendSaysWhy)
{
    SessionDetailModel::setQuickSendHoldForTesting(100);
    EXPECT_EQ(page.quickSendProblem(), QString());
    page.sendSummaryNow();
    EXPECT_EQ(page.quickSendProblem(),
              QStringLiteral("No summary recipient set — enter the address in Settings › Summary Email."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    SessionDetailModel::setSenderFactoryForTesting([] { return std::nullopt; });
    // The recipient is still not set, yet the text speaks of the connector: whether there is a
    // sender is checked before whether there is an address.
    page.sendSummaryNow();
    EXPECT_EQ(page.quickSendProblem(),
              QString::fromUtf8("Gmail 커넥터가 없어요 — 설정 › 커넥터에서 Gmail을 연결해 주세요."));
    // The empty factory takes back the one that returns nullopt, so the next press uses the linked
    // account and the fake server.
    SessionDetailModel::setSenderFactoryForTesting({});
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    server.on("POST", sendPath, HttpReply::json(R"({"successful":false,"error":"bad address"})"));
    page.sendSummaryNow();
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "failed"; }, 30000));
    EXPECT_TRUE(page.quickSendProblem().contains("bad address")) << page.quickSendProblem().toStdString();
    // This failure came from the service and not from a setting, so it does go away after the
    // hold, and the explanation goes with it.
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "idle"; }, 30000));
    EXPECT_EQ(page.quickSendProblem(), QString());
}

TEST_F(EmailTest, QuickSendSendsOnceThenShowsSentThenIdle)
{
    SessionDetailModel::setQuickSendHoldForTesting(100);
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    server.on("POST", sendPath, HttpReply::json(R"({"successful":true})"));
    page.sendSummaryNow();
    // The state changes within the call, before any answer. That is what lets the second press
    // below be turned away.
    EXPECT_EQ(page.quickSendState(), "sending");
    page.sendSummaryNow();  // pressed again while sending: ignored
    // "sent" lasts only for the hold set above, so the wait has to catch it in that time before
    // the second one looks for "idle".
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "sent"; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "idle"; }, 30000));
    // The list has one entry although the button was pressed twice.
    EXPECT_EQ(recipientsSent(), QStringList{"me@example.com"});
    const QJsonObject arguments = QJsonDocument::fromJson(server.lastRequest().body).object().value("arguments").toObject();
    EXPECT_EQ(arguments.value("subject").toString(), QStringLiteral("📝 Weekly"));
    EXPECT_TRUE(arguments.value("body").toString().contains("Ship")) << "action items go along";
    EXPECT_TRUE(MailedMinutes::contains(session->directoryName()))
        << "minutes mailed by hand are not mailed again by a later pass";
}

TEST_F(EmailTest, QuickSendRejectedShowsTheServiceError)
{
    SessionDetailModel::setQuickSendHoldForTesting(100);
    // Two blanks are not empty, so the quick send takes them for an address and leaves the verdict
    // to the service. The sheet treats the same setting as no address.
    AccountDefaults::setString(QStringLiteral("  "), QStringLiteral("summaryEmailRecipient"));
    server.on("POST", sendPath, HttpReply::json(R"({"successful":false,"error":"bad address"})"));
    page.sendSummaryNow();
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "failed"; }, 30000));
    // The service answered the call; only "successful" in the body tells that the mail was
    // refused. The text of its "error" has to reach the user.
    EXPECT_TRUE(page.quickSendMessage().contains("bad address"));
    EXPECT_EQ(recipientsSent(), QStringList{"  "}) << "the setting goes out untrimmed";
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "idle"; }, 30000));
    EXPECT_FALSE(MailedMinutes::contains(session->directoryName())) << "nothing went out";
}

// A quick send's answer goes to the pages of its own recording: a page that
// shows another one by then shows nothing of it, and back on the recording
// while the send is under way the chip says so and takes no second press,
// on this page or another; a page that shows the recording when the answer
// comes shows how it went, and so does one that opens it afterwards.
TEST_F(EmailTest, AQuickSendsAnswerLandsOnItsOwnRecordingOrNowhere)
{
    // A minute is far longer than the test takes, so "sent" cannot turn into "idle" by itself
    // between the checks below.
    SessionDetailModel::setQuickSendHoldForTesting(60000);
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    HttpReply held = HttpReply::json(R"({"successful":true})");
    // The server keeps this reply back until releaseHeld(), which leaves the send under way for as
    // long as the pages are being switched.
    held.held = true;
    server.on("POST", sendPath, held);
    RecordingSession* other = addSession(QStringLiteral("Other"));
    addNote(other, QStringLiteral("Other summary"));

    page.sendSummaryNow();
    // Waits until the request has reached the server. Switching earlier would test a send that had
    // not yet gone out.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    EXPECT_EQ(page.quickSendState(), "sending");
    page.setSession(other);
    EXPECT_EQ(page.quickSendState(), "idle");
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "sending") << "its send is still under way";
    // The second press, and one more follows from another page. The state belongs to the
    // recording, so both are ignored even though the second page never pressed before.
    page.sendSummaryNow();
    page.setSession(other);
    SessionDetailModel second;
    second.setSession(session);
    EXPECT_EQ(second.quickSendState(), "sending");
    second.sendSummaryNow();

    // Set up after the switches, so it records only what the page is told while it shows the other
    // recording. The answer must send it nothing.
    QSignalSpy changes(&page, &SessionDetailModel::quickSendChanged);
    // One reply was held, so the two extra presses made no request of their own.
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return second.quickSendState() == "sent"; }, 30000));
    EXPECT_EQ(page.quickSendState(), "idle");
    EXPECT_EQ(changes.size(), 0) << "the other recording's page was told";
    EXPECT_EQ(recipientsSent(), QStringList{"me@example.com"}) << "one e-mail";
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "sent") << "the answer that came while another recording was shown";
}

// A quick send that fails at the press (no Gmail linked, as for a new
// user) says so on its recording's page only.
TEST_F(EmailTest, AQuickSendsFailureShowsOnlyOnItsRecordingsPage)
{
    SessionDetailModel::setSenderFactoryForTesting([] { return std::nullopt; });
    // No recipient is set either, but the check for a sender comes first, so the failure is about
    // Gmail. It is there when the call returns, and the page can be switched at once.
    page.sendSummaryNow();
    ASSERT_EQ(page.quickSendState(), "failed");
    RecordingSession* other = addSession(QStringLiteral("Other"));
    addNote(other, QStringLiteral("Other summary"));
    page.setSession(other);
    EXPECT_EQ(page.quickSendState(), "idle");
    EXPECT_EQ(page.quickSendMessage(), QString());
    EXPECT_EQ(page.quickSendProblem(), QString());
    page.setSession(session);
    // The page had forgotten it while the other recording was shown, so the answer is kept by
    // recording and taken up again on opening.
    EXPECT_EQ(page.quickSendState(), "failed") << "its recording's answer, kept";
    EXPECT_EQ(page.quickSendProblem(), QStringLiteral("No Gmail connector — connect Gmail in Settings › Connectors."));
}

// "Send now" on one recording and another opened at once: the answer that
// comes meanwhile is kept for its recording and shows when it opens again
// (Gmail not linked at Composio until the next press or until it is put
// away, a refused send for its hold), while the other recording's page
// shows none of it.
TEST_F(EmailTest, AQuickSendsAnswerThatCameWhileAnotherRecordingWasShownShowsWhenItOpensAgain)
{
    SessionDetailModel::setQuickSendHoldForTesting(60000);
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    // The connections file names no Gmail account: it is looked up as the
    // mail goes out, and Composio lists none.
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u1","composioApiKey":"ck_file"})");
    AccountDefaults::setString(QStringLiteral("u1"), QString::fromLatin1(OvikCloud::composioUserIdKey));
    // An empty list of accounts is a proper answer and means that none is linked. The reply is
    // held so that it comes after the page has moved on.
    HttpReply none = HttpReply::json(R"({"items":[]})");
    none.held = true;
    server.on("GET", "/api/v3/connected_accounts", none);
    RecordingSession* other = addSession(QStringLiteral("Other"));
    addNote(other, QStringLiteral("Other summary"));
    // What a page shows when it opens the recording (gone again at once, so
    // that no page shows it when an answer comes).
    const auto shownOnOpening = [&](RecordingSession* shown) {
        SessionDetailModel opened;
        opened.setSession(shown);
        return opened.quickSendState();
    };

    page.sendSummaryNow();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    page.setSession(other);
    QSignalSpy changes(&page, &SessionDetailModel::quickSendChanged);
    EXPECT_EQ(server.releaseHeld(), 1);
    // The answer arrives while no page shows the recording, so it can be found only if it was
    // stored and not just signalled.
    ASSERT_TRUE(waitUntil([&] { return shownOnOpening(session) == "failed"; }, 30000))
        << "the answer was lost: " << shownOnOpening(session).toStdString();
    EXPECT_EQ(changes.size(), 0) << "the other recording's page was told";
    EXPECT_EQ(page.quickSendState(), "idle");
    EXPECT_EQ(shownOnOpening(other), "idle");
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "failed");
    EXPECT_EQ(page.quickSendProblem(), QStringLiteral("No Gmail connector — connect Gmail in Settings › Connectors."));
    // Going away and back does not wear the answer out: a failure over the connector is kept
    // however often the recording is opened.
    page.setSession(other);
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "failed") << "told until the next press";
    // Put away, it is done with.
    page.dismissQuickSendProblem();
    // Dismissing has to clear the kept answer and not only this page's state, or opening the
    // recording again would bring it back.
    page.setSession(other);
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "idle");

    // A send Composio refuses, answered while another recording is shown:
    // shown when the recording opens again, for its hold, then done with.
    SessionDetailModel::setQuickSendHoldForTesting(100);
    // The account is in the file again, so the next press sends directly instead of looking it up.
    // The file is read at the press, as the page stays the same object.
    home().writeFile(QStringLiteral(".ovik/connections.json"),
                     R"({"userId":"u1","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g"}})");
    HttpReply refused = HttpReply::json(R"({"successful":false,"error":"bad address"})");
    refused.held = true;
    server.on("POST", sendPath, refused);
    page.sendSummaryNow();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    page.setSession(other);
    EXPECT_EQ(server.releaseHeld(), 1);
    // The short looks do not use the answer up: the page opened right after them still shows the
    // failure, and its hold ends there.
    ASSERT_TRUE(waitUntil([&] { return shownOnOpening(session) == "failed"; }, 30000));
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "failed");
    EXPECT_TRUE(page.quickSendProblem().contains("bad address")) << page.quickSendProblem().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page.quickSendState() == "idle"; }, 30000));
    page.setSession(other);
    page.setSession(session);
    EXPECT_EQ(page.quickSendState(), "idle") << "shown for its time, the answer is done with";
    // The server has also received the lookup for the linked account, so only requests to the send
    // path are counted. The first press stopped at the lookup and the second one sent, which makes
    // one.
    int sends = 0;
    for (const HttpRequest& request : server.requests())
        sends += request.path == sendPath ? 1 : 0;
    EXPECT_EQ(sends, 1) << "one e-mail, and none while no Gmail account was listed";
}

// The sheet says what a send did and mails each address once: a second
// press goes only to the addresses that failed or were added since, none
// at all once every chosen one has it; a send that reached anyone drops
// the page's quick send failure.
TEST_F(EmailTest, TheSheetSaysWhatItSentAndMailsEachAddressOnce)
{
    // Leaves a failed quick send on the page, so that the sheet's send has something to clear.
    page.sendSummaryNow();
    ASSERT_EQ(page.quickSendState(), "failed") << "no summary address is set";
    EmailMinutesSheetModel sheet;
    sheet.setPage(&page);
    sheet.setExtraEmails(QStringLiteral("a@example.com, b@example.com"));
    // Read through a reference by the server's reply, so the same address is refused in the first
    // round and taken in the second.
    bool refuseB = true;
    server.setFallback([&refuseB](const HttpRequest& request) {
        const QString to = QJsonDocument::fromJson(request.body).object().value("arguments").toObject().value("recipient_email").toString();
        return refuseB && to == "b@example.com" ? HttpReply::json(R"({"successful":false,"error":"rejected"})")
                                                : HttpReply::json(R"({"successful":true})");
    });
    sheet.send();
    sheet.send();  // while it sends: nothing
    EXPECT_EQ(sheet.resultSummary(), QString());
    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }, 30000));
    // The second call to send() was turned away while the first was running: each address appears
    // once.
    EXPECT_EQ(recipientsSent(), (QStringList{"a@example.com", "b@example.com"}));
    EXPECT_EQ(sheet.resultSummary(), "Sent to 1 of 2 addresses — the others weren't sent (below).");
    // One of the two got its mail, and that is enough to drop the quick send's failure; it does
    // not take a send that reached everyone.
    EXPECT_EQ(page.quickSendState(), "idle");
    EXPECT_EQ(page.quickSendProblem(), QString());
    EXPECT_FALSE(sheet.sentToAll());
    // Sending stays possible because one address is still without its mail. Once the next round
    // has reached it, canSend() turns false with the same addresses entered.
    ASSERT_TRUE(sheet.canSend());

    refuseB = false;
    sheet.send();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }, 30000));
    // The third request goes to the address that was refused, and the one that already had the
    // minutes is left out.
    EXPECT_EQ(recipientsSent(), (QStringList{"a@example.com", "b@example.com", "b@example.com"}));
    EXPECT_EQ(sheet.resultSummary(), "Sent to b@example.com.");
    EXPECT_TRUE(sheet.sentToAll());
    EXPECT_FALSE(sheet.canSend());
    sheet.send();
    EXPECT_FALSE(sheet.isSending());
    EXPECT_EQ(server.requestCount(), 3);

    // Three addresses, of which one is new. The capital letter does not make the second a
    // different address, so only the third gets a mail, and the first three requests are skipped
    // in the check below.
    sheet.setExtraEmails(QStringLiteral("a@example.com, B@example.com, c@example.com"));
    EXPECT_FALSE(sheet.sentToAll());
    sheet.send();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }, 30000));
    EXPECT_EQ(recipientsSent().mid(3), QStringList{"c@example.com"});
    EXPECT_EQ(sheet.resultSummary(), "Sent to c@example.com.");
}

// What the sheet says after a send, by how it went, in both languages.
TEST_F(EmailTest, TheSheetsResultLineInBothLanguages)
{
    // Makes the outcome for one address; a failed one carries an error text, as a real result
    // does.
    const auto result = [](const char* to, bool ok) {
        return EmailSendResult{QString::fromLatin1(to), ok, ok ? std::nullopt : std::optional<QString>("no")};
    };
    // Each row has its own sentence: one address is named, several are counted, a partial success
    // gives both numbers (1 of 3), and a failure differs between a single address and several.
    const struct {
        const char* name;
        QList<EmailSendResult> results;
        const char* english;
        const char* korean;
    } cases[] = {
        {"one", {result("a@x.com", true)}, "Sent to a@x.com.", "a@x.com에게 보냈어요."},
        {"all", {result("a@x.com", true), result("b@x.com", true)}, "Sent to all 2 addresses.", "2곳 모두에 보냈어요."},
        {"some", {result("a@x.com", true), result("b@x.com", false), result("c@x.com", false)},
         "Sent to 1 of 3 addresses — the others weren't sent (below).",
         "3곳 중 1곳에 보냈어요 — 나머지는 보내지 못했어요(아래)."},
        {"theOneFailed", {result("a@x.com", false)}, "It wasn't sent — see why below.",
         "보내지 못했어요 — 이유는 아래에 있어요."},
        {"noneOfThem", {result("a@x.com", false), result("b@x.com", false)}, "None of them was sent — see why below.",
         "한 곳에도 보내지 못했어요 — 이유는 아래에 있어요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmailMinutesSheetModel sheet;
        sheet.setPage(&page);
        EXPECT_EQ(sheet.resultSummary(), QString()) << "nothing before a send";
        // The outcome is handed in directly, so no request is made and the sentence alone is
        // tested. It is worked out at the call, as the change to Korean after the send shows.
        sheet.finishSend(c.results);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(sheet.resultSummary(), QString::fromUtf8(c.english));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(sheet.resultSummary(), QString::fromUtf8(c.korean));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
}

TEST_F(EmailTest, SheetOffersAddressesOnceAndSendsToEachDistinctRecipient)
{
    auto* kim = new SpeakerRecord(QStringLiteral("Kim"), QStringLiteral("#000000"), QStringLiteral("kim@example.com"));
    context()->insert(kim);
    context()->save();
    // The same address as in the speaker's record except for its case. The sheet must offer it
    // once, in the record's spelling and under the speaker.
    AccountDefaults::setString(QStringLiteral("KIM@example.com"), QStringLiteral("summaryEmailRecipient"));
    EmailMinutesSheetModel sheet;
    sheet.setPage(&page);
    ASSERT_EQ(sheet.options().size(), 1) << "the summary recipient equals Kim's address";
    EXPECT_EQ(sheet.options()[0].email, "kim@example.com");
    // The text is split at commas, trimmed, and empty pieces are dropped. The second address is
    // the ticked option in other letters and falls away, so the ticked one comes first, followed
    // by the two new ones as typed.
    sheet.setExtraEmails(QStringLiteral(" lee@example.com ,, Kim@Example.com,park@example.com"));
    EXPECT_EQ(sheet.recipients(), (QList<QString>{"kim@example.com", "lee@example.com", "park@example.com"}));

    server.setFallback([](const HttpRequest& request) {
        const QString to = QJsonDocument::fromJson(request.body).object().value("arguments").toObject().value("recipient_email").toString();
        return to == "lee@example.com" ? HttpReply::json(R"({"successful":false,"error":"rejected"})")
                                       : HttpReply::json(R"({"successful":true})");
    });
    sheet.send();
    EXPECT_TRUE(sheet.isSending());
    // While it sends, the sheet is closed to a second press even though its recipients are valid.
    EXPECT_FALSE(sheet.canSend());
    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }, 30000));
    EXPECT_EQ(recipientsSent(), (QStringList{"kim@example.com", "lee@example.com", "park@example.com"}));
    // The results keep the order of the recipients, so the refused one is the second. Its refusal
    // does not stop the third from being mailed.
    ASSERT_EQ(sheet.results().size(), 3);
    EXPECT_TRUE(sheet.results()[0].success);
    EXPECT_FALSE(sheet.results()[1].success);
    EXPECT_TRUE(sheet.results()[1].errorDescription.value_or(QString()).contains("rejected"));
    // Two of three went out, and that already marks the recording as mailed.
    EXPECT_TRUE(MailedMinutes::contains(session->directoryName()));
}

TEST_F(EmailTest, SheetWithoutOptionsNeedsATypedAddressAndAConnection)
{
    // Blanks count as no address here, so there is neither an option nor a tick to begin with.
    AccountDefaults::setString(QStringLiteral("   "), QStringLiteral("summaryEmailRecipient"));
    EmailMinutesSheetModel sheet;
    sheet.setPage(&page);
    EXPECT_TRUE(sheet.options().isEmpty());
    EXPECT_FALSE(sheet.canSend());
    sheet.setExtraEmails(QStringLiteral("a@example.com"));
    // A typed address is enough for the button. The connection is looked at only when sending,
    // which then fails at once with a message and never enters the sending state.
    EXPECT_TRUE(sheet.canSend());
    SessionDetailModel::setSenderFactoryForTesting([] { return std::nullopt; });
    sheet.send();
    EXPECT_EQ(sheet.errorMessage(), "Gmail isn't connected yet.");
    EXPECT_FALSE(sheet.isSending());
}

TEST_F(EmailTest, UntickingEveryOptionDisablesSending)
{
    AccountDefaults::setString(QStringLiteral("me@example.com"), QStringLiteral("summaryEmailRecipient"));
    EmailMinutesSheetModel sheet;
    sheet.setPage(&page);
    ASSERT_EQ(sheet.options().size(), 1);
    // With no record for the speaker the summary recipient is the one option. It is marked as the
    // fallback and carries the setting's name instead of a person's.
    EXPECT_TRUE(sheet.options()[0].isFallback);
    EXPECT_EQ(sheet.options()[0].name, "Summary Email");
    // The option starts ticked, so taking the tick away leaves no recipient.
    sheet.setSelected(QStringLiteral("me@example.com"), false);
    EXPECT_FALSE(sheet.canSend());
}

// Why a recording on device A has no transcript reaches device B with it.
// A's state goes into the wire, B takes the recording in as the relay does,
// and B's page says what A's says: A's sentence for what its pass found (in
// the language chosen now), no download where no audio was captured, and a
// recording that still waits on A told as waiting there. A wire from a
// device that does not say why is told as it always was.
TEST_F(SessionDetailTest, TheOtherDeviceTellsWhyARecordingHasNoTranscriptAsItsOwnDeviceDoes)
{
    using Reason = ProcessingPipeline::EmptyReason;
    // First the state to give the recording on A, then what B's page must make of it.
    struct Case {
        const char* name;
        // A's state
        bool pending;
        int liveSegments;
        std::optional<QString> source;
        // A function and not a text, because the sentence depends on the language at the moment of
        // the call and the table is built before the loop chooses one.
        std::function<QString()> message;  // what A stored
        std::optional<NoTranscriptReason> reason;
        bool olderDevice;  // A's wire leaves the reason out
        // B's page
        const char* emptyState;
        const char* told;        // the error box; "" for none, "A" for A's own words
        const char* waiting;     // the start of the waiting text; "" for none
        const char* barState;
        bool offersDownload;
    };
    // The first two rows differ in one flag and in the reason: with no audio captured there is
    // nothing to download, while a recording that was too short still has a file on A. The rows
    // for an older device show what the page can say from the source and the pending flag alone.
    const Case cases[] = {
        {"no audio captured", false, 0, QStringLiteral("cloudDiarized:en-US"),
         [] { return FinalPassRunner::noSpeechMessage(Reason::noAudioCaptured, false, false); },
         NoTranscriptReason::noAudio, false, "none", "A", "", "noAudio", false},
        {"too short", false, 0, QStringLiteral("cloudDiarized:en-US"),
         [] { return FinalPassRunner::noSpeechMessage(Reason::noAudioCaptured, false, true); },
         NoTranscriptReason::tooShort, false, "none", "A", "", "otherDevice", true},
        {"no speech", false, 0, QStringLiteral("localFree:en-US"),
         [] { return FinalPassRunner::noSpeechMessage(Reason::noSpeechFound, false); }, NoTranscriptReason::noSpeech,
         false, "none", "A", "", "otherDevice", true},
        {"no speech, the live transcript kept", false, 2, QStringLiteral("live:en-US"),
         [] { return FinalPassRunner::noSpeechMessage(Reason::noSpeechFound, true); }, NoTranscriptReason::noSpeech,
         false, "none", "A", "", "otherDevice", true},
        {"still waiting on A", true, 0, std::nullopt,
         [] { return QStringLiteral("Korean can't be transcribed on this computer, so there's no transcript."); },
         std::nullopt, false, "elsewhere", "", "The device that recorded this hasn't transcribed it yet.",
         "otherDevice", true},
        {"an older device's pass found nothing", false, 0, QStringLiteral("cloudDiarized:en-US"),
         [] { return FinalPassRunner::noSpeechMessage(Reason::noAudioCaptured, false, true); }, std::nullopt, true,
         "none", "No speech was found in this recording.", "", "otherDevice", true},
        {"an older device still waiting", true, 0, std::nullopt, [] { return QStringLiteral("Waiting."); },
         std::nullopt, true, "empty", "", "", "otherDevice", true},
    };
    // B gets a store of its own, so the copy shares no objects with A's session and can know only
    // what the wire carried.
    auto deviceB = ModelContainer::open(home().dataHome() + QStringLiteral("/store/b.store"));
    ASSERT_TRUE(deviceB);
    int made = 0;
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        OvikLanguageResolver::setChoice(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == OvikLanguageChoice::korean ? ", Korean" : ""));
            // Device A.
            RecordingSession* a = addSession(QStringLiteral("Standup"),
                                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            a->setDuration(16);
            a->setNote(new SessionNote(QString()));
            // The segments are stored as not final, which makes them the words of the live
            // transcript and not of a pass.
            for (int i = 0; i < c.liveSegments; ++i)
                a->appendToSegments(new StoredSegment(QStringLiteral("live %1").arg(i), i, i + 1,
                                                      CaptureChannel::microphone, std::nullopt, false));
            a->setTranscriptSource(c.source);
            a->setProcessingError(c.message());
            a->setQualityPassPending(c.pending);
            a->setNoTranscriptReason(c.reason);
            context()->save();
            // The wire is filled from the session as it is now, so it has to be made after all of
            // A's fields are set. The older device is imitated by taking the reason out before
            // encoding.
            SessionWire wire(*a);
            if (c.olderDevice)
                wire.noTranscriptReason.reset();
            // Through the bytes and back, so that a field lost in the encoding shows up as a wrong
            // page on B.
            const std::optional<SessionWire> arrived = SessionWire::decode(wire.encode());
            ASSERT_TRUE(arrived);

            // Device B takes it in as the relay does.
            ModelContext* b = deviceB->mainContext();
            auto* copy = new RecordingSession(arrived->title, SessionSource::voiceMemo, arrived->uid,
                                              QDateTime::currentDateTimeUtc());
            arrived->apply(*copy, *b);
            // Set by hand after apply(): that a recording comes from elsewhere is B's view of it
            // and does not follow from A's state.
            copy->setRecordedElsewhere(true);
            b->insert(copy);
            b->save();
            ++made;

            SessionDetailModel pageA;
            pageA.setSession(a);
            SessionDetailModel page;
            page.setSession(copy);
            EXPECT_EQ(page.emptyTranscriptState(), QString::fromLatin1(c.emptyState));
            // "A" means that A's own page, opened beside B's, supplies the expected sentence;
            // otherwise the table's text is used as it stands.
            const QString told = QString::fromUtf8(c.told) == QLatin1String("A") ? pageA.processingErrorText()
                                                                                    : QString::fromUtf8(c.told);
            // The table holds its fixed sentences in English only, so in Korean just the rows that
            // compare with A's page are checked here.
            if (language == OvikLanguageChoice::english || QString::fromUtf8(c.told) == QLatin1String("A")) {
                EXPECT_EQ(page.hasProcessingError(), !told.isEmpty());
                EXPECT_EQ(page.hasProcessingError() ? page.processingErrorText() : QString(), told);
            }
            // The message is made again in Korean and compared in full, so that A's and B's pages
            // cannot agree on the wrong language.
            if (language == OvikLanguageChoice::korean && QString::fromUtf8(c.told) == QLatin1String("A"))
                EXPECT_EQ(page.processingErrorText(), c.message()) << "not in the language chosen now";
            if (language == OvikLanguageChoice::english)
                EXPECT_EQ(page.waitingMessage().left(qstrlen(c.waiting)), QString::fromUtf8(c.waiting));
            // A comparison with an empty start would pass for any text, so whether there is a
            // waiting text at all is checked separately, and in both languages.
            EXPECT_EQ(page.waitingMessage().isEmpty(), QString::fromUtf8(c.waiting).isEmpty());
            EXPECT_FALSE(page.errorOffersRetry());
            EXPECT_EQ(page.hasSegments(), c.liveSegments > 0);
            EXPECT_EQ(SessionPlayback::barState(copy), QString::fromLatin1(c.barState));
            EXPECT_EQ(SessionPlayback::offersDownload(copy), c.offersDownload);
        }
    }
    // Seven rows in two languages.
    EXPECT_EQ(made, 14);
}

} // namespace

TEST(LibraryTextLists, ATextOpeningWithAByteOrderMarkKeepsIt)
{
    // Written raw or as an escape, and once written back and read again.
    const QString ship = QStringLiteral("\uFEFFShip v2");
    // The mark as its three UTF-8 bytes, as a JSON escape, and as bytes next to an escaped slash
    // in another entry. A C++ hex escape takes in all hex digits after it, so a text that follows
    // the mark directly must not begin with a digit or with a to f.
    const QByteArray forms[] = {
        QByteArray("[\"\xEF\xBB\xBFShip v2\"]"),
        QByteArray("[\"\\ufeffShip v2\"]"),
        QByteArray("[\"\xEF\xBB\xBFShip v2\",\"\\/api\"]"),
    };
    for (const QByteArray& form : forms) {
        const auto decisions = LibraryText::decodeDecisions(form);
        ASSERT_TRUE(decisions) << form.constData();
        EXPECT_EQ(decisions->first(), ship) << form.constData();
    }
    const auto items = LibraryText::decodeActionItems(QByteArray("[{\"text\":\"\xEF\xBB\xBFSend deck\"}]"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->first().text, QStringLiteral("\uFEFFSend deck"));
    // Written out and read back, the mark is still there, so saving the items does not shorten the
    // text.
    const auto again = LibraryText::decodeActionItems(LibraryText::encodeActionItems(*items));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first().text, items->first().text);
    // JSON knows no escape made of a backslash and this character. The list must be refused as a
    // whole and not read as if the backslash or the mark were absent.
    EXPECT_FALSE(LibraryText::decodeDecisions(QByteArray("[\"\\\xEF\xBB\xBF\"]"))) << "a backslash before the mark";
}

// A transcript that came from device A while A still waits: B's page says
// what A waits for beside it (A's pass's transcript, or only its notes), in
// the language chosen now, and drops the line once A's wire tells of
// nothing owed. A's own page says nothing of waiting elsewhere.
TEST_F(SessionDetailTest, BesideATranscriptFromTheOtherDeviceThePageSaysWhatThatDeviceStillMakes)
{
    // A's state, what it still owes according to B's page, and the beginning of the line in both
    // languages.
    struct Case {
        const char* name;
        bool pending;
        bool finalSegments;
        QString source;
        std::optional<NoTranscriptReason> reason;
        const char* waits;
        const char* english;
        const char* korean;
    };
    // What is owed follows from two values. With the pass pending and only live segments it is the
    // transcript; pending with final segments it is the notes. With nothing pending, the line
    // stays away whatever the transcript is.
    const Case cases[] = {
        {"A's pass failed, its live transcript kept", true, false, QStringLiteral("live:en-US"), std::nullopt,
         "transcript", "The transcript below is the one made while recording.", "아래 전사는 녹음하면서 만든 거예요."},
        {"A's notes failed, its pass's transcript kept", true, true, QStringLiteral("cloudDiarized:en-US"),
         std::nullopt, "notes", "The notes are still being made on the device that recorded this.",
         "녹음한 기기에서 아직 노트를 만들고 있어요."},
        {"A's pass found no speech, the live transcript kept", false, false, QStringLiteral("live:en-US"),
         NoTranscriptReason::noSpeech, "", "", ""},
        {"A is done", false, true, QStringLiteral("cloudDiarized:en-US"), std::nullopt, "", "", ""},
    };
    auto deviceB = ModelContainer::open(home().dataHome() + QStringLiteral("/store/b.store"));
    ASSERT_TRUE(deviceB);
    ModelContext* b = deviceB->mainContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A round can end in Korean, so each one begins by choosing English.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        RecordingSession* a = addSession(QStringLiteral("Standup"),
                                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        a->setNote(new SessionNote(QString()));
        a->appendToSegments(new StoredSegment(QStringLiteral("ship it on friday"), 0, 2, CaptureChannel::microphone,
                                              std::nullopt, c.finalSegments));
        a->setTranscriptSource(c.source);
        a->setQualityPassPending(c.pending);
        a->setNoTranscriptReason(c.reason);
        context()->save();
        const std::optional<SessionWire> arrived = SessionWire::decode(SessionWire(*a).encode());
        ASSERT_TRUE(arrived);
        auto* copy = new RecordingSession(arrived->title, SessionSource::voiceMemo, arrived->uid,
                                          QDateTime::currentDateTimeUtc());
        arrived->apply(*copy, *b);
        copy->setRecordedElsewhere(true);
        b->insert(copy);
        b->save();

        SessionDetailModel pageA;
        pageA.setSession(a);
        // A's own page has the same pending pass but no other device to wait for.
        EXPECT_EQ(pageA.waitsElsewhereFor(), QString());
        SessionDetailModel page;
        page.setSession(copy);
        EXPECT_TRUE(page.hasSegments());
        EXPECT_EQ(page.emptyTranscriptState(), "none");
        EXPECT_EQ(page.waitsElsewhereFor(), QString::fromLatin1(c.waits));
        const QString english = QString::fromUtf8(c.english);
        // Only the beginning is compared, as the rest depends on whether the audio is here. Since
        // an empty beginning fits any text, the next check asks whether there should be a line at
        // all.
        EXPECT_EQ(page.elsewhereNoticeText().left(english.size()), english);
        EXPECT_EQ(page.elsewhereNoticeText().isEmpty(), english.isEmpty());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        const QString korean = QString::fromUtf8(c.korean);
        EXPECT_EQ(page.elsewhereNoticeText().left(korean.size()), korean);
        // Nothing failed that B could mend; what A's pass found is A's to tell.
        EXPECT_EQ(page.hasProcessingError(), c.reason == NoTranscriptReason::noSpeech);
        EXPECT_FALSE(page.errorOffersRetry());
        // With the audio downloaded here, the transcript owed can be made
        // here instead; nothing else is offered.
        EXPECT_FALSE(page.elsewhereOffersTranscribing());
        // From here on the audio counts as downloaded. That changes the offer only where a
        // transcript is owed, as audio on B does not help a recording that waits for A's notes.
        LibraryPasses::current().hasLocalAudio = [](RecordingSession*) { return true; };
        EXPECT_EQ(page.elsewhereOffersTranscribing(), QString::fromLatin1(c.waits) == "transcript");
        if (page.elsewhereOffersTranscribing()) {
            // The language is still Korean from the check above, so this ending comes first and
            // the English one after the switch.
            EXPECT_TRUE(page.elsewhereNoticeText().endsWith(QString::fromUtf8("지금 이 기기에서 전사할 수도 있어요.")));
            OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
            EXPECT_TRUE(page.elsewhereNoticeText().endsWith("or transcribe the audio here now."));
            QList<RecordingSession*> started;
            LibraryPasses::current().startFinalPass = [&](RecordingSession* s, const QString&, const QList<QString>&,
                                                          std::optional<bool>) { started.append(s); };
            page.retryTranscription();
            // The pass has to be started for B's copy, not for A's session.
            EXPECT_EQ(started, QList<RecordingSession*>{copy});
        }
        // The next round first expects no offer without audio, so the hook must say no again
        // before it begins.
        LibraryPasses::current().hasLocalAudio = [](RecordingSession*) { return false; };

        // A's pass ends: its notes come, and nothing is owed.
        QSignalSpy changed(&page, &SessionDetailModel::changed);
        a->setQualityPassPending(false);
        a->setNoTranscriptReason(std::nullopt);
        a->note()->setSummaryMarkdown(QStringLiteral("Ship on Friday."));
        // A's state is dated a minute after B's copy, so it is the newer of the two when it is
        // applied.
        a->setUpdatedAt(copy->updatedAt().addSecs(60));
        context()->save();
        SessionWire(*a).apply(*copy, *b);
        b->save();
        // Lets signals that are waiting in the event loop reach the open page and the spy before
        // they are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.waitsElsewhereFor(), QString());
        EXPECT_EQ(page.elsewhereNoticeText(), QString());
        EXPECT_TRUE(page.hasNote());
        // Where something was owed, the line has to disappear from an open page, so at least one
        // signal is required. The other rows had no line to take away.
        if (*c.waits)
            EXPECT_GE(changed.count(), 1);
    }
}

namespace {

// A channel file of the recording (6000 bytes of it) in its folder, and its
// asset.
void addChannelFile(RecordingSession* session, CaptureChannel channel)
{
    // The file goes into the recording's own folder, while the asset keeps a path that starts at
    // that folder. Both are built from the same parts, or the asset would point to no file.
    const QString folder = sessionsDirectory() + QLatin1Char('/') + session->directoryName();
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + toRaw(channel) + QStringLiteral(".m4a"));
    // A fatal check returns from this helper alone, and the calling test runs on. It needs a
    // function that returns nothing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well above the 4096 bytes that are too small to count as audio. The file is closed when the
    // helper returns, so the caller finds all of it on the disk.
    file.write(QByteArray(6000, 'x'));
    session->appendToAudioAssets(
        new AudioAsset(channel, session->directoryName() + QLatin1Char('/') + toRaw(channel) + QStringLiteral(".m4a"), 90));
}

} // namespace

// Another device's recording of which only the microphone's file came: the
// page says which side is here and which is missing, that it has to be sent
// from the device that recorded it, offers the download again and no pass
// (no Retry now, no Transcribe here), beside that device's live words or
// with none. Once the other side's file is here, the pass is offered again.
TEST_F(SessionDetailTest, PartOfAnotherDevicesAudioSaysWhatIsMissingAndOffersNoPass)
{
    // The same half of the audio with and without live words, since the page tells the rest in
    // different places for the two.
    struct Case {
        const char* name;
        int liveWordsEachSide;
        const char* emptyState;      // with the microphone's file alone
        const char* completeState;   // with both
    };
    const Case cases[] = {
        {"no words", 0, "elsewhere", "retry"},
        {"both sides' live words", 1, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        RecordingSession* copy = addSession(QStringLiteral("Release sync"),
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        copy->setRecordedElsewhere(true);
        // Both channels are named as recorded. Comparing these with the files present is how the
        // page can tell that a side is lacking.
        copy->setRecordedChannels(QStringList{"microphone", "systemAudio"});
        copy->setNoTranscriptReason(NoTranscriptReason::waiting);
        for (int i = 0; i < c.liveWordsEachSide; ++i) {
            addSegment(copy, QStringLiteral("Let us ship on Friday."), 0, CaptureChannel::microphone, std::nullopt, false);
            addSegment(copy, QStringLiteral("Friday works."), 2, CaptureChannel::systemAudio, QStringLiteral("Ana"), false);
        }
        addChannelFile(copy, CaptureChannel::microphone);
        context()->save();
        SessionDetailModel page;
        page.setSession(copy);

        EXPECT_EQ(page.partialAudioText(),
                  QStringLiteral("Only part of the audio is on this device: the microphone's audio. The other side's "
                                 "audio has to be sent from the device that recorded this — then download again here. "
                                 "Until then it isn't transcribed here."));
        EXPECT_EQ(page.emptyTranscriptState(), QString::fromLatin1(c.emptyState));
        EXPECT_FALSE(page.elsewhereOffersTranscribing());
        EXPECT_FALSE(page.errorOffersRetry());
        EXPECT_FALSE(page.hasProcessingError());
        // The partial audio text already says what to do. These two lines must not suggest
        // transcribing or downloading as well, as either would contradict it.
        for (const QString& text : {page.waitingMessage(), page.elsewhereNoticeText()}) {
            EXPECT_FALSE(text.contains("transcribe")) << text.toStdString();
            EXPECT_FALSE(text.contains("download")) << text.toStdString();
        }
        // With no words the explanation stands in the transcript's place; with words it stands
        // beside them. One of the two texts is therefore filled and the other empty.
        EXPECT_EQ(page.waitingMessage().isEmpty(), c.liveWordsEachSide > 0);
        EXPECT_EQ(page.elsewhereNoticeText().isEmpty(), c.liveWordsEachSide == 0);
        EXPECT_EQ(page.transcript()->property("count").toInt(), 2 * c.liveWordsEachSide) << "both sides' words stay";
        // One file is enough to play, yet the download stays on offer. Having some audio must not
        // count as having all of it.
        EXPECT_EQ(SessionPlayback::barState(copy), "player");
        EXPECT_TRUE(SessionPlayback::offersDownload(copy)) << "the rest can still come";
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(page.partialAudioText(),
                  QString::fromUtf8("이 기기에는 오디오가 일부만 있어요: 마이크 소리. 상대방 소리는 녹음한 기기에서 "
                                    "보내야 해요 — 보낸 뒤 여기서 다시 가져오세요. 그때까지 여기서는 전사하지 않아요."));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

        // The other side's file comes.
        addChannelFile(copy, CaptureChannel::systemAudio);
        context()->save();
        // The page stays open while the second file comes in. Saving and running the event loop
        // lets it notice.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.partialAudioText(), QString());
        // With both sides here the pass is possible again. It is offered by the card where there
        // are no words, and by the line beside the transcript where there are.
        EXPECT_EQ(page.emptyTranscriptState(), QString::fromLatin1(c.completeState));
        EXPECT_EQ(page.elsewhereOffersTranscribing(), c.liveWordsEachSide > 0);
        EXPECT_FALSE(SessionPlayback::offersDownload(copy));
    }

    // A recording made here with one of its files: nothing is missing here.
    RecordingSession* here = addSession(QStringLiteral("Here"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // The same channels and the same single file, but not marked as recorded elsewhere. No other
    // device could send the rest, so the page says nothing of it and offers the pass on what there
    // is.
    here->setRecordedChannels(QStringList{"microphone", "systemAudio"});
    addChannelFile(here, CaptureChannel::microphone);
    context()->save();
    SessionDetailModel page;
    page.setSession(here);
    EXPECT_EQ(page.partialAudioText(), QString());
    EXPECT_EQ(page.emptyTranscriptState(), "retry");
}

// A pass that found no speech beside the live transcript says "no summary
// was made" only while the page holds no summary: one taken in from another
// device since, or left by an earlier pass, is not denied above itself. The
// same on the device whose pass stored the sentence and on the other.
TEST_F(SessionDetailTest, APageThatFoundNoSpeechSaysNoSummaryWasMadeOnlyWithoutOne)
{
    // Four rounds: made here or taken in, each with and without a summary.
    for (const bool elsewhere : {false, true}) {
        for (const bool summary : {false, true}) {
            SCOPED_TRACE(std::string(elsewhere ? "taken in" : "made here") + (summary ? ", a summary" : ""));
            OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
            RecordingSession* session = addSession(QStringLiteral("Standup"),
                                                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            session->setRecordedElsewhere(elsewhere);
            addSegment(session, QStringLiteral("ship it on friday"), 0, CaptureChannel::microphone, std::nullopt, false);
            addSegment(session, QStringLiteral("friday works"), 2, CaptureChannel::systemAudio, std::nullopt, false);
            // The note exists in every round and only its summary is empty or filled. The sentence
            // must therefore go by the text of the summary and not by whether there is a note.
            addNote(session, summary ? QStringLiteral("Made from the microphone alone.") : QString());
            session->setTranscriptSource(QStringLiteral("live:en-US"));
            session->setNoTranscriptReason(NoTranscriptReason::noSpeech);
            // Here the sentence was stored by this device's own pass. The recording taken in has
            // no stored message, and the page has to arrive at the same words from the reason
            // alone.
            if (!elsewhere)
                session->setProcessingError(FinalPassRunner::noSpeechMessage(ProcessingPipeline::EmptyReason::noSpeechFound,
                                                                             true));
            context()->save();
            SessionDetailModel page;
            page.setSession(session);
            EXPECT_TRUE(page.hasProcessingError());
            EXPECT_TRUE(page.hasNote());
            EXPECT_TRUE(page.processingErrorText().startsWith("The high-quality pass found no speech, so the transcript "
                                                              "your device made while recording was kept — it's below."))
                << page.processingErrorText().toStdString();
            // The stored sentence is the same with and without a summary, so the page has to leave
            // this part out when it shows it.
            EXPECT_EQ(page.processingErrorText().contains("No summary was made"), !summary);
            OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
            EXPECT_EQ(page.processingErrorText().contains(QString::fromUtf8("요약은 만들지 않았어요")), !summary);
        }
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}
