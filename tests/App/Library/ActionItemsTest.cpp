// The action items card: grouping, to-dos and calendar events on a real
// store file and calendar file, and edits that overlap links.
#include "App/Library/ActionItemsCardModel.h"

#include "App/Inbound/CalendarEventCreator.h"
#include "Core/UserDefaults.h"
#include "Platform/Calendar/IcsCalendar.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"

#include <QCoro/QCoroTimer>
#include "LibraryTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

// Boils each group down to its id and its number of entries, such as "Dana-owner:3", so that
// order, kind and size can be checked in one comparison.
QStringList groupTitles(const QList<ActionItemGroup>& groups)
{
    QStringList titles;
    for (const ActionItemGroup& group : groups)
        titles << group.id() + QLatin1Char(':') + QString::number(group.entries.size());
    return titles;
}

// The helpers read the store and not the card, so a check on them proves that a change was written
// and not merely shown.
class ActionItemsTest : public LibraryTest {
protected:
    void TearDown() override
    {
        // These hooks are static and outlast the test. Several of the fake creators capture local
        // variables by reference, so one left in place would point to variables that are gone.
        ActionItemsCardModel::setEventCreatorForTesting({});
        ActionItemsCardModel::setNowForTesting({});
        CalendarEventCreator::setCalendarFilePathForTesting(QString());
        LibraryTest::TearDown();
    }

    QList<TodoTask*> todos() { return context()->fetch(FetchDescriptor<TodoTask>{}); }
    // Decodes the note's JSON anew at each call. Unreadable JSON gives an empty list, so a test
    // that indexes the result relies on the note holding that item.
    QList<MeetingNotes::ActionItem> stored(SessionNote* note)
    {
        return LibraryText::decodeActionItems(note->actionItemsJSON()).value_or(QList<MeetingNotes::ActionItem>());
    }
};

TEST_F(ActionItemsTest, OwnerNamesMatchIgnoringCaseAndBlanks)
{
    UserDefaults::standard().setString(QStringLiteral("ownerName"), QStringLiteral("  Dana "));
    const QString owner = ActionItemRules::ownerDisplayName();
    EXPECT_EQ(owner, "Dana");
    // Three items go to the owner: two match "Dana" once trimmed and with case ignored, and "me"
    // counts as the owner whatever the stored name is. The blank name and the absent one are both
    // unassigned.
    const QList<ActionItemGroup> groups = ActionItemRules::groups(
        {item("a", QStringLiteral("dana")), item("b", QStringLiteral(" DANA ")), item("c", QStringLiteral("me")),
         item("d", QStringLiteral("  ")), item("e")},
        owner);
    EXPECT_EQ(groupTitles(groups), (QStringList{"Dana-owner:3", "Unassigned-unassigned:2"}));
    // A name of blanks only is treated as no name, and the owner is then called "Me".
    UserDefaults::standard().setString(QStringLiteral("ownerName"), QStringLiteral("   "));
    EXPECT_EQ(ActionItemRules::ownerDisplayName(), "Me");
}

TEST_F(ActionItemsTest, NamedGroupsInLocalisedOrderAndExactNames)
{
    // Names of other people are trimmed but keep their case: "Bob" and "Bob " share a group while
    // "bob" gets its own. The order goes by number inside the text, so "Item 2" precedes "item
    // 10", which a plain character comparison would reverse.
    const QList<ActionItemGroup> groups = ActionItemRules::groups(
        {item("1", QStringLiteral("item 10")), item("2", QStringLiteral("Item 2")), item("3", QStringLiteral("alice")),
         item("4", QStringLiteral("Bob")), item("5", QStringLiteral("Bob ")), item("6", QStringLiteral("bob"))},
        QStringLiteral("Me"));
    EXPECT_EQ(groupTitles(groups), (QStringList{"alice-named:1", "Bob-named:2", "bob-named:1", "Item 2-named:1",
                                                "item 10-named:1"}));
}

