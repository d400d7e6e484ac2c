// Makes the home a large library lives in, for large-library-bench.sh:
//
//   bench_large_library_home HOME plain|trash|audio|untranscribed
//                            [recordings] [segments] [--janitor-ran]
//
// writes into the (new) folder HOME an onboarded home in English whose store
// holds `recordings` recordings (10,000) with `segments` transcript segments
// (1,000,000) spread over them. With "trash" the desktop's trash also holds
// as many deleted recordings (a folder with its meeting.md under Trash/files
// and its record under Trash/info), and every recording, stored or in the
// trash, is marked as having had its minutes mailed: twice as many marks as
// recordings, none of which the launch may forget. "plain" has neither.
// "audio" is "plain" with two channel files (8 KiB each) in every
// recording's folder and their rows in the store; "untranscribed" the same
// audio with no segments at all and no transcript source, so that every
// recording is offered a new transcript. With --janitor-ran the storage
// janitor's last automatic run is stored as now, so that it is not due in
// the next 20 hours; without it, it is due.
#include "Core/UserDefaults.h"
#include "Store/ModelContainer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace ovik;

namespace {

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString newFolderName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The recordings and their segments, written with plain statements into a
// store file the store made (its schema and version table).
QStringList fillStore(const QString& path, int recordings, int segments, bool transcribed)
{
    ModelContainer::open(path);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* session = nullptr;
    sqlite3_stmt* segment = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO RecordingSession (id, title, createdAt, stateRaw, sourceRaw, duration, "
                             "directoryName, processingError, qualityPassPending, meetingApp, participantsJSON, "
                             "updatedAt, note, transcriptSource) VALUES (?,?,?,'ready','macMeeting',1800,?,NULL,0,"
                             "'Zoom',NULL,?,NULL,?)",
                             -1, &session, nullptr),
          db, "prepare recording");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO StoredSegment (text, start, \"end\", channelRaw, speakerKey, isFinal, "
                             "_owner, speaker) VALUES ('so the next step is to send the draft to the team by friday',"
                             "?,?,?,?,1,?,NULL)",
                             -1, &segment, nullptr),
          db, "prepare segment");
    const qint64 base = QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    QStringList names;
    int written = 0;
    for (int i = 0; i < recordings; ++i) {
        const QByteArray title = "Weekly sync " + QByteArray::number(i + 1);
        const QString name = newFolderName();
        const QByteArray folder = name.toUtf8();
        const qint64 created = base + qint64(i) * 3 * 3600 * 1000;
        sqlite3_bind_int64(session, 1, i + 1);
        sqlite3_bind_text(session, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(session, 3, created);
        sqlite3_bind_text(session, 4, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(session, 5, created);
        if (transcribed)
            sqlite3_bind_text(session, 6, "localFree:en-US", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(session, 6);
        check(sqlite3_step(session), db, "insert recording");
        sqlite3_reset(session);
        const int count = !transcribed ? 0 : (i == recordings - 1) ? segments - written : segments / recordings;
        for (int s = 0; s < count; ++s) {
            sqlite3_bind_double(segment, 1, s * 2.5);
            sqlite3_bind_double(segment, 2, s * 2.5 + 2);
            sqlite3_bind_text(segment, 3, s % 2 ? "systemAudio" : "microphone", -1, SQLITE_STATIC);
            if (s % 2)
                sqlite3_bind_text(segment, 4, "systemAudio:S1", -1, SQLITE_STATIC);
            else
                sqlite3_bind_null(segment, 4);
            sqlite3_bind_int64(segment, 5, i + 1);
            check(sqlite3_step(segment), db, "insert segment");
            sqlite3_reset(segment);
        }
        written += count;
        names << name;
    }
    sqlite3_finalize(session);
    sqlite3_finalize(segment);
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
    check(sqlite3_close(db), db, "close");
    return names;
}

// Two channel files in each recording's folder, and their rows.
void fillAudio(const QString& storePath, const QString& sessions, const QStringList& names)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* asset = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO AudioAsset (channelRaw, relativePath, duration, _owner) VALUES (?,?,1800,?)",
                             -1, &asset, nullptr),
          db, "prepare asset");
    const QByteArray bytes(8192, '\0');
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString folder = sessions + QLatin1Char('/') + names[i];
        QDir().mkpath(folder);
        for (const char* channel : {"microphone", "systemAudio"}) {
            const QString file = QLatin1String(channel) + QStringLiteral(".m4a");
            if (!writeFile(folder + QLatin1Char('/') + file, bytes)) {
                std::fprintf(stderr, "cannot write the channel files under %s\n", qPrintable(folder));
                std::exit(1);
            }
            const QByteArray relative = (names[i] + QLatin1Char('/') + file).toUtf8();
            sqlite3_bind_text(asset, 1, channel, -1, SQLITE_STATIC);
            sqlite3_bind_text(asset, 2, relative.constData(), int(relative.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(asset, 3, i + 1);
            check(sqlite3_step(asset), db, "insert asset");
            sqlite3_reset(asset);
        }
    }
    sqlite3_finalize(asset);
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
    check(sqlite3_close(db), db, "close");
}

