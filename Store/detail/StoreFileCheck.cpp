#include "Store/detail/StoreFileCheck.h"

#include "Store/StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>
#include <time.h>

#include <optional>
#include <thread>

namespace ovik::detail {

namespace {

constexpr int walHeaderBytes = 32;
constexpr int frameHeaderBytes = 24;

quint32 bigEndian(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// What identifies one state of a log: its salts (new at every restart of the
// log), how many frames it held and the running checksum of the last one
// (which covers every frame before it).
struct WalMark {
    quint32 salt1 = 0;
    quint32 salt2 = 0;
    qint64 frames = 0;
    quint32 checksum1 = 0;
    quint32 checksum2 = 0;

    QByteArray text() const
    {
        return QByteArray::number(salt1, 16) + ' ' + QByteArray::number(salt2, 16) + ' '
               + QByteArray::number(frames) + ' ' + QByteArray::number(checksum1, 16) + ' '
               + QByteArray::number(checksum2, 16) + '\n';
    }
    bool operator==(const WalMark&) const = default;
};

struct WalHeader {
    quint32 pageSize = 0;
    quint32 salt1 = 0;
    quint32 salt2 = 0;
};

// The log's header; nothing when the file holds no valid header (SQLite
// then replays nothing from it).
std::optional<WalHeader> readWalHeader(QFile& wal)
{
    if (!wal.seek(0))
        return std::nullopt;
    const QByteArray header = wal.read(walHeaderBytes);
    if (header.size() < walHeaderBytes)
        return std::nullopt;
    const quint32 magic = bigEndian(header.constData());
    if (magic != 0x377f0682 && magic != 0x377f0683)
        return std::nullopt;
    WalHeader h;
    h.pageSize = bigEndian(header.constData() + 8);
    if (h.pageSize == 1)
        h.pageSize = 65536;
    h.salt1 = bigEndian(header.constData() + 16);
    h.salt2 = bigEndian(header.constData() + 20);
    if (h.pageSize < 512 || h.pageSize > 65536)
        return std::nullopt;
    return h;
}

// The header of frame `frame` (from 1): its salts and checksums.
std::optional<WalMark> readFrame(QFile& wal, const WalHeader& header, qint64 frame)
{
    const qint64 offset = walHeaderBytes + (frame - 1) * (frameHeaderBytes + qint64(header.pageSize));
    if (frame < 1 || !wal.seek(offset))
        return std::nullopt;
    const QByteArray bytes = wal.read(frameHeaderBytes);
    if (bytes.size() < frameHeaderBytes)
        return std::nullopt;
    WalMark m;
    m.salt1 = bigEndian(bytes.constData() + 8);
    m.salt2 = bigEndian(bytes.constData() + 12);
    m.frames = frame;
    m.checksum1 = bigEndian(bytes.constData() + 16);
    m.checksum2 = bigEndian(bytes.constData() + 20);
    return m;
}

std::optional<WalMark> readMark(const QString& storePath)
{
    QFile file(walMarkPath(storePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.readLine(200).trimmed().split(' ');
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5];
    WalMark m;
    m.salt1 = parts[0].toUInt(&ok[0], 16);
    m.salt2 = parts[1].toUInt(&ok[1], 16);
    m.frames = parts[2].toLongLong(&ok[2]);
    m.checksum1 = parts[3].toUInt(&ok[3], 16);
    m.checksum2 = parts[4].toUInt(&ok[4], 16);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    return m;
}

enum class Belongs { yes, no, unknown };

// Whether the log beside the store is the one the store wrote, by the mark.
Belongs walBelongs(const QString& storePath)
{
    QFile wal(storePath + QStringLiteral("-wal"));
    if (!wal.open(QIODevice::ReadOnly))
        return Belongs::unknown;
    const std::optional<WalHeader> header = readWalHeader(wal);
    if (!header)
        return Belongs::yes;  // nothing in it that SQLite would replay
    const std::optional<WalMark> mark = readMark(storePath);
    if (!mark)
        return Belongs::unknown;
    if (header->salt1 == mark->salt1 + 1)
        return Belongs::yes;  // restarted after the last mark was written, as a crash can leave it
    if (header->salt1 != mark->salt1 || header->salt2 != mark->salt2)
        return Belongs::no;
    const std::optional<WalMark> frame = readFrame(wal, *header, mark->frames);
    if (!frame)
        return Belongs::yes;  // our log, cut short: SQLite keeps its whole commits
    return *frame == *mark ? Belongs::yes : Belongs::no;
}

enum class Holds { nothing, ourStore, somethingElse };

struct Inspection {
    QString problem;  // empty when the file passed the quick check
    Holds holds = Holds::nothing;
};

QString errorOf(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

enum class Depth {
    wholeFile, // SQLite's quick check: every page is read
    cheap,     // the pages of the schema and of `_meta` only
};

// Runs the check of `depth` and looks at the schema of the database named by
// `name` (a path, or a file: URI with SQLITE_OPEN_URI in `flags`).
Inspection inspect(const QByteArray& name, int flags, Depth depth = Depth::wholeFile)
{
    Inspection result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        result.problem = errorOf(db);
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* statement = nullptr;
    if (depth == Depth::cheap) {
        // Nothing to check here: the schema and `_meta` are read below.
    } else if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (!text || qstrcmp(text, "ok") != 0)
                result.problem = QStringLiteral("the file is damaged (%1)").arg(QString::fromUtf8(text ? text : ""));
        } else {
            result.problem = errorOf(db);
        }
    } else {
        result.problem = errorOf(db);
    }
    sqlite3_finalize(statement);
    statement = nullptr;
    if (result.problem.isEmpty()) {
        const char* sql = "SELECT (SELECT count(*) FROM sqlite_schema), "
                          "(SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='_meta')";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            if (sqlite3_column_int(statement, 0) == 0)
                result.holds = Holds::nothing;
            else
                result.holds = sqlite3_column_int(statement, 1) == 1 ? Holds::ourStore : Holds::somethingElse;
        } else {
            result.problem = errorOf(db);
        }
        sqlite3_finalize(statement);
    }
    if (result.problem.isEmpty() && result.holds == Holds::ourStore) {
        // Our stores keep their schema version in _meta; a table of that name
        // without it is another program's.
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM _meta WHERE key='version'", -1, &statement, nullptr)
                != SQLITE_OK
            || sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int(statement, 0) != 1)
            result.holds = Holds::somethingElse;
        sqlite3_finalize(statement);
        statement = nullptr;
        if (depth == Depth::cheap && result.holds == Holds::ourStore) {
            // The table the program reads first, checked page by page.
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check(_meta)", -1, &statement, nullptr) != SQLITE_OK
                || sqlite3_step(statement) != SQLITE_ROW) {
                result.problem = errorOf(db);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (!text || qstrcmp(text, "ok") != 0)
                    result.problem =
                        QStringLiteral("the file is damaged (%1)").arg(QString::fromUtf8(text ? text : ""));
            }
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return result;
}

// The file alone, as it lies on disk: immutable, so SQLite neither reads the
// log nor creates or writes anything beside the file.
Inspection inspectFileAlone(const QString& storePath, Depth depth = Depth::wholeFile)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(storePath).absoluteFilePath()).toEncoded()
                           + QByteArrayLiteral("?immutable=1");
    return inspect(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, depth);
}

