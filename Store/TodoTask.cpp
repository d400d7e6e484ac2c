/*
 * Describes a to-do to the store and guards its fields. The engine loads and binds rows through
 * the property list in staticModelInfo. Raw getters report the read with access, and raw setters
 * store first and then call didWrite, both naming the field by its Attr index; emitPropertyChanged
 * turns such an index into the matching Qt signal. The typed views go through the raw getters and
 * setters, so they are observed in the same way. No setter here calls touch, so code that edits a
 * to-do has to call it to move updatedAt.
 */
#include "Store/TodoTask.h"

#include "Store/detail/Columns.h"

namespace ovik {

// The one ModelInfo of this class, built on first use and kept while the program runs. The engine
// tells models apart by its address (m_info == &model), so it is handed out by reference and a
// copy would not stand for the class.
const ModelInfo& TodoTask::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "TodoTask";
        // In the order of Attr, since a position here is also the index given to access and
        // didWrite. The date defaults yield milliseconds since the Unix epoch, the form in which
        // dates are bound: half a day after the epoch is Julian day 2440588.0, and 0.5 * 86400000
        // = 43200000.
        m.properties = {
            detail::property<&TodoTask::m_uid>("uid"),
            detail::property<&TodoTask::m_title>("title", "''"),
            detail::property<&TodoTask::m_detail>("detail", "''"),
            detail::property<&TodoTask::m_createdAt>("createdAt", "(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))"),
            detail::property<&TodoTask::m_updatedAt>("updatedAt", "(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))"),
            detail::property<&TodoTask::m_stateRaw>("stateRaw", "'open'"),
            detail::property<&TodoTask::m_actionKindRaw>("actionKindRaw", "'manual'"),
            detail::property<&TodoTask::m_urgencyRaw>("urgencyRaw", "'soon'"),
            detail::property<&TodoTask::m_autonomyRationale>("autonomyRationale", "''"),
            detail::property<&TodoTask::m_resultMarkdown>("resultMarkdown"),
            detail::property<&TodoTask::m_sourceRaw>("sourceRaw", "'user'"),
            detail::property<&TodoTask::m_dueAt>("dueAt"),
        };
        m.materialize = []() -> StoredObject* { return new TodoTask(Materialize{}); };
        return m;
    }();
    return info;
}

// Leaves the fields at their defaults, without a uid; the property loaders fill them from a row
// afterwards.
TodoTask::TodoTask(Materialize) : StoredObject(staticModelInfo()) {}

TodoTask::TodoTask(const QString& title, const QString& detail, TaskActionKind actionKind,
                   const QString& autonomyRationale, const QString& sourceRaw, const QDateTime& createdAt)
    : StoredObject(staticModelInfo())
{
    // The fields are set directly, without didWrite, because the object belongs to no context yet.
    // The result and the due date stay absent.
    m_uid = QUuid::createUuid();
    m_title = title;
    m_detail = detail;
    m_createdAt = createdAt;
    m_updatedAt = createdAt;
    m_stateRaw = QStringLiteral("open");
    m_actionKindRaw = toRaw(actionKind);
    m_urgencyRaw = QStringLiteral("soon");
    m_autonomyRationale = autonomyRationale;
    m_sourceRaw = sourceRaw;
}

QUuid TodoTask::uid() const
{
    access(Attr::uid);
    return m_uid;
}

void TodoTask::setUid(const QUuid& value)
{
    m_uid = value;
    didWrite(Attr::uid);
}

QString TodoTask::title() const
{
    access(Attr::title);
    return m_title;
}

// Stores first, then reports, so that whatever didWrite sets off already reads the new text. The
// old value is not compared: writing an equal text is reported as a write too.
void TodoTask::setTitle(const QString& value)
{
    m_title = value;
    didWrite(Attr::title);
}

QString TodoTask::detail() const
{
    access(Attr::detail);
    return m_detail;
}

void TodoTask::setDetail(const QString& value)
{
    m_detail = value;
    didWrite(Attr::detail);
}

QDateTime TodoTask::createdAt() const
{
    access(Attr::createdAt);
    return m_createdAt;
}

void TodoTask::setCreatedAt(const QDateTime& value)
{
    m_createdAt = value;
    didWrite(Attr::createdAt);
}

QDateTime TodoTask::updatedAt() const
{
    access(Attr::updatedAt);
    return m_updatedAt;
}

void TodoTask::setUpdatedAt(const QDateTime& value)
{
    m_updatedAt = value;
    didWrite(Attr::updatedAt);
}

QString TodoTask::stateRaw() const
{
    access(Attr::stateRaw);
    return m_stateRaw;
}

void TodoTask::setStateRaw(const QString& value)
{
    m_stateRaw = value;
    didWrite(Attr::stateRaw);
}

