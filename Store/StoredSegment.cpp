/*
 * Describes the segment model to the store and implements its observed accessors. The static
 * description lists the fields in the order of the Attr indexes, and the same indexes pass through
 * access(), didWrite() and emitPropertyChanged(), so the three must agree. Each setter stores the
 * value before it calls didWrite(), because handlers of the signals may read it back at once.
 */
#include "Store/StoredSegment.h"

#include "Store/SpeakerRecord.h"
#include "Store/detail/Columns.h"

namespace ovik {

const ModelInfo& StoredSegment::staticModelInfo()
{
    // Built once, on first use; later calls return the same object, so the pointer each
    // StoredObject keeps to it stays valid.
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "StoredSegment";
        // The position in this list is the property index, so a new attribute needs the same place
        // here and in Attr.
        m.properties = {
            detail::property<&StoredSegment::m_text>("text"),
            detail::property<&StoredSegment::m_start>("start"),
            detail::property<&StoredSegment::m_end>("end"),
            detail::property<&StoredSegment::m_channelRaw>("channelRaw"),
            detail::property<&StoredSegment::m_speakerKey>("speakerKey"),
            detail::property<&StoredSegment::m_isFinal>("isFinal"),
        };
        m.relationships = {
            {"speaker", SpeakerRecord::modelIndex, false, DeleteRule::Nullify},
        };
        m.ownerModel = 0;
        // adoptMember() uses this as the slot index in the previous owner when a segment moves to
        // another list.
        m.ownerRelationship = 1;
        m.materialize = []() -> StoredObject* { return new StoredSegment(Materialize{}); };
        return m;
    }();
    return info;
}

// The fields keep their in-class defaults until the row's values are filled in.
StoredSegment::StoredSegment(Materialize) : StoredObject(staticModelInfo()) {}

StoredSegment::StoredSegment(const QString& text, double start, double end, CaptureChannel channel,
                             const std::optional<QString>& speakerKey, bool isFinal)
    : StoredObject(staticModelInfo())
{
    // The fields are set directly, so construction emits no signals and marks nothing as changed.
    m_text = text;
    m_start = start;
    m_end = end;
    m_channelRaw = toRaw(channel);
    m_speakerKey = speakerKey;
    m_isFinal = isFinal;
}

QString StoredSegment::text() const
{
    access(Attr::text);
    return m_text;
}

void StoredSegment::setText(const QString& value)
{
    m_text = value;
    didWrite(Attr::text);
}

double StoredSegment::start() const
{
    access(Attr::start);
    return m_start;
}

void StoredSegment::setStart(double value)
{
    m_start = value;
    didWrite(Attr::start);
}

double StoredSegment::end() const
{
    access(Attr::end);
    return m_end;
}

void StoredSegment::setEnd(double value)
{
    m_end = value;
    didWrite(Attr::end);
}

QString StoredSegment::channelRaw() const
{
    access(Attr::channelRaw);
    return m_channelRaw;
}

void StoredSegment::setChannelRaw(const QString& value)
{
    m_channelRaw = value;
    didWrite(Attr::channelRaw);
}

std::optional<QString> StoredSegment::speakerKey() const
{
    access(Attr::speakerKey);
    return m_speakerKey;
}

void StoredSegment::setSpeakerKey(const std::optional<QString>& value)
{
    m_speakerKey = value;
    didWrite(Attr::speakerKey);
}

bool StoredSegment::isFinal() const
{
    access(Attr::isFinal);
    return m_isFinal;
}

void StoredSegment::setIsFinal(bool value)
{
    m_isFinal = value;
    didWrite(Attr::isFinal);
}

SpeakerRecord* StoredSegment::speaker() const
{
    // The cast relies on setSpeaker() and the relationship's model index letting in speakers
    // alone.
    return static_cast<SpeakerRecord*>(toOne(Rel::speaker));
}

void StoredSegment::setSpeaker(SpeakerRecord* value)
{
    setToOne(Rel::speaker, value);
}

QVariant StoredSegment::speakerKeyVariant() const
{
    // Going through the observed getter registers the read for views as well.
    return detail::toVariant(speakerKey());
}

QObject* StoredSegment::speakerObject() const
{
    return speaker();
}

void StoredSegment::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::text:
        emit textChanged();
        break;
    case Attr::start:
        emit startChanged();
        break;
    case Attr::end:
        emit endChanged();
        break;
    case Attr::channelRaw:
        emit channelRawChanged();
        break;
    case Attr::speakerKey:
        emit speakerKeyChanged();
        break;
    case Attr::isFinal:
        emit isFinalChanged();
        break;
    // The 6 is the number of attributes, so speaker arrives as 6 + 0 = 6. Adding an attribute
    // means raising it, or the new attribute's index would collide with the speaker's.
    case 6 + Rel::speaker:
        emit speakerChanged();
        break;
    default:
        break;
    }
}

} // namespace ovik
