#include "App/Library/SessionDetailModel.h"

#include "App/AppServices.h"
#include "App/Library/LibraryPasses.h"
#include "App/Library/LibraryText.h"
#include "App/Library/OvikClipboard.h"
#include "Core/AccountDefaults.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"

#if __has_include("App/Recording/TranscriptionPlan.h")
#include "App/Recording/TranscriptionPlan.h"
#define OVIK_LIBRARY_HAS_TRANSCRIPTION_PLAN 1
#endif

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace ovik {

// ---- transcript rows ----------------------------------------------------------

namespace {

enum TranscriptRole {
    SegmentRole = Qt::UserRole + 1,
    LabelRole,
    ColorIndexRole,
    EmailRole,
    StartTextRole,
    IsFinalRole,
    TextRole,
};

SessionDetailModel::SenderFactory& senderFactoryOverride()
{
    static SessionDetailModel::SenderFactory factory;
    return factory;
}

int& quickSendHoldMs()
{
    static int hold = 2500;
    return hold;
}

constexpr quint32 pageModels = (1u << RecordingSession::modelIndex) | (1u << AudioAsset::modelIndex)
    | (1u << StoredSegment::modelIndex) | (1u << SpeakerRecord::modelIndex) | (1u << SessionNote::modelIndex);

bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The pages alive now, and the recordings (by folder) whose quick send is
// under way: a send's answer goes to the pages that show its recording when
// it comes, whichever page pressed it and whatever they showed meanwhile.
QList<SessionDetailModel*>& livePages()
{
    static QList<SessionDetailModel*> pages;
    return pages;
}

QSet<QString>& quickSendsUnderWay()
{
    static QSet<QString> folders;
    return folders;
}

// The last answer of each recording's quick send, by folder, as the sends
// under way are kept: whichever page shows the recording next shows it.
QHash<QString, SessionDetailModel::QuickSendAnswer>& quickSendAnswers()
{
    static QHash<QString, SessionDetailModel::QuickSendAnswer> answers;
    return answers;
}

// Keeps how the recording's quick send went, in place of its earlier answer.
SessionDetailModel::QuickSendAnswer keepQuickSendAnswer(const QString& directoryName,
                                                        const std::optional<QString>& error)
{
    static int serial = 0;
    SessionDetailModel::QuickSendAnswer answer;
    answer.failed = error.has_value();
    answer.message = error.value_or(QString());
    // Gmail not connected and no recipient stay told until the next press.
    answer.stays = error
        && (*error == SessionDetailModel::noConnectorMessage() || *error == SessionDetailModel::noRecipientMessage());
    answer.serial = ++serial;
    quickSendAnswers().insert(directoryName, answer);
    return answer;
}

void forgetQuickSendAnswer(const QString& directoryName, std::optional<int> serial = std::nullopt)
{
    const auto found = quickSendAnswers().constFind(directoryName);
    if (found != quickSendAnswers().constEnd() && (!serial || found->serial == *serial))
        quickSendAnswers().erase(found);
}

QCoro::Task<> runQuickSend(ComposioEmailSender sender, QString recipient, QString title, QDateTime date,
                           MeetingNotes notes, QString directoryName)
{
    std::optional<QString> error;
    try {
        co_await sender.sendSummary(recipient, title, notes, date);
        // Mailed by hand: a pass that runs again later mails nothing by itself.
        MailedMinutes::insert(directoryName);
    } catch (const std::exception& failure) {
        // Composio lists no Gmail account: told as when nothing names one.
        error = ConnectorError::isNotLinked(failure) ? SessionDetailModel::noConnectorMessage()
                                                     : UserFacingError::message(failure);
    }
    quickSendsUnderWay().remove(directoryName);
    trace(QStringLiteral("library: quick send of ") + directoryName
          + (error ? QStringLiteral(" failed") : QStringLiteral(" sent")));
    SessionDetailModel::quickSendEnded(directoryName, error);
}

} // namespace

TranscriptListModel::TranscriptListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TranscriptListModel::setRows(QList<Row> rows)
{
    bool sameSegments = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameSegments && i < rows.size(); ++i)
        sameSegments = rows[i].segment == m_rows[i].segment;
    if (!sameSegments) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int TranscriptListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TranscriptListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case SegmentRole: return QVariant::fromValue<QObject*>(row.segment);
    case LabelRole: return row.label;
    case ColorIndexRole: return row.colorIndex;
    case EmailRole: return row.email;
    case StartTextRole: return row.startText;
    case IsFinalRole: return row.isFinal;
    case TextRole: return row.text;
    default: return {};
    }
}

