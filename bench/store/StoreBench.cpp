// Times the object store on a library of 10,000 recordings with 1,000,000
// transcript segments, next to the same work done with plain sqlite3 calls
// on the same file, and prints both with their ratio. Opening after a normal
// close checks only the file's header, schema and `_meta`; the row after it
// times an open after an unclean exit, which reads the whole file.
//
//   bench_store [folder]   (default: a temporary folder, removed afterwards)
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/StoredSegment.h"
#include "Core/CaptureTypes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace ovik;

namespace {

// The first two recordings written get bigSegments each; the others share what is left of
// totalSegments.
constexpr int recordings = 10000;
constexpr int totalSegments = 1000000;
constexpr int bigSegments = 50000;
constexpr int rounds = 5;

// Accepts the success codes of prepare, exec and close (OK) as well as those of step (ROW, DONE).
// Any other code prints the connection's message and ends the program with status 1.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* openPlain(const QString& path)
{
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing file is an error, so the store must have made it first.
    // NOMUTEX drops the connection's own locking, which requires that no two threads use it at
    // once.
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          db, "open");
    // With a write-ahead log, synchronous=FULL syncs the log at each commit, so the timed plain
    // writes include that cost.
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "pragma");
    return db;
}

void exec(sqlite3* db, const char* sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// Plain rows, read into values of the same types the store's objects hold.
struct PlainSession {
    qint64 id;
    QString title;
    QDateTime createdAt;
    QString stateRaw, sourceRaw;
    double duration;
    QString directoryName;
    std::optional<QString> processingError;
    bool qualityPassPending;
    std::optional<QString> meetingApp;
    std::optional<QByteArray> participantsJSON;
    QDateTime updatedAt;
    // 0 stands for no note, because sqlite3_column_int64 returns 0 for NULL.
    qint64 note;
};
struct PlainSegment {
    qint64 id;
    QString text;
    double start, end;
    QString channelRaw;
    std::optional<QString> speakerKey;
    bool isFinal;
    // As with the note above, a NULL speaker is read as 0.
    qint64 owner, speaker;
};

// Copies the bytes, since sqlite3's pointer is good only until the statement steps again or is
// finalized. NULL comes back as an empty string; use optionalText where the two must differ.
QString text(sqlite3_stmt* s, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}
std::optional<QString> optionalText(sqlite3_stmt* s, int i)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return text(s, i);
}
// Dates are stored as whole milliseconds since the epoch in UTC, the form in which addRecording
// binds them.
QDateTime date(sqlite3_stmt* s, int i)
{
    return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, i), Qt::UTC);
}