// `count` deleted recordings in the home trash, as the library's Delete
// leaves them; their folder names.
QStringList fillTrash(const QString& dataHome, int count)
{
    const QString trash = dataHome + QStringLiteral("/Trash");
    const QString sessions = dataHome + QStringLiteral("/OvikVoiceBeta/sessions");
    QDir().mkpath(trash + QStringLiteral("/files"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = newFolderName();
        const QString folder = trash + QStringLiteral("/files/") + name;
        QDir().mkpath(folder);
        const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(sessions + QLatin1Char('/') + name, "/")
                                  + "\nDeletionDate=2026-11-0" + QByteArray::number(1 + i % 9) + "T10:00:00\n";
        if (!writeFile(folder + QStringLiteral("/meeting.md"), "# Weekly sync\n\nThe team met.\n")
            || !writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), record)) {
            std::fprintf(stderr, "cannot write the trash under %s\n", qPrintable(trash));
            std::exit(1);
        }
        names << name;
    }
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList numbers;
    bool janitorRan = false;
    for (int i = 3; i < argc; ++i) {
        if (qstrcmp(argv[i], "--janitor-ran") == 0)
            janitorRan = true;
        else
            numbers << QString::fromLocal8Bit(argv[i]);
    }
    const QStringList modes{QStringLiteral("plain"), QStringLiteral("trash"), QStringLiteral("audio"),
                            QStringLiteral("untranscribed")};
    if (argc < 3 || !modes.contains(QString::fromLatin1(argv[2]))) {
        std::fprintf(stderr, "usage: %s HOME plain|trash|audio|untranscribed [recordings] [segments] [--janitor-ran]\n",
                     argv[0]);
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString mode = QString::fromLatin1(argv[2]);
    const bool withTrash = mode == QStringLiteral("trash");
    const bool withAudio = mode == QStringLiteral("audio") || mode == QStringLiteral("untranscribed");
    const bool transcribed = mode != QStringLiteral("untranscribed");
    const int recordings = numbers.size() > 0 ? numbers[0].toInt() : 10000;
    const int segments = !transcribed ? 0 : numbers.size() > 1 ? numbers[1].toInt() : 1000000;
    const QString dataHome = home + QStringLiteral("/.local/share");
    const QString configHome = home + QStringLiteral("/.config");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    QCoreApplication app(argc, argv);
    QDir().mkpath(dataHome + QStringLiteral("/OvikVoiceBeta/sessions"));
    QDir().mkpath(configHome + QStringLiteral("/ovik"));
    if (!writeFile(configHome + QStringLiteral("/ovik/settings.conf"),
                   "[General]\nmacOnboarded=true\ncompanionTourDone=true\nmorningBriefHour=24\n"
                   "appLanguage=english\ntranscribeLocale=en-US\n")) {
        std::fprintf(stderr, "cannot write the settings under %s\n", qPrintable(configHome));
        return 1;
    }
    const QString store = dataHome + QStringLiteral("/OvikVoiceBeta/ovik-beta.store");
    QStringList marks = fillStore(store, recordings, segments, transcribed);
    if (withAudio)
        fillAudio(store, dataHome + QStringLiteral("/OvikVoiceBeta/sessions"), marks);
    if (janitorRan)
        UserDefaults::standard().setObject(QStringLiteral("storageJanitorLastRun"), QDateTime::currentDateTimeUtc());
    if (withTrash) {
        marks += fillTrash(dataHome, recordings);
        UserDefaults::standard().setObject(QStringLiteral("summaryEmailedSessionUIDs"), marks);
    } else {
        marks.clear();
    }
    std::printf("%s: %d recordings, %d segments, %lld marks%s%s%s\n", qPrintable(home), recordings, segments,
                static_cast<long long>(marks.size()), withTrash ? ", as many recordings in the trash" : "",
                withAudio ? ", two channel files each" : "", janitorRan ? ", the janitor not due" : ", the janitor due");
    return 0;
}