TEST_F(ActionItemsTest, UrgencyAndDetailOfANewTodo)
{
    const QDateTime now(QDate(2025, 9, 21), QTime(12, 0), Qt::LocalTime);
    // An item without a due date is not urgent today; it falls into the same class as one that is
    // due later.
    EXPECT_EQ(ActionItemRules::todoUrgency(item("x"), now), TaskUrgency::soon);
    EXPECT_EQ(ActionItemRules::todoUrgency(item("x", {}, now.addDays(-2)), now), TaskUrgency::today);
    // The limit is 48 hours and includes its last second: 172800 seconds ahead is still "today",
    // 172801 is "soon". An overdue item, as in the line above, is "today" as well.
    EXPECT_EQ(ActionItemRules::todoUrgency(item("x", {}, now.addSecs(172800)), now), TaskUrgency::today);
    EXPECT_EQ(ActionItemRules::todoUrgency(item("x", {}, now.addSecs(172801)), now), TaskUrgency::soon);
    EXPECT_EQ(ActionItemRules::todoDetail(item("x", {}, now), QStringLiteral("Weekly")),
              "Meeting: Weekly\nDue: Sep 21, 2025");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The label follows the chosen language while the title is passed through unchanged. Without a
    // due date the second line is left out altogether.
    EXPECT_EQ(ActionItemRules::todoDetail(item("x"), QStringLiteral("주간")), "회의: 주간");
}

TEST_F(ActionItemsTest, AddAllMakesTodosAndEventsOfTheDueItems)
{
    const QDateTime now(QDate(2025, 9, 21), QTime(12, 0), Qt::LocalTime);
    ActionItemsCardModel::setNowForTesting([now] { return now; });
    // Midnight is a special case: the to-do keeps it as its due time, but the calendar event is
    // moved to nine. It lies 12 hours after the fixed noon, so its urgency is "today".
    const QDateTime tomorrowMidnight(QDate(2025, 9, 22), QTime(0, 0), Qt::LocalTime);
    const QDateTime inFiveDays = now.addDays(5);
    // The second argument comes back in the source of each to-do, as "meeting:F0LDER".
    RecordingSession* session = addSession(QStringLiteral("Weekly"), QStringLiteral("F0LDER"));
    // The list mixes the cases: a midnight date, a date with a time, no date, and an item of
    // someone else that must stay untouched.
    SessionNote* note = addNote(session, QStringLiteral("S"),
                                {item("Send deck", QStringLiteral("me"), tomorrowMidnight),
                                 item("Book room", QStringLiteral("Me"), inFiveDays), item("Call Ana", QStringLiteral("me")),
                                 item("Not mine", QStringLiteral("Bob"), inFiveDays)});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    const QVariantMap ownerGroup = card.groupsForView().first().toMap();
    ASSERT_TRUE(ownerGroup.value("showBanner").toBool());
    // The pending list goes back to the card just as the view receives it. The links run as
    // coroutines, so nothing can be checked until no index is linking any more.
    card.addAll(ownerGroup.value("pending").toList());
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));

    const QList<TodoTask*> made = todos();
    ASSERT_EQ(made.size(), 3);
    // Looked up by title, so the checks do not depend on the order in which the store returns the
    // to-dos.
    QHash<QString, TodoTask*> byTitle;
    for (TodoTask* todo : made)
        byTitle.insert(todo->title(), todo);
    EXPECT_EQ(byTitle["Send deck"]->urgency(), TaskUrgency::today);
    EXPECT_EQ(byTitle["Book room"]->urgency(), TaskUrgency::soon);
    EXPECT_EQ(byTitle["Call Ana"]->urgency(), TaskUrgency::soon);
    EXPECT_EQ(byTitle["Send deck"]->sourceRaw(), "meeting:F0LDER");
    EXPECT_EQ(byTitle["Send deck"]->dueAt(), tomorrowMidnight);
    EXPECT_EQ(byTitle["Call Ana"]->detail(), "Meeting: Weekly");

    const QList<MeetingNotes::ActionItem> items = stored(note);
    // The item stores the to-do's id in capitals and without braces. The loop stops before the
    // fourth item, which belongs to another person.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].todoTaskUID, byTitle[items[i].text]->uid().toString(QUuid::WithoutBraces).toUpper());
    // No due date means a to-do but no event. The item after it was not in the owner's group and
    // so has no link at all.
    EXPECT_FALSE(items[2].calendarEventID);
    EXPECT_FALSE(items[3].todoTaskUID);

    // A second calendar object reads the file again, so the events are checked as they were
    // written to disk.
    const QList<CalendarEvent> events = IcsCalendar(CalendarEventCreator::calendarFilePath()).events();
    ASSERT_EQ(events.size(), 2);
    QHash<QString, CalendarEvent> eventByTitle;
    for (const CalendarEvent& event : events)
        eventByTitle.insert(event.title, event);
    const CalendarEvent deck = eventByTitle.value("Send deck");
    // Midnight stands for a day without a time, so the event runs from 9:00 to 10:00. The other
    // event is due at noon and keeps that time.
    EXPECT_EQ(deck.start, QDateTime(QDate(2025, 9, 22), QTime(9, 0), Qt::LocalTime)) << "midnight starts at nine";
    EXPECT_EQ(deck.start.secsTo(deck.end), 3600);
    EXPECT_EQ(deck.notes, QStringLiteral("Meeting: Weekly\nDue: Sep 22, 2025"));
    EXPECT_EQ(eventByTitle.value("Book room").start, inFiveDays);
    EXPECT_EQ(items[0].calendarEventID, deck.uid);
    EXPECT_EQ(items[1].calendarEventID, eventByTitle.value("Book room").uid);
    // All three items of the owner are linked now, so the banner has nothing left to offer.
    EXPECT_FALSE(card.groupsForView().first().toMap().value("showBanner").toBool());
}

