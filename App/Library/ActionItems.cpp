#include "App/Library/ActionItems.h"

#include "App/Library/LibraryText.h"
#include "Core/UserDefaults.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace ovik {

QString toRaw(ActionItemGroup::Kind kind)
{
    switch (kind) {
    case ActionItemGroup::Kind::owner: return QStringLiteral("owner");
    case ActionItemGroup::Kind::named: return QStringLiteral("named");
    case ActionItemGroup::Kind::unassigned: return QStringLiteral("unassigned");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return QStringLiteral("named");
}

QString ActionItemGroup::id() const
{
    return name + QLatin1Char('-') + toRaw(kind);
}

EditingDraft EditingDraft::make(int index, const MeetingNotes::ActionItem& item, const QDateTime& now)
{
    EditingDraft draft;
    draft.id = QUuid::createUuid();
    draft.index = index;
    draft.text = item.text;
    const std::optional<QDateTime> due = ActionItemRules::usableDue(item);
    draft.hasDue = due.has_value();
    draft.due = due.value_or(now);
    // An item due in the year 20250 gives hasDue false, `now` as the date to start from and
    // dueSetAside true; an item with no date at all gives the same with dueSetAside false.
    draft.dueSetAside = item.due.has_value() && !due;
    draft.assigneeName = item.assigneeName.value_or(QString());
    return draft;
}

namespace ActionItemRules {

bool isUsableDue(const QDateTime& due)
{
    if (!due.isValid())
        return false;
    // The year is read in local time, so the limits depend on the zone: 2199-12-31 20:00 UTC is
    // already 2200 at UTC+9 and is refused there.
    const int year = due.toLocalTime().date().year();
    return year >= firstDueYear && year <= lastDueYear;
}

std::optional<QDateTime> usableDue(const MeetingNotes::ActionItem& item)
{
    return item.due && isUsableDue(*item.due) ? item.due : std::nullopt;
}

QString ownerDisplayName()
{
    const QString name = LibraryText::trimmed(UserDefaults::standard().string(QStringLiteral("ownerName")).value_or(QString()));
    return name.isEmpty() ? QStringLiteral("Me") : name;
}

bool isOwner(const std::optional<QString>& assignee, const QString& ownerName)
{
    if (!assignee)
        return false;
    const QString name = LibraryText::trimmed(*assignee);
    if (name.isEmpty())
        return false;
    // "Me" counts even when the owner has set another name, so items assigned before the name was
    // set still belong to the owner.
    return name.compare(ownerName, Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("Me"), Qt::CaseInsensitive) == 0;
}

QList<ActionItemGroup> groups(const QList<MeetingNotes::ActionItem>& items, const QString& ownerName)
{
    ActionItemGroup owner{ownerName, ActionItemGroup::Kind::owner, {}};
    ActionItemGroup unassigned{LibraryText::pick("미지정", "Unassigned"), ActionItemGroup::Kind::unassigned, {}};
    QList<ActionItemEntry> others;
    QList<QString> names;
    for (int i = 0; i < items.size(); ++i) {
        const ActionItemEntry entry{i, items[i]};
        const QString assignee = LibraryText::trimmed(items[i].assigneeName.value_or(QString()));
        if (isOwner(items[i].assigneeName, ownerName)) {
            owner.entries.append(entry);
        } else if (assignee.isEmpty()) {
            unassigned.entries.append(entry);
        } else {
            others.append(entry);
            // Names are told apart exactly after trimming: "Kim" and "kim" make two groups, while
            // " Kim " joins "Kim".
            if (!names.contains(assignee))
                names.append(assignee);
        }
    }
    // The C locale has no collation rules (Qt then compares code units and
    // ignores the numeric mode): English rules stand in for it.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    // With the numeric mode "Team 2" comes before "Team 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only by case compare as equal here; the stable sort leaves them in the
    // order of their first appearance.
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    QList<ActionItemGroup> result;
    if (!owner.entries.isEmpty())
        result.append(owner);
    for (const QString& name : names) {
        ActionItemGroup group{name, ActionItemGroup::Kind::named, {}};
        // The test must trim and compare just as the collection of names above does, or an item
        // would match no group and vanish from the card.
        for (const ActionItemEntry& entry : others)
            if (LibraryText::trimmed(entry.item.assigneeName.value_or(QString())) == name)
                group.entries.append(entry);
        result.append(group);
    }
    if (!unassigned.entries.isEmpty())
        result.append(unassigned);
    return result;
}

QString todoDetail(const MeetingNotes::ActionItem& item, const QString& sessionTitle)
{
    QString detail = LibraryText::pick("회의: ", "Meeting: ") + sessionTitle;
    if (item.due)
        detail += QLatin1Char('\n') + LibraryText::pick("마감: ", "Due: ") + LibraryText::abbreviatedDate(*item.due);
    return detail;
}

TaskUrgency todoUrgency(const MeetingNotes::ActionItem& item, const QDateTime& now)
{
    if (!item.due)
        return TaskUrgency::soon;
    // 172800 seconds are 48 hours, the end included: at Monday 09:00 an item due Wednesday 09:00
    // is today, one due at 09:01 is soon.
    return *item.due <= now.addSecs(172800) ? TaskUrgency::today : TaskUrgency::soon;
}

// The item comes in by value and only three fields are replaced, so its to-do id and calendar
// event id survive an edit. The date is not checked here; applyEdit does that beforehand.
MeetingNotes::ActionItem applyDraft(MeetingNotes::ActionItem item, const EditingDraft& draft)
{
    item.text = LibraryText::trimmed(draft.text);
    const QString assignee = LibraryText::trimmed(draft.assigneeName);
    item.assigneeName = assignee.isEmpty() ? std::nullopt : std::optional<QString>(assignee);
    item.due = draft.hasDue ? std::optional<QDateTime>(draft.due) : std::nullopt;
    return item;
}

} // namespace ActionItemRules

} // namespace ovik
