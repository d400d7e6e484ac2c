/*
 * Polls which processes use the microphone and announces a new one whose application id matches a
 * table of prefixes. start() first reads the present users as a baseline and only then runs the
 * timer; each tick reads the users off the GUI thread and hands them to scan(), which compares
 * them with the known pids. A pending announcement, a snooze or a running recording keeps a scan
 * quiet.
 */
#include "App/Recording/MeetingDetector.h"

#include "Core/TraceLog.h"
#include "Platform/Desktop/LinuxAppIds.h"
#include "Platform/Desktop/X11Screen.h"
#include "Core/OffThread.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace ovik {

namespace {

// Parameters are taken by value because the coroutine outlives the call. The detector may be
// destroyed while the read is out; the QPointer is then null and the result is discarded.
QCoro::Task<> readUsers(QPointer<MeetingDetector> detector,
                        std::function<QList<MicActivity::MicUser>()> read,
                        std::function<void(MeetingDetector&, const QList<MicActivity::MicUser>&)> then)
{
    const QList<MicActivity::MicUser> users = co_await runOffThread<QList<MicActivity::MicUser>>(std::move(read));
    if (detector)
        then(*detector, users);
}

} // namespace

MeetingDetector::Sources MeetingDetector::systemSources()
{
    Sources sources;
    sources.inputUsers = [] {
        QList<MicActivity::MicUser> users = MicActivity::activeInputUsers();
        // A name without a known application id leaves the field empty, but the user stays in the
        // list: scan() does not announce it, yet still counts its pid as known.
        for (MicActivity::MicUser& user : users)
            user.bundleID = user.bundleID ? LinuxAppIds::applicationID(*user.bundleID) : std::nullopt;
        return users;
    };
    sources.runningApplications = [] {
        QList<QString> ids;
        for (const QString& name : X11Screen::clientClassNames())
            if (const std::optional<QString> id = LinuxAppIds::applicationID(name))
                ids.append(*id);
        return ids;
    };
    sources.now = [] { return QDateTime::currentDateTimeUtc(); };
    return sources;
}

MeetingDetector::MeetingDetector(QObject* parent)
    : QObject(parent)
    , m_snoozedUntil(QDate(1, 1, 1).startOfDay(Qt::UTC))
    , m_sources(systemSources())
{
}

MeetingDetector::~MeetingDetector() = default;

void MeetingDetector::setSources(Sources sources)
{
    m_sources = std::move(sources);
}

void MeetingDetector::setPending(const std::optional<DetectedMeeting>& meeting)
{
    if (meeting == m_pending)
        return;
    m_pending = meeting;
    emit pendingChanged();
}

void MeetingDetector::setKnownPIDs(const QSet<int32_t>& pids)
{
    if (pids == m_knownPIDs)
        return;
    m_knownPIDs = pids;
    emit knownPIDsChanged();
}

void MeetingDetector::setSnoozedUntil(const QDateTime& until)
{
    if (until == m_snoozedUntil)
        return;
    m_snoozedUntil = until;
    emit snoozedUntilChanged();
}

void MeetingDetector::start(RecordingTest isRecording)
{
    if (m_pollTimer)
        return;
    m_isRecording = std::move(isRecording);
    // The timer's existence marks detection as started, while it begins to run only in the
    // callback below. Started here, it could scan against an empty baseline.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &MeetingDetector::tick);
    emit startedChanged();
    // Whatever records already (a meeting under way at launch) is known
    // before the first scan and so never announced.
    readUsers(this, m_sources.inputUsers, [](MeetingDetector& self, const QList<MicActivity::MicUser>& users) {
        QSet<int32_t> pids;
        for (const MicActivity::MicUser& user : users)
            pids.insert(user.pid);
        self.setKnownPIDs(pids);
        self.m_pollTimer->start();
        trace(QStringLiteral("meeting detector watching, %1 recording already").arg(pids.size()));
    });
}