QHash<int, QByteArray> TranscriptListModel::roleNames() const
{
    return {{SegmentRole, "segment"},     {LabelRole, "label"},     {ColorIndexRole, "colorIndex"},
            {EmailRole, "email"},         {StartTextRole, "startText"}, {IsFinalRole, "isFinal"},
            {TextRole, "text"}};
}

// ---- the page ------------------------------------------------------------------

RecordingSession* SessionDetailModel::session() const
{
    return m_session;
}

SessionDetailModel::SessionDetailModel(QObject* parent)
    : QObject(parent)
    , m_transcript(new TranscriptListModel(this))
{
    // A waiting recording's page follows the transcription settings at once.
    connect(&AppServices::shared(), &AppServices::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("transcribeLocale") || key == QLatin1String("transcriptionEngine"))
            emit changed();
    });
    // And its pass starting, ending or failing.
    if (const auto& watch = LibraryPasses::current().watchPasses)
        watch(this, [this] { emit changed(); });
    livePages().append(this);
}

SessionDetailModel::~SessionDetailModel()
{
    livePages().removeOne(this);
}

bool SessionDetailModel::shows(const QString& directoryName) const
{
    return m_session && !directoryName.isEmpty() && m_session->directoryName() == directoryName;
}

void SessionDetailModel::quickSendEnded(const QString& directoryName, const std::optional<QString>& error)
{
    const QuickSendAnswer answer = keepQuickSendAnswer(directoryName, error);
    const QList<SessionDetailModel*> pages = livePages();
    for (SessionDetailModel* page : pages)
        if (livePages().contains(page) && page->shows(directoryName))
            page->showQuickSendAnswer(answer);
}

void SessionDetailModel::minutesMailed(const QString& directoryName)
{
    // The minutes went out from the sheet: a quick send's failure shown
    // beside them, or kept for the recording, is no longer the news.
    if (quickSendAnswers().value(directoryName).failed)
        forgetQuickSendAnswer(directoryName);
    const QList<SessionDetailModel*> pages = livePages();
    for (SessionDetailModel* page : pages)
        if (livePages().contains(page) && page->shows(directoryName))
            page->dismissQuickSendProblem();
}

void SessionDetailModel::setSenderFactoryForTesting(SenderFactory factory)
{
    senderFactoryOverride() = std::move(factory);
}

SessionDetailModel::SenderFactory SessionDetailModel::senderFactory()
{
    if (senderFactoryOverride())
        return senderFactoryOverride();
    return [] { return ComposioEmailSender::fromSavedConnections(); };
}

void SessionDetailModel::setQuickSendHoldForTesting(int milliseconds)
{
    quickSendHoldMs() = milliseconds;
}

void SessionDetailModel::forgetQuickSendAnswersForTesting()
{
    quickSendAnswers().clear();
}

QString SessionDetailModel::noConnectorMessage()
{
    return LibraryText::pick("Gmail 커넥터가 없어요", "No Gmail connector");
}

QString SessionDetailModel::noRecipientMessage()
{
    return LibraryText::pick("받는 사람 이메일이 설정되지 않았어요", "No summary recipient set");
}

