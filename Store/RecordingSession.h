#pragma once

#include "Store/StoredObject.h"
#include "Core/MeetingNotes.h"
#include "Store/SessionEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ovik {

class AudioAsset;
class ModelContext;
class SessionNote;
class StoredSegment;

// One recording or imported item: a meeting, a voice memo, a screenshot read
// by the companion, a day-log wrap-up and the like. Owns its audio files, its
// transcript segments and its note (all deleted with it).
class RecordingSession : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QString stateRaw READ stateRaw WRITE setStateRaw NOTIFY stateRawChanged)
    Q_PROPERTY(QString sourceRaw READ sourceRaw WRITE setSourceRaw NOTIFY sourceRawChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QString directoryName READ directoryName WRITE setDirectoryName NOTIFY directoryNameChanged)
    Q_PROPERTY(QVariant processingError READ processingErrorVariant NOTIFY processingErrorChanged)
    Q_PROPERTY(bool qualityPassPending READ qualityPassPending WRITE setQualityPassPending NOTIFY qualityPassPendingChanged)
    Q_PROPERTY(QVariant meetingApp READ meetingAppVariant NOTIFY meetingAppChanged)
    Q_PROPERTY(QVariant participantsJSON READ participantsJSONVariant NOTIFY participantsJSONChanged)
    Q_PROPERTY(QVariant transcriptSource READ transcriptSourceVariant NOTIFY transcriptSourceChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY updatedAtChanged)
    Q_PROPERTY(bool recordedElsewhere READ recordedElsewhere NOTIFY recordedElsewhereChanged)
    Q_PROPERTY(QVariant audioClearedAt READ audioClearedAtVariant NOTIFY audioClearedAtChanged)
    Q_PROPERTY(QVariant noTranscriptReasonRaw READ noTranscriptReasonVariant NOTIFY noTranscriptReasonRawChanged)
    Q_PROPERTY(QVariant transcriptChannelsRaw READ transcriptChannelsVariant NOTIFY transcriptChannelsRawChanged)
    Q_PROPERTY(QVariant recordedChannelsRaw READ recordedChannelsVariant NOTIFY recordedChannelsRawChanged)
    Q_PROPERTY(QList<QObject*> audioAssets READ audioAssetsObjects NOTIFY audioAssetsChanged)
    Q_PROPERTY(QList<QObject*> segments READ segmentsObjects NOTIFY segmentsChanged)
    Q_PROPERTY(QObject* note READ noteObject NOTIFY noteChanged)
