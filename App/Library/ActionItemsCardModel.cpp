/*
 * Shows a note's action items as groups for the view, edits them, and links single items to a
 * to-do and, when they have a usable due date, to a calendar event. The items live as JSON in the
 * note, and each change reads the array, alters it and writes it back through writeItems, which
 * also saves the context. Links run as coroutines that can outlive the card, so their progress and
 * errors sit in one LinkBook shared by the cards and not in the card itself. startLink marks an
 * item in the book before runLink starts, and runLink clears the mark on its way out.
 */
#include "App/Library/ActionItemsCardModel.h"

#include "App/Inbound/CalendarEventCreator.h"
#include "App/Library/LibraryText.h"
#include "Core/UserFacingError.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoreError.h"
#include "Store/TodoTask.h"

#include <exception>

namespace ovik {

namespace {

// Stays empty unless a test sets it; createEvent tests it for that and otherwise goes to the
// calendar.
ActionItemsCardModel::EventCreator& eventCreator()
{
    static ActionItemsCardModel::EventCreator creator;
    return creator;
}

std::function<QDateTime()>& nowSource()
{
    static std::function<QDateTime()> now;
    return now;
}

QDateTime now()
{
    return nowSource() ? nowSource()() : QDateTime::currentDateTimeUtc();
}

// A plain function and not a coroutine: it passes on the task of whichever creator it picks, for
// runLink to await.
QCoro::Task<QString> createEvent(QString title, QDateTime start, int minutes, std::optional<QString> location,
                                 QString notes)
{
    if (eventCreator())
        return eventCreator()(title, start, minutes, location, notes);
    return CalendarEventCreator::createEvent(title, start, minutes, location, notes);
}

// A missing note and a text that does not decode both read as an empty list. updateStoredItem then
// finds no valid index and writes nothing, so an unreadable text is not overwritten by an edit or
// a link.
QList<MeetingNotes::ActionItem> itemsOf(const SessionNote* note)
{
    if (!note)
        return {};
    return LibraryText::decodeActionItems(note->actionItemsJSON()).value_or(QList<MeetingNotes::ActionItem>());
}

// Stores the whole array, so callers pass a list they have just read. Without a note nothing
// happens, and the session is not touched either. The save goes through the note's context, or the
// session's when the note has none.
void writeItems(SessionNote* note, RecordingSession* session, const QList<MeetingNotes::ActionItem>& items)
{
    if (!note)
        return;
    note->setActionItemsJSON(LibraryText::encodeActionItems(items));
    ModelContext* context = note->modelContext();
    if (session) {
        session->touch();
        if (!context)
            context = session->modelContext();
    }
    if (!context)
        return;
    try {
        context->save();
    } catch (const StoreError&) {
        // The change stays in the context and goes out with its next save.
    }
}

// Re-reads the stored array and changes the item at `index` only when it
// still passes `matches`; false when it is gone.
bool updateStoredItem(SessionNote* note, RecordingSession* session, int index,
                      const std::function<bool(const MeetingNotes::ActionItem&)>& matches,
                      const std::function<void(MeetingNotes::ActionItem&)>& change)
{
    QList<MeetingNotes::ActionItem> items = itemsOf(note);
    // `matches` sees the freshly read item, because the position may by now hold another one than
    // the caller saw.
    if (index < 0 || index >= items.size() || !matches(items[index]))
        return false;
    change(items[index]);
    writeItems(note, session, items);
    return true;
}

// The links of each note: the positions linking now and the message of
// each item whose calendar event failed, by the id of the to-do the link
// made, so that the message stays with its item when the items are
// replaced or move (a relay pull, the notes made again). Kept per note
// object for as long as it lives (the context owns it, so a note that comes
// back is the same object); every card showing a note redraws when its
// state changes.
class LinkBook {
public:
    struct State {
        QSet<int> linking;
        QHash<QString, QString> errors;  // by to-do id

        // The message of `item`, or nothing.
        QString errorOf(const MeetingNotes::ActionItem& item) const
        {
            // An item without a to-do id has no message, since messages are filed under that id.
            return item.todoTaskUID ? errors.value(*item.todoTaskUID) : QString();
        }
    };