// Adds `count` segments to recording `owner`, starts in shuffled order.
void addSegments(sqlite3* db, sqlite3_stmt* insert, qint64 owner, int count, std::mt19937& random)
{
    // A shuffled list of 0 to count - 1. Segments are inserted in this order, so the order of rows
    // says nothing about the order of starts and a query by start has sorting to do.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    static const QByteArray words = QByteArray("so the next step is to send the draft to the team by friday");
    static const char* channels[] = {"microphone", "systemAudio"};
    for (int i = 0; i < count; ++i) {
        // Everything that varies in a segment derives from `at`. For at = 3: start 7.5, end 9.5,
        // systemAudio, no speaker key, final. For at = 4: start 10, end 12, microphone, a speaker
        // key, not final.
        const int at = order[size_t(i)];
        // SQLITE_STATIC makes sqlite3 keep the pointer instead of copying the text, which is valid
        // here because `words` and the literals live as long as the program.
        sqlite3_bind_text(insert, 1, words.constData(), int(words.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, at * 2.5);
        sqlite3_bind_double(insert, 3, at * 2.5 + 2);
        sqlite3_bind_text(insert, 4, channels[at % 2], -1, SQLITE_STATIC);
        // The NULL has to be bound explicitly: sqlite3_reset keeps the old bindings, so a segment
        // without a key would otherwise take over the key of the one before.
        if (at % 3)
            sqlite3_bind_text(insert, 5, "systemAudio:S1", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(insert, 5);
        sqlite3_bind_int(insert, 6, at % 2);
        sqlite3_bind_int64(insert, 7, owner);
        sqlite3_bind_null(insert, 8);
        check(sqlite3_step(insert), db, "insert segment");
        // A statement that has been stepped takes no new bindings until it is reset.
        sqlite3_reset(insert);
    }
}

// The insert statements of addRecording, prepared for one connection.
struct Inserts {
    sqlite3_stmt* session = nullptr;
    sqlite3_stmt* segment = nullptr;
    // The connection both statements were prepared on, or null when there are none.
    sqlite3* db = nullptr;
} g_inserts;

// Closes a plain connection. A statement left unfinalized would keep it open
// (sqlite3_close refuses), and with it the write-ahead log, for the rest of
// the run.
void closePlain(sqlite3* db)
{
    // Connections that never added a recording hold no cached statements and skip this.
    if (g_inserts.db == db) {
        sqlite3_finalize(g_inserts.session);
        sqlite3_finalize(g_inserts.segment);
        // The pointer has to be cleared along with the statements. A later connection may be
        // allocated at the same address, and addRecording would then take it for this one and step
        // finalized statements.
        g_inserts = {};
    }
    check(sqlite3_close(db), db, "close");
}

// A fresh recording with `count` segments; returns its row.
qint64 addRecording(sqlite3* db, qint64 row, qint64 createdMs, int segments, std::mt19937& random)
{
    // References into g_inserts, so that the statements prepared here are the ones closePlain
    // later finds and finalizes. Callers open a transaction first; without one, each segment would
    // be a commit of its own with its own sync.
    sqlite3_stmt*& insertSession = g_inserts.session;
    sqlite3_stmt*& insertSegment = g_inserts.segment;
    sqlite3*& preparedFor = g_inserts.db;
    if (preparedFor != db) {
        // Finalizing a null pointer does nothing, so the first call needs no special case.
        sqlite3_finalize(insertSession);
        sqlite3_finalize(insertSegment);
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO RecordingSession (id, title, createdAt, stateRaw, sourceRaw, duration, "
                                 "directoryName, processingError, qualityPassPending, meetingApp, participantsJSON, "
                                 "updatedAt, note) VALUES (?,?,?,?,?,?,?,NULL,0,?,NULL,?,NULL)",
                                 -1, &insertSession, nullptr),
              db, "prepare session");
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO StoredSegment (text, start, \"end\", channelRaw, speakerKey, isFinal, "
                                 "_owner, speaker) VALUES (?,?,?,?,?,?,?,?)",
                                 -1, &insertSegment, nullptr),
              db, "prepare segment");
        preparedFor = db;
    }
    const QByteArray title = "Weekly sync " + QByteArray::number(row);
    const QByteArray dir = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    sqlite3_bind_int64(insertSession, 1, row);
    // The title and folder name are locals, while the cached statement and its bindings outlive
    // this call. SQLITE_TRANSIENT therefore has sqlite3 take its own copy.
    sqlite3_bind_text(insertSession, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insertSession, 3, createdMs);
    sqlite3_bind_text(insertSession, 4, "ready", -1, SQLITE_STATIC);
    // Every fourth row (4, 8, 12 and so on) is a voice memo, the rest are meetings.
    sqlite3_bind_text(insertSession, 5, row % 4 ? "macMeeting" : "voiceMemo", -1, SQLITE_STATIC);
    sqlite3_bind_double(insertSession, 6, 1800.0);
    sqlite3_bind_text(insertSession, 7, dir.constData(), int(dir.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insertSession, 8, "Zoom", -1, SQLITE_STATIC);
    // updatedAt starts out equal to createdAt.
    sqlite3_bind_int64(insertSession, 9, createdMs);
    check(sqlite3_step(insertSession), db, "insert session");
    sqlite3_reset(insertSession);
    addSegments(db, insertSegment, row, segments, random);
    return row;
}

// Takes a copy, so sorting leaves the caller's vector in order of rounds. The vector must not be
// empty; with 5 rounds the result is the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the work once and returns its wall time. Anything the work creates as a local is also
// destroyed within the measured time.
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The ratio is store time over plain time, so 30 ms against 20 ms prints 1.50x. The target is only
// printed, never compared, and a miss does not change the exit status.
void report(const char* what, double ours, double plain, const char* target)
{
    std::printf("%-48s %10.2f ms %10.2f ms %8.2fx   %s\n", what, ours, plain, ours / plain, target);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("bench.store"));
    // The log and shared-memory files belong to one particular database file. Left over from an
    // earlier run in the same folder, they would sit beside a new database they do not match.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));

    // The library, written with plain calls into a store file made by the store.
    ModelContainer::open(path);
    // A fixed seed gives the same shuffles, and so the same layout of rows, on each run.
    std::mt19937 random(42);
    QElapsedTimer fill;
    fill.start();
    qint64 nextRow = 1;
    {
        sqlite3* db = openPlain(path);
        // One transaction for the whole library, so that a million inserts cost one commit.
        exec(db, "BEGIN");
        const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        // (1,000,000 - 100,000) / 9,998 rounds down to 90 segments for an ordinary recording. The
        // last one takes the remainder, 1,000,000 - 999,730 = 270, which makes the total exact.
        const int small = (totalSegments - 2 * bigSegments) / (recordings - 2);
        int written = 0;
        // Dates an hour apart, shuffled so that row order differs from date order and listing
        // newest first needs a sort.
        std::vector<qint64> created(static_cast<size_t>(recordings));
        for (int i = 0; i < recordings; ++i)
            created[size_t(i)] = base + qint64(i) * 3600 * 1000;
        std::shuffle(created.begin(), created.end(), random);
        for (int i = 0; i < recordings; ++i) {
            int count = i < 2 ? bigSegments : small;
            if (i == recordings - 1)
                count = totalSegments - written;
            // Rows count up from 1, so the two recordings with 50,000 segments are rows 1 and 2.
            // Sections 2 and 3 rely on those numbers.
            addRecording(db, nextRow++, created[size_t(i)], count, random);
            written += count;
        }
        exec(db, "COMMIT");
        // Moves the log into the main file and empties it, so the size printed below covers all
        // the data and the first timed open does not start with a large log.
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        closePlain(db);
    }
    std::printf("library: %d recordings, %d segments, %.1f MB, written in %.1f s\n\n", recordings, totalSegments,
                QFileInfo(path).size() / 1e6, fill.elapsed() / 1000.0);
    std::printf("%-48s %13s %13s %9s\n", "operation", "store", "sqlite3", "ratio");

    // 1. Open and list every recording, newest first.
    std::vector<double> ours, plain;
    qsizetype listed = 0;
    for (int r = 0; r < rounds; ++r) {
        // The container is a local of the timed work, so closing it counts too, just as the plain
        // side opens and closes its connection inside the timing.
        ours.push_back(timeMs([&] {
            auto container = ModelContainer::open(path);
            FetchDescriptor<RecordingSession> newestFirst({}, {{QStringLiteral("createdAt"), SortOrder::Reverse}});
            listed = container->mainContext()->fetch(newestFirst).size();
        }));
        plain.push_back(timeMs([&] {
            sqlite3* db = openPlain(path);
            sqlite3_stmt* s = nullptr;
            check(sqlite3_prepare_v2(db,
                                     "SELECT id, title, createdAt, stateRaw, sourceRaw, duration, directoryName, "
                                     "processingError, qualityPassPending, meetingApp, participantsJSON, updatedAt, note "
                                     "FROM RecordingSession ORDER BY createdAt DESC",
                                     -1, &s, nullptr),
                  db, "prepare list");
            std::vector<PlainSession> rows;
            while (sqlite3_step(s) == SQLITE_ROW) {
                PlainSession p{};
                p.id = sqlite3_column_int64(s, 0);
                p.title = text(s, 1);
                p.createdAt = date(s, 2);
                p.stateRaw = text(s, 3);
                p.sourceRaw = text(s, 4);
                p.duration = sqlite3_column_double(s, 5);
                p.directoryName = text(s, 6);
                p.processingError = optionalText(s, 7);
                p.qualityPassPending = sqlite3_column_int(s, 8);
                p.meetingApp = optionalText(s, 9);
                // The type is tested first because sqlite3_column_blob returns a null pointer for
                // an empty blob as well as for NULL.
                if (sqlite3_column_type(s, 10) != SQLITE_NULL)
                    p.participantsJSON = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 10)),
                                                    sqlite3_column_bytes(s, 10));
                p.updatedAt = date(s, 11);
                p.note = sqlite3_column_int64(s, 12);
                rows.push_back(std::move(p));
            }
            sqlite3_finalize(s);
            closePlain(db);
        }));
    }
    // Compares the count from the last round. A mismatch is reported but the run goes on.
    if (listed != recordings)
        std::fprintf(stderr, "listed %lld recordings\n", static_cast<long long>(listed));
    report("open + list 10,000 recordings newest first", median(ours), median(plain), "target < 300 ms");

    // 1b. The same after an unclean exit (no closed mark): the whole file is
    // read by the check at open.
    std::vector<double> unclean;
    for (int r = 0; r < rounds; ++r) {
        // Needed in each round, since the container of the round before closed normally and left
        // its mark again.
        QFile::remove(path + QStringLiteral("-closed"));
        unclean.push_back(timeMs([&] {
            auto container = ModelContainer::open(path);
            FetchDescriptor<RecordingSession> newestFirst({}, {{QStringLiteral("createdAt"), SortOrder::Reverse}});
            listed = container->mainContext()->fetch(newestFirst).size();
        }));
    }
    // There is no plain counterpart to an unclean open, so the plain times of section 1 serve
    // again.
    report("  the same after an unclean exit (whole file read)", median(unclean), median(plain), "");

    // 2. One recording's segments sorted by start (a typical one and the largest).
    for (const auto& [row, label] : {std::pair<qint64, const char*>{100, "segments of one recording (~95), by start"},
                                     std::pair<qint64, const char*>{1, "segments of one recording (50,000), by start"}}) {
        ours.clear();
        plain.clear();
        for (int r = 0; r < rounds; ++r) {
            // A new container for each round, so that no objects loaded in an earlier round are
            // reused. Opening it and looking up the recording stay outside the timing, as does
            // opening the plain connection.
            auto container = ModelContainer::open(path);
            auto* session = container->mainContext()->model<RecordingSession>({RecordingSession::modelIndex, row});
            ours.push_back(timeMs([&] { (void)session->segmentsByStart(); }));
            sqlite3* db = openPlain(path);
            // Preparing the statement and building the row values are part of the measured work.
            plain.push_back(timeMs([&] {
                sqlite3_stmt* s = nullptr;
                check(sqlite3_prepare_v2(db,
                                         "SELECT id, text, start, \"end\", channelRaw, speakerKey, isFinal, _owner, speaker "
                                         "FROM StoredSegment WHERE _owner=? ORDER BY start",
                                         -1, &s, nullptr),
                      db, "prepare segments");
                sqlite3_bind_int64(s, 1, row);
                std::vector<PlainSegment> rows;
                while (sqlite3_step(s) == SQLITE_ROW) {
                    PlainSegment p{};
                    p.id = sqlite3_column_int64(s, 0);
                    p.text = text(s, 1);
                    p.start = sqlite3_column_double(s, 2);
                    p.end = sqlite3_column_double(s, 3);
                    p.channelRaw = text(s, 4);
                    p.speakerKey = optionalText(s, 5);
                    p.isFinal = sqlite3_column_int(s, 6);
                    p.owner = sqlite3_column_int64(s, 7);
                    p.speaker = sqlite3_column_int64(s, 8);
                    rows.push_back(std::move(p));
                }
                // Has to happen before closePlain: sqlite3_close refuses while a statement is
                // open, and check would end the program.
                sqlite3_finalize(s);
            }));
            closePlain(db);
        }
        report(label, median(ours), median(plain), "");
    }

    // 3. Delete a recording with 50,000 segments (cascade). Each round adds two
    // such recordings (untimed): the store deletes one, plain calls the other.
    ours.clear();
    plain.clear();
    for (int r = 0; r < rounds; ++r) {
        // Round 0 uses up the library's two large recordings, which is why this section must
        // follow section 2. Later rounds make their own pairs, from rows 10001 and 10002 in round
        // 1 to 10007 and 10008 in round 4.
        qint64 mine = 1, theirs = 2;
        if (r > 0) {
            sqlite3* db = openPlain(path);
            exec(db, "BEGIN");
            mine = addRecording(db, nextRow++, 0, bigSegments, random);
            theirs = addRecording(db, nextRow++, 0, bigSegments, random);
            exec(db, "COMMIT");
            // Keeps the 100,000 segments just added from sitting in the log when the timed deletes
            // begin.
            exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
            closePlain(db);
        }
        {
            // The inner scope closes the container before the plain connection opens, so the two
            // never compete for the file.
            auto container = ModelContainer::open(path);
            ModelContext* context = container->mainContext();
            auto* session = context->model<RecordingSession>({RecordingSession::modelIndex, mine});
            // The save belongs in the timing because the plain side's commit is timed as well.
            ours.push_back(timeMs([&] {
                context->remove(session);
                context->save();
            }));
        }
        sqlite3* db = openPlain(path);
        plain.push_back(timeMs([&] {
            // IMMEDIATE takes the write lock at the start instead of at the first DELETE.
            exec(db, "BEGIN IMMEDIATE");
            sqlite3_stmt* s = nullptr;
            // The recording goes last because the note is found through its row. Were it deleted
            // first, the subquery would yield NULL and match no note.
            for (const char* sql : {"DELETE FROM StoredSegment WHERE _owner=?", "DELETE FROM AudioAsset WHERE _owner=?",
                                    "DELETE FROM SessionNote WHERE id=(SELECT note FROM RecordingSession WHERE id=?)",
                                    "DELETE FROM RecordingSession WHERE id=?"}) {
                check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
                sqlite3_bind_int64(s, 1, theirs);
                check(sqlite3_step(s), db, sql);
                sqlite3_finalize(s);
            }
            exec(db, "COMMIT");
        }));
        closePlain(db);
    }
    report("delete a recording with 50,000 segments", median(ours), median(plain), "target < 100 ms");

    // 4. Save a new recording with 5,000 segments.
    ours.clear();
    plain.clear();
    constexpr int newSegments = 5000;
    for (int r = 0; r < rounds; ++r) {
        {
            auto container = ModelContainer::open(path);
            ModelContext* context = container->mainContext();
            // Covers building the 5,000 objects as well as saving them. Only the recording is
            // passed to insert; its segments come along as its children.
            ours.push_back(timeMs([&] {
                auto* session = new RecordingSession(QStringLiteral("new"), SessionSource::macMeeting,
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                     QDateTime::currentDateTimeUtc());
                for (int i = 0; i < newSegments; ++i)
                    session->appendToSegments(new StoredSegment(QStringLiteral("so the next step is to send the draft"),
                                                                i * 2.5, i * 2.5 + 2, CaptureChannel::microphone,
                                                                std::nullopt, false));
                context->insert(session);
                context->save();
            }));
        }
        sqlite3* db = openPlain(path);
        plain.push_back(timeMs([&] {
            exec(db, "BEGIN IMMEDIATE");
            // Rows 3000000, 3000002 and so on up to 3000008, far above those used so far. The step
            // of two leaves a gap: a row numbered one past the highest, as SQLite does by default,
            // would be 3000001 after round 0 and miss the next plain row. The connection is new in
            // each round, so preparing both insert statements is timed too.
            addRecording(db, 3000000 + 2 * r, QDateTime::currentMSecsSinceEpoch(), newSegments, random);
            exec(db, "COMMIT");
        }));
        closePlain(db);
    }
    report("save a new recording with 5,000 segments", median(ours), median(plain), "");
    std::printf("\n(medians of %d runs; ratio = store / plain sqlite3, target <= 2x)\n", rounds);
    return 0;
}
