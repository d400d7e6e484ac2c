/*
 * Carries out tool calls given by name with a JSON input. ChatToolbox::run parses the input, picks
 * the tool and returns a ToolOutcome: a short label in the user's language, an output text for the
 * model and a success flag. The memory, meeting and to-do tools work directly on the main model
 * context, and save_note writes a Markdown file. open_url and run_browser_task are coroutines that
 * pass through allowed() before they act. Unusable input, an unknown meeting or a failed save
 * comes back as an outcome with the flag false, not as an exception.
 */
#include "App/Chat/ChatToolbox.h"

#include "App/AppServices.h"
#include "App/Shared/AsideRunner.h"
#include "App/Chat/MeetingChatContext.h"
#include "App/Chat/StreamEnd.h"
#include "App/Shared/CodexRunner.h"
#include "App/Library/OvikClipboard.h"
#include "App/Shared/NotesFolder.h"
#include "Core/OvikError.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SafePath.h"
#include "Core/TextCharacters.h"
#include "Intelligence/ClaudeSummarizer.h"
#include "Platform/Desktop/DesktopHandoff.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/Predicate.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <memory>

namespace ovik {

namespace {

// Shorthand for fixed labels. The literals are UTF-8 bytes, so both go through fromUtf8; labels
// with a title or number in them call the resolver directly.
QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// Spaces and tabs off both ends (line breaks stay).
QString trimBlanks(const QString& text)
{
    // Both ends close in on the text: "  a b " gives begin 2 and end 5, so "a b" is left. With
    // nothing but blanks the two meet and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Typed reads of a tool's input. A missing key or a value of another JSON type gives the fallback,
// not an error, so a tool can read its arguments without checking them first: a limit sent as the
// string "5" counts as not given.
struct Arguments {
    QJsonObject object;

    QString text(const char* key, const QString& fallback = QString()) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? value.toString() : fallback;
    }
    // Keeps an absent or non-string value (nullopt) apart from a string that is present but empty,
    // which text() with its default fallback would merge.
    std::optional<QString> optionalText(const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    // Nothing is converted: the string "false" or the number 0 gives the fallback.
    bool boolean(const char* key, bool fallback) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isBool() ? value.toBool() : fallback;
    }
    // A JSON number with an integral value.
    qint64 integer(const char* key, qint64 fallback) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return fallback;
        const double number = value.toDouble();
        // 12.0 passes as 12, while 12.5 gives the fallback. Within 1e15 a double holds integers
        // exactly, and the cast below stays in the range of qint64; casting a larger or non-finite
        // value could be undefined.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 1e15)
            return fallback;
        return qint64(number);
    }
};

// Lists the newest facts that contain at least one of the query's words, ignoring case. Words
// match as substrings, so "tea" also finds "teacher". A blank query matches every fact and so
// gives the newest ones.
ToolOutcome searchMemory(ModelContext& context, const Arguments& args)
{
    const QString query = trimBlanks(args.text("query")).toLower();
    QList<MemoryFact*> facts;
    try {
        facts = context.fetch(FetchDescriptor<MemoryFact>(
            Predicate::all(), {{QStringLiteral("createdAt"), SortOrder::Reverse}}));
    } catch (const std::exception&) {
        facts.clear();
    }
    // Repeated spaces make no empty words; an empty word would be contained in every text and let
    // all facts through.
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    for (MemoryFact* fact : facts) {
        // Counted before the next fact is tested, so the cap applies to matches: the search goes
        // on through older facts until 15 have matched.
        if (lines.size() == 15)
            break;
        const QString lowered = fact->text().toLower();
        bool keep = words.isEmpty();
        for (const QString& word : words)
            keep = keep || lowered.contains(word);
        if (keep)
            lines.append(QStringLiteral("- [") + fact->kindRaw() + QStringLiteral("] ") + fact->text());
    }
    const QString n = QString::number(lines.size());
    return {OvikLanguageResolver::pick(QString::fromUtf8("기억 ") + n + QString::fromUtf8("개"),
                                       n + QStringLiteral(" memories")),
            lines.isEmpty() ? QStringLiteral("No matching memories.") : lines.join(QLatin1Char('\n')), true};
}

// Lists meetings newest first, one line each. Unlike searchMemory, the query is not split: the
// title must contain it as one piece, spaces included, ignoring case.
ToolOutcome listMeetings(ModelContext& context, const Arguments& args)
{
    // A negative limit lists nothing, like 0.
    const qint64 limit = std::max<qint64>(0, args.integer("limit", 12));
    const QString query = args.text("query").toLower();
    QList<RecordingSession*> sessions;
    try {
        // The 200 newest meetings are fetched before the title filter runs, so the query looks
        // among those, and a limit above 200 gives no more than 200 lines.
        sessions = context.fetch(FetchDescriptor<RecordingSession>(
            Predicate::all(), {{QStringLiteral("createdAt"), SortOrder::Reverse}}, 200));
    } catch (const std::exception&) {
        sessions.clear();
    }
    QStringList lines;
    for (RecordingSession* session : sessions) {
        if (lines.size() >= limit)
            break;
        if (!query.isEmpty() && !session->title().toLower().contains(query))
            continue;
        // The length as the meeting chat gives it: seconds under a minute.
        const QString length = MeetingChatContext::lengthText(session->duration()).value_or(QStringLiteral("0 s"));
        // The id is the directory name, the same field readMeeting looks up, so a line from this
        // list can be used for the next call as it stands.
        lines.append(QStringLiteral("- id: ") + session->directoryName() + QStringLiteral(" | ")
                     + QLocale().toString(session->createdAt().toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))
                     + QStringLiteral(" | ") + session->title() + QStringLiteral(" | ") + length + QStringLiteral(" | ")
                     + session->sourceRaw());
    }
    const QString n = QString::number(lines.size());
    return {OvikLanguageResolver::pick(QString::fromUtf8("회의 ") + n + QString::fromUtf8("개"),
                                       n + QStringLiteral(" meetings")),
            lines.isEmpty() ? QStringLiteral("No meetings yet.") : lines.join(QLatin1Char('\n')), true};
}