QString TodoTask::actionKindRaw() const
{
    access(Attr::actionKindRaw);
    return m_actionKindRaw;
}

void TodoTask::setActionKindRaw(const QString& value)
{
    m_actionKindRaw = value;
    didWrite(Attr::actionKindRaw);
}

QString TodoTask::urgencyRaw() const
{
    access(Attr::urgencyRaw);
    return m_urgencyRaw;
}

void TodoTask::setUrgencyRaw(const QString& value)
{
    m_urgencyRaw = value;
    didWrite(Attr::urgencyRaw);
}

QString TodoTask::autonomyRationale() const
{
    access(Attr::autonomyRationale);
    return m_autonomyRationale;
}

void TodoTask::setAutonomyRationale(const QString& value)
{
    m_autonomyRationale = value;
    didWrite(Attr::autonomyRationale);
}

std::optional<QString> TodoTask::resultMarkdown() const
{
    access(Attr::resultMarkdown);
    return m_resultMarkdown;
}

void TodoTask::setResultMarkdown(const std::optional<QString>& value)
{
    m_resultMarkdown = value;
    didWrite(Attr::resultMarkdown);
}

QString TodoTask::sourceRaw() const
{
    access(Attr::sourceRaw);
    return m_sourceRaw;
}

void TodoTask::setSourceRaw(const QString& value)
{
    m_sourceRaw = value;
    didWrite(Attr::sourceRaw);
}

std::optional<QDateTime> TodoTask::dueAt() const
{
    access(Attr::dueAt);
    return m_dueAt;
}

void TodoTask::setDueAt(const std::optional<QDateTime>& value)
{
    m_dueAt = value;
    didWrite(Attr::dueAt);
}

QVariant TodoTask::resultMarkdownVariant() const
{
    return detail::toVariant(resultMarkdown());
}

QVariant TodoTask::dueAtVariant() const
{
    return detail::toVariant(dueAt());
}

// A new attribute needs a case here; without one its index falls to the default and no signal is
// emitted.
void TodoTask::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::uid:
        emit uidChanged();
        break;
    case Attr::title:
        emit titleChanged();
        break;
    case Attr::detail:
        emit detailChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::updatedAt:
        emit updatedAtChanged();
        break;
    case Attr::stateRaw:
        emit stateRawChanged();
        break;
    case Attr::actionKindRaw:
        emit actionKindRawChanged();
        break;
    case Attr::urgencyRaw:
        emit urgencyRawChanged();
        break;
    case Attr::autonomyRationale:
        emit autonomyRationaleChanged();
        break;
    case Attr::resultMarkdown:
        emit resultMarkdownChanged();
        break;
    case Attr::sourceRaw:
        emit sourceRawChanged();
        break;
    case Attr::dueAt:
        emit dueAtChanged();
        break;
    default:
        break;
    }
}

// A raw text that fromRaw does not know reads as open, while the text itself stays as it is.
TaskState TodoTask::state() const
{
    return fromRaw<TaskState>(stateRaw()).value_or(TaskState::open);
}

void TodoTask::setState(TaskState value)
{
    setStateRaw(toRaw(value));
}

TaskActionKind TodoTask::actionKind() const
{
    return fromRaw<TaskActionKind>(actionKindRaw()).value_or(TaskActionKind::manual);
}

void TodoTask::setActionKind(TaskActionKind value)
{
    setActionKindRaw(toRaw(value));
}

TaskUrgency TodoTask::urgency() const
{
    return fromRaw<TaskUrgency>(urgencyRaw()).value_or(TaskUrgency::soon);
}

void TodoTask::setUrgency(TaskUrgency value)
{
    setUrgencyRaw(toRaw(value));
}

// Research may run at each level except off, and a broad task only at fullDelegate. An unknown raw
// kind reads as manual and is therefore refused at every level.
bool TodoTask::canRunAutonomously(AutonomyLevel level) const
{
    const TaskActionKind kind = actionKind();
    if (kind == TaskActionKind::manual || level == AutonomyLevel::off)
        return false;
    switch (kind) {
    case TaskActionKind::research:
        return true;
    case TaskActionKind::draft:
        // This comparison and the next rely on the AutonomyLevel values rising with the freedom
        // they grant; reordering them changes what may run.
        return level >= AutonomyLevel::draftComms;
    case TaskActionKind::send:
        return level >= AutonomyLevel::sendRoutine;
    case TaskActionKind::broad:
        return level == AutonomyLevel::fullDelegate;
    case TaskActionKind::manual:
        break;
    }
    return false;
}

// Goes through the setter, so that the new time is reported as a write. UTC, like the dates read
// back from the file.
void TodoTask::touch()
{
    setUpdatedAt(QDateTime::currentDateTimeUtc());
}

} // namespace ovik