TEST_F(ActionItemsTest, UnwritableCalendarLeavesTheTodoAndShowsTheMessage)
{
    // Writing the calendar file fails because its path is taken by a directory.
    QDir().mkpath(CalendarEventCreator::calendarFilePath());  // a folder in the file's place
    RecordingSession* session = addSession(QStringLiteral("Weekly"));
    SessionNote* note = addNote(session, QString(), {item("Due one", QStringLiteral("me"), QDateTime::currentDateTime())});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    // The link makes the to-do first and then the event. A failure in the second step therefore
    // keeps the to-do and its id and leaves only the event id empty.
    card.startLink(0);
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    EXPECT_EQ(todos().size(), 1);
    EXPECT_TRUE(stored(note)[0].todoTaskUID);
    EXPECT_FALSE(stored(note)[0].calendarEventID);
    EXPECT_EQ(card.calendarErrors().value(0), "Couldn't add it to your calendar: Calendar access denied");
    // The entry offers no second add, since its to-do exists, and it carries the same message that
    // calendarErrors holds under index 0.
    const QVariantMap entry = card.groupsForView().first().toMap().value("entries").toList().first().toMap();
    EXPECT_FALSE(entry.value("showAdd").toBool());
    EXPECT_TRUE(entry.value("hasTodo").toBool());
    EXPECT_EQ(entry.value("calendarError").toString(), card.calendarErrors().value(0));
}