// Builds one Markdown page from a meeting: title and local time, then summary, decisions, action
// items and transcript. A section with no content is left out together with its heading.
ToolOutcome readMeeting(ModelContext& context, const Arguments& args)
{
    const QString id = args.text("id");
    const bool includeTranscript = args.boolean("include_transcript", true);
    RecordingSession* session = nullptr;
    try {
        // An exact match on the directory name; one row is enough, and a failed fetch ends the
        // same way as an unknown id.
        const QList<RecordingSession*> found = context.fetch(
            FetchDescriptor<RecordingSession>(Field(QStringLiteral("directoryName")) == id, {}, 1));
        session = found.isEmpty() ? nullptr : found.first();
    } catch (const std::exception&) {
        session = nullptr;
    }
    if (!session)
        return {pick("회의를 못 찾았어요", "Meeting not found"), QStringLiteral("No meeting with id ") + id, false};

    QString out = QStringLiteral("# ") + session->title() + QLatin1Char('\n')
                  + QLocale().toString(session->createdAt().toLocalTime(), QLocale::ShortFormat)
                  + QStringLiteral("\n\n");
    // A meeting may have no note yet; the page then goes from the title straight to the
    // transcript.
    if (SessionNote* note = session->note()) {
        const std::optional<QString> summary = note->summaryMarkdown();
        if (summary && !summary->isEmpty())
            out += QStringLiteral("## Summary\n") + *summary + QStringLiteral("\n\n");
        const QList<QString> decisions = MeetingNoteMarkdown::decodeDecisions(note->decisionsJSON());
        if (!decisions.isEmpty()) {
            QStringList lines;
            for (const QString& decision : decisions)
                lines.append(QStringLiteral("- ") + decision);
            out += QStringLiteral("## Decisions\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
        }
        const QList<QString> items = MeetingNoteMarkdown::decodeActionItems(note->actionItemsJSON());
        if (!items.isEmpty()) {
            QStringList lines;
            for (const QString& item : items)
                lines.append(QStringLiteral("- ") + item);
            out += QStringLiteral("## Action items\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
        }
    }
    // The transcript comes last and is the one section cut to a maximum length; the sections above
    // go in whole. Passing include_transcript as false keeps the output short.
    if (includeTranscript) {
        const QString transcript = transcriptMarkdown(*session);
        if (!transcript.isEmpty())
            out += QStringLiteral("## Transcript\n") + TextCharacters::prefix(transcript, 20000);
    }
    return {OvikLanguageResolver::pick(QString::fromUtf8("「") + session->title() + QString::fromUtf8("」 읽음"),
                                       QString::fromUtf8("Read “") + session->title() + QString::fromUtf8("”")),
            out, true};
}

// Stores a to-do made from the chat. The title is required and trimmed first, so one made of
// spaces is refused before anything is created.
ToolOutcome createTodo(ModelContext& context, const Arguments& args)
{
    const QString title = trimBlanks(args.text("title"));
    if (title.isEmpty())
        return {pick("제목이 없어요", "No title"), QStringLiteral("title required"), false};
    auto* task = new TodoTask(title, args.text("detail"), TaskActionKind::manual, QString(), QStringLiteral("chat"),
                              QDateTime::currentDateTimeUtc());
    // Without a due string the task keeps the due date its constructor gave it.
    if (const std::optional<QString> due = args.optionalText("due"))
        task->setDueAt(ClaudeSummarizer::parseDue(*due));
    // The task is put into the context before the save, so a failed save has to take it out again.
    context.insert(task);
    const QString uid = task->uid().toString(QUuid::WithoutBraces).toUpper();
    try {
        context.save();
    } catch (const std::exception& error) {
        // Told to the model as a failure; the unsaved to-do does not linger
        // to be saved later by someone else.
        context.remove(task);
        return {pick("저장 실패", "Save failed"), QString::fromUtf8(error.what()), false};
    }
    return {OvikLanguageResolver::pick(QString::fromUtf8("투두 추가: ") + title, QStringLiteral("To-do added: ") + title),
            QStringLiteral("Created to-do \"") + title + QStringLiteral("\" (uid ") + uid + QStringLiteral(")"), true};
}

// Turns what saveNote throws into a failed outcome, so no exception of a save leaves the tool. The
// fallback title "note" stands in for a missing or non-string title; a title that is given but
// blank goes on as an empty string.
ToolOutcome saveNoteTool(const Arguments& args)
{
    const QString title = trimBlanks(args.text("title", QStringLiteral("note")));
    try {
        const QString path = ChatToolbox::saveNote(title, args.text("markdown"));
        const QString name = QFileInfo(path).fileName();
        return {OvikLanguageResolver::pick(QString::fromUtf8("저장: ") + name, QStringLiteral("Saved: ") + name),
                QStringLiteral("Saved to ") + path, true};
    } catch (const OvikError& error) {
        return {pick("저장 실패", "Save failed"), error.message(), false};
    } catch (const std::exception& error) {
        return {pick("저장 실패", "Save failed"), QString::fromUtf8(error.what()), false};
    }
}

// The shared answer for a refused consent. Its output tells the model plainly not to repeat the
// call, since a bare failure could read as something to retry.
ToolOutcome declined()
{
    return {pick("취소했어요", "Cancelled"),
            QStringLiteral("The user did not allow this action, so nothing was done. "
                           "Do not try it again unless the user asks for it."),
            false};
}

// Asks the user unless the level lets the tool act by itself; true when it
// may go ahead.
QCoro::Task<bool> allowed(ChatToolbox::ConsentAsker ask, ConsentRequest request)
{
    // The level is read at each call, so a changed setting counts from the next tool call on.
    if (ChatToolbox::actsWithoutAsking(currentAutonomyLevel()))
        co_return true;
    // With no way to ask there can be no consent, so the action is refused.
    if (!ask)
        co_return false;
    QCoro::Task<bool> answer = ask(std::move(request));
    co_return co_await std::move(answer);
}

// The arguments are taken by value: the coroutine is suspended while the user decides, and its own
// copies stay valid until it ends.
QCoro::Task<ToolOutcome> openUrl(Arguments args, ChatToolbox::ConsentAsker ask)
{
    const std::optional<QString> text = args.optionalText("url");
    // Checked before the question, so the user is not asked about a link that would then be
    // refused.
    if (!text || !ChatToolbox::isOpenableLink(*text))
        co_return ToolOutcome{pick("잘못된 URL", "Bad URL"), QStringLiteral("invalid url"), false};
    QCoro::Task<bool> consent = allowed(std::move(ask), ConsentRequest{QStringLiteral("open_url"),
                                                                       pick("이 링크를 열까요?", "Open this link?"),
                                                                       ChatToolbox::shownLink(*text)});
    if (!co_await std::move(consent))
        co_return declined();
    const QUrl url(*text, QUrl::StrictMode);
    DesktopHandoff::openLink(url);
    // The label names just the host, so a long path or query does not fill it. A mailto link has
    // no host and is shown in full.
    const QString shown = url.host().isEmpty() ? *text : url.host();
    co_return ToolOutcome{
        OvikLanguageResolver::pick(QString::fromUtf8("열었어요: ") + shown, QStringLiteral("Opened ") + shown),
        QStringLiteral("Opened ") + *text, true};
}

ToolOutcome noAgent(const QString& output)
{
    return {pick("브라우저 에이전트가 없어요", "No browser agent installed"), output, false};
}

// Hands the task to an external agent, waits for it to end and returns the tail of its output. The
// aside runner is preferred; codex is used when aside is not installed.
QCoro::Task<ToolOutcome> runBrowserTask(QString task, ChatToolbox::ConsentAsker ask)
{
    const bool useAside = asideExecutablePath().has_value();
    // Tested before the consent question, so the user is not asked to approve a task that nothing
    // could run.
    if (!useAside && !codexExecutablePath())
        co_return noAgent(QStringLiteral("Neither aside nor codex is installed."));
    QCoro::Task<bool> consent =
        allowed(std::move(ask), ConsentRequest{QStringLiteral("run_browser_task"),
                                               pick("브라우저 에이전트에게 이 작업을 맡길까요?",
                                                    "Hand this task to the browser agent?"),
                                               task});
    if (!co_await std::move(consent))
        co_return declined();

    // The lines are gathered on the main thread; at most the newest 400.
    auto lines = std::make_shared<QStringList>();
    // These values are shared between the signal handlers and this suspended coroutine, so they
    // stay alive whichever side lets go of them last.
    auto end = std::make_shared<StreamEnd>();
    auto failed = std::make_shared<bool>(false);
    const auto collect = [lines](const QString& line) {
        lines->append(line);
        if (lines->size() > 400)
            lines->removeFirst();
    };
    if (useAside) {
        // The agent has no parent; its finished handler deletes it. The connections are made
        // before start() so that no early line or finish is missed.
        AsideTask* agent = new AsideTask();
        QObject::connect(agent, &AsideTask::line, agent, collect);
        // The signal carries no outcome, so a failed start is recognised by its text. It must be
        // the one and only line: a run that printed anything more counts as done.
        QObject::connect(agent, &AsideTask::finished, agent, [agent, end, failed, lines] {
            // The runner's own failure lines: nothing was started.
            *failed = lines->size() == 1
                      && (lines->first() == QLatin1String("aside CLI not found")
                          || lines->first().startsWith(QLatin1String("aside failed to start: ")));
            end->complete();
            agent->deleteLater();
        });
        agent->start(task);
    } else {
        CodexTask* agent = new CodexTask();
        QObject::connect(agent, &CodexTask::line, agent, collect);
        // Here the runner reports its outcome itself; anything other than ran is a failure. The
        // agent goes through deleteLater because it is still emitting the signal.
        QObject::connect(agent, &CodexTask::finished, agent, [agent, end, failed](CodexTask::Outcome outcome) {
            *failed = outcome != CodexTask::Outcome::ran;
            end->complete();
            agent->deleteLater();
        });
        agent->start(task);
    }
    // Suspends until a finished handler calls complete(). Both handlers set the failure flag
    // before that, so it is final when it is read below.
    co_await untilEnded(end);

    if (*failed)
        co_return noAgent(lines->join(QLatin1Char('\n')));
    // Returns the newest 60 of the gathered lines: with 400 the cut starts at 340, and with 10 the
    // clamp makes it start at 0.
    const QString output = lines->mid(std::max<qsizetype>(0, lines->size() - 60)).join(QLatin1Char('\n'));
    co_return ToolOutcome{pick("브라우저 작업 완료", "Browser task finished"),
                          output.isEmpty() ? QStringLiteral("Finished with no output.") : output, true};
}

} // namespace

// A list of allowed schemes: http, https and mailto pass, everything else, such as file links or
// text without a scheme, is refused. Strict parsing rejects malformed text where the tolerant mode
// would try to correct it.
bool ChatToolbox::isOpenableLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // The address of a mailto link is in the path, so that is tested in place of the host.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

// Writes the note to a file named after the day and the title and returns its path; throws
// OvikError with code 1 for an unusable name, 2 when no name is free and 3 when writing fails. The
// stem stays three bytes under the limit to leave room for ".md".
QString ChatToolbox::saveNote(const QString& title, const QString& markdown)
{
    const QString folder = notesFolderURL(NotesFolder::notes);
    // A long title's name is cut between characters so that the note can be
    // replaced later; its heading is one line that shows the title as text.
    const QString stem = TextCharacters::prefixWithinBytes(
        MeetingNoteMarkdown::dayKey(QDateTime::currentDateTime()) + QLatin1Char(' ') + MeetingNoteMarkdown::slug(title),
        replaceableNameBytes - 3);
    const QString heading = QStringLiteral("# ") + MeetingNoteMarkdown::escapeTextLine(title);
    // The model's Markdown keeps its shape; no HTML or image of it is live
    // in a note app that renders the file.
    const QByteArray content = (heading + QStringLiteral("\n\n") + MeetingNoteMarkdown::escapePage(markdown)).toUtf8();
    // The heading line identifies the note: a file of this name that starts with the same line is
    // taken as an earlier save and replaced.
    const QByteArray firstLine = heading.toUtf8();

    // The name that holds this very note, else the first that is free.
    const QString name = stem + QStringLiteral(".md");
    // The title comes from the caller, so the finished name is checked before it is joined to the
    // folder.
    if (!isSafePathComponent(name))
        throw OvikError(QStringLiteral("ChatToolbox.NoteError"), 1,
                        QStringLiteral("The note name is not a valid file name: ") + name);
    // Compares just the first line: for "# Plan", a file starting "# Plan" and a line break
    // matches, while "# Plans" does not. Without a line break the whole start is compared.
    const std::optional<QString> found = notePath(folder, name, [&firstLine](const QByteArray& start) {
        const qsizetype end = start.indexOf('\n');
        return (end < 0 ? start : start.left(end)) == firstLine;
    });
    if (!found)
        throw OvikError(QStringLiteral("ChatToolbox.NoteError"), 2, QStringLiteral("No free note name in ") + folder);
    const QString path = *found;

    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or short
    // write leaves an existing note as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw OvikError(QStringLiteral("ChatToolbox.NoteError"), 3,
                        QStringLiteral("Couldn't write the note ") + path + QStringLiteral(": ") + file.errorString());
    return path;
}

