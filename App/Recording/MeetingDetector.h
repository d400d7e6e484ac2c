#pragma once

#include "Capture/MicActivity.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace ovik {

// Notices when a meeting application starts using the microphone and
// announces it once, so that the notch can offer to record it. Polls every 3
// seconds; never announces a process that was already recording when
// detection started, and stays quiet while a recording runs, while an
// announcement waits for an answer, and during a snooze. GUI thread only.
class MeetingDetector : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingLabel READ pendingLabel NOTIFY pendingChanged)
    Q_PROPERTY(QDateTime snoozedUntil READ snoozedUntil WRITE setSnoozedUntil NOTIFY snoozedUntilChanged)

public:
    struct DetectedMeeting {
        QString label;                     // of the application that started recording
        std::optional<QString> meetingApp; // the one desktop meeting client running, if any
        friend bool operator==(const DetectedMeeting&, const DetectedMeeting&) = default;
    };
    // Shows the meeting prompt for an announcement; answers whether a prompt
    // is now on screen. When none shows (no prompt surface, or it is busy),
    // the detector releases the announcement at once, so that later meetings
    // are still announced.
    using Handler = std::function<bool(const DetectedMeeting&)>;
    // Whether a recording is under way.
    using RecordingTest = std::function<bool()>;

    // Where the detector looks; replaceable in tests. `inputUsers` may run
    // on any thread; the others run on the GUI thread.
    struct Sources {
        // The processes recording from an input, with their application ids.
        std::function<QList<MicActivity::MicUser>()> inputUsers;
        // The application ids of the running applications.
        std::function<QList<QString>()> runningApplications;
        std::function<QDateTime()> now;
    };
    // The desktop's: the sound server's record streams and the window
    // system's clients, their Linux names turned into application ids.
    static Sources systemSources();

    explicit MeetingDetector(QObject* parent = nullptr);
    ~MeetingDetector() override;
    void setSources(Sources sources);

    std::optional<DetectedMeeting> pending() const { return m_pending; }
    void setPending(const std::optional<DetectedMeeting>& meeting);
    bool hasPending() const { return m_pending.has_value(); }
    QString pendingLabel() const { return m_pending ? m_pending->label : QString(); }

    Handler onDetect;

    QSet<int32_t> knownPIDs() const { return m_knownPIDs; }
    void setKnownPIDs(const QSet<int32_t>& pids);

    QDateTime snoozedUntil() const { return m_snoozedUntil; }
    void setSnoozedUntil(const QDateTime& until);

    bool isStarted() const { return m_pollTimer != nullptr; }
    // Started, and the users recording at the start are known.
    bool isPolling() const;

    // Starts detection once; a second call changes nothing. The first scan
    // comes 3 seconds later.
    void start(RecordingTest isRecording);

    // One tick over the given users of audio input.
    void scan(const QList<MicActivity::MicUser>& users, const RecordingTest& isRecording);

    // The label of the first prefix that begins `bundleID` (letter case
    // counts); nothing when none does.
    static std::optional<QString> label(const QString& bundleID);
    // The one desktop meeting application that is running, or nothing (none,
    // or several different ones).
    std::optional<QString> runningMeetingApp() const;

    static const QList<QPair<QString, QString>>& prefixLabels();
    static const QHash<QString, QString>& meetingAppLabels();

    static constexpr int pollIntervalMs = 3000;

signals:
    void pendingChanged();
    void knownPIDsChanged();
    void snoozedUntilChanged();
    void startedChanged();

private:
    void tick();

    std::optional<DetectedMeeting> m_pending;
    QSet<int32_t> m_knownPIDs;
    QDateTime m_snoozedUntil;
    QTimer* m_pollTimer = nullptr;
    RecordingTest m_isRecording;
    Sources m_sources;
    bool m_reading = false;
};

// What shows the meeting prompt; the notch installs one in the hub
// (`hub.own(...)`). Without one no prompt shows.
struct MeetingPromptHook {
    std::function<bool(const QString& label)> promptMeeting;
};

} // namespace ovik