// What is wrong with the database header of the file at `storePath` (its
// first 100 bytes) against the file's size; empty when nothing is.
QString headerProblem(const QString& storePath)
{
    QFile file(storePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the file: %1").arg(file.errorString());
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    const QString damaged = QStringLiteral("the file is damaged (%1)");
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return damaged.arg(QStringLiteral("no database header"));
    const auto* b = reinterpret_cast<const unsigned char*>(header.constData());
    quint32 pageSize = (quint32(b[16]) << 8) | b[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0)
        return damaged.arg(QStringLiteral("page size %1 for a file of %2 bytes").arg(pageSize).arg(size));
    const qint64 pages = size / pageSize;
    // The page count in the header is valid when the version it was written
    // for is the file's change counter.
    if (bigEndian(header.constData() + 24) == bigEndian(header.constData() + 92)
        && qint64(bigEndian(header.constData() + 28)) != pages)
        return damaged.arg(QStringLiteral("the header counts %1 pages, the file holds %2")
                               .arg(bigEndian(header.constData() + 28))
                               .arg(pages));
    if (qint64(bigEndian(header.constData() + 32)) > pages || qint64(bigEndian(header.constData() + 36)) >= pages)
        return damaged.arg(QStringLiteral("the list of free pages lies outside the file"));
    return {};
}

// The closed mark's text for the file at `path` as it is now: what any write,
// truncation, replacement or change of mode alters. Empty when it cannot be read.
QByteArray fileState(const QString& path)
{
    struct stat s{};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    return QByteArray::number(quint64(s.st_dev)) + ' ' + QByteArray::number(quint64(s.st_ino)) + ' '
           + QByteArray::number(qint64(s.st_size)) + ' ' + QByteArray::number(qint64(s.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(s.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(s.st_ctim.tv_sec)) + '.'
           + QByteArray::number(qint64(s.st_ctim.tv_nsec)) + '\n';
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Whether the closed mark beside the store describes the file as it is now,
// and no log lies beside it. Removes the mark whatever it says; a mark that
// cannot be removed counts as none.
bool takeClosedMark(const QString& storePath)
{
    const QString markPath = closedMarkPath(storePath);
    const QByteArray markName = QFile::encodeName(markPath);
    struct stat markStat{};
    if (::stat(markName.constData(), &markStat) != 0)
        return false;
    QFile mark(markPath);
    const QByteArray recorded = mark.open(QIODevice::ReadOnly) ? mark.read(200) : QByteArray();
    mark.close();
    if (!QFile::remove(markPath))
        return false;
    struct stat store{};
    if (::stat(QFile::encodeName(storePath).constData(), &store) != 0)
        return false;
    const QFileInfo wal(storePath + QStringLiteral("-wal"));
    if (wal.exists() && wal.size() > 0)
        return false;
    // A change in the same clock tick as the mark could leave the file's
    // times as they were; the mark is only written a tick after the file's
    // last change, so any later change moves them.
    return !recorded.isEmpty() && recorded == fileState(storePath)
           && nanoseconds(store.st_ctim) < nanoseconds(markStat.st_mtim);
}

// The file with its log replayed, on private copies of both: the originals
// stay as they are whatever the log holds.
Inspection inspectWithLog(const QString& storePath)
{
    QTemporaryDir folder;  // private to the user
    if (!folder.isValid())
        return {QStringLiteral("no temporary folder to check the store in: %1").arg(folder.errorString()),
                Holds::nothing};
    const QString copy = folder.filePath(QStringLiteral("store"));
    if (!QFile::copy(storePath, copy) || !QFile::copy(storePath + QStringLiteral("-wal"), copy + QStringLiteral("-wal")))
        return {QStringLiteral("cannot copy the store to check it"), Holds::nothing};
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(copy + QStringLiteral("-wal"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return inspect(QFile::encodeName(copy), SQLITE_OPEN_READWRITE);
}

// Moves the log beside the store to a name of its own, next to it.
QString setWalAside(const QString& storePath)
{
    const QString wal = storePath + QStringLiteral("-wal");
    const QString stem = wal + QStringLiteral(".set-aside-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(wal, target))
        throw StoreError(StoreError::openFailed,
                         QStringLiteral("%1: a log that is not this store's lies beside it and cannot be moved aside")
                             .arg(storePath));
    // The shared-memory index describes the log just moved; SQLite rebuilds it.
    QFile::remove(storePath + QStringLiteral("-shm"));
    qWarning("[OvikVoice] store: %s did not belong to the store and was set aside as %s", qPrintable(wal),
             qPrintable(target));
    return target;
}

[[noreturn]] void refuse(const QString& storePath, const QString& problem)
{
    throw StoreError(StoreError::openFailed, QStringLiteral("%1: %2").arg(storePath, problem));
}

void requireUsable(const QString& storePath, const Inspection& state)
{
    if (!state.problem.isEmpty())
        refuse(storePath, state.problem);
    if (state.holds == Holds::somethingElse)
        refuse(storePath, QStringLiteral("the file is a database of another program, not an OVIK store"));
}

} // namespace

QString walMarkPath(const QString& storePath)
{
    return storePath + QStringLiteral("-walmark");
}

QString closedMarkPath(const QString& storePath)
{
    return storePath + QStringLiteral("-closed");
}

void recordCleanClose(const QString& storePath)
{
    const QString markPath = closedMarkPath(storePath);
    if (QFileInfo::exists(storePath + QStringLiteral("-wal")))
        return; // another connection still has it open
    struct stat store{};
    if (::stat(QFile::encodeName(storePath).constData(), &store) != 0)
        return;
    const QByteArray state = fileState(storePath);
    // Waits out the clock tick of the file's last change (a few milliseconds
    // at most), so that the mark's own time comes after it.
    for (int i = 0; i < 100; ++i) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (nanoseconds(now) > nanoseconds(store.st_ctim))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QSaveFile mark(markPath);
    if (!mark.open(QIODevice::WriteOnly) || mark.write(state) < 0 || !mark.commit()) {
        qWarning("[OvikVoice] store: cannot write %s: %s", qPrintable(markPath), qPrintable(mark.errorString()));
        return;
    }
    struct stat written{};
    if (::stat(QFile::encodeName(markPath).constData(), &written) != 0
        || nanoseconds(written.st_mtim) <= nanoseconds(store.st_ctim) || fileState(storePath) != state)
        QFile::remove(markPath); // not provably later than the file's last change
}

void recordWalMark(const QString& storePath, int frames)
{
    QFile wal(storePath + QStringLiteral("-wal"));
    if (frames <= 0 || !wal.open(QIODevice::ReadOnly))
        return;
    const std::optional<WalHeader> header = readWalHeader(wal);
    if (!header)
        return;
    const std::optional<WalMark> frame = readFrame(wal, *header, frames);
    if (!frame)
        return;
    QSaveFile mark(walMarkPath(storePath));
    if (!mark.open(QIODevice::WriteOnly) || mark.write(frame->text()) < 0 || !mark.commit()) {
        static bool logged = false;
        if (!logged)
            qWarning("[OvikVoice] store: cannot write %s: %s", qPrintable(walMarkPath(storePath)),
                     qPrintable(mark.errorString()));
        logged = true;
    }
}

StoreFileCheck checkStoreFile(const QString& storePath)
{
    StoreFileCheck result;
    const bool closedNormally = takeClosedMark(storePath);
    const QFileInfo info(storePath);
    const QFileInfo wal(storePath + QStringLiteral("-wal"));
    const bool hasLog = wal.exists() && wal.size() > 0;
    if (!info.exists() || info.size() == 0) {
        // A new store: no log beside it can be its own.
        if (hasLog)
            result.setAsideWal = setWalAside(storePath);
        return result;
    }
    if (closedNormally && !hasLog) {
        const QString problem = headerProblem(storePath);
        if (!problem.isEmpty())
            refuse(storePath, problem);
        requireUsable(storePath, inspectFileAlone(storePath, Depth::cheap));
        return result;
    }
    result.wholeFileChecked = true;
    qInfo("[OvikVoice] store: %s was not closed normally last time (or changed since); checking every page",
          qPrintable(storePath));
    if (hasLog) {
        const Belongs belongs = walBelongs(storePath);
        if (belongs != Belongs::no) {
            const Inspection withLog = inspectWithLog(storePath);
            if (belongs == Belongs::yes) {
                requireUsable(storePath, withLog);
                return result;
            }
            // No mark (a store of an earlier version): the log is taken as
            // the store's when it leads to a sound store of ours.
            if (withLog.problem.isEmpty() && withLog.holds != Holds::somethingElse)
                return result;
        }
        const Inspection alone = inspectFileAlone(storePath);
        requireUsable(storePath, alone);
        result.setAsideWal = setWalAside(storePath);
        return result;
    }
    requireUsable(storePath, inspectFileAlone(storePath));
    return result;
}

} // namespace ovik::detail
