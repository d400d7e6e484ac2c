// What a language model sends back as tool calls: the focus mode's choices
// for an incoming item, the memory brain's woven insights, and the chat
// assistant's tool calls (their step labels and the tools themselves, run
// against a store in memory, the row's notes folder and a stand-in opener).
#include "Targets.h"

#include "App/AppServices.h"
#include "App/Chat/ChatToolbox.h"
#include "App/Chat/ToolStepLabel.h"
#include "App/Focus/SolmEngine.h"
#include "App/Library/OvikMarkdown.h"
#include "App/Memory/BrainEngine.h"
#include "App/Shared/NotesFolder.h"
#include "Core/CaptureTypes.h"
#include "Intelligence/LlmHttp.h"
#include "Store/ModelContainer.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/StoredSegment.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <memory>

namespace ovik::fuzz {

namespace {

// The chat tools' world: a hub holding a store in memory with two recorded
// meetings, and a folder of programs that holds only a stand-in for the
// desktop's link opener (so no browser and no browser agent is ever started).
struct ChatWorld {
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<AppServices> hub;
    QTemporaryDir programs;
    QSet<QString> meetingIds;

    ChatWorld()
    {
        container = ModelContainer::openInMemory();
        ModelContext& context = *container->mainContext();
        const struct {
            const char* title;
            const char* folder;
            qint64 seconds;
        } meetings[] = {
            {"Stand-up", "2026-03-09_0930_standup", 1773048600},
            {"Q3 budget review", "2026-03-08_1400_budget", 1772978400},
        };
        for (const auto& m : meetings) {
            auto* session = new RecordingSession(QString::fromUtf8(m.title), SessionSource::macMeeting,
                                                 QString::fromLatin1(m.folder),
                                                 QDateTime::fromSecsSinceEpoch(m.seconds, QTimeZone::utc()));
            session->setDuration(1800);
            context.insert(session);
            session->appendToSegments(new StoredSegment(QStringLiteral("Mina: the vendor quote is late again."), 0, 4,
                                                        CaptureChannel::microphone, std::nullopt, true));
            meetingIds.insert(QString::fromLatin1(m.folder));
        }
        context.save();
        hub = std::make_unique<AppServices>(nullptr);
        AppServices::setSharedForTesting(hub.get());
        hub->start(container.get());
        const QString opener = programs.path() + QStringLiteral("/xdg-open");
        QFile script(opener);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\nexit 0\n");
        script.close();
        QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ChatWorld() { AppServices::setSharedForTesting(nullptr); }
};

ChatWorld& chatWorld()
{
    static ChatWorld world;
    return world;
}

// PATH as the check's own while it runs.
class ProgramPath {
public:
    explicit ProgramPath(const QString& folder)
        : m_old(qgetenv("PATH"))
        , m_had(qEnvironmentVariableIsSet("PATH"))
    {
        qputenv("PATH", folder.toUtf8());
    }
    ~ProgramPath()
    {
        if (m_had)
            qputenv("PATH", m_old);
        else
            qunsetenv("PATH");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Spaces and tabs off both ends, as the tools read a title.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The limit list_meetings reads: an integral JSON number, 12 otherwise.
qint64 meetingLimit(const QJsonObject& args)
{
    const QJsonValue value = args.value(QStringLiteral("limit"));
    if (!value.isDouble())
        return 12;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 1e15)
        return 12;
    return qint64(number);
}

} // namespace

void checkSolmChoices(const QByteArray& input)
{
    QList<SolmEngine::Choice> choices;
    try {
        choices = SolmEngine::parseChoices(input);
    } catch (const llm::JsonDecodingError&) {
        return;
    }
    // The entries the reply offered, when it offered a list of objects.
    QJsonArray entries;
    bool offered = false;
    const QJsonDocument reply = QJsonDocument::fromJson(input);
    const QJsonArray content = reply.object().value(QStringLiteral("content")).toArray();
    for (const QJsonValue& block : content) {
        if (!block.isObject()) {
            break;
        }
        if (block.toObject().value(QStringLiteral("type")).toString() != QLatin1String("tool_use"))
            continue;
        const QJsonValue list = block.toObject().value(QStringLiteral("input")).toObject().value(QStringLiteral("choices"));
        offered = list.isArray();
        entries = list.toArray();
        for (const QJsonValue& entry : std::as_const(entries))
            offered = offered && entry.isObject();
        break;
    }
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const SolmEngine::Choice& choice = choices[i];
        expect(!choice.id.isNull() && !ids.contains(choice.id), "two choices share an id");
        ids.insert(choice.id);
        expect(!choice.executionPlan || !choice.executionPlan->isEmpty(), "a choice carries an empty plan");
        if (offered) {
            // Only a choice the model said OVIK can do, with a plan, is run.
            const QJsonObject entry = entries.at(i).toObject();
            const QJsonValue canDo = entry.value(QStringLiteral("ovikCanDo"));
            const QJsonValue plan = entry.value(QStringLiteral("executionPlan"));
            const bool runnable = canDo.isBool() && canDo.toBool() && plan.isString() && !plan.toString().isEmpty();
            expect(choice.executionPlan.has_value() == runnable, "a choice's plan is kept where the model gave none");
            if (runnable)
                expect(*choice.executionPlan == plan.toString(), "a choice's plan is not the model's");
        }
        SolmEngine::toVariant(choice);
    }
    if (offered)
        expect(choices.size() == entries.size(), "the choices are not the ones offered");
    else
        expect(choices.size() == 1 && !choices[0].executionPlan, "a reply without choices gives more than the fallback");
}

void checkWeaveReply(const QByteArray& input)
{
    QList<BrainEngine::WeaveResult> results;
    try {
        results = BrainEngine::weaveResults(input);
    } catch (const llm::JsonDecodingError&) {
        return;
    } catch (const WeaveError&) {
        return;
    }
    for (const BrainEngine::WeaveResult& result : std::as_const(results)) {
        expect(!result.insight.isEmpty(), "an insight without text is kept");
        expect(std::isfinite(result.strength), "an insight's strength is not a number");
    }
    // Woven into a graph of the notes the results name (and one they do
    // not), every edge keeps a strength from 0 to 1.
    using Node = BrainEngine::Node;
    QList<Node> nodes;
    QSet<QString> named;
    for (const BrainEngine::WeaveResult& result : std::as_const(results)) {
        for (const QString& id : {result.aId, result.bId}) {
            if (named.contains(id) || nodes.size() >= 40)
                continue;
            named.insert(id);
            Node node;
            node.id = id;
            node.label = id;
            node.seeded = true;
            nodes.append(node);
        }
    }
    BrainEngine engine;
    engine.setGraph(nodes, {}, 1);
    const int applied = engine.applyWeave(results, nullptr);
    expect(applied >= 0 && applied <= results.size(), "more insights were applied than were read");
    for (const BrainEngine::Edge& edge : engine.edges()) {
        expect(edge.strength >= 0 && edge.strength <= 1, "an edge's strength leaves 0 to 1");
        expect(edge.a != edge.b, "an insight joins a note to itself");
        expect(!edge.insightText || !edge.insightText->isEmpty(), "an edge carries an empty insight");
    }
    for (const Node& node : engine.nodes())
        expect(node.weight >= 0 && node.weight <= 1, "a note's weight leaves 0 to 1");
}

void checkChatToolCall(const QByteArray& input)
{
    // The tool's name on the first line, the input JSON as streamed after it.
    const qsizetype cut = input.indexOf('\n');
    const QString name = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    const QString json = cut < 0 ? QString() : QString::fromUtf8(input.mid(cut + 1));
    static const QSet<QString> tools = {
        QStringLiteral("search_memory"), QStringLiteral("list_meetings"), QStringLiteral("read_meeting"),
        QStringLiteral("create_todo"),   QStringLiteral("save_note"),     QStringLiteral("open_url"),
        QStringLiteral("run_browser_task"), QStringLiteral("web_search"),
    };
    const QString label = toolStepLabel(name, json);
    if (tools.contains(name))
        expect(!label.isEmpty(), "a tool step has no label");
    else
        expect(label == name, "an unknown tool's step is not its name");

    ChatWorld& world = chatWorld();
    const ProgramPath path(world.programs.path());
    const QString notes = notesFolderURL(NotesFolder::notes);
    const ToolOutcome outcome = test::awaitTask(ChatToolbox::run(name, json), 30000);
    expect(!outcome.summary.isEmpty() || name.isEmpty(), "a tool call has no step summary");
    expect(!outcome.output.isEmpty(), "a tool call tells the model nothing");

    const QJsonObject args = QJsonDocument::fromJson(json.toUtf8()).object();
    if (name == QLatin1String("save_note") && outcome.ok) {
        expect(outcome.output.startsWith(QLatin1String("Saved to ")), "a saved note does not say where");
        const QString file = outcome.output.mid(9);
        expectInside(notes, file);
        const QJsonValue titleValue = args.value(QStringLiteral("title"));
        const QJsonValue markdownValue = args.value(QStringLiteral("markdown"));
        const QString title = trimBlanks(titleValue.isString() ? titleValue.toString() : QStringLiteral("note"));
        const QString markdown = markdownValue.isString() ? markdownValue.toString() : QString();
        QFile saved(file);
        expect(saved.open(QIODevice::ReadOnly), "a saved note cannot be read");
        // The heading is the title as one line of text (escaped Markdown),
        // the text the model's Markdown with nothing of it live.
        const QString heading = MeetingNoteMarkdown::escapeTextLine(title);
        expect(saved.readAll()
                   == (QStringLiteral("# ") + heading + QStringLiteral("\n\n") + MeetingNoteMarkdown::escapePage(markdown))
                          .toUtf8(),
               "a saved note holds something else than its title and text");
        // Keeps the folder small, so that each call stays quick.
        QDir folder(notes);
        if (folder.count() > 64)
            folder.removeRecursively();
    }
    if (name == QLatin1String("open_url") && outcome.ok) {
        // What the opener is handed: the link as the desktop hand-off writes it.
        const QString text = args.value(QStringLiteral("url")).toString();
        const QString handed = QUrl(text, QUrl::StrictMode).toString(QUrl::FullyEncoded);
        expect(MarkdownInline::isOpenableLink(handed) && ChatToolbox::isOpenableLink(handed),
               "the opener is handed a link that may not be opened");
        expect(!handed.startsWith(QLatin1Char('-')), "the opener is handed an option");
    }
    if (name == QLatin1String("list_meetings")) {
        const qint64 listed = outcome.output.count(QLatin1String("- id: "));
        expect(listed <= std::max<qint64>(0, meetingLimit(args)), "more meetings are listed than asked for");
    }
    if (name == QLatin1String("read_meeting") && outcome.ok)
        expect(world.meetingIds.contains(args.value(QStringLiteral("id")).toString()),
               "a meeting is read that the id does not name");
    if (name == QLatin1String("create_todo")) {
        ModelContext& context = *world.container->mainContext();
        for (TodoTask* task : context.fetch(FetchDescriptor<TodoTask>()))
            context.remove(task);
        context.save();
    }
}

} // namespace ovik::fuzz
