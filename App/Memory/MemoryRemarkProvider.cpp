/*
 * Supplies one line of text per day in two stages: it shows a cached line or a computed fallback
 * at once, then may start a coroutine that asks the model and reports back through finishRequest.
 * A usable reply is stored in the user defaults under the day's key, which makes later refreshes
 * with that key return early. A failed or blank reply stores nothing, so a later refresh can ask
 * again. The generating flag admits one request at a time, and finishRequest has to run to clear
 * it.
 */
#include "App/Memory/MemoryRemarkProvider.h"

#include "App/AppServices.h"
#include "App/Shared/OwnerName.h"
#include "Core/ChatMessage.h"
#include "Core/CompanionHomeLogic.h"
#include "Core/OvikCloud.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ClaudeChat.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace ovik {

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the locals of refresh would dangle after the first suspension.
QCoro::Task<> askModel(QPointer<MemoryRemarkProvider> self, ClaudeChat chat, QString prompt, QString cacheKey,
                       QString fallback)
{
    QString reply;
    bool failed = false;
    try {
        QList<ChatMessage> messages{
            ChatMessage(QUuid::createUuid(), ChatMessage::Role::user, {ChatMessage::Part::makeText(prompt)}, false)};
        reply = co_await chat.send(std::move(messages), 120);
    } catch (const std::exception&) {
        // The exception ends here as a flag, since refresh drops the task and nobody awaits its
        // result.
        failed = true;
    }
    // The provider can be destroyed while the reply is pending; the QPointer is then null and the
    // reply is dropped.
    if (!self)
        co_return;
    self->finishRequest(failed, reply, cacheKey, fallback);
}

template <typename T>
QList<QDateTime> datesOf(const QList<T*>& list)
{
    QList<QDateTime> dates;
    for (T* item : list)
        dates.append(item->createdAt());
    return dates;
}

} // namespace

MemoryRemarkProvider::MemoryRemarkProvider(QObject* parent) : QObject(parent) {}

MemoryRemarkProvider::~MemoryRemarkProvider() = default;

// Returning early on equal text keeps textChanged for real changes, so showing the same fallback
// again does not disturb bindings.
void MemoryRemarkProvider::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void MemoryRemarkProvider::setGenerating(bool generating)
{
    if (m_isGenerating == generating)
        return;
    m_isGenerating = generating;
    emit isGeneratingChanged();
}

QString MemoryRemarkProvider::extraSystem()
{
    return QStringLiteral("\nFor this one request, output Korean only, one warm sentence under 40 Korean characters.");
}

// The parts are joined by concatenation, so a "%1" inside a name or a memory stays literal text.
QString MemoryRemarkProvider::prompt(const QString& userName, int days, int memories, int sessions,
                                     const QList<MemoryFact*>& picked)
{
    QStringList lines;
    for (MemoryFact* fact : picked)
        lines.append(QStringLiteral("- ") + fact->text());
    return QStringLiteral("너는 OVIK. 아래 기억들로 사용자에게 건네는 따뜻한 한 문장만 작성해라.\n한국어, 40자 내외, 과거 회상 톤. "
                          "사실만 말하고 꾸미지 마라.\n사용자 이름: ")
        + userName + QStringLiteral("\n함께한 일수: D+") + QString::number(days) + QStringLiteral("\n기억 수: ")
        + QString::number(memories) + QStringLiteral("\n세션 수: ") + QString::number(sessions)
        + QStringLiteral("\n기억:\n") + lines.join(QLatin1Char('\n'));
}

// With facts A to F from oldest to newest, the candidates are A, F and E, and two of B, C and D
// follow at random. A single fact is its own oldest and newest, and the text check reduces it to
// one entry.
QList<MemoryFact*> MemoryRemarkProvider::pickMemories(const QList<MemoryFact*>& facts) const
{
    QList<MemoryFact*> result;
    if (facts.isEmpty())
        return result;
    QList<MemoryFact*> oldestFirst = facts;
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [](MemoryFact* a, MemoryFact* b) { return a->createdAt() < b->createdAt(); });
    QList<MemoryFact*> newestFirst = facts;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](MemoryFact* a, MemoryFact* b) { return a->createdAt() > b->createdAt(); });
    QSet<QString> keptTexts;
    QList<MemoryFact*> candidates{oldestFirst.first()};
    candidates.append(newestFirst.mid(0, 2));
    for (MemoryFact* fact : std::as_const(candidates)) {
        if (keptTexts.contains(fact->text()))
            continue;
        keptTexts.insert(fact->text());
        result.append(fact);
    }
    QList<MemoryFact*> others;
    // Comparing texts and not pointers also leaves out other facts that repeat a text already
    // kept.
    for (MemoryFact* fact : facts)
        if (!keptTexts.contains(fact->text()))
            others.append(fact);
    QRandomGenerator* random = m_random ? m_random : QRandomGenerator::global();
    // A Fisher-Yates shuffle from the end; the bound i + 1 is exclusive, so an item may also stay
    // where it is. An empty list starts at -1 and skips the loop.
    for (qsizetype i = others.size() - 1; i > 0; --i)
        others.swapItemsAt(i, qsizetype(random->bounded(quint32(i + 1))));
    result.append(others.mid(0, 2));
    return result;
}

