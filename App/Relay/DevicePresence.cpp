/*
 * Keeps the list of device heartbeats, exchanges them with the relay folder and turns them into
 * the texts and maps the presence strip shows. A status change rebuilds the local entry and asks
 * the relay for a pass; the pass calls sync, which uploads, downloads and merges according to two
 * timestamps kept on the instance. Results reach QML through setDevices and its signal. The view
 * helpers in the second half are static: they work from the list and the time the caller hands in,
 * convert the maps back into heartbeats and touch no shared list.
 */
#include "App/Relay/DevicePresence.h"

#include "App/Relay/RelayClock.h"
#include "App/Relay/RelaySync.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/RelativeTime.h"
#include "Store/GitHubRelay.h"
#include "Store/RelayCodec.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QSysInfo>

#include <algorithm>

namespace ovik {

namespace {

// Not owned: whoever sets it must clear it with null before the instance goes away, since shared()
// hands it out unchecked.
DevicePresence* g_override = nullptr;

// The local device id, converted once. Comparing against it is how this code tells its own
// heartbeat from the others.
const QString& mac()
{
    static const QString name = QString::fromLatin1(RelaySync::deviceName);
    return name;
}

// "iphone" gives "devices/iphone.json". A device has one file, so a new check-in replaces the last
// one instead of piling up.
QString heartbeatPath(const QString& device)
{
    return QStringLiteral("devices/") + device + QStringLiteral(".json");
}

} // namespace

// DeviceHeartbeat

QJsonObject DeviceHeartbeat::toJson() const
{
    QJsonObject object{
        {QStringLiteral("device"), device},
        {QStringLiteral("lastSeenAt"), RelayCodec::date(lastSeenAt)},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("systemVersion"), systemVersion},
    };
    // Absent optionals are left out rather than written as null; fromJson reads both forms as
    // absent.
    if (solmStartedAt)
        object.insert(QStringLiteral("solmStartedAt"), RelayCodec::date(*solmStartedAt));
    if (isRecording)
        object.insert(QStringLiteral("isRecording"), *isRecording);
    return object;
}

// Strict on types: a required field that is missing or of another type rejects the whole
// heartbeat, so callers never see a half-filled one. An empty string still passes.
std::optional<DeviceHeartbeat> DeviceHeartbeat::fromJson(const QJsonObject& object)
{
    const QJsonValue device = object.value(QStringLiteral("device"));
    const QJsonValue appVersion = object.value(QStringLiteral("appVersion"));
    const QJsonValue systemVersion = object.value(QStringLiteral("systemVersion"));
    const std::optional<QDateTime> lastSeenAt = RelayCodec::readDate(object.value(QStringLiteral("lastSeenAt")));
    if (!device.isString() || !appVersion.isString() || !systemVersion.isString() || !lastSeenAt)
        return std::nullopt;
    DeviceHeartbeat heartbeat{device.toString(), *lastSeenAt, appVersion.toString(), systemVersion.toString(), {}, {}};
    const QJsonValue solm = object.value(QStringLiteral("solmStartedAt"));
    // Absent and null both mean no session, but a value that is present and is not a readable date
    // rejects the heartbeat. The recording flag below follows the same rule.
    if (!solm.isUndefined() && !solm.isNull()) {
        heartbeat.solmStartedAt = RelayCodec::readDate(solm);
        if (!heartbeat.solmStartedAt)
            return std::nullopt;
    }
    const QJsonValue recording = object.value(QStringLiteral("isRecording"));
    if (!recording.isUndefined() && !recording.isNull()) {
        if (!recording.isBool())
            return std::nullopt;
        heartbeat.isRecording = recording.toBool();
    }
    return heartbeat;
}

std::optional<DeviceHeartbeat> DeviceHeartbeat::decode(const QByteArray& json)
{
    const std::optional<QJsonObject> object = RelayCodec::decodeObject(json);
    return object ? fromJson(*object) : std::nullopt;
}

// DevicePresence

DevicePresence& DevicePresence::shared()
{
    // Checked before the static below, so a test that sets its own instance first never constructs
    // the real one.
    if (g_override)
        return *g_override;
    static DevicePresence* instance = new DevicePresence(nullptr);  // lives until the process ends
    return *instance;
}