bool MeetingDetector::isPolling() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

void MeetingDetector::tick()
{
    // The sound server is asked off the GUI thread; a tick that comes while
    // the previous read is still out is skipped.
    if (m_reading)
        return;
    m_reading = true;
    readUsers(this, m_sources.inputUsers, [](MeetingDetector& self, const QList<MicActivity::MicUser>& users) {
        self.m_reading = false;
        self.scan(users, self.m_isRecording);
    });
}

void MeetingDetector::scan(const QList<MicActivity::MicUser>& users, const RecordingTest& isRecording)
{
    QSet<int32_t> current;
    for (const MicActivity::MicUser& user : users)
        current.insert(user.pid);

    // Quiet only suppresses the announcement. The pids are still recorded at the end, so a process
    // that starts during a snooze and goes on recording is not announced once the snooze is over.
    const bool quiet = m_pending.has_value() || (m_sources.now && m_sources.now() < m_snoozedUntil)
        || (isRecording && isRecording());
    if (!quiet) {
        // With known pids {10} and users 10 and 42, only 42 is looked at. If its id is
        // com.hnc.Discord, the label is Discord; without an id or a matching prefix the loop goes
        // on to the next user.
        for (const MicActivity::MicUser& user : users) {
            if (m_knownPIDs.contains(user.pid) || !user.bundleID)
                continue;
            const std::optional<QString> appLabel = label(*user.bundleID);
            if (!appLabel)
                continue;
            const DetectedMeeting meeting{*appLabel, runningMeetingApp()};
            // Set before the handler runs, so that the handler already finds the announcement
            // pending.
            setPending(meeting);
            const bool shown = onDetect && onDetect(meeting);
            if (!shown)
                setPending(std::nullopt);
            // One announcement per scan, shown or not: other new users in this list become known
            // below without one.
            break;
        }
    }
    // Replaces the set rather than adding to it: a process that stopped recording is forgotten,
    // and counts as new when a later scan finds it using the microphone again.
    setKnownPIDs(current);
}

std::optional<QString> MeetingDetector::label(const QString& bundleID)
{
    for (const auto& [prefix, text] : prefixLabels())
        if (bundleID.startsWith(prefix, Qt::CaseSensitive))
            return text;
    return std::nullopt;
}

std::optional<QString> MeetingDetector::runningMeetingApp() const
{
    if (!m_sources.runningApplications)
        return std::nullopt;
    // Counts names, not ids: com.microsoft.teams and com.microsoft.teams2 together both give Teams
    // and count as one, while Zoom beside Discord gives two names and so no answer.
    QSet<QString> names;
    for (const QString& id : m_sources.runningApplications()) {
        const auto it = meetingAppLabels().constFind(id);
        if (it != meetingAppLabels().constEnd())
            names.insert(*it);
    }
    if (names.size() != 1)
        return std::nullopt;
    return *names.begin();
}

const QList<QPair<QString, QString>>& MeetingDetector::prefixLabels()
{
    // label() takes the first match from the top, so a short prefix above a longer one would hide
    // it. A prefix also covers ids that go on after it: com.microsoft.teams2 is labelled Teams.
    static const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("us.zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("app.zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Teams")},
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack Huddle")},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome meeting (Meet)")},
        {QStringLiteral("com.apple.WebKit"), QStringLiteral("Safari meeting")},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari meeting")},
        {QStringLiteral("company.thebrowser"), QStringLiteral("Arc meeting (Meet)")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave meeting")},
        {QStringLiteral("org.mozilla"), QStringLiteral("Firefox meeting")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Edge meeting")},
    };
    return rows;
}

const QHash<QString, QString>& MeetingDetector::meetingAppLabels()
{
    // Looked up by whole id, unlike the prefixes above, so each variant needs its own row.
    static const QHash<QString, QString> names = {
        {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Teams")},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Teams")},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack")},
    };
    return names;
}

} // namespace ovik