void SessionDetailModel::setSession(RecordingSession* session)
{
    if (m_session == session)
        return;
    disconnect(m_storeConnection);
    m_session = session;
    m_attendees.clear();
    // The chip starts afresh on every recording: nothing of another one's
    // send shows here; a send of this one still under way shows as such
    // (its answer comes here when it ends), and the answer that came while
    // another recording was shown shows now.
    ++m_quickSendGeneration;
    const QString folder = session ? session->directoryName() : QString();
    const bool underWay = session && quickSendsUnderWay().contains(folder);
    m_quickSend = underWay ? QuickSend::sending : QuickSend::idle;
    m_quickSendMessage.clear();
    const auto kept = session && !underWay ? quickSendAnswers().constFind(folder) : quickSendAnswers().constEnd();
    if (kept != quickSendAnswers().constEnd()) {
        const QuickSendAnswer answer = *kept;
        showQuickSendAnswer(answer);
    } else {
        emit quickSendChanged();
    }
    if (session) {
        if (ModelContext* context = session->modelContext())
            m_storeConnection = connect(context, &ModelContext::objectsChanged, this, [this](quint32 mask) {
                if (mask & pageModels)
                    refresh();
            });
        else
            m_storeConnection = connect(session, &StoredObject::propertyWritten, this, &SessionDetailModel::refresh);
    }
    emit sessionChanged();
    refresh();
}

void SessionDetailModel::refresh()
{
    QList<TranscriptListModel::Row> rows;
    if (m_session && !m_session->isDeleted()) {
        const SpeakerData data =
            SpeakerData::of(*m_session, MeetingSpeakers::allSpeakerRecords(m_session->modelContext()));
        rows.reserve(data.segments.size());
        for (StoredSegment* segment : data.segments) {
            TranscriptListModel::Row row;
            row.segment = segment;
            row.label = speakerLabel(*segment);
            row.colorIndex = data.colorOf(*segment);
            row.email = data.emailsByName.value(row.label.toLower());
            row.startText = LibraryText::minutesSeconds(segment->start());
            row.isFinal = segment->isFinal();
            row.text = segment->text();
            rows.append(row);
        }
    }
    m_transcript->setRows(std::move(rows));
    emit changed();
}

QString SessionDetailModel::title() const
{
    return m_session ? m_session->title() : QString();
}

bool SessionDetailModel::hasShareText() const
{
    return m_session && !m_session->isDeleted() && hasMeetingMarkdown(*m_session);
}

QString SessionDetailModel::headerDate() const
{
    return m_session ? LibraryText::monthDayTime(m_session->createdAt()) : QString();
}

QString SessionDetailModel::durationText() const
{
    return m_session ? LibraryText::minutesSeconds(m_session->duration()) : QString();
}

bool SessionDetailModel::isMeeting() const
{
    return m_session && m_session->source() == SessionSource::macMeeting;
}

QString SessionDetailModel::videoCallText() const
{
    if (!m_session)
        return {};
    if (const std::optional<QString> app = m_session->meetingApp())
        return LibraryText::pick("영상 통화 · ", "Video call · ") + *app;
    return LibraryText::pick("영상 통화", "Video call");
}

bool SessionDetailModel::showsPlaybackBar() const
{
    if (!m_session)
        return false;
    const SessionSource source = m_session->source();
    return !m_session->audioAssets().isEmpty()
        || (source != SessionSource::screenshot && source != SessionSource::dayLog);
}

bool SessionDetailModel::isProcessing() const
{
    // Also while a retried pass runs (the recording stays ready meanwhile).
    if (!m_session)
        return false;
    if (m_session->state() == SessionState::processing)
        return true;
    const auto& running = LibraryPasses::current().passRunning;
    return running && running(m_session);
}

std::optional<LibraryPasses::Trouble> SessionDetailModel::trouble() const
{
    const auto& of = LibraryPasses::current().passTrouble;
    if (!m_session || !of)
        return std::nullopt;
    return of(m_session);
}

QString SessionDetailModel::transcriptSourceText() const
{
#ifdef OVIK_LIBRARY_HAS_TRANSCRIPTION_PLAN
    if (m_session && !m_session->segments().isEmpty())
        return ovik::transcriptSourceText(m_session->transcriptSource());
#endif
    return QString();
}

QString SessionDetailModel::processingErrorText() const
{
    if (!m_session)
        return QString();
    // A failure this run knows is told in today's words (the language now,
    // the next automatic try).
    if (const std::optional<LibraryPasses::Trouble> known = trouble())
        return known->message;
    // What a pass that found nothing found is told as the recording stands
    // now (a summary that came since, today's language), not in the words
    // stored when it ran.
    if (const std::optional<QString> told = toldNothingFound())
        return *told;
    if (m_session->processingError())
        return *m_session->processingError();
    if (passFoundNoSpeech())
        return LibraryText::pick("녹음에서 말소리를 찾지 못했어요.", "No speech was found in this recording.");
    return QString();
}