void DevicePresence::setSharedForTesting(DevicePresence* instance)
{
    g_override = instance;
}

DevicePresence* DevicePresence::create(QQmlEngine*, QJSEngine*)
{
    DevicePresence* presence = &shared();
    // Without this the QML engine would take ownership of the singleton and delete it with itself,
    // while C++ code still reaches it through shared().
    QJSEngine::setObjectOwnership(presence, QJSEngine::CppOwnership);
    return presence;
}

DevicePresence::DevicePresence(QObject* parent)
    : QObject(parent)
    , m_clock(&RelayClock::system())
{
}

// Passing null is a choice of its own: m_relaySet then keeps updateStatus from falling back to the
// shared relay, so no pass is requested. The same holds once a relay set here has been destroyed,
// because the QPointer turns null.
void DevicePresence::setRelaySync(RelaySync* relay)
{
    m_relay = relay;
    m_relaySet = true;
}

void DevicePresence::setClock(RelayClock* clock)
{
    // Null restores the system clock, so m_clock can be used without a check. The clock is not
    // owned and must outlive its use here.
    m_clock = clock ? clock : &RelayClock::system();
}

void DevicePresence::setDevices(const QList<DeviceHeartbeat>& devices)
{
    // The list is rebuilt on every pass; this comparison keeps an unchanged one from making the
    // views reload.
    if (devices == m_devices)
        return;
    m_devices = devices;
    emit devicesChanged();
}

QList<DeviceHeartbeat> DevicePresence::otherDevices() const
{
    QList<DeviceHeartbeat> others;
    for (const DeviceHeartbeat& heartbeat : m_devices)
        if (heartbeat.device != mac())
            others.append(heartbeat);
    return others;
}

std::optional<DeviceHeartbeat> DevicePresence::activeOtherDevice(const QDateTime& now) const
{
    // Goes by list order, so in a list sorted for display this is the device seen last. With the
    // limit of 1800 seconds, 1,799,999 ms ago still counts and 1,800,000 ms does not. A time ahead
    // of `now` gives a negative distance and counts as active.
    for (const DeviceHeartbeat& heartbeat : otherDevices())
        if (heartbeat.lastSeenAt.msecsTo(now) < qint64(activeSeconds * 1000))
            return heartbeat;
    return std::nullopt;
}

void DevicePresence::updateStatus(const std::optional<QDateTime>& solmStartedAt, bool isRecording)
{
    // The has_value comparison comes first, so the dereference on the right is reached only when
    // both sides hold a date. Two absent starts count as equal.
    const bool sameStart = solmStartedAt.has_value() == m_localSolmStartedAt.has_value()
                           && (!solmStartedAt || *solmStartedAt == *m_localSolmStartedAt);
    const bool sameFlag = isRecording == m_localIsRecording;
    // Stored before replaceLocalHeartbeat runs, because that builds the new entry from these two
    // members.
    m_localSolmStartedAt = solmStartedAt;
    m_localIsRecording = isRecording;
    if (sameStart && sameFlag)
        return;
    replaceLocalHeartbeat(m_clock->now());
    // An empty push time makes the upload due at once, even if the last one was under 900 seconds
    // ago. Without it the requested pass could skip the upload.
    m_lastPushedAt.reset();
    RelaySync* relay = m_relaySet ? m_relay.data() : &RelaySync::shared();
    if (relay)
        relay->scheduleSync(2);
}

void DevicePresence::updateLocalStatus(const std::optional<QDateTime>& solmStartedAt, bool isRecording)
{
    shared().updateStatus(solmStartedAt, isRecording);
}

DeviceHeartbeat DevicePresence::localHeartbeat(const QDateTime& now) const
{
    // The recording flag is set here even when false, so the uploaded file carries the key every
    // time; the session start is left out when there is none.
    return DeviceHeartbeat{mac(), now, appVersion(), systemVersion(), m_localSolmStartedAt, m_localIsRecording};
}

// Takes the local entry out and adds a fresh one, so the device appears exactly once, also when it
// was not in the list before.
void DevicePresence::replaceLocalHeartbeat(const QDateTime& now)
{
    QList<DeviceHeartbeat> list = otherDevices();
    list.append(localHeartbeat(now));
    sortForDisplay(list);
    setDevices(list);
}

