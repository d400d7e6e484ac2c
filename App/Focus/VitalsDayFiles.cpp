/*
 * Turns day records into JSON files and back, one folder per account. Readers decode a file
 * without locking, while a change takes the folder's lock, loads what is stored, alters or merges
 * it and writes the whole record again. Text that is not a real date is turned away before it can
 * name a day file. The folder lock is not recursive, so a change callback must not call a locking
 * method for the same folder.
 */
#include "App/Focus/VitalsDayFiles.h"

#include "Core/AccountStore.h"
#include "Core/UserDefaults.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsCoach.h"
#include "Vitals/VitalsFormat.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <memory>

namespace ovik {

namespace {

// One lock per folder, for the life of the process.
QMutex& folderLock(const QString& folder)
{
    // The guard covers only the table and is released on return; the caller then locks the
    // folder's own mutex. Entries are not removed and each mutex sits behind a pointer, so the
    // returned reference stays valid when the table grows. "a/b/" and "a/b" share a lock.
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker locker(&guard);
    std::shared_ptr<QMutex>& lock = locks[QDir::cleanPath(folder)];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return *lock;
}

QString dataBase()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QDir::tempPath() : base;
}

bool writeAtomically(const QString& folder, const QString& name, const QByteArray& bytes, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    // The bytes go to a temporary file that commit() renames over the target, so a reader finds
    // the old day or the new one, and a failure before that leaves the old file in place.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // A short write (a full disk) must not replace the day's file.
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString VitalsDayFiles::vitalsDirectory(const QString& accountId)
{
    QDir base(dataBase());
    if (AccountStore::isDefaultAccount(accountId))
        return base.filePath(QStringLiteral("OvikVoice/vitals"));
    return base.filePath(QStringLiteral("OvikVoice/accounts/") + accountId + QStringLiteral("/vitals"));
}

QString VitalsDayFiles::vitalsDirectory()
{
    return vitalsDirectory(AccountStore::currentAccountId(UserDefaults::standard()));
}

VitalsDayFiles::VitalsDayFiles()
    : m_folder(vitalsDirectory())
{
}

VitalsDayFiles::VitalsDayFiles(QString folder)
    : m_folder(std::move(folder))
{
}

bool VitalsDayFiles::isDayKey(const QString& key)
{
    if (key.size() != 10)
        return false;
    // A date that does not exist, such as 2025-02-30, fails to parse, and formatting back must
    // give the same text, so one day has one spelling and one file.
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() && date.toString(QStringLiteral("yyyy-MM-dd")) == key;
}

DailyVitals VitalsDayFiles::emptyDay(const QString& key, const QDateTime& now)
{
    DailyVitals day;
    day.day = key;
    day.updatedAt = now;
    day.device = QStringLiteral("mac");
    return day;
}

std::optional<DailyVitals> VitalsDayFiles::loadDay(const QString& key) const
{
    if (!isDayKey(key))
        return std::nullopt;
    QFile file(QDir(m_folder).filePath(key + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DailyVitals::decode(file.readAll());
}

QList<DailyVitals> VitalsDayFiles::loadRecentDays(int count, const QDateTime& now, const QTimeZone& calendar) const
{
    const int n = std::max(1, count);
    const QDate today = now.toTimeZone(calendar).date();
    QList<DailyVitals> days;
    // A count of 3 gives the offsets -2, -1 and 0, hence oldest first. Noon names each day because
    // midnight can be missing in a zone on the day its clocks change.
    for (int offset = -(n - 1); offset <= 0; ++offset) {
        const QDate date = today.addDays(offset);
        if (!date.isValid())
            continue;
        const QString key = VitalsFormat::dayKey(QDateTime(date, QTime(12, 0), calendar), calendar);
        if (std::optional<DailyVitals> day = loadDay(key))
            days.append(std::move(*day));
    }
    return days;
}

std::optional<DailyVitals> VitalsDayFiles::loadDayForChange(const QString& key, bool* damaged) const
{
    *damaged = false;
    if (!isDayKey(key))
        return std::nullopt;
    const QString path = QDir(m_folder).filePath(key + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    if (std::optional<DailyVitals> day = DailyVitals::decode(bytes))
        return day;
    // The file is about to be written again: it is kept beside itself
    // first, and what of it reads is the stored day.
    *damaged = true;
    // QFile::copy does not overwrite, so a copy already made within the same second counts as
    // kept. The bytes were read before this, and they are what decodeReadable salvages.
    const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
    const bool kept = QFile::exists(aside) || QFile::copy(path, aside);
    std::optional<DailyVitals> readable = DailyVitals::decodeReadable(bytes, key);
    if (kept)
        qWarning("[OVIK vitals] day file %s did not read in full; kept as %s, %s", qUtf8Printable(path),
                 qUtf8Printable(aside), readable ? "what read is merged" : "nothing of it read");
    else
        qWarning("[OVIK vitals] day file %s did not read in full and could not be kept aside", qUtf8Printable(path));
    return readable;
}

DailyVitals VitalsDayFiles::updateDay(const QString& key, const std::function<void(DailyVitals&)>& change,
                                      const QDateTime& now) const
{
    // The lock spans load, change and write; released in between, it would let another writer's
    // change be overwritten. `damaged` is not consulted because the day is written in either case.
    // The file is named by the record's own day, so `change` must leave that field alone.
    QMutexLocker locker(&folderLock(m_folder));
    bool damaged = false;
    DailyVitals day = loadDayForChange(key, &damaged).value_or(emptyDay(key, now));
    if (change)
        change(day);
    write(day);
    return day;
}

bool VitalsDayFiles::mergeRelayedDay(const DailyVitals& relayed) const
{
    if (!isDayKey(relayed.day))
        return false;
    QMutexLocker locker(&folderLock(m_folder));
    bool damaged = false;
    const std::optional<DailyVitals> stored = loadDayForChange(relayed.day, &damaged);
    const DailyVitals result = stored ? stored->merged(relayed) : relayed;
    // An equal merge is not written, so receiving the same copy twice leaves the file untouched. A
    // damaged file is rewritten even then, since only the write makes it decode whole again.
    if (stored && *stored == result && !damaged)
        return false;
    write(result);
    return true;
}

void VitalsDayFiles::saveDay(const DailyVitals& day) const
{
    // Replaces the stored day without merging, so the caller must pass the complete record.
    QMutexLocker locker(&folderLock(m_folder));
    write(day);
}

void VitalsDayFiles::write(const DailyVitals& day) const
{
    QString error;
    if (!isDayKey(day.day)) {
        qWarning("[OVIK vitals] day write failed for %s: not a day key", qUtf8Printable(day.day));
        return;
    }
    try {
        if (writeAtomically(m_folder, day.day + QStringLiteral(".json"), day.encoded(), error))
            return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    qWarning("[OVIK vitals] day write failed for %s: %s", qUtf8Printable(day.day), qUtf8Printable(error));
}

void VitalsDayFiles::saveCoach(const VitalsCoachResult& coach) const
{
    QString error;
    try {
        // The advice is replaced without being read first, so there is no read-change-write to
        // guard and the folder lock is not taken.
        const QByteArray bytes = QJsonDocument(coach.toJson()).toJson(QJsonDocument::Indented);
        if (writeAtomically(m_folder, QStringLiteral("coach.json"), bytes, error))
            return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    qWarning("[OVIK vitals] coach write failed: %s", qUtf8Printable(error));
}

} // namespace ovik
