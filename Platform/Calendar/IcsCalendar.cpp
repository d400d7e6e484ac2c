#include "Platform/Calendar/IcsCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <libical/ical.h>

#include <memory>

namespace ovik {

namespace {

// One lock for every calendar file of the process: additions are rare, and
// one lock keeps libical's global error state to one thread at a time too.
QMutex& calendarLock()
{
    static QMutex lock;
    return lock;
}

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

QString fromUtf8(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

icaltimetype toIcal(const QDateTime& when)
{
    return icaltime_from_timet_with_zone(time_t(when.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

std::optional<QDateTime> fromIcal(icaltimetype value)
{
    if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value))
        return std::nullopt;
    // Times with a zone are converted by it; floating times are read as UTC.
    const icaltimezone* zone = value.zone ? value.zone : icaltimezone_get_utc_timezone();
    return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(value, zone)), Qt::UTC);
}

// The first VCALENDAR of a parsed text: the root itself, or a child of the
// root that libical makes for a text with several objects.
icalcomponent* findCalendar(icalcomponent* root)
{
    if (!root)
        return nullptr;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        return root;
    return icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
}

ComponentPtr parseText(const QByteArray& text)
{
    return ComponentPtr(icalparser_parse_string(text.constData()));
}

ComponentPtr newCalendar()
{
    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//OVIK//OVIK Calendar//EN"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    return calendar;
}

icalcomponent* makeEvent(const CalendarEvent& event)
{
    icalcomponent* vevent = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    const QByteArray uid = event.uid.toUtf8();
    icalcomponent_add_property(vevent, icalproperty_new_uid(uid.constData()));
    icalcomponent_add_property(vevent, icalproperty_new_dtstamp(toIcal(QDateTime::currentDateTimeUtc())));
    icalcomponent_add_property(vevent, icalproperty_new_dtstart(toIcal(event.start)));
    icalcomponent_add_property(vevent, icalproperty_new_dtend(toIcal(event.end)));
    const QByteArray summary = event.title.toUtf8();
    icalcomponent_add_property(vevent, icalproperty_new_summary(summary.constData()));
    if (event.notes) {
        const QByteArray notes = event.notes->toUtf8();
        icalcomponent_add_property(vevent, icalproperty_new_description(notes.constData()));
    }
    if (event.location && !event.location->isEmpty()) {
        const QByteArray location = event.location->toUtf8();
        icalcomponent_add_property(vevent, icalproperty_new_location(location.constData()));
    }
    return vevent;
}

QByteArray serialize(icalcomponent* component)
{
    char* raw = icalcomponent_as_ical_string_r(component);
    const QByteArray out(raw ? raw : "");
    icalmemory_free_buffer(raw);
    return out;
}

// The text of a whole file: the calendar itself, or each object of a file
// with several in turn (libical holds them under a root of its own, which is
// no part of the file). Nothing when some object cannot be written back, as
// one of a kind libical does not know, so that the caller keeps the file.
std::optional<QByteArray> fileText(icalcomponent* root)
{
    const icalcomponent_kind kind = icalcomponent_isa(root);
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        QByteArray text = serialize(root);
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    if (kind != ICAL_XROOT_COMPONENT)
        return std::nullopt;
    QByteArray text;
    for (icalcomponent* part = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const QByteArray partText = serialize(part);
        if (partText.isEmpty())
            return std::nullopt;
        text += partText;
    }
    return text;
}

} // namespace

IcsCalendar::IcsCalendar(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString IcsCalendar::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/OvikVoice/calendar.ics");
}

bool IcsCalendar::hasWriteAccess() const
{
    const QFileInfo file(m_filePath);
    if (file.exists())
        return file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
    // The folder is made on demand; what counts is whether it can be.
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return false;
        folder = parent;
    }
    const QFileInfo existing(folder);
    return existing.isDir() && existing.isWritable();
}

std::optional<QList<CalendarEvent>> IcsCalendar::parse(const QByteArray& contents)
{
    ComponentPtr root = parseText(contents);
    icalcomponent* calendar = findCalendar(root.get());
    if (!calendar)
        return std::nullopt;
    QList<CalendarEvent> events;
    for (icalcomponent* vevent = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); vevent;
         vevent = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const std::optional<QDateTime> start = fromIcal(icalcomponent_get_dtstart(vevent));
        if (!start)
            continue;
        CalendarEvent event;
        event.uid = fromUtf8(icalcomponent_get_uid(vevent));
        event.title = fromUtf8(icalcomponent_get_summary(vevent));
        event.start = *start;
        event.end = fromIcal(icalcomponent_get_dtend(vevent)).value_or(*start);
        if (icalcomponent_get_first_property(vevent, ICAL_DESCRIPTION_PROPERTY))
            event.notes = fromUtf8(icalcomponent_get_description(vevent));
        if (icalcomponent_get_first_property(vevent, ICAL_LOCATION_PROPERTY))
            event.location = fromUtf8(icalcomponent_get_location(vevent));
        events.append(event);
    }
    return events;
}

QList<CalendarEvent> IcsCalendar::events() const
{
    QMutexLocker locker(&calendarLock());
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw CalendarFileError(CalendarFileError::unreadable, file.errorString());
    const QByteArray contents = file.readAll();
    if (contents.trimmed().isEmpty())
        return {};
    std::optional<QList<CalendarEvent>> events = parse(contents);
    if (!events)
        throw CalendarFileError(CalendarFileError::unreadable, QStringLiteral("not an iCalendar file"));
    return *events;
}

QString IcsCalendar::addEvent(CalendarEvent event) const
{
    if (event.uid.isEmpty())
        event.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    QMutexLocker locker(&calendarLock());
    if (!hasWriteAccess())
        throw CalendarFileError(CalendarFileError::accessDenied, QStringLiteral("cannot write ") + m_filePath);

    ComponentPtr root;
    icalcomponent* calendar = nullptr;
    QFile existing(m_filePath);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw CalendarFileError(CalendarFileError::unreadable, existing.errorString());
        const QByteArray contents = existing.readAll();
        existing.close();
        if (!contents.trimmed().isEmpty()) {
            root = parseText(contents);
            calendar = findCalendar(root.get());
            // Someone else's file, or a damaged one: leave it as it is.
            if (!calendar)
                throw CalendarFileError(CalendarFileError::unreadable, QStringLiteral("not an iCalendar file"));
        }
    }
    if (!calendar) {
        root = newCalendar();
        calendar = root.get();
    }
    icalcomponent_add_component(calendar, makeEvent(event));
    // A calendar inside something libical cannot write back would lose the
    // rest of the file: that file is left as it is.
    const std::optional<QByteArray> bytes = fileText(root.get());
    if (!bytes)
        throw CalendarFileError(CalendarFileError::unreadable, QStringLiteral("the file holds parts that cannot be written back"));

    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        throw CalendarFileError(CalendarFileError::accessDenied, QStringLiteral("cannot make the folder"));
    QSaveFile out(m_filePath);
    if (!out.open(QIODevice::WriteOnly))
        throw CalendarFileError(CalendarFileError::writeFailed, out.errorString());
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(*bytes) != bytes->size() || !out.commit())
        throw CalendarFileError(CalendarFileError::writeFailed, out.errorString());
    return event.uid;
}

} // namespace ovik
