// The relay's files: session, chat and task wires and session snapshots.
#include "Targets.h"

#include "Store/ChatLogEntry.h"
#include "Store/ChatWire.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionSnapshot.h"
#include "Store/SessionWire.h"
#include "Store/TaskTypes.h"
#include "Store/TaskWire.h"
#include "Store/TodoTask.h"

#include <QTimeZone>

#include <memory>

namespace ovik::fuzz {

ModelContext& scratchStore()
{
    static const std::unique_ptr<ModelContainer> container = ModelContainer::openInMemory();
    return *container->mainContext();
}

namespace {

// Whether every "<" and "&" of `text` is escaped: it follows an odd run of
// backslashes, so that no reader takes it for HTML or an entity.
bool opensNoHtml(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('<') && text.at(i) != QLatin1Char('&'))
            continue;
        qsizetype slashes = 0;
        while (slashes < i && text.at(i - 1 - slashes) == QLatin1Char('\\'))
            ++slashes;
        if (slashes % 2 == 0)
            return false;
    }
    return true;
}

// Removes what a check inserted, so that the store stays small.
template <typename T>
void clear(ModelContext& context)
{
    for (T* object : context.fetch(FetchDescriptor<T>()))
        context.remove(object);
    context.save();
}

} // namespace

void checkSessionWire(const QByteArray& input)
{
    const auto wire = SessionWire::decode(input);
    if (!wire)
        return;
    // The uid names the recording's folder on this device.
    expectInside(QStringLiteral("/recordings"), QStringLiteral("/recordings/") + wire->uid);
    const auto again = SessionWire::decode(wire->encode());
    expect(again && *again == *wire, "a decoded wire reads back otherwise once encoded");

    // The note it carries renders, under a file name that stays one name.
    const MeetingNoteMarkdown::Content content{
        wire->title,
        wire->createdAt,
        wire->summaryMarkdown.value_or(QString()),
        MeetingNoteMarkdown::decodeDecisions(wire->decisionsJSON),
        MeetingNoteMarkdown::decodeActionItems(wire->actionItemsJSON),
        wire->meetingApp,
        wire->duration,
        wire->uid,
    };
    // Below its front matter, the note opens no HTML, whatever the other
    // device's summary, title and items hold; nor does the digest's entry.
    // A summary's code (between backticks) is kept as written, and what a
    // reader makes of it is checked by cmark in the unit tests; the rest of
    // such a note is checked without it.
    MeetingNoteMarkdown::Content checked = content;
    if (checked.summary.contains(QLatin1Char('`')))
        checked.summary.clear();
    const QString note = MeetingNoteMarkdown::render(checked, QTimeZone::utc());
    expect(opensNoHtml(note.section(QStringLiteral("\n---\n"), 1)), "the note holds HTML or an entity");
    expect(opensNoHtml(MeetingNoteMarkdown::renderDigestEntry(checked, QTimeZone::utc())),
           "the digest's entry holds HTML or an entity");
    MeetingNoteMarkdown::render(content, QTimeZone::utc());
    MeetingNoteMarkdown::renderDigestEntry(content, QTimeZone::utc());
    // Nor does the same text written as a page of its own (a chat note).
    const QString page = MeetingNoteMarkdown::escapePage(content.summary);
    expect(content.summary.contains(QLatin1Char('`')) || opensNoHtml(page), "a page holds HTML or an entity");
    expectInside(QStringLiteral("/vault"), QStringLiteral("/vault/") + MeetingNoteMarkdown::fileName(content, QTimeZone::utc()));

    // Applied to a recording and saved.
    ModelContext& context = scratchStore();
    auto* session = new RecordingSession(QStringLiteral("local"), SessionSource::macMeeting, wire->uid,
                                         QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    context.insert(session);
    wire->apply(*session, context);
    context.save();
    context.remove(session);
    context.save();
}

void checkChatWire(const QByteArray& input)
{
    const auto wire = ChatWire::decode(input);
    if (!wire)
        return;
    const auto again = ChatWire::decode(wire->encode());
    expect(again && *again == *wire, "a decoded wire reads back otherwise once encoded");
    wire->fingerprint();

    // Merged into a conversation that already holds a turn, then merged
    // again: the second time adds nothing.
    ModelContext& context = scratchStore();
    auto* local = context.insert(new ChatLogEntry(QStringLiteral("user"), QStringLiteral("hello"), wire->conversationId,
                                                  std::nullopt, std::nullopt,
                                                  QDateTime::fromSecsSinceEpoch(1741339800, QTimeZone::utc())));
    wire->apply({local}, context);
    context.save();
    const QList<ChatLogEntry*> entries = context.fetch(FetchDescriptor<ChatLogEntry>());
    expect(wire->apply(entries, context) == 0, "merging the same wire twice added entries");
    clear<ChatLogEntry>(context);
}

void checkTaskList(const QByteArray& input)
{
    const auto list = TaskWire::decodeList(input);
    if (!list)
        return;
    const auto again = TaskWire::decodeList(TaskWire::encodeList(*list));
    expect(again && *again == *list, "a decoded task list reads back otherwise once encoded");

    ModelContext& context = scratchStore();
    for (const TaskWire& wire : *list) {
        auto* task = context.insert(new TodoTask(QStringLiteral("local"), QString(), TaskActionKind::manual, QString(),
                                                 QStringLiteral("manual"), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())));
        wire.apply(*task);
        // The record read back from the task is the record applied.
        expect(TaskWire(*task).title == wire.title, "an applied task does not hold the record's title");
    }
    context.save();
    clear<TodoTask>(context);
}

void checkSessionSnapshot(const QByteArray& input)
{
    const auto snapshot = SessionSnapshot::decode(input);
    if (!snapshot)
        return;
    const QByteArray encoded = snapshot->encode();
    const auto again = SessionSnapshot::decode(encoded);
    expect(again.has_value(), "an encoded snapshot does not decode");
    expect(again->encode() == encoded, "a decoded snapshot reads back otherwise once encoded");
}

} // namespace ovik::fuzz