// One card is handed one meeting's note after another, as the meeting page
// does. A failure, and a link still running, belong to the meeting they
// happened on: the other meeting's item at the same position shows neither,
// and the failed meeting shows its message again when it comes back.
TEST_F(ActionItemsTest, CalendarFailuresAndRunningLinksStayWithTheirMeeting)
{
    // Both flags are captured by reference and steer the fake calendar while a link is running, so
    // they are declared before the cards that use it.
    bool release = false;
    bool refuse = true;
    ActionItemsCardModel::setEventCreatorForTesting(
        [&](QString, QDateTime, int, std::optional<QString>, QString) -> QCoro::Task<QString> {
            // Sleeping in short steps gives control back to the event loop, so the link stays open
            // while the test goes on working with the cards.
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            // Read after the wait, so the value at the moment of release decides whether the link
            // fails.
            if (refuse)
                throw CalendarEventCreator::CalendarCreateError(CalendarEventCreator::CalendarCreateError::accessDenied);
            co_return QStringLiteral("EVENT-1");
        });
    const QDateTime due = QDateTime::currentDateTime().addDays(1);
    RecordingSession* first = addSession(QStringLiteral("First"));
    SessionNote* firstNote = addNote(first, QString(), {item("Book the room", QStringLiteral("me"), due)});
    RecordingSession* second = addSession(QStringLiteral("Second"));
    SessionNote* secondNote = addNote(second, QString(), {item("Send the deck", QStringLiteral("me"), due)});
    // Each meeting here has a single item, so the first entry of the first group is that item.
    const auto entry = [](const ActionItemsCardModel& card) {
        return card.groupsForView().first().toMap().value("entries").toList().first().toMap();
    };

    ActionItemsCardModel card;
    card.setNote(firstNote);
    card.setSession(first);
    card.startLink(0);
    ASSERT_FALSE(entry(card).value("addEnabled").toBool()) << "the first meeting's item links";

    // The page moves on while the first link waits for the calendar.
    card.setNote(secondNote);
    card.setSession(second);
    EXPECT_TRUE(card.linkingIndices().isEmpty());
    EXPECT_TRUE(entry(card).value("addEnabled").toBool()) << "the other meeting's item is not linking";
    release = true;
    const QString refused = QStringLiteral("Couldn't add it to your calendar: Calendar access denied");
    // A new card on the first meeting learns of a link that another card started. Running links
    // and failures must therefore be shared by meeting; if each card kept its own, this wait would
    // end at once and the message would be missing.
    ActionItemsCardModel firstCard;
    firstCard.setNote(firstNote);
    firstCard.setSession(first);
    ASSERT_TRUE(waitUntil([&] { return firstCard.linkingIndices().isEmpty(); }, 30000));
    EXPECT_EQ(entry(firstCard).value("calendarError").toString(), refused) << "the late failure lands on its meeting";
    // Both items stand at index 0, so a message kept by position alone would show up here.
    EXPECT_TRUE(card.calendarErrors().isEmpty());
    EXPECT_EQ(entry(card).value("calendarError").toString(), QString()) << "the line went to the other meeting";
    EXPECT_TRUE(entry(card).value("showAdd").toBool());

    // A failure on the meeting shown, then another meeting and back.
    card.startLink(0);
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    EXPECT_EQ(entry(card).value("calendarError").toString(), refused);
    card.setNote(firstNote);
    card.setSession(first);
    EXPECT_EQ(entry(card).value("calendarError").toString(), refused) << "the first meeting's own failure";

    // A second card built on the first meeting (the page opened anew) shows
    // it too; a new link of that position clears it.
    ActionItemsCardModel again;
    again.setNote(firstNote);
    again.setSession(first);
    EXPECT_EQ(entry(again).value("calendarError").toString(), refused);
    refuse = false;
    // The failed link left its to-do id on the item. The id is taken off and the item saved, so
    // that it can be linked from the beginning again.
    MeetingNotes::ActionItem undone = stored(firstNote)[0];
    undone.todoTaskUID.reset();
    again.saveItems({undone});
    again.startLink(0);
    // Checked on the other card and before the new link is awaited: the old message goes when a
    // link starts, not when it succeeds, and it goes for each card on that meeting.
    EXPECT_EQ(entry(card).value("calendarError").toString(), QString()) << "a new link clears the old message";
    ASSERT_TRUE(waitUntil([&] { return again.linkingIndices().isEmpty(); }, 30000));
    EXPECT_EQ(stored(firstNote)[0].calendarEventID, QStringLiteral("EVENT-1"));
    EXPECT_EQ(entry(again).value("calendarError").toString(), QString());
}

