#pragma once

#include "Core/MeetingNotes.h"
#include "Store/TaskTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovik {

// One action item with its position in the stored array.
struct ActionItemEntry {
    int index = 0;
    MeetingNotes::ActionItem item;
};

// The action items of one person (or of nobody) on the action items card.
struct ActionItemGroup {
    enum class Kind { owner, named, unassigned };
    QString name;
    Kind kind = Kind::named;
    QList<ActionItemEntry> entries;

    // The name, "-" and the kind's name ("Me-owner").
    QString id() const;
};

QString toRaw(ActionItemGroup::Kind kind);

// A detached copy of one item while the editor is open.
struct EditingDraft {
    QUuid id;
    int index = 0;
    QString text;
    bool hasDue = false;
    QDateTime due;  // used only while hasDue
    QString assigneeName;
    // The item holds a due date that is no usable day (ActionItemRules::
    // isUsableDue): the draft starts without it, and a save drops it.
    bool dueSetAside = false;

    // A fresh draft of `item` (a new id; `now` as the date when it has none
    // or only an unusable one).
    static EditingDraft make(int index, const MeetingNotes::ActionItem& item, const QDateTime& now);
};

// The rules of the action items card, apart from its state.
namespace ActionItemRules {

// The years a due date may fall in; the editor's date field takes the same.
inline constexpr int firstDueYear = 1900;
inline constexpr int lastDueYear = 2199;
// A valid date whose local year lies in that range. Anything else (the
// year 0, a negative year, a date of another millennium) is no day an
// item is due on: it is neither saved nor shown as the item's due date.
bool isUsableDue(const QDateTime& due);
// The item's due date when it is usable; none otherwise.
std::optional<QDateTime> usableDue(const MeetingNotes::ActionItem& item);

// The plain setting "ownerName" trimmed; "Me" when absent or blank.
QString ownerDisplayName();
// Whether an assignee is the user: its trimmed name equals `ownerName` or
// "Me", ignoring case. No name or a blank one is nobody.
bool isOwner(const std::optional<QString>& assignee, const QString& ownerName);
// The owner's group, one group per other name (localised order: case
// ignored, digit runs by value), then the unassigned items; empty groups
// left out, stored order inside each.
QList<ActionItemGroup> groups(const QList<MeetingNotes::ActionItem>& items, const QString& ownerName);
// "Meeting: <title>", and on a second line "Due: <date>" when due.
QString todoDetail(const MeetingNotes::ActionItem& item, const QString& sessionTitle);
// today when due within 48 hours of `now` (or earlier), else soon.
TaskUrgency todoUrgency(const MeetingNotes::ActionItem& item, const QDateTime& now);
// The item after the editor's save: trimmed text, trimmed assignee (none
// when blank), the due date only while hasDue; the rest stays.
MeetingNotes::ActionItem applyDraft(MeetingNotes::ActionItem item, const EditingDraft& draft);

} // namespace ActionItemRules

} // namespace ovik