bool SessionDetailModel::passFoundNoSpeech() const
{
    // The device that ran such a pass keeps its message; the others tell
    // the same from the empty transcript the pass left.
    return m_session && m_session->state() == SessionState::ready && !m_session->qualityPassPending()
        && m_session->transcribedByAPass() && !hasSegments();
}

std::optional<QString> SessionDetailModel::toldNothingFound() const
{
    // What the device that made the recording found, in its words.
    const auto& told = LibraryPasses::current().toldNothingFound;
    if (!m_session || !told || m_session->state() != SessionState::ready)
        return std::nullopt;
    return told(m_session);
}

bool SessionDetailModel::hasProcessingError() const
{
    // A recording waiting for a language or an engine says why once, in its
    // transcript's place, in the words of the settings chosen now.
    return m_session
        && (m_session->processingError().has_value() || passFoundNoSpeech() || toldNothingFound().has_value())
        && emptyTranscriptState() != QLatin1String("waits");
}

QString SessionDetailModel::processingText() const
{
    if (LibraryPasses::current().owesOnlyNotes(m_session))
        return LibraryText::pick("전사는 저장돼 있어요 — 노트를 만들고 있어요…",
                                 "The transcript is saved — making the notes…");
    // Only the cloud engine tells speakers apart; the on-device one
    // transcribes alone.
    const auto& separates = LibraryPasses::current().passSeparatesSpeakers;
    if (separates && separates(m_session))
        return LibraryText::pick("고품질 전사와 화자 분리를 진행하고 있어요…",
                                 "High-quality transcription & speaker separation in progress…");
    return LibraryText::pick("이 컴퓨터에서 녹음을 전사하고 있어요…", "Transcribing the recording on this computer…");
}

QString SessionDetailModel::errorDetail() const
{
    const std::optional<LibraryPasses::Trouble> known = trouble();
    if (!known || known->detail.isEmpty())
        return QString();
    // A line or three; a long reply (an HTML page) is cut.
    return LibraryText::pick("자세히: ", "Details: ") + TextCharacters::prefix(known->detail, 300);
}

QString SessionDetailModel::errorEstimate() const
{
    // What the next pass sends to the cloud: nothing to transcribe when only
    // the notes are owed (they are made from the stored transcript).
    const LibraryPasses& passes = LibraryPasses::current();
    if (!trouble() || !passes.cloudEngineSelected() || passes.owesOnlyNotes(m_session))
        return QString();
    return retranscribeEstimate();
}

bool SessionDetailModel::errorOffersKeys() const
{
    const std::optional<LibraryPasses::Trouble> known = trouble();
    return known && known->offersKeys;
}

bool SessionDetailModel::errorOffersRetry() const
{
    const std::optional<LibraryPasses::Trouble> known = trouble();
    return known && known->offersRetry;
}

QString SessionDetailModel::notesNotice() const
{
    const auto& of = LibraryPasses::current().notesNotice;
    if (!m_session || !of)
        return QString();
    const std::optional<LibraryPasses::Trouble> notice = of(m_session);
    return notice ? notice->message : QString();
}

bool SessionDetailModel::hasNote() const
{
    return m_session && m_session->note();
}

QObject* SessionDetailModel::noteObject() const
{
    return m_session ? m_session->note() : nullptr;
}

