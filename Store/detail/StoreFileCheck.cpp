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

#include <optional>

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

// Runs the quick check and looks at the schema of the database named by
// `name` (a path, or a file: URI when `uri`).
Inspection inspect(const QByteArray& name, int flags)
{
    Inspection result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        result.problem = errorOf(db);
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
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
    }
    sqlite3_close(db);
    return result;
}

// The file alone, as it lies on disk: immutable, so SQLite neither reads the
// log nor creates or writes anything beside the file.
Inspection inspectFileAlone(const QString& storePath)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(storePath).absoluteFilePath()).toEncoded()
                           + QByteArrayLiteral("?immutable=1");
    return inspect(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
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
    const QFileInfo info(storePath);
    const QFileInfo wal(storePath + QStringLiteral("-wal"));
    const bool hasLog = wal.exists() && wal.size() > 0;
    if (!info.exists() || info.size() == 0) {
        // A new store: no log beside it can be its own.
        if (hasLog)
            result.setAsideWal = setWalAside(storePath);
        return result;
    }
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
