#include "App/DayLog/DayLogEngine.h"

#include "App/Recording/ScreenGrab.h"
#include "App/Shared/Thumbnail.h"
#include "Core/CanonicalJson.h"
#include "Core/OffThread.h"
#include "Core/DayLog.h"
#include "Core/TraceLog.h"
#include "Platform/Desktop/ScreenLockWatcher.h"
#include "Platform/Desktop/X11ActiveWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovik {

namespace {

DayLogEngine* g_override = nullptr;

constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A stored boolean: a boolean, or the text a settings file keeps one as.
std::optional<bool> storedBool(const UserDefaults& defaults, const char* key)
{
    const std::optional<QVariant> value = defaults.object(QLatin1String(key));
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().trimmed().toLower();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

// A stored integer: a whole number, or the text of one.
std::optional<qint64> storedInteger(const UserDefaults& defaults, const char* key)
{
    const std::optional<QVariant> value = defaults.object(QLatin1String(key));
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value->toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value->toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QMutex& appendLock()
{
    static QMutex lock;
    return lock;
}

QByteArray jsonValue(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

DayLogEngine& DayLogEngine::shared()
{
    if (g_override)
        return *g_override;
    static DayLogEngine* engine = new DayLogEngine(nullptr);  // lives until the process ends
    return *engine;
}

void DayLogEngine::setSharedForTesting(DayLogEngine* engine)
{
    g_override = engine;
}

DayLogEngine* DayLogEngine::create(QQmlEngine*, QJSEngine*)
{
    DayLogEngine* engine = &shared();
    QJSEngine::setObjectOwnership(engine, QJSEngine::CppOwnership);
    return engine;
}

DayLogEngine::DayLogEngine(QObject* parent)
    : QObject(parent)
    , m_defaults(UserDefaults::standard())
    , m_calendar(QTimeZone::systemTimeZone())
{
    // One worker: the file work runs in the order it was started, so a
    // refresh always reads the lines appended before it.
    m_pool.setMaxThreadCount(1);
    // "Allow" (or "Turn off") pressed elsewhere shows at once, not at the
    // next snapshot.
    connect(&ScreenCaptureConsentWatch::shared(), &ScreenCaptureConsentWatch::changed, this,
            &DayLogEngine::checkScreenCapturePermission);
}

void DayLogEngine::checkScreenCapturePermission()
{
    if (ScreenGrab::preflightAccess())
        setScreenCaptureNeedsPermission(false);
    else if (m_isEnabled && m_snapshotsEnabled)
        setScreenCaptureNeedsPermission(true);
}

DayLogEngine::~DayLogEngine()
{
    stopActivityTracking();
    m_pool.waitForDone();
}

void DayLogEngine::setSources(Sources sources)
{
    m_sources = std::move(sources);
}

QDateTime DayLogEngine::now() const
{
    return m_sources.now ? m_sources.now() : QDateTime::currentDateTimeUtc();
}

void DayLogEngine::runInBackground(std::function<void()> work)
{
    m_pool.start(std::move(work));
}

void DayLogEngine::waitForBackgroundWork()
{
    for (int round = 0; round < 3; ++round) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// ---- settings and tracking ---------------------------------------------------

void DayLogEngine::start(ModelContainer* container)
{
    m_container = container;
    reloadSettings();
    const QDateTime at = now();
    const QTimeZone calendar = m_calendar;
    runInBackground([at, calendar] { pruneOldDays(at, calendar); });
    refreshToday();
    applySettings();
    if (!m_digestTimer) {
        m_digestTimer = std::make_unique<QTimer>();
        m_digestTimer->setInterval(digestCheckSeconds * 1000);
        connect(m_digestTimer.get(), &QTimer::timeout, this, &DayLogEngine::runDigestIfDue);
        m_digestTimer->start();
    }
}

void DayLogEngine::reloadSettings()
{
    const bool enabled = storedBool(m_defaults, enabledKey).value_or(false);
    const bool snapshots = storedBool(m_defaults, snapshotsKey).value_or(true);
    const int interval = int(std::clamp<qint64>(storedInteger(m_defaults, intervalKey).value_or(5), INT_MIN, INT_MAX));
    const int hour = int(std::clamp<qint64>(storedInteger(m_defaults, digestHourKey).value_or(21), INT_MIN, INT_MAX));
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        emit isEnabledChanged();
    }
    if (m_snapshotsEnabled != snapshots) {
        m_snapshotsEnabled = snapshots;
        emit snapshotsEnabledChanged();
    }
    if (m_intervalMin != interval) {
        m_intervalMin = interval;
        emit intervalMinChanged();
    }
    if (m_digestHour != hour) {
        m_digestHour = hour;
        emit digestHourChanged();
    }
}

void DayLogEngine::applySettings()
{
    const bool wasEnabled = m_isEnabled;
    reloadSettings();
    // A permission given since the last snapshot was refused.
    if (m_screenCaptureNeedsPermission && ScreenGrab::preflightAccess())
        setScreenCaptureNeedsPermission(false);
    if (m_isEnabled) {
        startActivityTracking();
        rescheduleSnapshotTimer();
        recordFrontmostApp();
    } else if (wasEnabled) {
        stopActivityTracking();
    }
}

void DayLogEngine::setEnabled(bool enabled)
{
    m_defaults.setBool(QLatin1String(enabledKey), enabled);
    applySettings();
}

void DayLogEngine::startActivityTracking()
{
    // The desktop's sources, unless a test gave its own.
    if (!m_sources.frontmost && !m_window) {
        m_window = std::make_unique<X11ActiveWindow>();
        if (m_window->start()) {
            connect(m_window.get(), &X11ActiveWindow::activeWindowChanged, this,
                    [this] { recordFrontmostApp(); }, Qt::QueuedConnection);
        }
    }
    if (!m_lock) {
        m_lock = std::make_unique<ScreenLockWatcher>();
        connect(m_lock.get(), &ScreenLockWatcher::lockChanged, this, &DayLogEngine::setLocked, Qt::QueuedConnection);
        m_lock->start();
    }
    if (!m_activityTimer) {
        m_activityTimer = std::make_unique<QTimer>();
        m_activityTimer->setInterval(activitySeconds * 1000);
        connect(m_activityTimer.get(), &QTimer::timeout, this, [this] { recordFrontmostApp(); }, Qt::QueuedConnection);
        m_activityTimer->start();
    }
}

void DayLogEngine::stopActivityTracking()
{
    m_window.reset();
    m_lock.reset();
    m_activityTimer.reset();
    m_snapshotTimer.reset();
}

void DayLogEngine::setLocked(bool locked)
{
    // Lock reports count only while tracking is on.
    if (!m_lock)
        return;
    if (m_isLocked != locked) {
        m_isLocked = locked;
        emit isLockedChanged();
    }
    if (!locked)
        recordFrontmostApp();
}

void DayLogEngine::rescheduleSnapshotTimer()
{
    m_snapshotTimer.reset();
    if (!m_isEnabled || !m_snapshotsEnabled)
        return;
    m_snapshotTimer = std::make_unique<QTimer>();
    m_snapshotTimer->setInterval(std::max(m_intervalMin, 1) * 60 * 1000);
    connect(m_snapshotTimer.get(), &QTimer::timeout, this, &DayLogEngine::snapshotTick, Qt::QueuedConnection);
    m_snapshotTimer->start();
}

bool DayLogEngine::isUserIdle() const
{
    const std::optional<double> idle = m_sources.idleSeconds
                                           ? m_sources.idleSeconds()
                                           : (m_window ? m_window->idleSeconds() : std::nullopt);
    return idle && *idle > idleAfterSeconds;
}

QString DayLogEngine::applicationName(const QString& windowClass, std::optional<qint64> pid)
{
    auto cached = m_desktopNames.constFind(windowClass);
    if (cached == m_desktopNames.constEnd())
        cached = m_desktopNames.insert(windowClass,
                                       desktopEntryName(windowClass, QLocale().name()).value_or(QString()));
    if (!cached->isEmpty())
        return *cached;
    if (pid)
        if (std::optional<QString> name = processName(*pid))
            return *name;
    return windowClass;
}

std::optional<DayLogEngine::FrontmostApp> DayLogEngine::desktopFrontmost()
{
    if (!m_window)
        return std::nullopt;
    const std::optional<X11ActiveWindow::Window> window = m_window->activeWindow();
    if (!window)
        return std::nullopt;
    FrontmostApp app;
    if (!window->windowClass.isEmpty())
        app.bundleId = window->windowClass;
    const QString name = applicationName(window->windowClass, window->pid);
    if (!name.isEmpty())
        app.localizedName = name;
    return app;
}

void DayLogEngine::recordFrontmostApp()
{
    if (!m_isEnabled || m_isLocked || isUserIdle())
        return;
    const std::optional<FrontmostApp> app = m_sources.frontmost ? m_sources.frontmost() : desktopFrontmost();
    if (!app)
        return;
    DayLogTimelineEntry entry;
    entry.timestamp = now();
    entry.bundleId = app->bundleId.value_or(app->localizedName.value_or(QStringLiteral("unknown")));
    entry.appName = app->localizedName.value_or(QStringLiteral("Unknown App"));

    QList<DayLogTimelineEntry> known;
    if (m_lastTimelineEntry)
        known.append(*m_lastTimelineEntry);
    const QList<DayLogTimelineEntry> appended = DayLogTimeline::appending(entry, known);
    if (appended.isEmpty() || !(appended.last() == entry))
        return;
    if (m_lastTimelineEntry && m_lastTimelineEntry->bundleId == entry.bundleId)
        return;
    m_lastTimelineEntry = entry;
    ++m_recordedEntries;
    const QString file = QDir(dayFolderFor(entry.timestamp)).filePath(QStringLiteral("timeline.jsonl"));
    runInBackground([entry, file] { appendTimelineEntry(entry, file); });
    refreshToday();
}

void DayLogEngine::refreshToday()
{
    const QString folder = dayFolderFor(now());
    const QPointer<DayLogEngine> self(this);
    const quint64 recorded = m_recordedEntries;
    runInBackground([self, folder, recorded] {
        const QList<DayLogTimelineEntry> entries = readTimeline(QDir(folder).filePath(QStringLiteral("timeline.jsonl")));
        const QList<QUrl> snapshots = snapshotFiles(folder);
        QMetaObject::invokeMethod(qApp, [self, entries, snapshots, recorded] {
            if (!self)
                return;
            const QList<DayLogAppSummary> summaries = DayLogTimeline::appSummaries(entries, self->now());
            if (self->m_todaySummaries != summaries) {
                self->m_todaySummaries = summaries;
                emit self->todaySummariesChanged();
            }
            if (self->m_todaySnapshots != snapshots) {
                self->m_todaySnapshots = snapshots;
                emit self->todaySnapshotsChanged();
            }
            // An application recorded since this reading began is the last
            // one, whatever the reading found (a quick switch back to the
            // application before it would otherwise be taken for no switch).
            if (self->m_recordedEntries == recorded)
                self->m_lastTimelineEntry = entries.isEmpty() ? std::nullopt
                                                              : std::optional<DayLogTimelineEntry>(entries.last());
        }, Qt::QueuedConnection);
    });
}

QString DayLogEngine::dayFolderFor(const QDateTime& date) const
{
    return dayFolder(date, m_calendar);
}

QVariantList DayLogEngine::todaySummariesValue() const
{
    QVariantList list;
    for (const DayLogAppSummary& summary : m_todaySummaries)
        list.append(QVariantMap{
            {QStringLiteral("bundleId"), summary.bundleId},
            {QStringLiteral("appName"), summary.appName},
            {QStringLiteral("seconds"), summary.seconds},
            {QStringLiteral("minutes"), summary.minutes()},
            {QStringLiteral("lastActiveAt"), summary.lastActiveAt},
        });
    return list;
}

void DayLogEngine::setScreenCaptureNeedsPermission(bool value)
{
    if (m_screenCaptureNeedsPermission == value)
        return;
    m_screenCaptureNeedsPermission = value;
    emit screenCaptureNeedsPermissionChanged();
}

void DayLogEngine::setGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    emit isGeneratingChanged();
}

void DayLogEngine::setStatusMessage(const std::optional<QString>& value)
{
    if (m_statusMessage == value)
        return;
    m_statusMessage = value;
    emit statusMessageChanged();
}

// ---- snapshots ---------------------------------------------------------------

void DayLogEngine::snapshotTick()
{
    if (!m_isEnabled || !m_snapshotsEnabled || m_isLocked || isUserIdle())
        return;
    if (!ScreenGrab::preflightAccess()) {
        bool granted = false;
        if (!ScreenGrab::screenCaptureAccessRequested()) {
            ScreenGrab::setScreenCaptureAccessRequested(true);
            granted = ScreenGrab::requestAccess();
        }
        if (!granted) {
            setScreenCaptureNeedsPermission(true);
            trace(QStringLiteral("daylog snapshot skipped: screen recording not granted"));
            return;
        }
    }
    const QDateTime at = now();
    const QString folder = dayFolderFor(at);
    if (snapshotFiles(folder).size() > snapshotsPerDay - 1)
        return;
    ++m_pendingSnapshots;
    [](QPointer<DayLogEngine> self, QString folder, QDateTime at, QTimeZone calendar) -> QCoro::Task<> {
        QCoro::Task<SnapshotResult> capture = captureSnapshot(folder, at, calendar);
        const SnapshotResult result = co_await capture;
        if (!self)
            co_return;
        switch (result.kind) {
        case SnapshotResult::Kind::saved:
            self->setScreenCaptureNeedsPermission(false);
            break;
        case SnapshotResult::Kind::failed:
            trace(QStringLiteral("daylog snapshot failed: ") + result.message);
            break;
        case SnapshotResult::Kind::permissionNeeded:
            self->setScreenCaptureNeedsPermission(true);
            trace(QStringLiteral("daylog snapshot skipped: screen recording permission likely missing"));
            break;
        }
        --self->m_pendingSnapshots;
        self->refreshToday();
    }(QPointer<DayLogEngine>(this), folder, at, m_calendar);
}

QCoro::Task<DayLogEngine::SnapshotResult> DayLogEngine::captureSnapshot(QString folder, QDateTime at, QTimeZone calendar)
{
    auto job = [folder, at, calendar]() -> SnapshotResult {
        if (!makePrivateFolder(folder))
            return {SnapshotResult::Kind::failed, {}, QStringLiteral("could not create %1").arg(folder)};
        // The screen goes through a private temporary file, gone on every path.
        struct Temporary {
            QString path = ScreenGrab::temporaryPngPath(QStringLiteral("ovik-daylog-"));
            ~Temporary() { ScreenGrab::removeFile(path); }
        } png;
        if (!ScreenGrab::writeCapture(png.path, std::nullopt) || QFileInfo(png.path).size() <= 0)
            return {};
        const std::optional<JpegThumbnail> jpeg = jpegThumbnail(png.path, snapshotMaxPixels, snapshotCompression);
        if (!jpeg)
            return {SnapshotResult::Kind::failed, {}, QStringLiteral("downscale failed")};
        const QString file = QDir(folder).filePath(at.toTimeZone(calendar).toString(QStringLiteral("HHmm")) + QStringLiteral(".jpg"));
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return {SnapshotResult::Kind::failed, {}, out.errorString()};
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (out.write(jpeg->data) != jpeg->data.size() || !out.commit())
            return {SnapshotResult::Kind::failed, {}, out.errorString()};
        return {SnapshotResult::Kind::saved, file, {}};
    };
    QCoro::Task<SnapshotResult> capture = runOffThread<SnapshotResult>(std::move(job));
    const SnapshotResult result = co_await capture;
    co_return result;
}

// ---- files -----------------------------------------------------------------

QString DayLogEngine::rootFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("OvikVoice/daylog"));
}

QString DayLogEngine::dayFolder(const QDateTime& date, const QTimeZone& calendar)
{
    return QDir(rootFolder()).filePath(DayDigestGuard::dayKey(date, calendar));
}

bool DayLogEngine::makePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // The day log's own folders, from the root down, are the user's alone.
    const QString root = QDir::cleanPath(rootFolder());
    QString path = QDir::cleanPath(folder);
    QFile::setPermissions(root, kPrivateFolder);
    while (path.startsWith(root + u'/')) {
        QFile::setPermissions(path, kPrivateFolder);
        path = QFileInfo(path).path();
    }
    return true;
}

