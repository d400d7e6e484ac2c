/*
 * Implements the stored notes of a session and describes their columns to the engine. Getters
 * report the read before returning the field, and setters report the write after changing it,
 * which ties each field to its attribute number. The same numbers pick the change signal to emit.
 * The QML variants go through the ordinary getters, so their reads are reported too.
 */
#include "Store/SessionNote.h"

#include "Store/detail/Columns.h"

namespace ovik {

const ModelInfo& SessionNote::staticModelInfo()
{
    // Built once, on the first call; later calls return the same description. Being inside a
    // member function, the lambda may name the private fields and the private constructor.
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "SessionNote";
        // The order must match Attr, whose numbers are positions in this list: summaryMarkdown is
        // 2 in both. A new attribute needs its place in both, and a case in emitPropertyChanged.
        m.properties = {
            detail::property<&SessionNote::m_roughMarkdown>("roughMarkdown"),
            detail::property<&SessionNote::m_enhancedMarkdown>("enhancedMarkdown"),
            detail::property<&SessionNote::m_summaryMarkdown>("summaryMarkdown"),
            detail::property<&SessionNote::m_decisionsJSON>("decisionsJSON"),
            detail::property<&SessionNote::m_actionItemsJSON>("actionItemsJSON"),
        };
        m.materialize = []() -> StoredObject* { return new SessionNote(Materialize{}); };
        return m;
    }();
    return info;
}

// Leaves the fields empty, for a row to be loaded into them.
SessionNote::SessionNote(Materialize) : StoredObject(staticModelInfo()) {}

SessionNote::SessionNote(const QString& roughMarkdown) : StoredObject(staticModelInfo())
{
    // Sets the field directly, so building a note reports no write.
    m_roughMarkdown = roughMarkdown;
}

QString SessionNote::roughMarkdown() const
{
    access(Attr::roughMarkdown);
    return m_roughMarkdown;
}

void SessionNote::setRoughMarkdown(const QString& value)
{
    // The field changes first, so whatever didWrite sets off already finds the new value. There is
    // no comparison with the old one: setting an equal value also counts as a write.
    m_roughMarkdown = value;
    didWrite(Attr::roughMarkdown);
}

std::optional<QString> SessionNote::enhancedMarkdown() const
{
    access(Attr::enhancedMarkdown);
    return m_enhancedMarkdown;
}

void SessionNote::setEnhancedMarkdown(const std::optional<QString>& value)
{
    m_enhancedMarkdown = value;
    didWrite(Attr::enhancedMarkdown);
}

std::optional<QString> SessionNote::summaryMarkdown() const
{
    access(Attr::summaryMarkdown);
    return m_summaryMarkdown;
}

void SessionNote::setSummaryMarkdown(const std::optional<QString>& value)
{
    m_summaryMarkdown = value;
    didWrite(Attr::summaryMarkdown);
}

std::optional<QByteArray> SessionNote::decisionsJSON() const
{
    access(Attr::decisionsJSON);
    return m_decisionsJSON;
}

void SessionNote::setDecisionsJSON(const std::optional<QByteArray>& value)
{
    m_decisionsJSON = value;
    didWrite(Attr::decisionsJSON);
}

std::optional<QByteArray> SessionNote::actionItemsJSON() const
{
    access(Attr::actionItemsJSON);
    return m_actionItemsJSON;
}

void SessionNote::setActionItemsJSON(const std::optional<QByteArray>& value)
{
    m_actionItemsJSON = value;
    didWrite(Attr::actionItemsJSON);
}

QVariant SessionNote::enhancedMarkdownVariant() const
{
    // Calls the getter, not the field, because only the getter reports the access.
    return detail::toVariant(enhancedMarkdown());
}

QVariant SessionNote::summaryMarkdownVariant() const
{
    return detail::toVariant(summaryMarkdown());
}

QVariant SessionNote::decisionsJSONVariant() const
{
    return detail::toVariant(decisionsJSON());
}

QVariant SessionNote::actionItemsJSONVariant() const
{
    return detail::toVariant(actionItemsJSON());
}

// Translates an attribute number into its signal; a number outside Attr emits nothing.
void SessionNote::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::roughMarkdown:
        emit roughMarkdownChanged();
        break;
    case Attr::enhancedMarkdown:
        emit enhancedMarkdownChanged();
        break;
    case Attr::summaryMarkdown:
        emit summaryMarkdownChanged();
        break;
    case Attr::decisionsJSON:
        emit decisionsJSONChanged();
        break;
    case Attr::actionItemsJSON:
        emit actionItemsJSONChanged();
        break;
    default:
        break;
    }
}

} // namespace ovik