    static LinkBook& shared()
    {
        static LinkBook book;
        return book;
    }

    ~LinkBook()
    {
        // The watches capture `this`; a note destroyed after the book would otherwise call into a
        // book that is gone.
        for (const QMetaObject::Connection& watch : std::as_const(m_watches))
            QObject::disconnect(watch);
    }

    // Returns a copy, and an empty state for an unknown note without adding an entry; entries and
    // their watches are made in stateOf alone.
    State state(const SessionNote* note) const { return m_states.value(note); }

    bool isLinking(const SessionNote* note, int index) const
    {
        const auto it = m_states.constFind(note);
        return it != m_states.constEnd() && it->linking.contains(index);
    }

    // Marks `index` as linking.
    void beginLink(SessionNote* note, int index)
    {
        State& state = stateOf(note);
        state.linking.insert(index);
        changed(note);
    }

    // The link of `index` ended, with `failure` when the calendar event of
    // the to-do `todoUid` could not be made.
    void endLink(SessionNote* note, int index, const std::optional<QString>& failure = std::nullopt,
                 const QString& todoUid = QString())
    {
        // The note is null when it was destroyed while the calendar answered; its state has then
        // gone with it, and there is nothing left to mark or redraw.
        if (!note || !m_states.contains(note))
            return;
        State& state = m_states[note];
        state.linking.remove(index);
        if (failure && !todoUid.isEmpty())
            state.errors.insert(todoUid, *failure);
        // A state with neither links nor messages is dropped along with its watch. One that holds
        // a message stays until its note is destroyed, as messages are not removed one by one.
        // `state` refers into the hash and must not be used after forget().
        if (state.linking.isEmpty() && state.errors.isEmpty())
            forget(note);
        changed(note);
    }

    void addCard(ActionItemsCardModel* card) { m_cards.insert(card); }
    void removeCard(ActionItemsCardModel* card) { m_cards.remove(card); }

private:
    // Makes the state on first use together with one watch on the note. When the note is destroyed
    // the handler uses the pointer only as a key, and removing the entry keeps a later note at the
    // same address from inheriting old links and messages.
    State& stateOf(SessionNote* note)
    {
        if (!m_states.contains(note))
            m_watches.insert(note, QObject::connect(note, &QObject::destroyed, [this, note] {
                m_states.remove(note);
                m_watches.remove(note);
            }));
        return m_states[note];
    }

    void forget(SessionNote* note)
    {
        m_states.remove(note);
        // take() removes the handle as it disconnects, so the next stateOf() for this note sets up
        // a single new watch and not a second one.
        QObject::disconnect(m_watches.take(note));
    }

    void changed(const SessionNote* note) const
    {
        // Goes over the cards by the note they show now, so a card that moved to another note is
        // left alone and two cards on one note both redraw.
        for (ActionItemsCardModel* card : m_cards)
            if (card->note() == note)
                emit card->viewChanged();
    }