QCoro::Task<> DevicePresence::sync(const GitHubRelay& relay, const QDateTime& now)
{
    // The coroutine is static and takes its arguments by value: it can outlive this object and the
    // caller's references, so its frame keeps its own copies and a QPointer.
    return syncTask(this, relay, now);
}

QCoro::Task<> DevicePresence::syncTask(QPointer<DevicePresence> self, GitHubRelay relay, QDateTime now)
{
    if (!self)
        co_return;
    // The status is read once, here: later changes wait for the next sync.
    const DeviceHeartbeat local = self->localHeartbeat(now);
    // Done on every pass, even when neither transfer is due, so the local entry keeps a current
    // time.
    self->replaceLocalHeartbeat(now);
    // Both are due on the first pass, when no time is stored. Later, with the last upload 899
    // seconds back `push` is false, and at 900 it is true; `pull` works the same way with 300.
    const bool pull = !self->m_lastPulledAt || self->m_lastPulledAt->secsTo(now) >= pullSeconds;
    const bool push = !self->m_lastPushedAt || self->m_lastPushedAt->secsTo(now) >= pushSeconds;

    if (push) {
        const QString path = heartbeatPath(local.device);
        std::optional<QString> sha;
        try {
            auto read = relay.get<DeviceHeartbeat>(path, &DeviceHeartbeat::decode);
            const auto remote = co_await std::move(read);
            // Names the version of the file being replaced. It stays empty when the read throws.
            sha = remote.sha;
        } catch (...) {
            // Unreadable or unreachable: the upload goes without a sha.
        }
        try {
            const QString message = local.device + QStringLiteral(" checking in");
            auto write = relay.put(path, local.toJson(), message, sha);
            co_await std::move(write);
            // The object may have been destroyed while the write was suspended. The time is stored
            // only after the write succeeded, so a failed upload is due again on the next pass.
            if (self)
                self->m_lastPushedAt = now;
        } catch (...) {
            // The next sync tries again.
        }
    }
    if (pull) {
        QList<GitHubRelay::Entry> entries;
        try {
            auto listing = relay.list(QStringLiteral("devices"));
            entries = co_await std::move(listing);
        } catch (...) {
            // Counts as an empty folder.
        }
        QList<DeviceHeartbeat> fetched;
        for (const GitHubRelay::Entry& entry : entries) {
            if (!entry.name.endsWith(QLatin1String(".json")))
                continue;
            // The try sits inside the loop so that one unreadable file costs only its own device
            // and the rest are still read.
            try {
                auto read = relay.get<DeviceHeartbeat>(QStringLiteral("devices/") + entry.name, &DeviceHeartbeat::decode);
                const auto remote = co_await std::move(read);
                if (remote.value)
                    fetched.append(*remote.value);
            } catch (...) {
                // That device waits for a later pull.
            }
        }
        // The relay's copy of the local heartbeat may be older than the one built above. It is
        // dropped and `local` added, which also keeps the device from showing twice.
        fetched.removeIf([&local](const DeviceHeartbeat& heartbeat) { return heartbeat.device == local.device; });
        fetched.append(local);
        sortForDisplay(fetched);
        if (self) {
            self->setDevices(fetched);
            // Set even when the listing or a read failed, so the next attempt waits the full pull
            // interval.
            self->m_lastPulledAt = now;
        }
    }
}

std::optional<QString> DevicePresence::statusLine(const DeviceHeartbeat& heartbeat, const QDateTime& now)
{
    if (heartbeat.solmStartedAt) {
        // Whole minutes, rounded down: 779,000 ms (12 min 59 s) gives 12. A start ahead of `now`,
        // as with clocks that differ between devices, shows 0 instead of a negative number.
        const qint64 minutes = std::max<qint64>(0, heartbeat.solmStartedAt->msecsTo(now) / 60000);
        return OvikLanguageResolver::pick(QStringLiteral("SOLM %1분째").arg(minutes),
                                          QStringLiteral("%1 min in the SOLM").arg(minutes));
    }
    // Reached only without a focus session: a device doing both shows the session.
    if (heartbeat.recording())
        return OvikLanguageResolver::pick(QStringLiteral("녹음 중"), QStringLiteral("Recording"));
    return std::nullopt;
}

