#include "App/DayLog/DayLogEngine.h"

#include "Core/DayLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>

namespace ovik {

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