QVariantList SessionDetailModel::noteCards() const
{
    QVariantList cards;
    const SessionNote* note = m_session ? m_session->note() : nullptr;
    if (!note)
        return cards;
    const auto card = [](const QString& title, const char* icon, const QString& markdown) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("markdown"), markdown}};
    };
    if (present(note->enhancedMarkdown()))
        cards.append(card(LibraryText::pick("내 노트 (정리 완료)", "My Notes (finalized)"), "sparkles",
                          *note->enhancedMarkdown()));
    else if (!note->roughMarkdown().isEmpty())
        cards.append(card(LibraryText::pick("내 노트", "My Notes"), "square.and.pencil", note->roughMarkdown()));
    if (present(note->summaryMarkdown()))
        cards.append(card(LibraryText::pick("회의 요약", "Meeting Summary"), "doc.text.fill", *note->summaryMarkdown()));
    const QList<QString> decisions = LibraryText::decodeDecisions(note->decisionsJSON()).value_or(QList<QString>());
    if (!decisions.isEmpty()) {
        QStringList lines;
        for (const QString& decision : decisions)
            lines.append(QStringLiteral("\u2022 ") + decision);
        cards.append(card(LibraryText::pick("결정사항", "Decisions"), "checkmark.seal.fill", lines.join(QLatin1Char('\n'))));
    }
    return cards;
}

bool SessionDetailModel::showsActionItems() const
{
    const SessionNote* note = m_session ? m_session->note() : nullptr;
    if (!note)
        return false;
    const auto items = LibraryText::decodeActionItems(note->actionItemsJSON());
    return items && !items->isEmpty();
}

QStringList SessionDetailModel::speakerNames() const
{
    if (!m_session)
        return {};
    return QStringList(SpeakerData::of(*m_session, {}).speakers);
}

QList<MeetingPageParticipant> SessionDetailModel::participants() const
{
    if (!m_session)
        return {};
    const SpeakerData data = SpeakerData::of(*m_session, MeetingSpeakers::allSpeakerRecords(m_session->modelContext()));
    return MeetingSpeakers::participantList(*m_session, data.speakers, data.emailsByName, m_attendees);
}

QVariantList SessionDetailModel::participantsForView() const
{
    QVariantList list;
    for (const MeetingPageParticipant& participant : participants())
        list.append(QVariantMap{{QStringLiteral("name"), participant.name},
                                {QStringLiteral("email"), participant.email ? QVariant(*participant.email) : QVariant()},
                                {QStringLiteral("isSegmentSpeaker"), participant.isSegmentSpeaker}});
    return list;
}

QDateTime SessionDetailModel::sessionStart() const
{
    return m_session ? m_session->createdAt() : QDateTime();
}

QDateTime SessionDetailModel::sessionEnd() const
{
    if (!m_session)
        return {};
    return m_session->createdAt().addMSecs(qint64(std::max(m_session->duration(), 60.0) * 1000));
}

bool SessionDetailModel::hasSegments() const
{
    return m_transcript->rowCount() > 0;
}

QString SessionDetailModel::emptyTranscriptState() const
{
    if (!m_session || hasSegments() || m_session->state() != SessionState::ready || isProcessing())
        return QStringLiteral("none");
    // A pass ran and heard nothing (here, or on the device that made the
    // recording): the page says so (its stored message, or the one of what
    // that device found) and neither promises a transcript nor offers the
    // pass again.
    if ((m_session->transcribedByAPass() || toldNothingFound()) && !m_session->qualityPassPending())
        return QStringLiteral("none");
    // Part of another device's audio: the rest, or the transcript, comes
    // from there; nothing is transcribed here from part of it.
    if (!sidesMissingHere().isEmpty())
        return QStringLiteral("elsewhere");
    if (m_session->qualityPassPending() || LibraryPasses::current().hasLocalAudio(m_session)) {
        // "waits": the chosen engine cannot transcribe it; the page says why
        // and the ways once, and a way chosen starts the pass by itself.
        if (!LibraryPasses::current().passAvailable())
            return QStringLiteral("waits");
        // A failed pass is explained once, in the error box with its actions.
        if (trouble())
            return QStringLiteral("none");
        return QStringLiteral("retry");
    }
    // "elsewhere": the device that made it still waits for its pass; the
    // transcript comes from there.
    if (m_session->noTranscriptReason() == NoTranscriptReason::waiting)
        return QStringLiteral("elsewhere");
    return QStringLiteral("empty");
}

