#pragma once

#include "Intelligence/Generators.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace ovik {

// One reading of the meeting window's roster and when it was taken. Kept in
// memory for the length of a recording only.
struct RosterSnapshot {
    QDateTime capturedAt;
    MeetingRoster roster;
};

// Joins the roster snapshots of a recording with the speaker labels of its
// diarized transcript: each snapshot that shows someone speaking votes for
// the turn running (or nearest) at that moment, and every label takes the
// name that won its votes — one name per label, one label per name. The
// owner (the microphone channel) never takes part.
namespace RosterNameMapper {

struct TurnRef {
    QString key;   // speaker label of one stored segment
    double start;  // seconds from the start of the recording
    double end;
};

// The participants' names, first spelling kept, without the owner, each name
// once whatever its letter case; for the final transcription's vocabulary.
QList<QString> vocabulary(const QList<RosterSnapshot>& snapshots, const QString& ownerName);

// Speaker label → name; empty when nothing can be told.
QHash<QString, QString> renames(const QList<RosterSnapshot>& snapshots, const QDateTime& startedAt,
                                const QList<TurnRef>& turns, const QString& ownerName);

} // namespace RosterNameMapper

} // namespace ovik
