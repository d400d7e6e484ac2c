/*
 * Implements a stored record with four attributes and turns a list of such records into a block of
 * prompt text. The getters call access() with their attribute index before returning the field,
 * and the setters store the value before calling didWrite() with it. Those indexes also select the
 * change signal to emit. The prompt code reads records through the same getters, so building a
 * block also goes through access().
 */
#include "Store/MemoryFact.h"

#include "Core/PromptData.h"

#include "Store/detail/Columns.h"
#include <QList>
#include <QStringList>
#include <algorithm>

namespace ovik {

const ModelInfo& MemoryFact::staticModelInfo()
{
    // Built on the first call and shared by all instances; both constructors hand it to the base
    // class.
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "MemoryFact";
        // Keep this order the same as the Attr enum, whose values serve as indexes in the
        // accessors and in emitPropertyChanged().
        m.properties = {
            detail::property<&MemoryFact::m_text>("text"),
            detail::property<&MemoryFact::m_createdAt>("createdAt"),
            detail::property<&MemoryFact::m_kindRaw>("kindRaw"),
            detail::property<&MemoryFact::m_sourceRaw>("sourceRaw"),
        };
        m.materialize = []() -> StoredObject* { return new MemoryFact(Materialize{}); };
        return m;
    }();
    return info;
}

MemoryFact::MemoryFact(Materialize) : StoredObject(staticModelInfo()) {}

MemoryFact::MemoryFact(const QString& text, const QString& kindRaw, const QString& sourceRaw,
                       const QDateTime& createdAt)
    : StoredObject(staticModelInfo())
{
    // Fields are set directly, so constructing a fact calls no didWrite().
    m_text = text;
    m_kindRaw = kindRaw;
    m_sourceRaw = sourceRaw;
    m_createdAt = createdAt;
}

QString MemoryFact::text() const
{
    access(Attr::text);
    return m_text;
}

void MemoryFact::setText(const QString& value)
{
    // There is no comparison with the old value: setting an equal text still reaches didWrite().
    m_text = value;
    didWrite(Attr::text);
}

QDateTime MemoryFact::createdAt() const
{
    access(Attr::createdAt);
    return m_createdAt;
}

void MemoryFact::setCreatedAt(const QDateTime& value)
{
    m_createdAt = value;
    didWrite(Attr::createdAt);
}

QString MemoryFact::kindRaw() const
{
    access(Attr::kindRaw);
    return m_kindRaw;
}

void MemoryFact::setKindRaw(const QString& value)
{
    m_kindRaw = value;
    didWrite(Attr::kindRaw);
}

QString MemoryFact::sourceRaw() const
{
    access(Attr::sourceRaw);
    return m_sourceRaw;
}

void MemoryFact::setSourceRaw(const QString& value)
{
    m_sourceRaw = value;
    didWrite(Attr::sourceRaw);
}

void MemoryFact::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::text:
        emit textChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::kindRaw:
        emit kindRawChanged();
        break;
    case Attr::sourceRaw:
        emit sourceRawChanged();
        break;
    default:
        break;
    }
}

QString MemoryPrompt::header()
{
    return QStringLiteral("\nLong-term memory \u2014 things you already know about the user from earlier "
                          "conversations. Use them naturally; never recite the list:\n");
}

QString MemoryPrompt::block(const QList<MemoryFact*>& facts)
{
    if (facts.isEmpty())
        return {};
    QList<MemoryFact*> sorted = facts;
    // Sorts a copy, leaving the caller's list as it was. Entries must not be null, since they are
    // dereferenced here.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MemoryFact* a, const MemoryFact* b) { return a->createdAt() > b->createdAt(); });
    // Cutting after the sort drops the oldest: of 45 facts, the last 5 go.
    if (sorted.size() > 40)
        sorted.resize(40);
    QStringList lines;
    lines.reserve(sorted.size());
    // The facts were drawn from conversations, notes and mail: data inside
    // its own block, escaped so that none of them can close it.
    for (const MemoryFact* fact : std::as_const(sorted))
        lines.append(QStringLiteral("- ") + PromptData::escaped(fact->text()));
    // The header and the notice both end in a line feed, so the opening tag starts its own line.
    return header() + QString::fromLatin1(dataNotice) + QStringLiteral("<memory>\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n</memory>");
}

} // namespace ovik