// The items of a note are replaced after a calendar failure (a relay pull
// or the notes made again), by other items and then with the failed one
// moved down: the message shows under the failed item alone, wherever it
// stands, and under no item that was never added.
TEST_F(ActionItemsTest, ACalendarFailureStaysWithItsItemWhenTheItemsAreReplaced)
{
    ActionItemsCardModel::setEventCreatorForTesting(
        [](QString, QDateTime, int, std::optional<QString>, QString) -> QCoro::Task<QString> {
            throw CalendarEventCreator::CalendarCreateError(CalendarEventCreator::CalendarCreateError::accessDenied);
            // Not reached, but it makes the lambda a coroutine. Without a co_return the exception
            // would leave the call itself instead of being delivered when the task is awaited.
            co_return QString();
        });
    const QDateTime due = QDateTime::currentDateTime().addDays(1);
    RecordingSession* session = addSession(QStringLiteral("Weekly"));
    SessionNote* note = addNote(session, QString(), {item("Book the room", QStringLiteral("me"), due)});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    card.startLink(0);
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    const QString refused = QStringLiteral("Couldn't add it to your calendar: Calendar access denied");
    ASSERT_EQ(card.calendarErrors().value(0), refused);
    // Taken from the store after the failure, so the copy carries the to-do id the link gave it.
    // It is put back further down as the same item.
    const MeetingNotes::ActionItem failed = stored(note)[0];

    // Lists each entry as its text and its message, in the order shown. One comparison then proves
    // both that the right item has the message and that the others have none.
    const auto errors = [&card] {
        QStringList lines;
        for (const QVariant& group : card.groupsForView())
            for (const QVariant& entry : group.toMap().value("entries").toList())
                lines << entry.toMap().value("text").toString() + ": " + entry.toMap().value("calendarError").toString();
        return lines.join('|');
    };
    // The items are written straight to the note, and the card is not handed the note again. It
    // has to notice the change by itself.
    note->setActionItemsJSON(LibraryText::encodeActionItems(
        {item("Send the deck", QStringLiteral("me"), due), item("Call Ana", QStringLiteral("me"))}));
    // A different item now stands at index 0, where the failure happened. It must not inherit the
    // message.
    EXPECT_EQ(errors().toStdString(), "Send the deck: |Call Ana: ");
    EXPECT_TRUE(card.calendarErrors().isEmpty());

    note->setActionItemsJSON(LibraryText::encodeActionItems({item("Send the deck", QStringLiteral("me"), due), failed}));
    EXPECT_EQ(errors(), "Send the deck: |Book the room: " + refused);
    // The message was hidden while its item was away, not lost. Now that the item is back it is
    // reported under its new index, 1 instead of 0.
    EXPECT_EQ(card.calendarErrors(), (QHash<int, QString>{{1, refused}}));
}

TEST_F(ActionItemsTest, EditSavedWhileALinkWaitsForItsEventSurvives)
{
    // The calendar answers only when the test lets it.
    bool release = false;
    ActionItemsCardModel::setEventCreatorForTesting(
        [&release](QString, QDateTime, int, std::optional<QString>, QString) -> QCoro::Task<QString> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return QStringLiteral("EVENT-1");
        });
    RecordingSession* session = addSession(QStringLiteral("Weekly"));
    // The item needs a due date, or the link would ask for no event and there would be no wait to
    // edit in.
    const QDateTime due = QDateTime::currentDateTime().addDays(3);
    SessionNote* note = addNote(session, QString(), {item("Draft", QStringLiteral("me"), due), item("Other")});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    card.startLink(0);
    // Once the to-do id is stored, the link is waiting for the calendar. The edits below thus fall
    // between its two writes to the note.
    ASSERT_TRUE(waitUntil([&] { return stored(note)[0].todoTaskUID.has_value(); }));

    card.beginEdit(0);
    EditingDraft draft = *card.editing();
    // Blanks and the line break around the text and the name are trimmed on saving, as the checks
    // at the end show.
    draft.text = QStringLiteral("  Draft v2 \n");
    draft.assigneeName = QStringLiteral(" Bob ");
    ASSERT_TRUE(card.applyEdit(draft));
    EXPECT_FALSE(card.isEditing());
    card.beginEdit(1);
    draft = *card.editing();
    draft.hasDue = true;  // the picker untouched: the time the editor opened
    // The item had no due date, so the editor filled in the time it was opened. Switching the date
    // on without touching the picker saves exactly that value.
    const QDateTime opened = draft.due;
    ASSERT_TRUE(card.applyEdit(draft));

    release = true;
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    // The link finishes after both edits. Had it written back the items it read at its start, the
    // new text, the new name and the second item's date would be lost; it may only add the event
    // id to what is stored now.
    const QList<MeetingNotes::ActionItem> items = stored(note);
    EXPECT_EQ(items[0].text, "Draft v2");
    EXPECT_EQ(items[0].assigneeName, QStringLiteral("Bob"));
    EXPECT_TRUE(items[0].todoTaskUID);
    EXPECT_EQ(items[0].calendarEventID, QStringLiteral("EVENT-1"));
    EXPECT_EQ(items[1].due, opened);
}