void DayLogEngine::pruneOldDays(const QDateTime& now, const QTimeZone& calendar)
{
    const QDir root(rootFolder());
    if (!root.exists())
        return;
    const QDateTime cutoff = now.addSecs(-keepSeconds);
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        if (!info.isDir() || info.isSymLink())
            continue;
        const QDate day = QDate::fromString(info.fileName(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            continue;
        const QDateTime start(day, QTime(0, 0), calendar);
        if (start < cutoff)
            QDir(info.absoluteFilePath()).removeRecursively();
    }
}

QList<DayLogTimelineEntry> DayLogEngine::readTimeline(const QString& filePath)
{
    QList<DayLogTimelineEntry> entries;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        if (std::optional<DayLogTimelineEntry> entry = DayLogTimelineEntry::fromJson(document.object()))
            entries.append(std::move(*entry));
    }
    return entries;
}

QList<QUrl> DayLogEngine::snapshotFiles(const QString& folder)
{
    QList<QUrl> files;
    QDir dir(folder);
    if (!dir.exists())
        return files;
    QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);  // hidden files are left out
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) {
                                   return QFileInfo(name).suffix().toLower() != QLatin1String("jpg");
                               }),
                names.end());
    std::sort(names.begin(), names.end());
    for (const QString& name : names)
        files.append(QUrl::fromLocalFile(dir.filePath(name)));
    return files;
}

