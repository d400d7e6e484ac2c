/*
 * Describes the record's four attributes to the object store and routes reads and writes of them
 * through the base class. A getter calls access with the attribute's index before it copies the
 * member out; a setter stores the value first and then calls didWrite with that index.
 * emitPropertyChanged turns the same index back into a Qt signal, so the accessors, the property
 * list and the switch must agree on the numbering in Attr.
 */
#include "Store/SpeakerRecord.h"

#include "Store/detail/Columns.h"

namespace ovik {

const ModelInfo& SpeakerRecord::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "SpeakerRecord";
        // Listed in the order of Attr, with name at 0 and embeddingData at 3; a new attribute
        // takes the same position in both.
        m.properties = {
            detail::property<&SpeakerRecord::m_name>("name"),
            detail::property<&SpeakerRecord::m_colorHex>("colorHex"),
            detail::property<&SpeakerRecord::m_email>("email"),
            detail::property<&SpeakerRecord::m_embeddingData>("embeddingData"),
        };
        m.materialize = []() -> StoredObject* { return new SpeakerRecord(Materialize{}); };
        return m;
    }();
    return info;
}

SpeakerRecord::SpeakerRecord(Materialize) : StoredObject(staticModelInfo()) {}

SpeakerRecord::SpeakerRecord(const QString& name, const QString& colorHex, const std::optional<QString>& email,
                             const std::optional<QByteArray>& embeddingData)
    : StoredObject(staticModelInfo())
{
    // The members are set directly, without didWrite, so this constructor's body reports no
    // attribute as written.
    m_name = name;
    m_colorHex = colorHex;
    m_email = email;
    m_embeddingData = embeddingData;
}

QString SpeakerRecord::name() const
{
    access(Attr::name);
    return m_name;
}

void SpeakerRecord::setName(const QString& value)
{
    // The old value is not compared, so setting an equal name still calls didWrite.
    m_name = value;
    didWrite(Attr::name);
}

QString SpeakerRecord::colorHex() const
{
    access(Attr::colorHex);
    return m_colorHex;
}

void SpeakerRecord::setColorHex(const QString& value)
{
    m_colorHex = value;
    didWrite(Attr::colorHex);
}

std::optional<QString> SpeakerRecord::email() const
{
    access(Attr::email);
    return m_email;
}

void SpeakerRecord::setEmail(const std::optional<QString>& value)
{
    m_email = value;
    didWrite(Attr::email);
}

std::optional<QByteArray> SpeakerRecord::embeddingData() const
{
    access(Attr::embeddingData);
    return m_embeddingData;
}

void SpeakerRecord::setEmbeddingData(const std::optional<QByteArray>& value)
{
    m_embeddingData = value;
    didWrite(Attr::embeddingData);
}

QVariant SpeakerRecord::emailVariant() const
{
    return detail::toVariant(email());
}

QVariant SpeakerRecord::embeddingDataVariant() const
{
    return detail::toVariant(embeddingData());
}

void SpeakerRecord::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::name:
        emit nameChanged();
        break;
    case Attr::colorHex:
        emit colorHexChanged();
        break;
    case Attr::email:
        emit emailChanged();
        break;
    case Attr::embeddingData:
        emit embeddingDataChanged();
        break;
    // An index outside 0 to 3 emits nothing.
    default:
        break;
    }
}

} // namespace ovik