TEST_F(ActionItemsTest, LinkingLeavesTheMeetingTitleIntact)
{
    // A title read from the store lives on the heap and is shared by every
    // copy; a copy the link destroys once too often frees it under the
    // meeting (the program then corrupts its heap and dies at exit).
    ActionItemsCardModel::setEventCreatorForTesting(
        [](QString, QDateTime, int, std::optional<QString>, QString) -> QCoro::Task<QString> {
            co_return QStringLiteral("EVENT-1");
        });
    // Built with arg() to get a string on the heap with a reference count. A literal alone points
    // to constant data, which has no count to go wrong.
    const QString title = QStringLiteral("Weekly %1").arg(QStringLiteral("sync"));
    RecordingSession* session = addSession(title);
    SessionNote* note = addNote(session, QString(), {item("Draft", QStringLiteral("me"), QDateTime::currentDateTime())});
    // The test holds a reference of its own beside the meeting's, so isDetached() must be false
    // before the link runs.
    const QString kept = session->title();
    ASSERT_FALSE(kept.isDetached()) << "the meeting's title is not shared";
    {
        // The block destroys the card before the checks, so whatever references it held have been
        // given back by then.
        ActionItemsCardModel card;
        card.setNote(note);
        card.setSession(session);
        card.startLink(0);
        ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    }
    EXPECT_EQ(stored(note)[0].calendarEventID, QStringLiteral("EVENT-1"));
    // With the meeting and this copy as the two holders, one release too many leaves a count of
    // one. The string would then report itself as detached.
    EXPECT_FALSE(kept.isDetached()) << "the link dropped a reference it did not hold";
    EXPECT_EQ(session->title(), "Weekly sync");
}

TEST_F(ActionItemsTest, EditorTrimsAndClearsAndRefusesAGoneItem)
{
    RecordingSession* session = addSession(QStringLiteral("Weekly"));
    // The item starts with a name, a due date and both links, so the test can tell what an edit
    // clears from what it must keep.
    MeetingNotes::ActionItem linked = item("Old", QStringLiteral("Ann"), QDateTime::currentDateTime());
    linked.todoTaskUID = QStringLiteral("T");
    linked.calendarEventID = QStringLiteral("C");
    SessionNote* note = addNote(session, QString(), {linked});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    card.beginEdit(0);
    EditingDraft draft = *card.editing();
    EXPECT_TRUE(draft.hasDue);
    // A name of blanks only is stored as no name. Switching hasDue off likewise removes the date,
    // whatever value the draft's due still has.
    draft.assigneeName = QStringLiteral("   ");
    draft.hasDue = false;
    ASSERT_TRUE(card.applyEdit(draft));
    const MeetingNotes::ActionItem saved = stored(note)[0];
    EXPECT_FALSE(saved.assigneeName);
    EXPECT_FALSE(saved.due);
    // The edit does not touch the links: both ids stay, although the name and the date are gone.
    EXPECT_EQ(saved.todoTaskUID, QStringLiteral("T"));
    EXPECT_EQ(saved.calendarEventID, QStringLiteral("C"));
    EXPECT_EQ(card.groups().first().kind, ActionItemGroup::Kind::unassigned);

    card.beginEdit(0);
    draft = *card.editing();
    // The note has one item, so index 5 does not exist. The edit is refused with false, and the
    // open editor keeps what the user has typed.
    draft.index = 5;
    EXPECT_FALSE(card.applyEdit(draft));
    EXPECT_TRUE(card.isEditing()) << "the editor stays open";
}

