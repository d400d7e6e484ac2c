#include "App/Settings/StorageJanitor.h"

#include "App/AppServices.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OffThread.h"
#include "Core/SafePath.h"
#include "Core/ScopedSleep.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoreError.h"
#include "Store/StoredSegment.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVariantList>

#include <algorithm>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovik {

namespace {

StorageJanitor* g_override = nullptr;

// The janitor's file work (measuring and removing thousands of files) runs
// on a thread of its own: not on Qt's global pool, which the window's
// drawing waits for, nor on the program's work pool, where it would hold
// every other short file job behind it.
QThreadPool& janitorPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // never destroyed: work may still run at exit
        p->setObjectName(QStringLiteral("storage janitor"));
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

template <typename T, typename Work>
QCoro::Task<T> onJanitorThread(Work work)
{
    return runOnPool<T>(janitorPool(), WorkPriority::program, std::move(work));
}

// How long the GUI thread reads the store before it lets the event loop run
// again (milliseconds).
constexpr int kSliceMs = 20;

// One recording as the file work sees it: its audio files (folder and file
// name, each a safe component; an unsafe path is kept as an empty entry so
// it counts as missing) and its folder.
struct FilePlan {
    QList<std::optional<ChannelFileParts>> files;
    QString directoryName;
};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A folder below `parent`, never through a link.
int openChildFolder(int parent, const QString& name)
{
    return ::openat(parent, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The size of a regular file below `folder`; none for anything else.
std::optional<qint64> regularFileSize(int folder, const QString& name)
{
    struct stat info {};
    if (::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

// The bytes of each recording's files (0 for a missing or unsafe one).
QList<qint64> measureFiles(const QString& sessions, const QList<FilePlan>& plans)
{
    QList<qint64> sizes(plans.size(), 0);
    const Fd root(openFolder(sessions));
    if (!root.ok())
        return sizes;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        qint64 total = 0;
        for (const auto& parts : plans[i].files) {
            if (!parts)
                continue;
            const Fd folder(openChildFolder(root.get(), parts->folder));
            if (!folder.ok())
                continue;
            total += regularFileSize(folder.get(), parts->file).value_or(0);
        }
        sizes[i] = total;
    }
    return sizes;
}

// Removes each recording's regular audio files, then its folder when that
// is a real folder and now empty.
void removeFiles(const QString& sessions, const QList<FilePlan>& plans)
{
    const Fd root(openFolder(sessions));
    if (!root.ok())
        return;
    for (const FilePlan& plan : plans) {
        for (const auto& parts : plan.files) {
            if (!parts)
                continue;
            const Fd folder(openChildFolder(root.get(), parts->folder));
            if (!folder.ok() || !regularFileSize(folder.get(), parts->file))
                continue;
            ::unlinkat(folder.get(), QFile::encodeName(parts->file).constData(), 0);
        }
        if (!isSafePathComponent(plan.directoryName))
            continue;
        struct stat info {};
        const QByteArray name = QFile::encodeName(plan.directoryName);
        if (::fstatat(root.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            ::unlinkat(root.get(), name.constData(), AT_REMOVEDIR); // refused unless empty
    }
}

qint64 folderBytes(int folder, int depth)
{
    if (depth > 64)
        return 0;
    const int listing = ::dup(folder);
    if (listing < 0)
        return 0;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    qint64 total = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            total += qint64(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            const Fd child(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.ok())
                total += folderBytes(child.get(), depth + 1);
        }
    }
    ::closedir(dir);
    return total;
}

struct OtherSizes {
    qint64 dayLog = 0;
    qint64 logs = 0;
};

OtherSizes measureOthers(const QString& base)
{
    OtherSizes sizes;
    if (base.isEmpty())
        return sizes;
    sizes.dayLog = StorageJanitor::folderSize(base + QStringLiteral("/daylog"));
    sizes.logs = StorageJanitor::fileSize(base + QStringLiteral("/trace.log"))
                 + StorageJanitor::fileSize(base + QStringLiteral("/keychain-trace.log"));
    return sizes;
}

// The recordings of `sessions` that have audio rows, with the plan of their
// files: the store answers for the rows, none of which is loaded for it (a
// recording's audio list stays as it was, loaded or not).
struct WithAudio {
    QList<QPointer<RecordingSession>> sessions;
    QList<FilePlan> plans;
};

void addThoseWithAudio(ModelContext* context, const QList<RecordingSession*>& sessions, WithAudio& into)
{
    QList<QList<QVariantList>> rows;
    try {
        rows = context->memberValues(sessions, QStringLiteral("audioAssets"), {QStringLiteral("relativePath")});
    } catch (const std::exception&) {
        return; // unread: none of them has audio to measure or remove
    }
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (rows.value(i).isEmpty())
            continue;
        FilePlan plan;
        plan.directoryName = sessions[i]->directoryName();
        for (const QVariantList& row : std::as_const(rows[i]))
            plan.files.append(channelFileParts(row.value(0).toString()));
        into.sessions.append(sessions[i]);
        into.plans.append(plan);
    }
}

QList<RecordingSession*> fetchAll(ModelContext* context)
{
    if (!context)
        return {};
    try {
        return context->fetch(FetchDescriptor<RecordingSession>());
    } catch (const std::exception&) {
        return {};
    }
}

// Lets the event loop run between batches of store reads.
QCoro::Task<> yieldToEventLoop()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Frees the store's cached pages and hands the freed heap back to the
// system.
void giveBackMemory(ModelContext* context)
{
    context->releaseCachedPages();
    ::malloc_trim(0);
}

// How many recordings the purge rule is asked about at once: one store
// query each, a few milliseconds even with the store's pages cold, so that
// a slice holds several.
constexpr qsizetype kJudgedAtOnce = 250;

// How many recordings' audio rows are read at once.
constexpr qsizetype kRowsAtOnce = 500;

// How many recordings' audio rows are removed, and saved, at once: a save
// of a few milliseconds, and as short a turn for those that follow it.
constexpr qsizetype kSavedAtOnce = 250;

// Those of `all` (gone meanwhile or not) that have audio rows, with their
// files, read in batches between which the event loop runs.
QCoro::Task<WithAudio> withAudioRows(QPointer<ModelContext> context, QList<QPointer<RecordingSession>> all)
{
    WithAudio found;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype first = 0; first < all.size(); first += kRowsAtOnce) {
        if (slice.elapsed() >= kSliceMs) {
            co_await yieldToEventLoop();
            slice.restart();
        }
        if (!context)
            co_return WithAudio{};
        QList<RecordingSession*> batch;
        for (qsizetype i = first; i < std::min(all.size(), first + kRowsAtOnce); ++i)
            if (RecordingSession* session = all[i])
                batch.append(session);
        addThoseWithAudio(context, batch, found);
    }
    co_return found;
}

// Whether the purge rule accepts each of `sessions` (false for one gone
// meanwhile), in batches; the event loop runs between slices of batches.
QCoro::Task<QList<bool>> judge(QPointer<ModelContext> context, QList<QPointer<RecordingSession>> sessions,
                               QDateTime cutoff)
{
    QList<bool> result;
    result.reserve(sessions.size());
    QElapsedTimer slice;
    slice.start();
    for (qsizetype first = 0; first < sessions.size(); first += kJudgedAtOnce) {
        if (slice.elapsed() >= kSliceMs) {
            co_await yieldToEventLoop();
            slice.restart();
        }
        if (!context)
            co_return QList<bool>(sessions.size(), false);
        QList<RecordingSession*> batch;
        for (qsizetype i = first; i < std::min(sessions.size(), first + kJudgedAtOnce); ++i)
            batch.append(sessions[i].data());
        result += StorageJanitor::purgeableAmong(context, batch, cutoff);
    }
    co_return result;
}

} // namespace

StorageJanitor& StorageJanitor::shared()
{
    if (g_override)
        return *g_override;
    static StorageJanitor* instance = new StorageJanitor(nullptr);
    return *instance;
}

void StorageJanitor::setSharedForTesting(StorageJanitor* janitor)
{
    g_override = janitor;
}

StorageJanitor* StorageJanitor::create(QQmlEngine*, QJSEngine*)
{
    StorageJanitor* janitor = &shared();
    QQmlEngine::setObjectOwnership(janitor, QQmlEngine::CppOwnership);
    return janitor;
}

StorageJanitor::StorageJanitor(QObject* parent)
    : QObject(parent), m_accountId(AccountStore::currentAccountId())
{
}

StorageJanitor::~StorageJanitor() = default;

void StorageJanitor::setAccountId(const QString& accountId)
{
    m_accountId = accountId;
}

QDateTime StorageJanitor::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

int StorageJanitor::retentionDays()
{
    const std::optional<QVariant> stored = UserDefaults::standard().object(QString::fromLatin1(retentionKey));
    if (!stored)
        return 30;
    bool ok = false;
    const qlonglong days = stored->toLongLong(&ok);
    if (!ok || days < INT_MIN || days > INT_MAX)
        return 30;
    return int(days);
}

void StorageJanitor::setRetentionDays(int days)
{
    UserDefaults::standard().setInteger(QString::fromLatin1(retentionKey), days);
}

std::optional<QDateTime> StorageJanitor::cutoffFor(int days, const QDateTime& now)
{
    if (days < 1)
        return std::nullopt;
    return now.addSecs(-qint64(days) * 86400);
}

QList<bool> StorageJanitor::purgeableAmong(ModelContext* context, const QList<RecordingSession*>& sessions,
                                           const QDateTime& cutoff)
{
    QList<bool> result(sessions.size(), false);
    // The rule in its order; whether a segment is final is asked last, of
    // all the candidates at once.
    QList<RecordingSession*> candidates;
    QList<qsizetype> places;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        RecordingSession* session = sessions[i];
        if (!session || !(session->createdAt() < cutoff) || session->state() != SessionState::ready
            || session->qualityPassPending())
            continue;
        candidates.append(session);
        places.append(i);
    }
    if (candidates.isEmpty())
        return result;
    // Those without a final segment: asked of the store in one query for
    // its own recordings, so no segment is loaded for it; unread, none of
    // them has one (their audio stays). Any other (not inserted) has its
    // segments in memory.
    QSet<RecordingSession*> withoutFinal;
    QList<RecordingSession*> stored;
    for (RecordingSession* session : std::as_const(candidates)) {
        if (context && session->modelContext() == context)
            stored.append(session);
        else if (!hasFinalSegmentInMemory(session))
            withoutFinal.insert(session);
    }
    if (!stored.isEmpty()) {
        try {
            for (RecordingSession* session :
                 context->withoutMembers(stored, QStringLiteral("segments"), Field(QStringLiteral("isFinal")) == true))
                withoutFinal.insert(session);
        } catch (const StoreError&) {
            withoutFinal.unite(QSet<RecordingSession*>(stored.begin(), stored.end()));
        }
    }
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        RecordingSession* session = candidates[k];
        bool hasText = !withoutFinal.contains(session);
        if (!hasText)
            if (SessionNote* note = session->note())
                hasText = !note->summaryMarkdown().value_or(QString()).isEmpty();
        result[places[k]] = hasText;
    }
    return result;
}