QByteArray DayLogEngine::timelineLine(const DayLogTimelineEntry& entry)
{
    const QJsonObject object = entry.toJson();
    QByteArray line = "{";
    bool first = true;
    for (const char* key : {"timestamp", "bundleId", "appName"}) {
        if (!first)
            line += ',';
        first = false;
        line += jsonValue(QString::fromLatin1(key)) + ':' + jsonValue(object.value(QLatin1String(key)));
    }
    line += "}\n";
    return line;
}

bool DayLogEngine::appendTimelineEntry(const DayLogTimelineEntry& entry, const QString& filePath)
{
    const QMutexLocker locker(&appendLock());
    const QString folder = QFileInfo(filePath).path();
    if (!makePrivateFolder(folder)) {
        trace(QStringLiteral("daylog timeline write failed: could not create %1").arg(folder));
        return false;
    }
    QByteArray line = timelineLine(entry);
    const QByteArray path = QFile::encodeName(filePath);
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        trace(QStringLiteral("daylog timeline write failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // A last line cut off (a crash in the middle of a write) keeps its own
    // line: the new entry starts on the next one.
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
        line.prepend('\n');
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            trace(QStringLiteral("daylog timeline write failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::close(fd);
    return true;
}

QList<DayLogTimelineEntry> DayLogEngine::timelineEntries(int lastDays, const QDateTime& endingAt,
                                                         const QTimeZone& calendar)
{
    const int n = std::max(1, lastDays);
    const QDate endDay = endingAt.toTimeZone(calendar).date();
    QList<DayLogTimelineEntry> all;
    for (int offset = -(n - 1); offset <= 0; ++offset) {
        const QDate day = endDay.addDays(offset);
        if (!day.isValid())
            continue;
        const QDateTime start(day, QTime(0, 0), calendar);
        const QString file = QDir(dayFolder(start, calendar)).filePath(QStringLiteral("timeline.jsonl"));
        all.append(readTimeline(file));
    }
    return all;
}

} // namespace ovik
