#pragma once

#include "App/Library/ActionItems.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik {

class RecordingSession;
class SessionNote;

// The state and the operations of the action items card of a meeting page:
// the items of the note grouped by assignee, turning the user's items into
// to-dos (and, when due, calendar events), and the item editor.
//
// The stored array is the only model: it is decoded afresh for every view
// and every operation, and every change re-reads it and writes back only its
// own fields, so links and edits that overlap all survive.
//
// Which items are linking and the calendar failures belong to the note they
// happened on, not to the card: a card that is handed another meeting's note
// shows that meeting's state, and the failed meeting's messages are there
// again when its note comes back (while the program runs; nothing of it is
// stored). A link that ends after the card moved on lands on its own note.
// A calendar failure belongs to its item (the to-do the link made), not to
// its position: items that replace it show none.
// GUI thread only.
class ActionItemsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Store/RecordingSession.h")
    Q_MOC_INCLUDE("Store/SessionNote.h")
    Q_PROPERTY(ovik::SessionNote* note READ note WRITE setNote NOTIFY noteChanged)
    Q_PROPERTY(ovik::RecordingSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // One map per group: {id, name, kind, colorIndex, count, showBanner,
    // bannerEnabled, pending (indices), entries}; each entry {index, text,
    // flagColorIndex, hasDue, dueText, showAdd, addEnabled, hasTodo,
    // calendarError}.
    Q_PROPERTY(QVariantList groups READ groupsForView NOTIFY viewChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
    // {id, index, text, hasDue, due, assigneeName} while editing.
    Q_PROPERTY(QVariantMap editing READ editingForView NOTIFY editingChanged)

public:
    explicit ActionItemsCardModel(QObject* parent = nullptr);
    ~ActionItemsCardModel() override;

    SessionNote* note() const;
    void setNote(SessionNote* note);
    RecordingSession* session() const;
    void setSession(RecordingSession* session);

    QList<MeetingNotes::ActionItem> loadItems() const;
    QList<ActionItemGroup> groups() const;
    QVariantList groupsForView() const;

    // Of the note shown: the positions linking, and the calendar failure of
    // each item at its present position.
    QSet<int> linkingIndices() const;
    QHash<int, QString> calendarErrors() const;

    // Starts the link of each position that is not linking already.
    Q_INVOKABLE void addAll(const QVariantList& indices);
    Q_INVOKABLE void startLink(int index);
    // Makes the to-do of the item at `index` and, when it is due, its
    // calendar event; the to-do's id is stored at once, the event's once
    // the calendar answers.
    QCoro::Task<> link(int index);

    Q_INVOKABLE void beginEdit(int index);
    Q_INVOKABLE void cancelEdit();
    // Saves the editor's draft into the stored item; false (and the editor
    // stays open) when the item is no longer there.
    bool applyEdit(const EditingDraft& draft);
    Q_INVOKABLE bool applyEditFromView(const QVariantMap& draft);
    std::optional<EditingDraft> editing() const { return m_editing; }
    bool isEditing() const { return m_editing.has_value(); }
    QVariantMap editingForView() const;

    // Writes the whole array into the note, touches the session and saves.
    void saveItems(const QList<MeetingNotes::ActionItem>& items);

    // What makes calendar events and what "now" is; replaceable in tests.
    using EventCreator = std::function<QCoro::Task<QString>(QString title, QDateTime start, int durationMinutes,
                                                            std::optional<QString> location, QString notes)>;
    static void setEventCreatorForTesting(EventCreator creator);
    static void setNowForTesting(std::function<QDateTime()> now);

    static QString calendarErrorPrefix();

signals:
    void noteChanged();
    void sessionChanged();
    void viewChanged();
    void editingChanged();

private:
    QPointer<SessionNote> m_note;
    QPointer<RecordingSession> m_session;
    QMetaObject::Connection m_noteConnection;
    std::optional<EditingDraft> m_editing;
};

} // namespace ovik