bool StorageJanitor::hasFinalSegmentInMemory(RecordingSession* session)
{
    const QList<StoredSegment*> segments = session->segments();
    return std::any_of(segments.cbegin(), segments.cend(), [](StoredSegment* segment) { return segment->isFinal(); });
}

qint64 StorageJanitor::fileSize(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return qint64(info.st_size);
}

qint64 StorageJanitor::folderSize(const QString& path)
{
    const Fd folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder.ok() ? folderBytes(folder.get(), 0) : 0;
}

QString StorageJanitor::baseFolder()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty())
        return QString();
    return support + QStringLiteral("/OvikVoice");
}

QString StorageJanitor::formatBytes(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void StorageJanitor::setReport(const Report& report)
{
    if (report == m_report)
        return;
    m_report = report;
    emit reportChanged();
}

void StorageJanitor::setWorking(bool working)
{
    if (working == m_isWorking)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

QCoro::Task<> StorageJanitor::refresh(ModelContext* context)
{
    const QString sessions = sessionsDirectory(m_accountId);
    const std::optional<QDateTime> cutoff = cutoffFor(retentionDays(), now());
    QPointer<ModelContext> guard(context);

    // The store, read on this thread in batches.
    const QList<RecordingSession*> all = fetchAll(context);
    QCoro::Task<WithAudio> reading = withAudioRows(guard, QList<QPointer<RecordingSession>>(all.begin(), all.end()));
    WithAudio found = co_await std::move(reading);
    if (!guard)
        co_return;
    const QList<FilePlan> plans = found.plans;
    const QList<QPointer<RecordingSession>> withAudio = found.sessions;
    QList<bool> purgeable(withAudio.size(), false);
    if (cutoff) {
        QCoro::Task<QList<bool>> judging = judge(guard, withAudio, *cutoff);
        purgeable = co_await std::move(judging);
        if (!guard)
            co_return;
        // The rule's query went through the transcripts of every old
        // recording: those pages are not kept for it.
        co_await yieldToEventLoop();
        if (!guard)
            co_return;
        giveBackMemory(guard);
    }

    // The files, off this thread.
    const QString base = baseFolder();
    struct Sizes {
        QList<qint64> audio;
        OtherSizes others;
    };
    auto work = [sessions, plans, base] { return Sizes{measureFiles(sessions, plans), measureOthers(base)}; };
    const Sizes sizes = co_await onJanitorThread<Sizes>(std::move(work));

    Report report;
    for (qsizetype i = 0; i < sizes.audio.size(); ++i) {
        const qint64 bytes = sizes.audio[i];
        if (bytes < 1)
            continue;
        report.audioBytes += bytes;
        report.audioSessions += 1;
        if (purgeable[i]) {
            report.purgeableBytes += bytes;
            report.purgeableSessions += 1;
        }
    }
    if (base.isEmpty()) {
        // No data folder: the last report stays.
        co_return;
    }
    report.dayLogBytes = sizes.others.dayLog;
    report.logBytes = sizes.others.logs;
    setReport(report);
}

QCoro::Task<int> StorageJanitor::purge(ModelContext* context)
{
    const int days = retentionDays();
    const std::optional<QDateTime> cutoff = cutoffFor(days, now());
    if (!cutoff) {
        co_await refresh(context);
        co_return 0;
    }
    setWorking(true);
    QPointer<ModelContext> guard(context);

    // Which recordings lose their audio: the store, read here in batches.
    QList<QPointer<RecordingSession>> chosen;
    QList<FilePlan> plans;
    const QList<RecordingSession*> all = fetchAll(context);
    QCoro::Task<WithAudio> reading = withAudioRows(guard, QList<QPointer<RecordingSession>>(all.begin(), all.end()));
    const WithAudio withAudio = co_await std::move(reading);
    QCoro::Task<QList<bool>> judging = judge(guard, withAudio.sessions, *cutoff);
    const QList<bool> purgeable = co_await std::move(judging);
    for (qsizetype i = 0; i < withAudio.sessions.size(); ++i) {
        RecordingSession* session = withAudio.sessions[i];
        if (!guard || !session || !purgeable.value(i, false))
            continue;
        chosen.append(session);
        plans.append(withAudio.plans[i]);
    }

    // Slice by slice, the recordings' files off this thread and then their
    // rows here, saved at once: a slice is whole before the next begins, so
    // that a purge stopped between two (at quit) leaves every recording
    // either untouched or purged, its files gone with its audio rows and its
    // cleared date set. No save, nor what the screens do on it, holds the
    // whole purge.
    const QString sessions = sessionsDirectory(m_accountId);
    int count = 0;
    ++m_removing;
    for (qsizetype first = 0; first < chosen.size(); first += kSavedAtOnce) {
        if (!guard || m_stopRequested)
            break;
        QList<RecordingSession*> batch;
        QList<FilePlan> batchPlans;
        for (qsizetype i = first; i < std::min(chosen.size(), first + kSavedAtOnce); ++i)
            if (RecordingSession* session = chosen[i]) {
                batch.append(session);
                batchPlans.append(plans[i]);
            }
        if (batch.isEmpty())
            continue;
        auto work = [sessions, batchPlans] {
            removeFiles(sessions, batchPlans);
            return true;
        };
        co_await onJanitorThread<bool>(std::move(work));
        if (!guard)
            break;
        // Those deleted meanwhile are left out (their rows went with them).
        QList<RecordingSession*> alive;
        for (qsizetype i = first; i < std::min(chosen.size(), first + kSavedAtOnce); ++i)
            if (RecordingSession* session = chosen[i])
                alive.append(session);
        // Each audio row is deleted, the list left empty, with no row
        // loaded for it.
        try {
            guard->removeMembers(alive, QStringLiteral("audioAssets"));
        } catch (const std::exception&) {
            continue;
        }
        for (RecordingSession* session : std::as_const(alive)) {
            // The playback bar tells audio cleared here from audio never here.
            session->setAudioClearedAt(now());
            ++count;
        }
        try {
            guard->save();
        } catch (const std::exception&) {
            // The changes stay in the context for its next save.
        }
    }
    --m_removing;
    if (m_stopRequested) {
        // Stopped between two slices: what is left waits for the next run.
        m_stopped = true;
        if (m_removing == 0) {
            m_stopRequested = false;
            setWorking(false);
            for (const std::function<void()>& done : std::exchange(m_whenStopped, {}))
                done();
        }
        co_return count;
    }
    // The measuring after the last save starts a slice of its own.
    co_await yieldToEventLoop();
    co_await refresh(guard);
    setWorking(false);
    m_lastRun = now();
    emit lastRunChanged();
    co_return count;
}

void StorageJanitor::stopPurge(std::function<void()> done)
{
    if (m_removing == 0) {
        if (done)
            done();
        return;
    }
    m_stopRequested = true;
    if (done)
        m_whenStopped.append(std::move(done));
}

void StorageJanitor::trimLogs()
{
    if (baseFolder().isEmpty())
        return;
    TraceLog::trim(logThreshold, logKeep);
    KeychainStore::trimTrace(logThreshold, logKeep);
}

void StorageJanitor::runIfDue(ModelContainer* container)
{
    if (!container || m_autoRunning)
        return;
    const QString key = AccountDefaults::scopedKey(QString::fromLatin1(lastRunKey), m_accountId);
    const std::optional<QVariant> stored = UserDefaults::standard().object(key);
    if (stored && stored->typeId() == QMetaType::QDateTime) {
        const QDateTime last = stored->toDateTime();
        if (last.isValid() && last.secsTo(now()) < automaticInterval)
            return;
    }
    m_autoRunning = true;
    automaticRun(container);
}

QCoro::Task<> StorageJanitor::automaticRun(ModelContainer* container)
{
    // The pause ends with the janitor or at quit: a run that never began
    // leaves nothing waiting behind.
    QCoro::Task<bool> pause = sleepWithin(this, std::chrono::milliseconds(m_delayMs));
    if (!co_await std::move(pause))
        co_return;
    m_stopped = false;
    co_await purge(container->mainContext());
    if (std::exchange(m_stopped, false)) {
        // Stopped (at quit): the run is not done, and its date not stored,
        // so that the next launch goes on with it.
        m_autoRunning = false;
        co_return;
    }
    const QString base = baseFolder();
    auto trim = [base] {
        if (!base.isEmpty())
            trimLogs();
        return true;
    };
    co_await onJanitorThread<bool>(std::move(trim));
    // What the run read and let go is handed back, not kept for later.
    if (ModelContext* context = container->mainContext())
        giveBackMemory(context);
    const QString key = AccountDefaults::scopedKey(QString::fromLatin1(lastRunKey), m_accountId);
    UserDefaults::standard().setObject(key, now());
    m_autoRunning = false;
    emit automaticRunFinished();
}

void StorageJanitor::setContainerFromHub()
{
    if (ModelContainer* container = AppServices::shared().container())
        m_container = container;
}

void StorageJanitor::refreshNow()
{
    if (m_container)
        refresh(m_container->mainContext());
}

void StorageJanitor::purgeNow()
{
    if (!m_container)
        return;
    auto run = [](StorageJanitor* self, ModelContext* context) -> QCoro::Task<> {
        const int count = co_await self->purge(context);
        emit self->purged(count);
    };
    run(this, m_container->mainContext());
}

} // namespace ovik