// A stored due date that is no usable day (the year 0 as the editor once
// took it, a negative year, one of another millennium): the card shows no
// date, the editor opens without it and saves the item's other fields, a
// draft holding such a date is never saved, and a to-do made of the item
// gets no due date and no calendar event.
TEST_F(ActionItemsTest, AnUnusableDueDateIsNeitherShownNorSavedAndTheItemStaysEditable)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 30), Qt::LocalTime);
    ActionItemsCardModel::setNowForTesting([now] { return now; });
    // The rows lie on both sides of the usable years. 1899-12-31 and 2200-01-01 are the nearest
    // days that are refused. QDate has no year 0 and counts 1 BC as -1, which is why the first row
    // is written that way.
    const struct {
        const char* name;
        QDateTime due;
    } cases[] = {
        {"the year 0 (1 BC)", QDateTime(QDate(-1, 1, 1), QTime(9, 30), Qt::LocalTime)},
        {"a negative year", QDateTime(QDate(-250, 6, 1), QTime(0, 0), Qt::LocalTime)},
        {"the year before the first", QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::LocalTime)},
        {"the year after the last", QDateTime(QDate(2200, 1, 1), QTime(12, 0), Qt::LocalTime)},
        {"the year 9999", QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::LocalTime)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = addSession(QStringLiteral("Weekly"));
        SessionNote* note = addNote(session, QString(), {item("Send deck", QStringLiteral("me"), c.due)});
        // If the date were lost in encoding, the checks below would pass without testing anything.
        ASSERT_EQ(stored(note)[0].due, c.due) << "the fixture keeps the date";
        ActionItemsCardModel card;
        card.setNote(note);
        card.setSession(session);
        const QVariantMap shown = card.groupsForView().first().toMap().value("entries").toList().first().toMap();
        EXPECT_FALSE(shown.value("hasDue").toBool());
        EXPECT_EQ(shown.value("dueText").toString(), QString());

        card.beginEdit(0);
        EditingDraft draft = *card.editing();
        // The draft opens with the date switched off, and dueSetAside tells the view that a stored
        // one was left out. The picker starts from the current time, which the test has fixed, and
        // not from the unusable date.
        EXPECT_FALSE(draft.hasDue);
        EXPECT_TRUE(draft.dueSetAside);
        EXPECT_EQ(draft.due, now);
        EXPECT_TRUE(card.editingForView().value("dueSetAside").toBool());

        // A copy carries the bad date, so the draft used afterwards stays as the editor made it.
        EditingDraft bad = draft;
        bad.hasDue = true;
        bad.due = c.due;
        // Saving checks the date once more, so a draft that did not come unchanged from the editor
        // is refused as well.
        EXPECT_FALSE(card.applyEdit(bad));
        EXPECT_TRUE(card.isEditing()) << "the editor stays open";
        EXPECT_EQ(stored(note)[0].due, c.due) << "nothing was written";

        // Saving with hasDue off stores the new text and removes the unusable date for good.
        draft.text = QStringLiteral("Send the deck");
        ASSERT_TRUE(card.applyEdit(draft));
        EXPECT_EQ(stored(note)[0].text, QStringLiteral("Send the deck"));
        EXPECT_FALSE(stored(note)[0].due);
    }

    // Linked as it is stored: a to-do without a due date, and no event.
    RecordingSession* session = addSession(QStringLiteral("Planning"));
    // The item goes to the link without passing through the editor, so the link must disregard the
    // bad date by itself.
    SessionNote* note = addNote(session, QString(), {item("Book room", QStringLiteral("me"), cases[0].due)});
    ActionItemsCardModel card;
    card.setNote(note);
    card.setSession(session);
    card.startLink(0);
    ASSERT_TRUE(waitUntil([&] { return card.linkingIndices().isEmpty(); }, 30000));
    // The rounds above start no link, so the single to-do can only come from this item.
    const QList<TodoTask*> made = todos();
    ASSERT_EQ(made.size(), 1);
    EXPECT_FALSE(made.first()->dueAt());
    // The detail has no due line, just as for an item that was stored without a date.
    EXPECT_EQ(made.first()->detail(), QStringLiteral("Meeting: Planning"));
    EXPECT_TRUE(IcsCalendar(CalendarEventCreator::calendarFilePath()).events().isEmpty());
    EXPECT_FALSE(stored(note)[0].calendarEventID);
}

} // namespace