QString SessionDetailModel::waitingMessage() const
{
    const QString state = emptyTranscriptState();
    if (state == QLatin1String("elsewhere") && !sidesMissingHere().isEmpty())
        return LibraryText::pick("녹음한 기기에서 전사가 끝나면 여기에 나타나요.",
                                 "The transcript shows up here once the device that recorded this has made it.");
    if (state == QLatin1String("elsewhere"))
        return LibraryText::pick("녹음한 기기에서 아직 전사하지 않았어요. 그 기기에서 전사가 끝나면 여기에 나타나요 — "
                                 "위에서 오디오를 가져와 이 기기에서 전사할 수도 있어요.",
                                 "The device that recorded this hasn't transcribed it yet. The transcript shows up "
                                 "here once it has — or download the audio above and transcribe it here.");
    return state == QLatin1String("waits") ? LibraryPasses::current().waitingMessage() : QString();
}

QString SessionDetailModel::waitsElsewhereFor() const
{
    // Told beside a transcript that came from the device that recorded it;
    // without one the empty-transcript state tells the wait. Not while a
    // pass runs here, or while this device waits for one of its own.
    if (!m_session || !hasSegments() || isProcessing() || m_session->qualityPassPending())
        return {};
    switch (m_session->noTranscriptReason().value_or(NoTranscriptReason::noSpeech)) {
    case NoTranscriptReason::waiting: return QStringLiteral("transcript");
    case NoTranscriptReason::waitingForNotes: return QStringLiteral("notes");
    default: return {};
    }
}

QString SessionDetailModel::elsewhereNoticeText() const
{
    const QString waits = waitsElsewhereFor();
    if (waits == QLatin1String("notes"))
        return LibraryText::pick("녹음한 기기에서 아직 노트를 만들고 있어요.",
                                 "The notes are still being made on the device that recorded this.");
    if (waits != QLatin1String("transcript"))
        return {};
    if (!sidesMissingHere().isEmpty())
        return LibraryText::pick("아래 전사는 녹음하면서 만든 거예요. 그 기기에서 최종 전사가 끝나면 여기에 나타나요.",
                                 "The transcript below is the one made while recording. The final one shows up here "
                                 "once that device has made it.");
    if (elsewhereOffersTranscribing())
        return LibraryText::pick("아래 전사는 녹음하면서 만든 거예요. 그 기기에서 최종 전사가 끝나면 여기에 나타나요 — "
                                 "지금 이 기기에서 전사할 수도 있어요.",
                                 "The transcript below is the one made while recording. The final one shows up "
                                 "here once that device has made it — or transcribe the audio here now.");
    return LibraryText::pick("아래 전사는 녹음하면서 만든 거예요. 그 기기에서 최종 전사가 끝나면 여기에 나타나요 — "
                             "위에서 오디오를 가져와 이 기기에서 전사할 수도 있어요.",
                             "The transcript below is the one made while recording. The final one shows up here "
                             "once that device has made it — or download the audio above and transcribe it here.");
}

bool SessionDetailModel::elsewhereOffersTranscribing() const
{
    if (waitsElsewhereFor() != QLatin1String("transcript"))
        return false;
    const LibraryPasses& passes = LibraryPasses::current();
    return passes.hasLocalAudio(m_session) && passes.passAvailable() && sidesMissingHere().isEmpty();
}

QStringList SessionDetailModel::sidesMissingHere() const
{
    if (!m_session || m_session->isDeleted() || !m_session->recordedElsewhere()
        || !LibraryPasses::current().hasLocalAudio(m_session))
        return {};
    return m_session->sidesMissingHere();
}

QString SessionDetailModel::partialAudioText() const
{
    const QStringList missing = sidesMissingHere();
    if (missing.isEmpty())
        return {};
    const auto named = [](const QStringList& sides, bool first) {
        QStringList names;
        for (const QString& side : sides) {
            const bool other = side == toRaw(CaptureChannel::systemAudio);
            names.append(other ? LibraryText::pick("상대방 소리", first ? "The other side's audio" : "the other side's audio")
                               : LibraryText::pick("마이크 소리", first ? "The microphone's audio" : "the microphone's audio"));
        }
        return names.join(LibraryText::pick("와 ", " and "));
    };
    QStringList held;
    for (const AudioAsset* asset : m_session->audioAssets())
        for (const QString& side : RecordingSession::sidesOf(asset->channelRaw()))
            if (!held.contains(side) && !missing.contains(side))
                held.append(side);
    held.sort();
    QString text = LibraryText::pick("이 기기에는 오디오가 일부만 있어요: ", "Only part of the audio is on this device: ")
        + named(held, false) + LibraryText::pick(". ", ". ") + named(missing, true)
        + LibraryText::pick("는 녹음한 기기에서 보내야 해요 — 보낸 뒤 여기서 다시 가져오세요.",
                            " has to be sent from the device that recorded this — then download again here.");
    // Nor is a transcript made here from part of it.
    if (!m_session->transcribedByAPass() || m_session->segments().isEmpty())
        text += LibraryText::pick(" 그때까지 여기서는 전사하지 않아요.", " Until then it isn't transcribed here.");
    return text;
}

