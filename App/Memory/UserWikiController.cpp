/*
 * Produces, keeps and formats the user's wiki page. generate copies facts and sessions into plain
 * inputs and starts runGeneration, a coroutine that belongs to no controller. When the text
 * arrives, storePage puts it into the settings and Wiki.md, and every live controller reads it
 * back through loadKept; a failure reaches them through fail. The generating flag and the list of
 * live controllers are shared by the whole program without a lock, so all of this must stay on one
 * thread. inlineMarkdownToHtml stands apart and works on text alone.
 */
#include "App/Memory/UserWikiController.h"

#include "Store/MeetingNoteMarkdown.h"

#include "App/AppServices.h"
#include "App/Memory/ObsidianExporter.h"
#include "App/Shared/NotesFolder.h"
#include "App/Shared/OwnerName.h"
#include "Core/DateText.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/WikiGenerator.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace ovik {

namespace {

// The generation belongs to the program, not to the view that asked for
// it: the section's view is rebuilt whenever the user comes back, so the
// page is kept for the account it was asked for whether or not a view is
// still there, and every live view is told.
bool g_generating = false;

// A static inside the function is built on first use, so the list exists whenever the first
// controller registers.
QList<QPointer<UserWikiController>>& liveControllers()
{
    static QList<QPointer<UserWikiController>> controllers;
    return controllers;
}

// Calls `f` on a copy of the list, because `f` emits signals whose handlers may create or destroy
// controllers and so change the list itself. The null check skips a controller destroyed by an
// earlier call in the same round.
template <typename F>
void forEachLiveController(F f)
{
    QList<QPointer<UserWikiController>>& controllers = liveControllers();
    // An empty QPointer equals the entries whose object is gone, so this clears them out.
    controllers.removeAll(QPointer<UserWikiController>());
    const QList<QPointer<UserWikiController>> now = controllers;
    for (const QPointer<UserWikiController>& controller : now)
        if (controller)
            f(*controller);
}

// All parameters are taken by value: the coroutine outlives its caller, and references would
// dangle after the first suspension. The inputs hold copied texts and dates, so facts or sessions
// may be deleted meanwhile.
QCoro::Task<> runGeneration(QString accountId, WikiGenerator generator, QString name,
                            QList<WikiGenerator::MemoryInput> memories, QList<WikiGenerator::SessionInput> sessions)
{
    QString markdown;
    std::optional<QString> failure;
    try {
        auto generating = generator.generate(name, memories, sessions);
        markdown = co_await std::move(generating);
    } catch (const std::exception& error) {
        failure = UserFacingError::message(error);
    }
    // Cleared before any controller is told, so that a view reading isGenerating on the changed
    // signal finds it false. It must happen on failure too, or no further generation could start.
    g_generating = false;
    if (failure) {
        forEachLiveController([&](UserWikiController& controller) { controller.fail(*failure); });
        co_return;
    }
    // The page goes to the account that was current at the start. loadKept then reads the account
    // current now, so after a switch the views show that account's page and not this one.
    UserWikiController::storePage(markdown, accountId);
    forEachLiveController([](UserWikiController& controller) { controller.loadKept(); });
}

// "&amp;" is turned back last. The source text "&lt;" is escaped to "&amp;lt;" and must return as
// "&lt;"; with "&amp;" first, it would go on to become "<".
QString unescapeHtml(QString text)
{
    return text.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Schemes outside the three, such as "file" or "javascript", are refused, as are web links without
// a host and a bare "mailto:".
bool isOpenableLink(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

} // namespace

UserWikiController::UserWikiController(QObject* parent) : QObject(parent)
{
    liveControllers().append(this);
}

UserWikiController::~UserWikiController()
{
    // The QObject part still lives here, so the entry equals this pointer and goes at once. Left
    // in, it would stay non-null until ~QObject, and a call could reach a half-destroyed
    // controller.
    liveControllers().removeAll(QPointer<UserWikiController>(this));
}

bool UserWikiController::isGenerating() const
{
    return g_generating;
}

QString UserWikiController::ownerName() const
{
    return ovik::ownerDisplayName();
}

// The time is kept in seconds with a fraction; 0, the value without a stored page, gives an empty
// line.
QString UserWikiController::generatedLine() const
{
    if (m_generatedAt <= 0)
        return {};
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(m_generatedAt * 1000)).toLocalTime();
    return OvikLanguageResolver::pick(QStringLiteral("마지막 생성 "), QStringLiteral("Last generated "))
        + DateText::shortDayTime(date);
}

// Missing values become an empty text and 0, so after a change of account nothing of the former
// page stays. The error text is left alone.
void UserWikiController::loadKept()
{
    m_markdown = AccountDefaults::string(QString::fromLatin1(markdownKey)).value_or(QString());
    m_generatedAt = AccountDefaults::doubleValue(QString::fromLatin1(generatedAtKey)).value_or(0);
    emit changed();
}

// Without a store, or when a fetch throws, the generation still goes ahead with the lists as far
// as they were filled.
void UserWikiController::generate()
{
    AppServices& hub = AppServices::shared();
    ModelContext* context = hub.container() ? hub.container()->mainContext() : nullptr;
    QList<MemoryFact*> facts;
    QList<RecordingSession*> sessions;
    if (context) {
        try {
            facts = context->fetch(FetchDescriptor<MemoryFact>());
            sessions = context->fetch(FetchDescriptor<RecordingSession>());
        } catch (const std::exception&) {
        }
    }
    generate(ownerName(), facts, sessions);
}

void UserWikiController::generate(const QString& name, const QList<MemoryFact*>& facts,
                                  const QList<RecordingSession*>& sessions)
{
    // One generation at a time for the whole program, whichever controller asks; a second request
    // is dropped without a message.
    if (g_generating)
        return;
    const std::optional<QString> key = OvikCloud::anthropicKey();
    // Checked before the flag is set, so this return leaves nothing to undo. Only the asking
    // controller gets the message.
    if (!key || key->isEmpty()) {
        m_errorText = OvikLanguageResolver::pick(QStringLiteral("Anthropic 키를 Settings에 추가하면 위키를 생성할 수 있어요."),
                                                 QStringLiteral("Add your Anthropic key in Settings to generate your wiki."));
        emit changed();
        return;
    }
    g_generating = true;
    m_errorText.reset();
    // The flag is shared, so every view has to read isGenerating again, not just the one that
    // asked.
    forEachLiveController([](UserWikiController& controller) { emit controller.changed(); });
    const QString model = UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
    QList<MemoryFact*> sortedFacts = facts;
    // Newest first, so that cutting to memoryLimit drops the oldest facts. Facts of the same
    // instant keep the order they came in.
    std::stable_sort(sortedFacts.begin(), sortedFacts.end(),
                     [](MemoryFact* a, MemoryFact* b) { return a->createdAt() > b->createdAt(); });
    QList<WikiGenerator::MemoryInput> memories;
    for (MemoryFact* fact : std::as_const(sortedFacts).mid(0, WikiGenerator::memoryLimit))
        memories.append({fact->text(), fact->kindRaw(), fact->createdAt()});
    QList<RecordingSession*> sortedSessions = sessions;
    std::stable_sort(sortedSessions.begin(), sortedSessions.end(),
                     [](RecordingSession* a, RecordingSession* b) { return a->createdAt() > b->createdAt(); });
    QList<WikiGenerator::SessionInput> sessionInputs;
    // Sessions are sorted alike but handed over uncut, with title and date only.
    for (RecordingSession* session : std::as_const(sortedSessions))
        sessionInputs.append({session->title(), session->createdAt()});
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
    // handle is gone. The account is read here, before any waiting.
    runGeneration(AccountStore::currentAccountId(), WikiGenerator(*key, model, OvikCloud::anthropicMessagesURL()), name,
                  memories, sessionInputs);
}

// Writes the page, then the file, then the time. A failed file write is only traced, so page and
// time are stored in the settings either way.
void UserWikiController::storePage(const QString& markdown, const QString& accountId)
{
    UserDefaults defaults = UserDefaults::standard();
    // The key is built from the given account, not the current one, which may have changed while
    // the page was being written.
    defaults.setString(AccountDefaults::scopedKey(QString::fromLatin1(markdownKey), accountId), markdown);
    // The page is kept above; the file is written whole or left as it was.
    try {
        // The page as the model wrote it, with no live HTML or image for a
        // note app that renders the file.
        ObsidianExporter::writeNote(QDir(notesFolderURL(NotesFolder::wiki)).filePath(QStringLiteral("Wiki.md")),
                                    MeetingNoteMarkdown::escapePage(markdown));
    } catch (const std::exception& error) {
        trace(QStringLiteral("wiki: Wiki.md not written: ") + ObsidianExporter::failureReason(error));
    }
    defaults.setDouble(AccountDefaults::scopedKey(QString::fromLatin1(generatedAtKey), accountId),
                       double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// Stores first and reads back after, so this controller shows what the settings hold. Other live
// controllers are not told.
void UserWikiController::keepResult(const QString& markdown)
{
    storePage(markdown, AccountStore::currentAccountId());
    loadKept();
}

// The page stays in place, so an earlier one can still be shown along with the error.
void UserWikiController::fail(const QString& message)
{
    m_errorText = message;
    emit changed();
}

// Escapes first, so that the only live tags are those added here, then sets code and link tags
// aside behind numbered placeholders while emphasis is handled. "`a*b*` **c**" becomes placeholder
// 0 and "**c**", then "<b>c</b>", and at the end "<code>a*b*</code> <b>c</b>".
QString UserWikiController::inlineMarkdownToHtml(const QString& markdown)
{
    QString html = markdown.toHtmlEscaped();
    // The placeholders below use these control characters; the source's own
    // go, so that it cannot call up a code span or a link it did not write.
    html.remove(QLatin1Char('\x01')).remove(QLatin1Char('\x02')).remove(QLatin1Char('\x03'));
    // Inline code first, so that marks inside it stay as written.
    QStringList codes;
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+)`"));
    QString withCodes;
    qsizetype last = 0;
    for (auto it = code.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        withCodes += html.mid(last, m.capturedStart() - last);
        withCodes += QStringLiteral("\x01%1\x01").arg(codes.size());
        codes.append(QStringLiteral("<code>") + m.captured(1) + QStringLiteral("</code>"));
        last = m.capturedEnd();
    }
    withCodes += html.mid(last);
    html = withCodes;
    // Links to http, https and mailto targets that parse strictly; any
    // other stays text. The opening tag waits behind a placeholder, so that
    // emphasis marks inside the target cannot cut the tag apart.
    QStringList anchors;
    static const QRegularExpression link(QStringLiteral("\\[([^\\]\\n]+)\\]\\(([^)\\s]+)\\)"));
    QString linked;
    last = 0;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        linked += html.mid(last, m.capturedStart() - last);
        // The text is already escaped, so a target with "&" reads "&amp;" here. The check needs
        // the plain form, while the href below takes the escaped one, as an attribute requires.
        if (isOpenableLink(unescapeHtml(m.captured(2)))) {
            // The label stays in the running text, so strong or emphasis inside it still takes
            // effect; \x03 marks where the link closes.
            linked += QStringLiteral("\x02%1\x02").arg(anchors.size()) + m.captured(1) + QLatin1Char('\x03');
            anchors.append(QStringLiteral("<a href=\"") + m.captured(2) + QStringLiteral("\">"));
        } else {
            linked += m.captured();
        }
        last = m.capturedEnd();
    }
    linked += html.mid(last);
    html = linked;
    // The closing mark must be the same as the opening one, and neither may touch a space on its
    // inner side: "** a **" stays as written. It runs before emphasis, which handles the single
    // marks.
    static const QRegularExpression strong(QStringLiteral("(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1"));
    html.replace(strong, QStringLiteral("<b>\\2</b>"));
    // A mark next to a word character on its outer side doesn't count, so "snake_case_name" and
    // "2*3*4" stay whole.
    static const QRegularExpression emphasis(QStringLiteral("(?<![\\*\\w])([\\*_])(?=\\S)([^\\*_\\n]+?)(?<=\\S)\\1(?![\\*\\w])"));
    html.replace(emphasis, QStringLiteral("<i>\\2</i>"));
    for (qsizetype i = 0; i < anchors.size(); ++i)
        html.replace(QStringLiteral("\x02%1\x02").arg(i), anchors.at(i));
    html.replace(QLatin1Char('\x03'), QStringLiteral("</a>"));
    // Code comes back after the emphasis passes, so nothing inside it was read as a mark.
    for (qsizetype i = 0; i < codes.size(); ++i)
        html.replace(QStringLiteral("\x01%1\x01").arg(i), codes.at(i));
    // Line breaks are turned last, because the patterns above rely on "\n" to keep a match within
    // one line.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

} // namespace ovik