void MemoryRemarkProvider::refresh(const QString& userName, const QList<MemoryFact*>& facts,
                                   const QList<RecordingSession*>& sessions, const QList<ChatLogEntry*>& chatLog)
{
    // The time is read once, so the cache key and the day count agree even when midnight passes
    // during the call.
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    const QString cacheKey = CompanionHomeLogic::dailyKey(QString::fromLatin1(cachePrefix), now);
    UserDefaults defaults = UserDefaults::standard();
    const QString cached = defaults.string(cacheKey).value_or(QString());
    if (!cached.isEmpty()) {
        setText(cached);
        return;
    }
    const std::optional<QDateTime> first =
        CompanionHomeLogic::firstDayTogether(datesOf(sessions), datesOf(facts), datesOf(chatLog));
    const int days = CompanionHomeLogic::daysBetween(first, now);
    const QString fallback = CompanionHomeLogic::togetherLine(days, int(facts.size()));
    // The fallback goes up before the checks below, so there is text whether or not a request
    // follows.
    setText(fallback);

    const std::optional<QString> key = OvikCloud::anthropicKey();
    if (m_isGenerating || !key || key->isEmpty() || facts.isEmpty())
        return;
    // The flag has to be set before the coroutine starts: a QCoro task runs at once up to its
    // first suspension, and if it finished there, setting the flag afterwards would leave it on
    // for good.
    setGenerating(true);
    const QList<MemoryFact*> picked = pickMemories(facts);
    const QString model = defaults.stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
    // The prompt is built before the request, so the coroutine carries a string and no pointers to
    // stored facts.
    const QString text = prompt(userName, days, int(facts.size()), int(sessions.size()), picked);
    // The key travels with the request, so a reply that arrives after midnight is still filed
    // under the day it was asked for.
    askModel(this, ClaudeChat(*key, model, extraSystem(), OvikCloud::anthropicMessagesURL()), text, cacheKey,
             fallback);
}

void MemoryRemarkProvider::finishRequest(bool failed, const QString& reply, const QString& cacheKey,
                                         const QString& fallback)
{
    if (failed) {
        setText(fallback);
        setGenerating(false);
        return;
    }
    // Line breaks become spaces before trimming, so a reply of nothing but blank lines ends up
    // empty and leaves the current text in place.
    const QString line = QString(reply).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    if (!line.isEmpty()) {
        const QString shown = CompanionHomeLogic::truncated(line, 48);
        setText(shown);
        // The shortened text is what gets cached, so later refreshes show the same line as this
        // one.
        UserDefaults::standard().setString(cacheKey, shown);
    }
    setGenerating(false);
}

void MemoryRemarkProvider::refreshFromStore()
{
    AppServices& hub = AppServices::shared();
    // Without a container the lists stay empty, and refresh then shows a cached or fallback line
    // without asking the model.
    ModelContext* context = hub.container() ? hub.container()->mainContext() : nullptr;
    QList<MemoryFact*> facts;
    QList<RecordingSession*> sessions;
    QList<ChatLogEntry*> chatLog;
    if (context) {
        // A failed fetch keeps the lists filled before it: if the sessions fail, the facts are
        // still used and the other two lists are empty.
        try {
            facts = context->fetch(FetchDescriptor<MemoryFact>());
            sessions = context->fetch(FetchDescriptor<RecordingSession>());
            chatLog = context->fetch(FetchDescriptor<ChatLogEntry>());
        } catch (const std::exception&) {
        }
    }
    refresh(ownerDisplayName(), facts, sessions, chatLog);
}

} // namespace ovik
