/*
 * Looks up the models the store knows and turns persistent identifiers into text and back. One
 * fixed list holds the model descriptions, and an identifier keeps a model's position in it as a
 * number. Writing text goes from that number to the name, reading goes from the name back to the
 * number, so text stays tied to model names.
 */
#include "Store/Schema.h"

#include "Store/ActionProposal.h"
#include "Store/AudioAsset.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/RecordingSession.h"
#include "Store/ReplyProposal.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"
#include "Store/TodoTask.h"

namespace ovik {

int ModelInfo::propertyIndex(QStringView wanted) const
{
    for (int i = 0; i < properties.size(); ++i)
        if (wanted == QLatin1String(properties[i].name))
            return i;
    return -1;
}

int ModelInfo::relationshipIndex(QStringView wanted) const
{
    for (int i = 0; i < relationships.size(); ++i)
        if (wanted == QLatin1String(relationships[i].name))
            return i;
    return -1;
}

QString PersistentIdentifier::toString() const
{
    const ModelInfo* info = Schema::model(model);
    // An identifier with an unknown model or without a positive row has no text form; it gives a
    // null string.
    if (!info || row <= 0)
        return {};
    return QString::fromLatin1(info->name) + QLatin1Char('/') + QString::number(row);
}

PersistentIdentifier PersistentIdentifier::fromString(const QString& text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    // Catches both a text without a slash (-1) and one with nothing before it (0).
    if (slash <= 0)
        return {};
    const ModelInfo* info = Schema::model(QStringView(text).left(slash));
    bool ok = false;
    // "SessionNote/12" reads as model 4, row 12; "SessionNote/", "SessionNote/0" and
    // "SessionNote/1/2" all give the invalid identifier.
    const qint64 row = QStringView(text).mid(slash + 1).toLongLong(&ok);
    if (!info || !ok || row <= 0)
        return {};
    return {info->index, row};
}

QString Schema::versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch);
}

const QList<const ModelInfo*>& Schema::models()
{
    // Order matters: each model must stand at its own index, as SessionNote with index 4 stands
    // fifth.
    static const QList<const ModelInfo*> list = {
        &RecordingSession::staticModelInfo(), &AudioAsset::staticModelInfo(),   &StoredSegment::staticModelInfo(),
        &SpeakerRecord::staticModelInfo(),    &SessionNote::staticModelInfo(),  &TodoTask::staticModelInfo(),
        &ChatLogEntry::staticModelInfo(),     &MemoryFact::staticModelInfo(),   &ReplyProposal::staticModelInfo(),
        &ActionProposal::staticModelInfo(),
    };
    return list;
}

const ModelInfo* Schema::model(int index)
{
    return index >= 0 && index < models().size() ? models()[index] : nullptr;
}

const ModelInfo* Schema::model(QStringView name)
{
    for (const ModelInfo* info : models())
        if (name == QLatin1String(info->name))
            return info;
    return nullptr;
}

} // namespace ovik