public:
    static constexpr int modelIndex = 0;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { title, createdAt, stateRaw, sourceRaw, duration, directoryName, processingError, qualityPassPending, meetingApp, participantsJSON, updatedAt, transcriptSource, recordedElsewhere, audioClearedAt, noTranscriptReasonRaw, transcriptChannelsRaw, recordedChannelsRaw };
    };
    // Relationship indexes.
    struct Rel {
        enum : int { audioAssets, segments, note };
    };

    // A new session in state recording, duration 0, with no audio, segments
    // or note; `updatedAt` equals `createdAt`. Not inserted.
    RecordingSession(const QString& title, SessionSource source, const QString& directoryName,
                     const QDateTime& createdAt);

    static const ModelInfo& staticModelInfo();

    // A title is one line: line breaks and control characters become
    // spaces, the ends are trimmed, and a blank one is the default title.
    // Titles stored before that rule are read the same way.
    QString title() const;
    void setTitle(const QString& value);
    // The title a recording gets before its notes name it.
    static QString defaultTitle(const QDateTime& createdAt);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& value);
    QString stateRaw() const;
    void setStateRaw(const QString& value);
    QString sourceRaw() const;
    void setSourceRaw(const QString& value);
    double duration() const;
    void setDuration(double value);
    QString directoryName() const;
    void setDirectoryName(const QString& value);
    std::optional<QString> processingError() const;
    void setProcessingError(const std::optional<QString>& value);
    bool qualityPassPending() const;
    void setQualityPassPending(bool value);
    std::optional<QString> meetingApp() const;
    void setMeetingApp(const std::optional<QString>& value);
    std::optional<QByteArray> participantsJSON() const;
    void setParticipantsJSON(const std::optional<QByteArray>& value);
    QDateTime updatedAt() const;
    void setUpdatedAt(const QDateTime& value);
    // What made the stored transcript: the engine's raw name, a colon and
    // the language's locale ("localFree:en-US", "live:en-US",
    // "cloudDiarized:" when the service found the language itself). Absent
    // for transcripts from before it was kept.
    std::optional<QString> transcriptSource() const;
    void setTranscriptSource(const std::optional<QString>& value);
    // Made on another device and taken in from the relay: its audio was
    // never here until it is downloaded. False for recordings made here and
    // for those taken in before it was kept.
    bool recordedElsewhere() const;
    void setRecordedElsewhere(bool value);
    // When the storage janitor removed the recording's audio; absent while
    // it keeps its audio, and for audio removed before it was kept.
    std::optional<QDateTime> audioClearedAt() const;
    void setAudioClearedAt(const std::optional<QDateTime>& value);
    // Why the recording has no final transcript, where a pass or the relay
    // said so (NoTranscriptReason's raw text): what this device's pass found
    // when it found nothing, or what the device that made the recording
    // told. Absent when nothing said so, and for recordings from before it
    // was kept; a text of no reason reads as none.
    std::optional<QString> noTranscriptReasonRaw() const;
    void setNoTranscriptReasonRaw(const std::optional<QString>& value);
    std::optional<NoTranscriptReason> noTranscriptReason() const;
    void setNoTranscriptReason(std::optional<NoTranscriptReason> value);
    // The capture channels whose audio the final pass behind the transcript
    // heard, as their raw texts joined by commas in ascending order
    // ("microphone,systemAudio"). Absent when no pass said so: a live
    // transcript, one taken from an older device, one from before it was
    // kept.
    std::optional<QString> transcriptChannelsRaw() const;
    void setTranscriptChannelsRaw(const std::optional<QString>& value);
    // The same as a list; empty when absent.
    QStringList transcriptChannels() const;
    // Stores `channels` sorted and without repeats; none stores nothing.
    void setTranscriptChannels(const std::optional<QStringList>& channels);
    // The capture channels of the recording's audio files on the device
    // that recorded it, as that device told (raw texts joined by commas in
    // ascending order): a recording taken in from another device holds only
    // the files it downloaded, and knows by this which are still to come.
    // Absent when no device told, and on the device that recorded it (its
    // own audio files tell).
    std::optional<QString> recordedChannelsRaw() const;
    void setRecordedChannelsRaw(const std::optional<QString>& value);
    // The same as a list; empty when absent.
    QStringList recordedChannels() const;
    // Stores `channels` sorted and without repeats; none stores nothing.
    void setRecordedChannels(const std::optional<QStringList>& channels);
    // The sides of a conversation ("microphone", "systemAudio") the audio
    // of `channel` holds: a mixed file holds both, any other text the
    // microphone's.
    static QStringList sidesOf(const QString& channel);
    // The sides of the recording that audio files of `heldChannels` would
    // leave out, for a recording taken in from another device: the sides
    // its recorded channels, its audio files and its segments tell of,
    // less those the held channels hold. Empty for a recording made here,
    // whose own files are all the audio there is, and when `heldChannels`
    // is empty (no audio here at all is told as such elsewhere).
    QStringList sidesMissingFrom(const QStringList& heldChannels) const;
    // The same for the audio files the recording lists here.
    QStringList sidesMissingHere() const;
    // The audio went through a final pass, which kept what it heard: the
    // transcript source names a pass's engine, not the live transcript.
    // With no segments, that pass found no speech.
    bool transcribedByAPass() const;
    // Those of `sessions`, in their order, that are ready or failed and have
    // no transcript: no segments (asked of the store of `context`, so the
    // segments of the others stay unloaded) and no pass that found no
    // speech, and not holding only part of the audio of another device's
    // recording (sidesMissingHere). None when the store cannot be read.
    static QList<RecordingSession*> withoutTranscript(ModelContext* context, const QList<RecordingSession*>& sessions);
    // Members in no particular order.
    QList<AudioAsset*> audioAssets() const;
    void setAudioAssets(const QList<AudioAsset*>& value);
    void appendToAudioAssets(AudioAsset* item);
    void removeFromAudioAssets(AudioAsset* item);
    // Members in no particular order.
    QList<StoredSegment*> segments() const;
    void setSegments(const QList<StoredSegment*>& value);
    void appendToSegments(StoredSegment* item);
    void removeFromSegments(StoredSegment* item);
    SessionNote* note() const;
    void setNote(SessionNote* value);

    // For the views (QML).
    QVariant processingErrorVariant() const; // null when absent
    QVariant meetingAppVariant() const; // null when absent
    QVariant participantsJSONVariant() const; // null when absent
    QVariant transcriptSourceVariant() const; // null when absent
    QVariant audioClearedAtVariant() const; // null when absent
    QVariant noTranscriptReasonVariant() const; // null when absent
    QVariant transcriptChannelsVariant() const; // null when absent
    QVariant recordedChannelsVariant() const; // null when absent
    QList<QObject*> audioAssetsObjects() const;
    QList<QObject*> segmentsObjects() const;
    QObject* noteObject() const;

    // `stateRaw` read exactly; any other text reads as failed.
    SessionState state() const;
    void setState(SessionState value);
    // `sourceRaw` read exactly; any other text reads as voiceMemo.
    SessionSource source() const;
    void setSource(SessionSource value);
    // The participants kept as JSON; absent or undecodable JSON reads as
    // none. Writing an empty list stores nothing.
    QList<MeetingParticipant> participants() const;
    void setParticipants(const QList<MeetingParticipant>& value);
    // Moves `updatedAt` to now.
    void touch();
    // The transcript in order: segments sorted by start (ties in insertion order).
    QList<StoredSegment*> segmentsByStart() const;
    // Replaces the transcript: the segments not in `segments` are deleted
    // (a plain setSegments would leave them in the store, reachable from
    // nowhere). Requires the session to be inserted; the caller saves.
    void replaceSegments(const QList<StoredSegment*>& segments);

