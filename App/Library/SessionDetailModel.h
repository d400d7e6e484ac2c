#pragma once

#include "App/Library/LibraryPasses.h"
#include "App/Library/MeetingSpeakers.h"
#include "Core/MeetingNotes.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik {

class ComposioEmailSender;
class RecordingSession;
class StoredSegment;

// The transcript rows of a meeting page, one per segment in start order.
// Roles: segment, label, colorIndex (-1: none), email, startText, isFinal,
// text. A change that keeps the segments updates rows in place.
class TranscriptListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    explicit TranscriptListModel(QObject* parent = nullptr);

    struct Row {
        StoredSegment* segment = nullptr;
        QString label;
        int colorIndex = -1;
        QString email;
        QString startText;
        bool isFinal = false;
        QString text;
        friend bool operator==(const Row&, const Row&) = default;
    };
    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The page of one recorded meeting: everything it shows derived from the
// session (header, banners, note cards, speakers, transcript, empty states,
// e-mail notes), and its operations (speaker renaming, participants added
// by hand, retrying the transcript, the quick send). It follows every change
// of the store at once. GUI thread only.
class SessionDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Store/RecordingSession.h")
    Q_PROPERTY(ovik::RecordingSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // The session's title as one line (the page's heading).
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString headerDate READ headerDate NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(bool isMeeting READ isMeeting NOTIFY changed)
    Q_PROPERTY(QString videoCallText READ videoCallText NOTIFY changed)
    Q_PROPERTY(bool showsPlaybackBar READ showsPlaybackBar NOTIFY changed)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)
    // What the running pass does: the transcript and its speakers, or the
    // notes alone from the stored transcript.
    Q_PROPERTY(QString processingText READ processingText NOTIFY changed)
    // The error box: the sentence, and for a pass whose failure this run
    // knows, the service's own words (small, under it), the audio a retry
    // sends, and what the user can do (Settings › API Keys, Retry now). The
    // box is then the page's one explanation: no empty-transcript card below.
    Q_PROPERTY(QString processingError READ processingErrorText NOTIFY changed)
    Q_PROPERTY(bool hasProcessingError READ hasProcessingError NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(QString errorEstimate READ errorEstimate NOTIFY changed)
    Q_PROPERTY(bool errorOffersKeys READ errorOffersKeys NOTIFY changed)
    Q_PROPERTY(bool errorOffersRetry READ errorOffersRetry NOTIFY changed)
    // A quiet line above the notes when they were made by the service asked
    // instead because the first one refused its key (empty otherwise), with
    // the way to the keys.
    Q_PROPERTY(QString notesNotice READ notesNotice NOTIFY changed)
    // Which language and engine made the stored transcript; empty when the
    // recording does not say.
    Q_PROPERTY(QString transcriptSource READ transcriptSourceText NOTIFY changed)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
    // {title, icon, markdown} per note card, in page order.
    Q_PROPERTY(QVariantList noteCards READ noteCards NOTIFY changed)
    Q_PROPERTY(bool showsActionItems READ showsActionItems NOTIFY changed)
    Q_PROPERTY(QObject* note READ noteObject NOTIFY changed)
    Q_PROPERTY(QStringList speakerNames READ speakerNames NOTIFY changed)
    // {name, email (null when none), isSegmentSpeaker}.
    Q_PROPERTY(QVariantList participants READ participantsForView NOTIFY changed)
    Q_PROPERTY(QDateTime sessionStart READ sessionStart NOTIFY changed)
    Q_PROPERTY(QDateTime sessionEnd READ sessionEnd NOTIFY changed)
    Q_PROPERTY(QObject* transcript READ transcript CONSTANT)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY changed)
    // "none" (rows shown or nothing to show), "retry", "waits" (for an
    // engine or language here), "elsewhere" (for the pass of the device that
    // made it) or "empty".
    Q_PROPERTY(QString emptyTranscriptState READ emptyTranscriptState NOTIFY changed)
    Q_PROPERTY(QString retryDescription READ retryDescription NOTIFY changed)
    Q_PROPERTY(QString waitingMessage READ waitingMessage NOTIFY changed)
    // What the device that recorded a transcript shown here still owes:
    // "transcript" (its pass's), "notes" (only the notes), or "" for
    // nothing; with the line the page says of it.
    Q_PROPERTY(QString waitsElsewhereFor READ waitsElsewhereFor NOTIFY changed)
    Q_PROPERTY(QString elsewhereNoticeText READ elsewhereNoticeText NOTIFY changed)
    // With the audio downloaded here, the transcript that device still owes
    // can be made here instead; not from part of it.
    Q_PROPERTY(bool elsewhereOffersTranscribing READ elsewhereOffersTranscribing NOTIFY changed)
    // A recording taken in from another device of which only some channel
    // files are here: which side's audio is here, which is missing, that the
    // rest has to be sent from the device that recorded it, and that
    // nothing is transcribed here from part of it. Empty otherwise.
    Q_PROPERTY(QString partialAudioText READ partialAudioText NOTIFY changed)
    Q_PROPERTY(bool hasNotesForEmail READ hasNotesForEmail NOTIFY changed)
    // Whether the meeting's Markdown (what Share saves or e-mails) has
    // anything in it now: it follows the notes and transcript as they come.
    Q_PROPERTY(bool hasShareText READ hasShareText NOTIFY changed)
    // "idle", "sending", "sent" or "failed".
    Q_PROPERTY(QString quickSendState READ quickSendState NOTIFY quickSendChanged)
    Q_PROPERTY(QString quickSendMessage READ quickSendMessage NOTIFY quickSendChanged)
    // Why the last quick send failed and what to do about it, shown under
    // the chips while the chip says "Failed"; empty otherwise.
    Q_PROPERTY(QString quickSendProblem READ quickSendProblem NOTIFY quickSendChanged)
    Q_PROPERTY(QString summaryRecipient READ summaryRecipient NOTIFY changed)