QString SessionDetailModel::retranscribeEstimate() const
{
    if (!m_session)
        return {};
    const QString amount = LibraryText::audioAmount(LibraryPasses::current().billableAudioSeconds({m_session.data()}));
    if (amount.isEmpty())
        return {};
    return LibraryText::pick("다시 전사할 오디오 약 ", "About ") + amount
        + LibraryText::pick(" — 채널 합산, 과금 기준이에요.",
                            " of audio to re-transcribe — channels summed, which is what gets billed.");
}

QString SessionDetailModel::retryDescription() const
{
    // How the pass runs with the chosen engine; the billed amount only
    // where the cloud bills it.
    const LibraryPasses& passes = LibraryPasses::current();
    QString description = passes.retryDescription();
    if (passes.cloudEngineSelected() && m_session && !m_session->qualityPassPending())
        // Nothing tries again by itself a recording that no longer waits
        // for its pass: no promise of it.
        description = LibraryText::pick("오디오는 이 기기에 그대로 있어요. 지금 다시 전사할 수 있어요.",
                                        "The audio is still on this device — it can be transcribed again now.");
    else if (description.isEmpty())
        description = LibraryText::pick("오디오는 이 기기에 그대로 있어요. 연결되면 자동으로 다시 시도하고, 지금 바로 시켜도 돼요.",
                                        "The audio is still on this device. OVIK retries automatically once it can "
                                        "reach the network — or start it now.");
    if (!passes.cloudEngineSelected())
        return description;
    return description + QLatin1Char('\n') + retranscribeEstimate();
}

void SessionDetailModel::retryTranscription()
{
    if (!m_session)
        return;
    LibraryPasses& passes = LibraryPasses::current();
    passes.startFinalPass(m_session, passes.ownerName(), passes.languageHints(), std::nullopt);
}

void SessionDetailModel::openKeySettings()
{
    // Settings opens on the field of the key that was refused.
    std::optional<LibraryPasses::Trouble> known = trouble();
    if (!known && LibraryPasses::current().notesNotice)
        known = LibraryPasses::current().notesNotice(m_session);
    QVariantMap info;
    if (known && !known->keyKind.isEmpty())
        info.insert(QStringLiteral("field"), known->keyKind);
    AppServices::shared().postNotification(QStringLiteral("ovik.openSettings.apiKeys"), info);
}

std::optional<MeetingNotes> SessionDetailModel::notesForEmail() const
{
    const SessionNote* note = m_session ? m_session->note() : nullptr;
    if (!note || !present(note->summaryMarkdown()))
        return std::nullopt;
    MeetingNotes notes;
    notes.title = m_session->title();
    notes.summaryMarkdown = *note->summaryMarkdown();
    notes.decisions = LibraryText::decodeDecisions(note->decisionsJSON()).value_or(QList<QString>());
    notes.actionItems =
        LibraryText::decodeActionItems(note->actionItemsJSON()).value_or(QList<MeetingNotes::ActionItem>());
    notes.enhancedNotesMarkdown = note->enhancedMarkdown();
    return notes;
}

QString SessionDetailModel::summaryRecipient() const
{
    return AccountDefaults::string(QStringLiteral("summaryEmailRecipient")).value_or(QString());
}