    QHash<const SessionNote*, State> m_states;
    QHash<const SessionNote*, QMetaObject::Connection> m_watches;
    // Plain pointers that the book does not own: a card adds itself in its constructor and must
    // remove itself in its destructor.
    QSet<ActionItemsCardModel*> m_cards;
};

// Turns one item into a to-do and, when it is due, into a calendar event. Everything up to the
// co_await runs within the call that starts it. The note and session come as QPointers held by the
// coroutine, because both can be destroyed while the calendar answers, and they must be tested
// again after that point.
QCoro::Task<> runLink(QPointer<SessionNote> note, QPointer<RecordingSession> session, int index)
{
    const QList<MeetingNotes::ActionItem> items = itemsOf(note);
    // An item that already has a to-do id is linked, so a second request makes no second to-do.
    // endLink still has to run on this way out, or the mark set by startLink would keep the item's
    // button disabled.
    if (!note || !session || index < 0 || index >= items.size() || items[index].todoTaskUID) {
        LinkBook::shared().endLink(note, index, std::nullopt);
        co_return;
    }
    // A due date that is no usable day gives the to-do none and no event.
    MeetingNotes::ActionItem item = items[index];
    // Only this local copy loses the date; the stored item keeps it.
    item.due = ActionItemRules::usableDue(item);

    auto* todo = new TodoTask(item.text, ActionItemRules::todoDetail(item, session->title()), TaskActionKind::manual,
                              QString(), QStringLiteral("meeting:") + session->directoryName(), now());
    todo->setUrgency(ActionItemRules::todoUrgency(item, now()));
    todo->setDueAt(item.due);
    ModelContext* context = note->modelContext() ? note->modelContext() : session->modelContext();
    if (context)
        context->insert(todo);
    const QString uid = todo->uid().toString(QUuid::WithoutBraces).toUpper();
    if (!context)
        delete todo;

    // The to-do's id goes in at once, so that an edit saved while the
    // calendar answers keeps it.
    updateStoredItem(
        note, session, index, [](const MeetingNotes::ActionItem& stored) { return !stored.todoTaskUID; },
        [&uid](MeetingNotes::ActionItem& stored) { stored.todoTaskUID = uid; });
    // Without a date there is no event to make, so the link ends with the to-do alone.
    if (!item.due) {
        LinkBook::shared().endLink(note, index, std::nullopt);
        co_return;
    }

    std::optional<QString> eventId;
    std::optional<QString> failure;
    try {
        // The detail is a named local: GCC 12 destroys the temporary of a
        // conditional operator inside a co_await expression twice (here the
        // session's title, whose text would then be freed under it).
        const QString detail = ActionItemRules::todoDetail(item, session ? session->title() : QString());
        // The event starts at the due moment and takes 60 minutes: due 15:00 gives 15:00 to 16:00.
        // Control goes back to the caller here if the calendar does not answer at once.
        eventId = co_await createEvent(item.text, *item.due, 60, std::nullopt, detail);
    } catch (const std::exception& error) {
        // The error is kept as text and not thrown on, so the to-do stays and the link still
        // reaches endLink below.
        failure = ActionItemsCardModel::calendarErrorPrefix() + UserFacingError::message(error);
    }
    // Reads the array anew instead of using `items` from the start; writing that older list back
    // would undo edits saved during the wait.
    if (eventId && note) {
        // Found again by its to-do: the array may have changed meanwhile.
        QList<MeetingNotes::ActionItem> fresh = itemsOf(note);
        for (MeetingNotes::ActionItem& stored : fresh) {
            if (stored.todoTaskUID == uid) {
                stored.calendarEventID = *eventId;
                writeItems(note, session, fresh);
                break;
            }
        }
    }
    // After a success `failure` is empty and only the mark goes; after a failure the message is
    // filed under `uid`.
    LinkBook::shared().endLink(note, index, failure, uid);
}

} // namespace

SessionNote* ActionItemsCardModel::note() const
{
    return m_note;
}

RecordingSession* ActionItemsCardModel::session() const
{
    return m_session;
}

ActionItemsCardModel::ActionItemsCardModel(QObject* parent)
    : QObject(parent)
{
    LinkBook::shared().addCard(this);
}

ActionItemsCardModel::~ActionItemsCardModel()
{
    // The book emits through its card pointers, so a card that stayed in it would be called after
    // its destruction.
    LinkBook::shared().removeCard(this);
}

QSet<int> ActionItemsCardModel::linkingIndices() const
{
    return LinkBook::shared().state(m_note).linking;
}

// Messages are filed by to-do id and turned into positions only here, from the items as they stand
// now: if an item with a message moved from position 3 to 1, the message is reported at 1.
QHash<int, QString> ActionItemsCardModel::calendarErrors() const
{
    const LinkBook::State state = LinkBook::shared().state(m_note);
    QHash<int, QString> errors;
    const QList<MeetingNotes::ActionItem> items = loadItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (const QString error = state.errorOf(items.at(i)); !error.isEmpty())
            errors.insert(int(i), error);
    return errors;
}

// An empty creator brings the real calendar back. The setting is shared by the whole process, not
// by one card.
void ActionItemsCardModel::setEventCreatorForTesting(EventCreator creator)
{
    eventCreator() = std::move(creator);
}

// An empty source brings the current UTC time back.
void ActionItemsCardModel::setNowForTesting(std::function<QDateTime()> source)
{
    nowSource() = std::move(source);
}

QString ActionItemsCardModel::calendarErrorPrefix()
{
    return LibraryText::pick("캘린더 등록 실패: ", "Couldn't add it to your calendar: ");
}

void ActionItemsCardModel::setNote(SessionNote* note)
{
    if (m_note == note)
        return;
    // Otherwise changes to the previous note would go on redrawing this card.
    disconnect(m_noteConnection);
    // An editor open on another note's item closes: its save would write
    // into this note.
    cancelEdit();
    m_note = note;
    if (note)
        m_noteConnection = connect(note, &SessionNote::actionItemsJSONChanged, this, &ActionItemsCardModel::viewChanged);
    emit noteChanged();
    // The items, links and messages shown are all read through the note, so the view must be built
    // again even when the new note is null and the list becomes empty.
    emit viewChanged();
}

void ActionItemsCardModel::setSession(RecordingSession* session)
{
    if (m_session == session)
        return;
    // A save of the open draft would touch the new session in place of the one it was begun under.
    // viewChanged is not needed, as the groups do not depend on the session.
    cancelEdit();
    m_session = session;
    emit sessionChanged();
}

QList<MeetingNotes::ActionItem> ActionItemsCardModel::loadItems() const
{
    return itemsOf(m_note);
}

QList<ActionItemGroup> ActionItemsCardModel::groups() const
{
    return ActionItemRules::groups(loadItems(), ActionItemRules::ownerDisplayName());
}

// Builds the nested maps the view draws, from one copy of the link state, so all rows agree with
// each other. "index" and "pending" carry positions in the stored array, not in the group; the
// view hands them back to startLink, beginEdit and addAll.
QVariantList ActionItemsCardModel::groupsForView() const
{
    const QString owner = ActionItemRules::ownerDisplayName();
    const QString unassigned = LibraryText::pick("미지정", "Unassigned");
    const LinkBook::State links = LinkBook::shared().state(m_note);
    QVariantList out;
    for (const ActionItemGroup& group : ActionItemRules::groups(loadItems(), owner)) {
        QVariantList entries;
        QVariantList pending;
        bool anyPendingIdle = false;
        for (const ActionItemEntry& entry : group.entries) {
            const MeetingNotes::ActionItem& item = entry.item;
            const bool hasTodo = item.todoTaskUID.has_value();
            const bool linking = links.linking.contains(entry.index);
            if (!hasTodo) {
                pending.append(entry.index);
                // One pending item that is not linking is enough to enable the banner: with 1 and
                // 4 pending and 1 linking it stays enabled, and addAll then starts only 4.
                anyPendingIdle = anyPendingIdle || !linking;
            }
            QVariantMap map;
            map.insert(QStringLiteral("index"), entry.index);
            map.insert(QStringLiteral("text"), item.text);
            // An item without an assignee name uses the unassigned label as its key, the same text
            // as its group's name, so both get the same colour.
            map.insert(QStringLiteral("flagColorIndex"), LibraryText::namePaletteIndex(item.assigneeName.value_or(unassigned)));
            // An unusable stored date shows as no date, in line with what the editor and the link
            // make of it.
            const std::optional<QDateTime> due = ActionItemRules::usableDue(item);
            map.insert(QStringLiteral("hasDue"), due.has_value());
            map.insert(QStringLiteral("dueText"), due ? LibraryText::monthDay(*due) : QString());
            const bool ownerItem = ActionItemRules::isOwner(item.assigneeName, owner);
            map.insert(QStringLiteral("showAdd"), ownerItem && !hasTodo);
            map.insert(QStringLiteral("addEnabled"), !linking);
            map.insert(QStringLiteral("hasTodo"), hasTodo);
            map.insert(QStringLiteral("calendarError"), links.errorOf(item));
            entries.append(map);
        }
        QVariantMap map;
        map.insert(QStringLiteral("id"), group.id());
        map.insert(QStringLiteral("name"), group.name);
        map.insert(QStringLiteral("kind"), toRaw(group.kind));
        map.insert(QStringLiteral("colorIndex"), LibraryText::namePaletteIndex(group.name));
        map.insert(QStringLiteral("count"), group.entries.size());
        map.insert(QStringLiteral("showBanner"), group.kind == ActionItemGroup::Kind::owner && !pending.isEmpty());
        map.insert(QStringLiteral("bannerEnabled"), anyPendingIdle);
        map.insert(QStringLiteral("pending"), pending);
        map.insert(QStringLiteral("entries"), entries);
        out.append(map);
    }
    return out;
}

// A link changes its item in place and does not move others, so the positions still to come stay
// right while the loop runs. Items already linking are passed over by startLink.
void ActionItemsCardModel::addAll(const QVariantList& indices)
{
    for (const QVariant& index : indices)
        startLink(index.toInt());
}

void ActionItemsCardModel::startLink(int index)
{
    if (!m_note || LinkBook::shared().isLinking(m_note, index))
        return;
    // The mark must come first: without a due date the link finishes inside link(), and a mark set
    // afterwards would have no endLink left to clear it.
    LinkBook::shared().beginLink(m_note, index);
    // The returned task is dropped on purpose of running in the background; a QCoro coroutine
    // starts at once and goes on without its task object.
    link(index);
}

QCoro::Task<> ActionItemsCardModel::link(int index)
{
    // runLink gets its own copies of the pointers and does not refer to the card, so the card may
    // be destroyed while the link is running.
    return runLink(m_note, m_session, index);
}

// Copies the item into a draft and replaces one that is open. The note stays as it is until
// applyEdit.
void ActionItemsCardModel::beginEdit(int index)
{
    const QList<MeetingNotes::ActionItem> items = loadItems();
    if (index < 0 || index >= items.size())
        return;
    m_editing = EditingDraft::make(index, items[index], now());
    emit editingChanged();
}

void ActionItemsCardModel::cancelEdit()
{
    if (!m_editing)
        return;
    m_editing.reset();
    emit editingChanged();
}

bool ActionItemsCardModel::applyEdit(const EditingDraft& draft)
{
    // The editor refuses such a date; nothing else may store one either.
    if (draft.hasDue && !ActionItemRules::isUsableDue(draft.due))
        return false;
    // The draft is laid over the freshly read item, so a to-do id that a link stored while the
    // editor was open is kept. On false the draft stays open.
    const bool saved = updateStoredItem(
        m_note, m_session, draft.index, [](const MeetingNotes::ActionItem&) { return true; },
        [&draft](MeetingNotes::ActionItem& item) { item = ActionItemRules::applyDraft(item, draft); });
    if (saved)
        cancelEdit();
    return saved;
}

bool ActionItemsCardModel::applyEditFromView(const QVariantMap& map)
{
    if (!m_editing)
        return false;
    // Works on a copy, so keys absent from the map keep the draft's values and a refused save
    // leaves the open draft as it was. The copy also stays valid when applyEdit closes the editor
    // and resets m_editing.
    EditingDraft draft = *m_editing;
    draft.text = map.value(QStringLiteral("text"), draft.text).toString();
    draft.hasDue = map.value(QStringLiteral("hasDue"), draft.hasDue).toBool();
    // A value that is no date becomes an invalid QDateTime, which applyEdit refuses while hasDue
    // is set.
    if (map.contains(QStringLiteral("due")))
        draft.due = map.value(QStringLiteral("due")).toDateTime();
    draft.assigneeName = map.value(QStringLiteral("assigneeName"), draft.assigneeName).toString();
    return applyEdit(draft);
}

QVariantMap ActionItemsCardModel::editingForView() const
{
    // An empty map tells the view that no editor is open.
    if (!m_editing)
        return {};
    return {{QStringLiteral("id"), m_editing->id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("index"), m_editing->index},
            {QStringLiteral("text"), m_editing->text},
            {QStringLiteral("hasDue"), m_editing->hasDue},
            {QStringLiteral("due"), m_editing->due},
            {QStringLiteral("dueSetAside"), m_editing->dueSetAside},
            {QStringLiteral("assigneeName"), m_editing->assigneeName}};
}

// Replaces the stored array without reading it first, so the given list wins over whatever was
// saved since the caller loaded it.
void ActionItemsCardModel::saveItems(const QList<MeetingNotes::ActionItem>& items)
{
    writeItems(m_note, m_session, items);
}

} // namespace ovik