QString DevicePresence::displayName(const DeviceHeartbeat& heartbeat)
{
    if (heartbeat.device == mac())
        return OvikLanguageResolver::pick(QStringLiteral("컴퓨터"), QStringLiteral("computer"));
    if (heartbeat.device == QLatin1String("iphone"))
        return OvikLanguageResolver::pick(QStringLiteral("아이폰"), QStringLiteral("iPhone"));
    return heartbeat.device;
}

void DevicePresence::sortForDisplay(QList<DeviceHeartbeat>& heartbeats)
{
    std::stable_sort(heartbeats.begin(), heartbeats.end(), [](const DeviceHeartbeat& a, const DeviceHeartbeat& b) {
        // The local device wins whatever its time; the times decide only among the others. Equal
        // times keep their previous order, so entries do not swap places between passes.
        const bool aMac = a.device == mac();
        const bool bMac = b.device == mac();
        if (aMac != bMac)
            return aMac;
        return a.lastSeenAt > b.lastSeenAt;
    });
}

QString DevicePresence::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

QString DevicePresence::systemVersion()
{
    return QSysInfo::prettyProductName();
}

QVariantList DevicePresence::devicesValue() const
{
    QVariantList list;
    for (const DeviceHeartbeat& heartbeat : m_devices)
        list.append(toVariant(heartbeat));
    return list;
}

QVariantMap DevicePresence::toVariant(const DeviceHeartbeat& heartbeat)
{
    return QVariantMap{
        {QStringLiteral("device"), heartbeat.device},
        {QStringLiteral("lastSeenAt"), heartbeat.lastSeenAt},
        {QStringLiteral("appVersion"), heartbeat.appVersion},
        {QStringLiteral("systemVersion"), heartbeat.systemVersion},
        {QStringLiteral("solmStartedAt"), heartbeat.solmStartedAt ? QVariant(*heartbeat.solmStartedAt) : QVariant()},
        {QStringLiteral("isRecording"), heartbeat.isRecording ? QVariant(*heartbeat.isRecording) : QVariant()},
    };
}

// More lenient than fromJson: only the device and a valid lastSeenAt are required. Missing
// versions become empty strings, and an unreadable session start is dropped without rejecting the
// heartbeat. A value that is no map converts to an empty one and gives none.
std::optional<DeviceHeartbeat> DevicePresence::fromVariant(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    const QDateTime lastSeenAt = map.value(QStringLiteral("lastSeenAt")).toDateTime();
    if (!map.contains(QStringLiteral("device")) || !lastSeenAt.isValid())
        return std::nullopt;
    DeviceHeartbeat heartbeat{map.value(QStringLiteral("device")).toString(), lastSeenAt,
                              map.value(QStringLiteral("appVersion")).toString(),
                              map.value(QStringLiteral("systemVersion")).toString(), {}, {}};
    const QVariant solm = map.value(QStringLiteral("solmStartedAt"));
    if (solm.isValid() && !solm.isNull() && solm.toDateTime().isValid())
        heartbeat.solmStartedAt = solm.toDateTime();
    const QVariant recording = map.value(QStringLiteral("isRecording"));
    if (recording.isValid() && !recording.isNull())
        heartbeat.isRecording = recording.toBool();
    return heartbeat;
}

namespace {

// Entries that do not convert are skipped, so the result can be shorter than the input.
QList<DeviceHeartbeat> heartbeatsOf(const QVariantList& devices)
{
    QList<DeviceHeartbeat> list;
    for (const QVariant& value : devices)
        if (const std::optional<DeviceHeartbeat> heartbeat = DevicePresence::fromVariant(value))
            list.append(*heartbeat);
    return list;
}

bool isLive(const DeviceHeartbeat& heartbeat, const QDateTime& now)
{
    // The local device is live whatever its time says, since the program is running on it. Others
    // follow the same limit as activeOtherDevice.
    return heartbeat.device == mac()
           || heartbeat.lastSeenAt.msecsTo(now) < qint64(DevicePresence::activeSeconds * 1000);
}

} // namespace

