/*
 * Writes the diagnostic log and keeps its size down. One mutex guards both the remembered path and
 * the file, so appending and trimming cannot overlap.
 */
#include "Core/TraceLog.h"

#include "Core/CanonicalJson.h"
#include "Core/LogTrim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>


namespace ovik {

namespace {

QMutex& traceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty means not worked out yet. Use the reference only while holding traceMutex().
QString& keptPath()
{
    static QString path;
    return path;
}

QString resolvePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("OvikVoice/trace.log"));
}

} // namespace

QString TraceLog::filePath()
{
    QMutexLocker lock(&traceMutex());
    if (keptPath().isEmpty())
        keptPath() = resolvePath();
    return keptPath();
}

void TraceLog::resetForTesting()
{
    QMutexLocker lock(&traceMutex());
    keptPath().clear();
}

bool TraceLog::trim(qint64 threshold, qint64 keep)
{
    // Fetched before locking: filePath() takes the same mutex, which is not recursive, so calling
    // it under the lock would deadlock.
    const QString path = filePath();
    QMutexLocker lock(&traceMutex());
    return trimFileTail(path, threshold, keep);
}

QByteArray TraceLog::line(double seconds, const QString& message)
{
    QByteArray out;
    try {
        out = CanonicalJson::numberText(seconds);
    } catch (const JsonEncodingError&) {
        // A time that cannot be written as a JSON number must not lose the message, so the line
        // starts with 0.
        out = "0";
    }
    out += ' ';
    out += message.toUtf8();
    out += '\n';
    return out;
}

void trace(const QString& message)
{
    const double seconds = CanonicalJson::unixSeconds(QDateTime::currentDateTimeUtc());
    const QByteArray text = TraceLog::line(seconds, message);
    const QString path = TraceLog::filePath();
    QMutexLocker lock(&traceMutex());
    // Opening a file does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Declared after the lock, so it is closed, and its line flushed, before another thread can
    // get in.
    QFile file(path);
    // Append to the file, creating it when it does not exist yet.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text);
}

} // namespace ovik