void SessionDetailModel::renameSpeaker(const QString& oldName, const QString& newName, const QVariant& email)
{
    if (!m_session)
        return;
    const std::optional<QString> mail = email.isNull() || !email.isValid() ? std::nullopt
                                                                             : std::optional<QString>(email.toString());
    MeetingSpeakers::renameSpeaker(*m_session, MeetingSpeakers::allSpeakerRecords(m_session->modelContext()), oldName,
                                   newName, mail);
    refresh();
}

void SessionDetailModel::addParticipantOnly(const QString& name, const QString& email)
{
    if (!m_session)
        return;
    MeetingSpeakers::addParticipantOnly(*m_session, MeetingSpeakers::allSpeakerRecords(m_session->modelContext()),
                                        m_attendees, name, email);
    refresh();
}

QString SessionDetailModel::quickSendState() const
{
    switch (m_quickSend) {
    case QuickSend::idle: return QStringLiteral("idle");
    case QuickSend::sending: return QStringLiteral("sending");
    case QuickSend::sent: return QStringLiteral("sent");
    case QuickSend::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

QString SessionDetailModel::quickSendProblem() const
{
    if (m_quickSend != QuickSend::failed)
        return {};
    // The two failures before sending say where the missing piece is set.
    if (m_quickSendMessage == noConnectorMessage())
        return m_quickSendMessage
            + LibraryText::pick(" — 설정 › 커넥터에서 Gmail을 연결해 주세요.", " — connect Gmail in Settings › Connectors.");
    if (m_quickSendMessage == noRecipientMessage())
        return m_quickSendMessage
            + LibraryText::pick(" — 설정 › 요약 메일에 받을 주소를 적어 주세요.",
                                " — enter the address in Settings › Summary Email.");
    return m_quickSendMessage;
}

void SessionDetailModel::setQuickSend(QuickSend state, const QString& message)
{
    if (state == m_quickSend && message == m_quickSendMessage)
        return;
    m_quickSend = state;
    m_quickSendMessage = message;
    emit quickSendChanged();
}

void SessionDetailModel::sendSummaryNow()
{
    const std::optional<MeetingNotes> notes = notesForEmail();
    if (!notes || m_quickSend == QuickSend::sending || quickSendsUnderWay().contains(m_session->directoryName()))
        return;
    ++m_quickSendGeneration;
    const QString folder = m_session->directoryName();
    // A new press: the earlier answer is no longer the news.
    forgetQuickSendAnswer(folder);
    const QString recipient = summaryRecipient();
    const std::optional<ComposioEmailSender> sender = senderFactory()();
    // Neither failure has a timer: the chip shows "Failed" until the next
    // press, also when the recording opens again after another.
    if (!sender) {
        showQuickSendAnswer(keepQuickSendAnswer(folder, noConnectorMessage()));
        return;
    }
    if (recipient.isEmpty()) {
        showQuickSendAnswer(keepQuickSendAnswer(folder, noRecipientMessage()));
        return;
    }
    setQuickSend(QuickSend::sending);
    quickSendsUnderWay().insert(folder);
    runQuickSend(*sender, recipient, m_session->title(), m_session->createdAt(), *notes, m_session->directoryName());
}

void SessionDetailModel::dismissQuickSendProblem()
{
    if (m_quickSend != QuickSend::failed)
        return;
    ++m_quickSendGeneration;
    if (m_session && quickSendAnswers().value(m_session->directoryName()).failed)
        forgetQuickSendAnswer(m_session->directoryName());
    setQuickSend(QuickSend::idle);
}

void SessionDetailModel::showQuickSendAnswer(const QuickSendAnswer& answer)
{
    setQuickSend(answer.failed ? QuickSend::failed : QuickSend::sent, answer.message);
    // Gmail not connected stays told until the next press, as it does when
    // it is known before sending.
    if (answer.stays || !m_session)
        return;
    // Back to idle after the hold, unless another press or another
    // recording came meanwhile; shown for its time, the answer is done with.
    const int generation = m_quickSendGeneration;
    const QString folder = m_session->directoryName();
    const int serial = answer.serial;
    QTimer::singleShot(quickSendHoldMs(), this, [this, generation, folder, serial] {
        if (generation != m_quickSendGeneration)
            return;
        forgetQuickSendAnswer(folder, serial);
        setQuickSend(QuickSend::idle);
    });
}

} // namespace ovik