// One threshold serves every tool that asks: the level required for a broad action. Off is
// excluded by name, so the answer for it does not depend on how the levels are ordered.
bool ChatToolbox::actsWithoutAsking(AutonomyLevel level)
{
    return level != AutonomyLevel::off && level >= requiredLevel(TaskActionKind::broad);
}

// Gives the encoded form, which is plain ASCII: other letters in the host appear as punycode and
// elsewhere as percent codes. The question thus shows the link as it is really addressed. Invalid
// text gives an empty string, so callers test isOpenableLink first.
QString ChatToolbox::shownLink(const QString& text)
{
    return QString::fromLatin1(QUrl(text, QUrl::StrictMode).toEncoded());
}

QCoro::Task<ToolOutcome> ChatToolbox::run(QString name, QString inputJSON, ConsentAsker ask)
{
    // Input that is not valid JSON, or not an object, becomes an empty object, and each tool then
    // works from its fallbacks.
    const Arguments args{QJsonDocument::fromJson(inputJSON.toUtf8()).object()};
    ModelContainer* container = AppServices::shared().container();
    ModelContext* context = container ? container->mainContext() : nullptr;
    // Checked ahead of the dispatch, so without a database no tool runs, including those that do
    // not use it.
    if (!context)
        co_return ToolOutcome{pick("데이터베이스를 열 수 없어요", "No database"), QStringLiteral("database unavailable"),
                              false};
    if (name == QLatin1String("search_memory"))
        co_return searchMemory(*context, args);
    if (name == QLatin1String("list_meetings"))
        co_return listMeetings(*context, args);
    if (name == QLatin1String("read_meeting"))
        co_return readMeeting(*context, args);
    if (name == QLatin1String("create_todo"))
        co_return createTodo(*context, args);
    if (name == QLatin1String("save_note"))
        co_return saveNoteTool(args);
    // The two tools that act outside the app take the asker over; each call reaches one branch at
    // most, so it is moved once.
    if (name == QLatin1String("open_url")) {
        QCoro::Task<ToolOutcome> open = openUrl(args, std::move(ask));
        co_return co_await std::move(open);
    }
    if (name == QLatin1String("run_browser_task")) {
        QCoro::Task<ToolOutcome> browser = runBrowserTask(args.text("task"), std::move(ask));
        co_return co_await std::move(browser);
    }
    // An unknown name is answered as a failed outcome with the name as its label, so the model
    // learns that the call did nothing.
    co_return ToolOutcome{name, QStringLiteral("Unknown tool ") + name, false};
}

} // namespace ovik