QVariantList DevicePresence::chipsOf(const QVariantList& devices, const QDateTime& now)
{
    QVariantList chips;
    // Chips keep the order of the list passed in; nothing is sorted here.
    for (const DeviceHeartbeat& heartbeat : heartbeatsOf(devices)) {
        const QString name = displayName(heartbeat);
        QString label;
        QString tooltip;
        if (heartbeat.device == mac()) {
            label = OvikLanguageResolver::pick(QStringLiteral("이 ") + name, QStringLiteral("This ") + name);
            tooltip = OvikLanguageResolver::pick(QStringLiteral("지금 쓰고 있는 기기 · OVIK "),
                                                 QStringLiteral("The device you're using · OVIK "))
                      + heartbeat.appVersion;
        } else {
            label = name;
            const QString seen = relativeTimeText(heartbeat.lastSeenAt, now);
            tooltip = OvikLanguageResolver::pick(name + QStringLiteral(" · ") + seen + QStringLiteral(" 확인 · OVIK "),
                                                 name + QStringLiteral(" · seen ") + seen + QStringLiteral(" · OVIK "))
                      + heartbeat.appVersion;
        }
        chips.append(QVariantMap{
            {QStringLiteral("device"), heartbeat.device},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), symbolOf(heartbeat.device)},
            {QStringLiteral("live"), isLive(heartbeat, now)},
            {QStringLiteral("tooltip"), tooltip},
        });
    }
    return chips;
}

bool DevicePresence::showsHint(const QVariantList& devices)
{
    // An empty list, or one with only the local device, shows the hint. Age does not matter: a
    // device last seen days ago still hides it.
    for (const DeviceHeartbeat& heartbeat : heartbeatsOf(devices))
        if (heartbeat.device != mac())
            return false;
    return true;
}

QString DevicePresence::hintText()
{
    return OvikLanguageResolver::pick(QStringLiteral("아이폰 OVIK를 열면 여기 같이 표시돼요"),
                                      QStringLiteral("Open OVIK on your iPhone and it shows up here"));
}

QVariantMap DevicePresence::activeLineOf(const QVariantList& devices, const QDateTime& now)
{
    // A throwaway instance lends its activeOtherDevice to the given list. The member is filled
    // directly, so nothing is emitted and the shared instance stays as it is.
    DevicePresence scratch(nullptr);
    scratch.m_devices = heartbeatsOf(devices);
    const std::optional<DeviceHeartbeat> active = scratch.activeOtherDevice(now);
    if (!active)
        return {};
    const std::optional<QString> status = statusLine(*active, now);
    // Only the first active device is asked: if it is idle the line stays empty, even when a later
    // one is recording.
    if (!status)
        return {};
    const QString name = displayName(*active);
    return QVariantMap{
        {QStringLiteral("icon"), symbolOf(active->device)},
        {QStringLiteral("text"), OvikLanguageResolver::pick(name + QStringLiteral("에서 ") + *status,
                                                            *status + QStringLiteral(" on your ") + name)},
    };
}

QVariantMap DevicePresence::syncLineOf(const QVariant& lastError, const QVariant& lastSyncAt, const QDateTime& now,
                                       bool compact)
{
    // An error takes precedence over the last sync time and shows in compact mode too. QML's
    // undefined arrives as an invalid variant and null as a null one, so both are tested.
    if (lastError.isValid() && !lastError.isNull()) {
        const QString error = lastError.toString();
        return QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("failure")},
            {QStringLiteral("text"), OvikLanguageResolver::pick(QStringLiteral("기기 동기화가 실패하고 있어요 — ") + error,
                                                                QStringLiteral("Device sync is failing — ") + error)},
        };
    }
    const QDateTime synced = lastSyncAt.toDateTime();
    if (compact || lastSyncAt.isNull() || !synced.isValid())
        return {};
    const QString since = relativeDurationText(synced.secsTo(now));
    return QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("synced")},
        {QStringLiteral("text"), OvikLanguageResolver::isKorean() ? since + QStringLiteral(" 전에 맞춰봤어요")
                                                                  : QStringLiteral("Synced ") + since + QStringLiteral(" ago")},
    };
}

QString DevicePresence::symbolOf(const QString& device)
{
    if (device == mac())
        return QStringLiteral("laptopcomputer");
    if (device == QLatin1String("iphone"))
        return QStringLiteral("iphone");
    // Unknown ids get a generic computer icon, so a new kind of device still has a chip with a
    // symbol.
    return QStringLiteral("desktopcomputer");
}

} // namespace ovik
