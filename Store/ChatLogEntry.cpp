/*
 * Describes a stored chat turn to the object store, reports reads and writes of its attributes,
 * and files whole conversations under a project. Getters call access() before returning a member,
 * and setters assign before they call didWrite(), so whoever reacts to the write finds the new
 * value. The index passed in both cases comes from Attr, which the property list and
 * emitPropertyChanged() share.
 */
#include "Store/ChatLogEntry.h"

#include "Store/detail/Columns.h"
#include "Store/ModelContext.h"

namespace ovik {

const ModelInfo& ChatLogEntry::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "ChatLogEntry";
        // Must keep the order of Attr, since an attribute index is a position here: isFailure is 6
        // and stands seventh. The extra literals are column defaults; with "0", rows from before
        // the column was added read as no failure.
        m.properties = {
            detail::property<&ChatLogEntry::m_roleRaw>("roleRaw"),
            detail::property<&ChatLogEntry::m_text>("text"),
            detail::property<&ChatLogEntry::m_createdAt>("createdAt"),
            detail::property<&ChatLogEntry::m_conversationId>("conversationId", "'legacy'"),
            detail::property<&ChatLogEntry::m_projectName>("projectName"),
            detail::property<&ChatLogEntry::m_imageData>("imageData"),
            detail::property<&ChatLogEntry::m_isFailure>("isFailure", "0"),
        };
        m.materialize = []() -> StoredObject* { return new ChatLogEntry(Materialize{}); };
        return m;
    }();
    return info;
}

ChatLogEntry::ChatLogEntry(Materialize) : StoredObject(staticModelInfo()) {}

// There is no parameter for isFailure: a new entry starts as false, and a failed turn has to be
// marked with setIsFailure() afterwards.
ChatLogEntry::ChatLogEntry(const QString& roleRaw, const QString& text, const QString& conversationId,
                           const std::optional<QString>& projectName, const std::optional<QByteArray>& imageData,
                           const QDateTime& createdAt)
    : StoredObject(staticModelInfo())
{
    m_conversationId = QStringLiteral("legacy");
    m_roleRaw = roleRaw;
    m_text = text;
    m_conversationId = conversationId;
    m_projectName = projectName;
    m_imageData = imageData;
    m_createdAt = createdAt;
}

QString ChatLogEntry::roleRaw() const
{
    access(Attr::roleRaw);
    return m_roleRaw;
}

void ChatLogEntry::setRoleRaw(const QString& value)
{
    m_roleRaw = value;
    didWrite(Attr::roleRaw);
}

QString ChatLogEntry::text() const
{
    access(Attr::text);
    return m_text;
}

void ChatLogEntry::setText(const QString& value)
{
    m_text = value;
    didWrite(Attr::text);
}

QDateTime ChatLogEntry::createdAt() const
{
    access(Attr::createdAt);
    return m_createdAt;
}

void ChatLogEntry::setCreatedAt(const QDateTime& value)
{
    m_createdAt = value;
    didWrite(Attr::createdAt);
}

QString ChatLogEntry::conversationId() const
{
    access(Attr::conversationId);
    return m_conversationId;
}

void ChatLogEntry::setConversationId(const QString& value)
{
    m_conversationId = value;
    didWrite(Attr::conversationId);
}

std::optional<QString> ChatLogEntry::projectName() const
{
    access(Attr::projectName);
    return m_projectName;
}

void ChatLogEntry::setProjectName(const std::optional<QString>& value)
{
    m_projectName = value;
    didWrite(Attr::projectName);
}

std::optional<QByteArray> ChatLogEntry::imageData() const
{
    access(Attr::imageData);
    return m_imageData;
}

void ChatLogEntry::setImageData(const std::optional<QByteArray>& value)
{
    m_imageData = value;
    didWrite(Attr::imageData);
}

bool ChatLogEntry::isFailure() const
{
    access(Attr::isFailure);
    return m_isFailure;
}

void ChatLogEntry::setIsFailure(bool value)
{
    m_isFailure = value;
    didWrite(Attr::isFailure);
}

// Goes through the tracked getter, so a view that reads the variant is reported as reading
// projectName.
QVariant ChatLogEntry::projectNameVariant() const
{
    return detail::toVariant(projectName());
}

QVariant ChatLogEntry::imageDataVariant() const
{
    return detail::toVariant(imageData());
}

// Turns an attribute index back into its signal. projectName and imageData notify the QVariant
// properties the views bind to. An index without a case here changes silently, so a new attribute
// needs its own case.
void ChatLogEntry::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::roleRaw:
        emit roleRawChanged();
        break;
    case Attr::text:
        emit textChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::conversationId:
        emit conversationIdChanged();
        break;
    case Attr::projectName:
        emit projectNameChanged();
        break;
    case Attr::imageData:
        emit imageDataChanged();
        break;
    case Attr::isFailure:
        emit isFailureChanged();
        break;
    default:
        break;
    }
}

void ChatLogEntry::fileConversation(ModelContext* context, const QString& conversationId, const QString& projectName)
{
    // "  Work " is filed as "Work", while a name of blanks becomes empty and leaves the entries as
    // they are.
    const QString name = projectName.trimmed();
    if (name.isEmpty() || !context)
        return;
    // The field is matched by its text, which must equal the name given in staticModelInfo().
    const auto entries = context->fetch(FetchDescriptor<ChatLogEntry>(Field("conversationId") == conversationId));
    // Replaces a name the entry already has, unlike ChatWire::apply(), which fills in missing
    // names.
    for (ChatLogEntry* entry : entries)
        entry->setProjectName(name);
}

} // namespace ovik
