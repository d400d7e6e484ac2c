/*
 * Works out which roster name belongs to which speaker label by matching times. renames() turns a
 * snapshot with a usable active speaker into one vote for the turn nearest to it, then hands out
 * names from the highest vote count down. When no vote was cast it falls back on vocabulary(),
 * which must yield exactly one name for a transcript with one label. Both functions work on their
 * arguments alone and keep nothing between calls.
 */
#include "App/Recording/RosterNameMapper.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ovik::RosterNameMapper {

namespace {

// A speaker seen at most this long after (or before) a turn still counts for it.
constexpr double kVoteReachSeconds = 6.0;

bool isOwner(const QString& trimmedName, const QString& ownerName)
{
    return trimmedName.compare(ownerName, Qt::CaseInsensitive) == 0;
}

double distance(const TurnRef& turn, double offset)
{
    if (offset >= turn.start && offset <= turn.end)
        return 0;
    return std::min(std::abs(offset - turn.start), std::abs(offset - turn.end));
}

bool contains(const TurnRef& turn, double offset)
{
    return offset >= turn.start && offset <= turn.end;
}

} // namespace

QList<QString> vocabulary(const QList<RosterSnapshot>& snapshots, const QString& ownerName)
{
    QList<QString> names;
    QSet<QString> seen;
    for (const RosterSnapshot& snapshot : snapshots) {
        for (const QString& raw : snapshot.roster.participants) {
            const QString name = raw.trimmed();
            if (name.isEmpty() || isOwner(name, ownerName))
                continue;
            // The lower-case form only decides whether a name was seen; the spelling added to the
            // list is the first one met.
            const QString folded = name.toLower();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            names.append(name);
        }
    }
    return names;
}

QHash<QString, QString> renames(const QList<RosterSnapshot>& snapshots, const QDateTime& startedAt,
                                const QList<TurnRef>& turns, const QString& ownerName)
{
    // Votes per label, names kept in the order they first got a vote so the
    // outcome does not depend on hashing.
    QList<QString> labels;
    QHash<QString, QList<std::pair<QString, int>>> votes;
    for (const RosterSnapshot& snapshot : snapshots) {
        if (!snapshot.roster.activeSpeaker)
            continue;
        const QString speaker = snapshot.roster.activeSpeaker->trimmed();
        if (speaker.isEmpty() || isOwner(speaker, ownerName))
            continue;
        const double offset = startedAt.msecsTo(snapshot.capturedAt) / 1000.0;
        // msecsTo gives 0 when either time is invalid, so such a snapshot is dropped here with
        // those taken at or before the start. The check for no turns must come before turns[best]
        // is read.
        if (!(offset > 0) || turns.isEmpty())
            continue;
        qsizetype best = 0;
        for (qsizetype i = 1; i < turns.size(); ++i) {
            if (contains(turns[best], offset))
                break;
            // The strict comparison leaves a tie with the earlier turn: with turns 0–4 and 10–12,
            // an offset of 7 is 3 seconds from both and votes for the first. An offset of 18.5 is
            // 6.5 seconds from the second and is dropped below.
            if (distance(turns[i], offset) < distance(turns[best], offset))
                best = i;
        }
        const TurnRef& turn = turns[best];
        if (!contains(turn, offset) && distance(turn, offset) > kVoteReachSeconds)
            continue;
        // Has to be asked before votes[turn.key], which creates the entry.
        if (!votes.contains(turn.key))
            labels.append(turn.key);
        auto& counts = votes[turn.key];
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == speaker; });
        if (it == counts.end())
            counts.append({speaker, 1});
        else
            ++it->second;
    }

    struct Candidate {
        QString label;
        QString name;
        int count;
    };
    QList<Candidate> candidates;
    for (const QString& label : labels)
        for (const auto& [name, count] : votes.value(label))
            candidates.append({label, name, count});
    // Stable, so equal counts keep the order of the first votes. If A has Mina 3 and Jun 2, and B
    // has Mina 2 and Jun 1, then A takes Mina, the next two candidates are skipped because A or
    // Mina is taken, and B gets Jun.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.count > b.count; });

    QHash<QString, QString> result;
    QSet<QString> given;
    for (const Candidate& candidate : candidates) {
        if (result.contains(candidate.label) || given.contains(candidate.name))
            continue;
        result.insert(candidate.label, candidate.name);
        given.insert(candidate.name);
    }

    if (result.isEmpty()) {
        // No votes at all: a call with one other speaker and one other
        // participant can still be named.
        QList<QString> distinctLabels;
        for (const TurnRef& turn : turns)
            if (!distinctLabels.contains(turn.key))
                distinctLabels.append(turn.key);
        const QList<QString> names = vocabulary(snapshots, ownerName);
        if (distinctLabels.size() == 1 && names.size() == 1)
            result.insert(distinctLabels.first(), names.first());
    }
    return result;
}

} // namespace ovik::RosterNameMapper
