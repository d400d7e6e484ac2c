/*
 * Builds the fixed list of tools described to the model, each with a name, a description and its
 * parameters as JSON Schema text. Two small helpers put the schemas together, and the finished
 * list is made on the first call and shared by later ones. Nothing here runs a tool: ClaudeAgent
 * passes the name of a called tool to its tool handler, so a name changed here must change in that
 * handler too.
 */
#include "Intelligence/ChatTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovik {

namespace {

QJsonObject property(const char* type, const char* description = nullptr)
{
    QJsonObject p{{QStringLiteral("type"), QString::fromLatin1(type)}};
    // Without a description the key is left out entirely.
    if (description)
        p.insert(QStringLiteral("description"), QString::fromUtf8(description));
    return p;
}

QString schema(const QJsonObject& properties, const QStringList& required)
{
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties}};
    // Written even when nothing is required, as for list_meetings, where it becomes an empty
    // array.
    object.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    // Returned as text because ClaudeAgent::roundBody parses it again; a schema that does not
    // parse to an object would silently take its tool out of the request.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QList<ClaudeToolSpec> makeList()
{
    // Defaults such as 12 meetings or a full transcript are only words to the model. The schemas
    // do not carry them, so the code that handles a call has to apply them when the argument is
    // missing.
    return {
        {QStringLiteral("search_memory"),
         QStringLiteral("Search the user's long-term memory: facts, preferences, projects and insights OVIK "
                        "has learned about them. Use it before claiming not to know something about the user."),
         schema({{"query", property("string", "Keywords or a short phrase; Korean or English.")}},
                {QStringLiteral("query")})},
        {QStringLiteral("list_meetings"),
         QStringLiteral("List the user's recent recorded meetings and notes (id, date, title, duration), to "
                        "find the meeting meant."),
         schema({{"limit", property("integer", "How many, newest first. Default 12.")},
                 {"query", property("string", "Optional title filter.")}},
                {})},
        {QStringLiteral("read_meeting"),
         QStringLiteral("Read one recorded meeting: summary, decisions, action items and transcript. Use it "
                        "before summarising, quoting or answering about a meeting."),
         schema({{"id", property("string", "The meeting id from list_meetings.")},
                 {"include_transcript", property("boolean", "Include the full transcript (long). Default true.")}},
                {QStringLiteral("id")})},
        {QStringLiteral("create_todo"),
         QStringLiteral("Create a to-do in the user's OVIK task list when the user asks to remember, track or "
                        "hand off something."),
         schema({{"title", property("string")},
                 {"detail", property("string")},
                 {"due", property("string", "ISO 8601 date or datetime, if any.")}},
                {QStringLiteral("title")})},
        {QStringLiteral("save_note"),
         QStringLiteral("Save a Markdown document the user asked for (a report, a plan, a draft) as a note "
                        "file. It lands in the Obsidian vault when one is connected, otherwise in the local "
                        "notes folder; returns the path."),
         schema({{"title", property("string")}, {"markdown", property("string")}},
                {QStringLiteral("title"), QStringLiteral("markdown")})},
        {QStringLiteral("open_url"), QStringLiteral("Open a URL in the user's default browser."),
         schema({{"url", property("string")}}, {QStringLiteral("url")})},
        {QStringLiteral("run_browser_task"),
         QStringLiteral("Delegate a multi-step task in the user's own logged-in browser (fill a form, find and "
                        "compare things across sites, post a message in a web app). Describe the goal, not "
                        "the clicks. Slow: only for what needs a browser."),
         schema({{"task", property("string", "One paragraph describing the outcome wanted.")}},
                {QStringLiteral("task")})},
    };
}

} // namespace

const QList<ClaudeToolSpec>& chatToolList()
{
    // A function-local static is initialised once, even when threads race for the first call, and
    // the returned reference stays valid until the program shuts down.
    static const QList<ClaudeToolSpec> list = makeList();
    return list;
}

} // namespace ovik