public:
    explicit SessionDetailModel(QObject* parent = nullptr);
    ~SessionDetailModel() override;

    RecordingSession* session() const;
    void setSession(RecordingSession* session);

    QString title() const;
    QString headerDate() const;
    QString durationText() const;
    bool isMeeting() const;
    QString videoCallText() const;
    bool showsPlaybackBar() const;
    bool isProcessing() const;
    QString processingText() const;
    QString processingErrorText() const;
    bool hasProcessingError() const;
    QString errorDetail() const;
    QString errorEstimate() const;
    bool errorOffersKeys() const;
    bool errorOffersRetry() const;
    QString notesNotice() const;
    QString transcriptSourceText() const;
    bool hasNote() const;
    QVariantList noteCards() const;
    bool showsActionItems() const;
    QObject* noteObject() const;
    QStringList speakerNames() const;
    QList<MeetingPageParticipant> participants() const;
    QVariantList participantsForView() const;
    QDateTime sessionStart() const;
    QDateTime sessionEnd() const;
    QObject* transcript() const { return m_transcript; }
    bool hasSegments() const;
    QString emptyTranscriptState() const;
    QString retryDescription() const;
    QString waitingMessage() const;
    QString waitsElsewhereFor() const;
    QString elsewhereNoticeText() const;
    bool elsewhereOffersTranscribing() const;
    QString partialAudioText() const;
    QString retranscribeEstimate() const;
    std::optional<MeetingNotes> notesForEmail() const;
    bool hasNotesForEmail() const { return notesForEmail().has_value(); }
    bool hasShareText() const;
    QString summaryRecipient() const;

    Q_INVOKABLE void renameSpeaker(const QString& oldName, const QString& newName, const QVariant& email);
    Q_INVOKABLE void addParticipantOnly(const QString& name, const QString& email);
    const QList<AttendeeInfo>& participantOnlyAttendees() const { return m_attendees; }
    Q_INVOKABLE void retryTranscription();
    // Opens Settings at the API keys (the home window's settings sheet).
    Q_INVOKABLE void openKeySettings();

    enum class QuickSend { idle, sending, sent, failed };
    QuickSend quickSend() const { return m_quickSend; }
    QString quickSendState() const;
    QString quickSendMessage() const { return m_quickSendMessage; }
    QString quickSendProblem() const;
    Q_INVOKABLE void sendSummaryNow();
    // The user put the failure away: a failed quick send goes back to idle.
    Q_INVOKABLE void dismissQuickSendProblem();

    // The Gmail sender of the moment; replaceable in tests, as is the time
    // a quick send result stays up (2.5 s).
    using SenderFactory = std::function<std::optional<ComposioEmailSender>()>;
    static void setSenderFactoryForTesting(SenderFactory factory);
    static SenderFactory senderFactory();
    static void setQuickSendHoldForTesting(int milliseconds);
    // Forgets every kept quick send answer (tests, whose recordings share
    // folder names).
    static void forgetQuickSendAnswersForTesting();

    static QString noConnectorMessage();
    static QString noRecipientMessage();

    // How a recording's last quick send went, kept (by folder) until it has
    // been shown for its time, so that the page shows it when the recording
    // opens again: "Sent" and a failed send for the hold, the failures known
    // before sending (no Gmail, no recipient) until the next press or until
    // the user puts them away.
    struct QuickSendAnswer {
        bool failed = false;
        QString message;
        // Shown until the next press, with no hold.
        bool stays = false;
        // Tells this answer from a later one of the same recording.
        int serial = 0;
    };

    // A quick send of the recording in `directoryName` ended: the pages that
    // show that recording now show how (the others, nothing of it), and the
    // answer is kept for when it opens again.
    static void quickSendEnded(const QString& directoryName, const std::optional<QString>& error);
    // The minutes of that recording went out from the e-mail sheet.
    static void minutesMailed(const QString& directoryName);
    // Whether the page shows the recording in `directoryName`.
    bool shows(const QString& directoryName) const;
    // Shows `answer`, a kept answer of the recording shown.
    void showQuickSendAnswer(const QuickSendAnswer& answer);

signals:
    void sessionChanged();
    void changed();
    void quickSendChanged();

private:
    void refresh();
    // How the session's last pass failed, when this run knows it and the
    // session still shows it.
    std::optional<LibraryPasses::Trouble> trouble() const;
    // A finished recording whose transcript a final pass made, empty.
    bool passFoundNoSpeech() const;
    // The sides of another device's recording whose audio is not here while
    // some of its audio is (RecordingSession::sidesMissingHere).
    QStringList sidesMissingHere() const;
    // The sentence of what a pass that found nothing found, from the reason
    // the recording keeps (the other device's, told by the relay).
    std::optional<QString> toldNothingFound() const;
    void setQuickSend(QuickSend state, const QString& message = QString());

    QPointer<RecordingSession> m_session;
    QMetaObject::Connection m_storeConnection;
    TranscriptListModel* m_transcript;
    QList<AttendeeInfo> m_attendees;
    QuickSend m_quickSend = QuickSend::idle;
    QString m_quickSendMessage;
    int m_quickSendGeneration = 0;
};

} // namespace ovik