signals:
    void titleChanged();
    void createdAtChanged();
    void stateRawChanged();
    void sourceRawChanged();
    void durationChanged();
    void directoryNameChanged();
    void processingErrorChanged();
    void qualityPassPendingChanged();
    void meetingAppChanged();
    void participantsJSONChanged();
    void updatedAtChanged();
    void transcriptSourceChanged();
    void recordedElsewhereChanged();
    void audioClearedAtChanged();
    void noTranscriptReasonRawChanged();
    void transcriptChannelsRawChanged();
    void recordedChannelsRawChanged();
    void audioAssetsChanged();
    void segmentsChanged();
    void noteChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit RecordingSession(Materialize);

    QString m_title;
    QDateTime m_createdAt;
    QString m_stateRaw;
    QString m_sourceRaw;
    double m_duration = 0;
    QString m_directoryName;
    std::optional<QString> m_processingError;
    bool m_qualityPassPending = false;
    std::optional<QString> m_meetingApp;
    std::optional<QByteArray> m_participantsJSON;
    QDateTime m_updatedAt;
    std::optional<QString> m_transcriptSource;
    bool m_recordedElsewhere = false;
    std::optional<QDateTime> m_audioClearedAt;
    std::optional<QString> m_noTranscriptReasonRaw;
    std::optional<QString> m_transcriptChannelsRaw;
    std::optional<QString> m_recordedChannelsRaw;
};

} // namespace ovik
