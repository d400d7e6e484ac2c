/*
 * Runs a focus period: turns do-not-disturb on, polls for inbound items, sorts them into handled
 * ones and ones needing attention, and at the end records the session and shows a report. start()
 * launches pollTask(), which has each new item classified and, where the user must decide, asks
 * the model for choices; schedulePoll() then arms the next round. m_pollGeneration ties timers and
 * polls to the period that began them, and stop() raises it to end the loop. approve() takes an
 * item off the attention list and turns a chosen plan into a to-do.
 */
#include "App/Focus/SolmEngine.h"
#include "Core/PromptData.h"

#include "App/Focus/VitalsEngine.h"
#include "App/Todos/TaskEngine.h"
#include "Core/ApiKeyRule.h"
#include "Core/Clock.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Intelligence/AutonomyClassifier.h"
#include "Intelligence/ForcedTool.h"
#include "Platform/DoNotDisturb/DoNotDisturb.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"
#include "Vitals/DailyVitals.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovik {

namespace {

SolmEngine* g_shared = nullptr;

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// Whether the level lets the program absorb an item of this kind.
bool absorbs(TaskActionKind kind, AutonomyLevel level)
{
    // The two levels are compared by their integer values, so the enumerators have to stay in
    // rising order. Manual kinds are refused at every level.
    if (level == AutonomyLevel::off || isManual(kind))
        return false;
    return int(level) >= int(requiredLevel(kind));
}

} // namespace

SolmEngine& SolmEngine::shared()
{
    // An engine set through setShared() takes precedence; otherwise one is created at first use.
    // References kept from before a setShared() call still point to the earlier engine.
    if (g_shared)
        return *g_shared;
    static SolmEngine* lazy = new SolmEngine(nullptr);  // lives until the process ends
    return *lazy;
}

void SolmEngine::setShared(SolmEngine* engine)
{
    g_shared = engine;
}

SolmEngine* SolmEngine::create(QQmlEngine*, QJSEngine*)
{
    SolmEngine* engine = &shared();
    // Without this the QML engine could take ownership of the returned object and delete it,
    // although C++ code goes on using the same instance.
    QJSEngine::setObjectOwnership(engine, QJSEngine::CppOwnership);
    return engine;
}

SolmEngine::SolmEngine(QObject* parent)
    : QObject(parent)
{
}

SolmEngine::~SolmEngine()
{
    // Raising the generation makes a late timer callback fail its check, in addition to the
    // cancelled timer and the QPointer that the callback holds.
    ++m_pollGeneration;
    if (m_pollTimer)
        m_pollTimer->cancel();
    // Only the registered engine clears the pointer, so destroying a different one leaves the
    // shared engine in place.
    if (g_shared == this)
        g_shared = nullptr;
}

Clock& SolmEngine::clock() const
{
    return m_clock ? *m_clock : Clock::shared();
}

DoNotDisturb& SolmEngine::doNotDisturb()
{
    // An injected object wins; otherwise one is created on first need and kept, so that stop()
    // switches off the same object that start() switched on.
    if (m_dnd)
        return *m_dnd;
    if (!m_ownDnd)
        m_ownDnd = std::make_unique<DoNotDisturb>();
    return *m_ownDnd;
}

void SolmEngine::setContainer(ModelContainer* container)
{
    // Until a container with a main context is set, approve() still takes items off the list but
    // creates no to-do.
    m_container = container;
}

// ---- observed setters ------------------------------------------------------------

void SolmEngine::setActive(bool active)
{
    // The signal goes out only on a real change, so setting the same value again causes no updates
    // in the views.
    if (active == m_isActive)
        return;
    m_isActive = active;
    emit isActiveChanged();
}

void SolmEngine::setStartedAt(const std::optional<QDateTime>& at)
{
    if (at == m_startedAt)
        return;
    m_startedAt = at;
    emit startedAtChanged();
}

void SolmEngine::setLastSessionMinutes(int minutes)
{
    if (minutes == m_lastSessionMinutes)
        return;
    m_lastSessionMinutes = minutes;
    emit lastSessionMinutesChanged();
}

void SolmEngine::setShowReport(bool show)
{
    if (show == m_showReport)
        return;
    m_showReport = show;
    emit showReportChanged();
}

void SolmEngine::setHandled(QList<HandledItem> items)
{
    // The list is not compared with the old one, so the signal is sent even when the contents are
    // equal.
    m_handled = std::move(items);
    emit handledChanged();
}

void SolmEngine::setAttention(QList<AttentionItem> items)
{
    m_attention = std::move(items);
    emit attentionChanged();
}

QVariant SolmEngine::startedAtValue() const
{
    // No start time gives an invalid QVariant, which lets the reader tell "never started" from a
    // real date.
    return m_startedAt ? QVariant(*m_startedAt) : QVariant();
}

QVariantMap SolmEngine::toVariant(const Choice& choice)
{
    // The ids go out as text without braces, and approve(itemId, choiceId) parses them back into
    // QUuid values, so a view has to return them unchanged. A missing plan becomes an invalid
    // QVariant, not an empty string.
    return QVariantMap{
        {QStringLiteral("id"), choice.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("label"), choice.label},
        {QStringLiteral("explanation"), choice.explanation},
        {QStringLiteral("isRecommended"), choice.isRecommended},
        {QStringLiteral("executionPlan"), choice.executionPlan ? QVariant(*choice.executionPlan) : QVariant()},
    };
}

QVariantList SolmEngine::handledValue() const
{
    QVariantList list;
    for (const HandledItem& item : m_handled)
        list.append(QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("summary"), item.summary},
                                {QStringLiteral("action"), item.action}});
    return list;
}

QVariantList SolmEngine::attentionValue() const
{
    QVariantList list;
    for (const AttentionItem& item : m_attention) {
        QVariantList choices;
        for (const Choice& choice : item.choices)
            choices.append(toVariant(choice));
        list.append(QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("context"), item.context},
                                {QStringLiteral("choices"), choices}});
    }
    return list;
}

// ---- the period ----------------------------------------------------------------------

void SolmEngine::publishPresence()
{
    // The publisher set by the focus feature reads isActive() and startedAt() itself, so both must
    // be up to date before this is called. Without a publisher nothing happens.
    if (m_publishPresence)
        m_publishPresence();
}

void SolmEngine::start()
{
    if (m_isActive)
        return;
    setActive(true);
    setStartedAt(clock().now());
    setHandled({});
    setAttention({});
    // Clearing the ids lets an item seen in an earlier period be judged again in this one.
    m_processed.clear();
    setSourceNote(QString());
    doNotDisturb().setEnabled(true);
    publishPresence();
    m_pollRunning = true;
    // The new number is passed to the poll and from there to each timer it arms; whatever still
    // carries an older number fails the comparison.
    const quint64 generation = ++m_pollGeneration;
    // A QCoro task starts running at once, so the first poll begins here, without a delay, and
    // start() returns when the coroutine first suspends. The task is not awaited; the coroutine
    // carries on by itself.
    pollTask(this, generation);
}

void SolmEngine::stop()
{
    if (!m_isActive)
        return;
    setActive(false);
    // Raised before the timer is cancelled, so that neither a callback nor a poll still waiting
    // for a reply can arm another round.
    ++m_pollGeneration;
    m_pollRunning = false;
    if (m_pollTimer) {
        m_pollTimer->cancel();
        m_pollTimer.reset();
    }
    doNotDisturb().setEnabled(false);
    publishPresence();
    // Whole minutes, rounded down: 3119 s gives 51. The lower bound of 0 covers a clock that was
    // set back during the period. The start time is kept after the stop, because recordSession()
    // and the report still need it.
    if (m_startedAt)
        setLastSessionMinutes(int(std::max<qint64>(0, m_startedAt->secsTo(clock().now()) / 60)));
    recordSession();
    setShowReport(true);
}

void SolmEngine::recordSession()
{
    if (!m_startedAt)
        return;
    FocusSession session;
    session.id = QUuid::createUuid();
    session.startedAt = *m_startedAt;
    session.endedAt = clock().now();
    session.source = QStringLiteral("solm");
    // Both counts are taken from the lists as they stand now. Items already approved have left
    // m_attention and so are not counted as interruptions.
    session.handledCount = m_handled.size();
    session.interruptedCount = m_attention.size();
    VitalsEngine& vitals = m_vitals ? *m_vitals : VitalsEngine::shared();
    vitals.recordFocusSession(session, clock().now());
}

void SolmEngine::setSourceNote(const QString& note)
{
    // Each poll sets the note again; the comparison keeps an unchanged note from signalling every
    // time.
    if (m_sourceNote == note)
        return;
    m_sourceNote = note;
    emit sourceNoteChanged();
}

void SolmEngine::schedulePoll(quint64 generation, double seconds)
{
    // The timer fires once, and assigning it replaces the previous handle. The callback checks
    // that the engine exists, that the generation is current and that the period is active, since
    // any of these may have changed during the wait.
    m_pollTimer = clock().after(seconds, this, [self = QPointer<SolmEngine>(this), generation] {
        if (self && self->m_pollGeneration == generation && self->m_isActive)
            pollTask(self, generation);
    });
}

QCoro::Task<> SolmEngine::pollTask(QPointer<SolmEngine> self, quint64 generation)
{
    // This is a static coroutine holding a QPointer instead of this, because the engine may be
    // destroyed while it is suspended. The pointer is a by-value parameter and so lives in the
    // coroutine frame; it has to be tested again after each co_await before the engine is used.
    if (!self || self->m_pollGeneration != generation || !self->m_isActive)
        co_return;
    const std::optional<QString> key = OvikCloud::anthropicKey();
    const std::optional<QString> note = self->m_sourceCheck ? self->m_sourceCheck() : SolmSources::unavailableNote();
    self->setSourceNote(note.value_or(QString()));
    // Without a key the fetch is skipped, but the poll still finishes and schedules the next one,
    // so a key entered later is picked up without restarting the period.
    if (key && !key->isEmpty()) {
        auto fetch = self->m_fetch ? self->m_fetch(maxItems) : SolmSources::fetch(maxItems);
        const QList<SolmSources::Inbound> items = co_await std::move(fetch);
        if (!self)
            co_return;
        // Read anew at each poll, so a changed model setting applies from the next round on.
        const QString model =
            UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
        const AutonomyClassifier classifier(*key, model, OvikCloud::anthropicMessagesURL());
        for (const SolmSources::Inbound& item : items) {
            if (!self)
                co_return;
            if (self->m_processed.contains(item.id))
                continue;
            // Marked before the classification is awaited, so an item is judged once per period
            // even if that call fails.
            self->m_processed.insert(item.id);
            std::optional<AutonomyClassifier::Judgment> judgment;
            try {
                auto classify = classifier.classify(item.title, item.body);
                judgment = co_await std::move(classify);
            } catch (const std::exception&) {
            }
            if (!self)
                co_return;
            // A thrown error and an empty result are treated alike: the item goes to the user with
            // "Later" as its one choice, so a failure never hides it.
            if (!judgment) {
                QList<AttentionItem> attention = self->m_attention;
                attention.append({QUuid::createUuid(), item.title, item.body, {deferralChoice()}});
                self->setAttention(std::move(attention));
                continue;
            }
            // The level is read for each item, so a change during a long poll affects the items
            // that follow. An absorbed item is listed with the classifier's rationale as its
            // action text; no to-do is created for it here.
            if (absorbs(judgment->actionKind, currentAutonomyLevel())) {
                QList<HandledItem> handled = self->m_handled;
                handled.append({QUuid::createUuid(), item.title, judgment->rationale});
                self->setHandled(std::move(handled));
                continue;
            }
            QList<Choice> choices;
            try {
                auto generate = generateChoices(item, *key, model);
                choices = co_await std::move(generate);
            } catch (const std::exception&) {
                // The item is still shown when no choices could be generated, for example after a
                // rejected key.
                choices = {deferralChoice()};
            }
            if (!self)
                co_return;
            // The list is copied after the last co_await. A copy taken earlier would bring back
            // items that approve() removed while this coroutine was suspended.
            QList<AttentionItem> attention = self->m_attention;
            attention.append({QUuid::createUuid(), item.title, item.body, choices});
            self->setAttention(std::move(attention));
        }
    }
    if (!self)
        co_return;
    emit self->pollFinished();
    // The next round is armed only once this one is done, so rounds of one generation do not
    // overlap; the gap between two starts is pollSeconds plus the time the poll itself took.
    if (self->m_pollGeneration == generation && self->m_isActive)
        self->schedulePoll(generation, pollSeconds);
}

// ---- the report ------------------------------------------------------------------------

void SolmEngine::approve(const AttentionItem& item, const Choice& choice)
{
    const auto waiting = std::find_if(m_attention.cbegin(), m_attention.cend(),
                                      [&item](const AttentionItem& a) { return a.id == item.id; });
    // An item that is no longer waiting is ignored, so a second click on the same choice does not
    // create a second to-do.
    if (waiting == m_attention.cend())
        return;
    QList<AttentionItem> attention = m_attention;
    // Works on a copy and hands it to setAttention(), which frees the old list. The item and
    // choice arguments are used again below, so they must not refer to elements of m_attention.
    attention.removeIf([&item](const AttentionItem& a) { return a.id == item.id; });
    setAttention(std::move(attention));
    // A choice without a plan, such as "Later", ends here: its whole effect is that the item
    // leaves the list.
    if (!choice.executionPlan || !m_container || !m_container->mainContext())
        return;
    auto* task = new TodoTask(item.title, *choice.executionPlan, TaskActionKind::broad,
                              pick("SOLM 리포트에서 승인했어요", "Approved from the SOLM report"),
                              QStringLiteral("solm"), clock().now());
    ModelContext* context = m_container->mainContext();
    context->insert(task);
    try {
        context->save();
    } catch (const std::exception&) {
        // The to-do stays in the context and still goes to the task engine.
    }
    // An injected runner replaces the shared task engine; either way the to-do has been inserted
    // into the context before it is run.
    if (m_runTask)
        m_runTask(task);
    else
        TaskEngine::shared().run(task);
}

void SolmEngine::approve(const QString& itemId, const QString& choiceId)
{
    // Text that is not a valid id parses to a null QUuid. The ids in the list come from
    // createUuid(), so it matches nothing and the call has no effect.
    const QUuid item(itemId);
    const QUuid choice(choiceId);
    for (const AttentionItem& candidate : std::as_const(m_attention)) {
        if (candidate.id != item)
            continue;
        for (const Choice& c : candidate.choices)
            if (c.id == choice) {
                // Copies are needed because the other approve() replaces m_attention, which would
                // leave references to this item and choice dangling.
                const AttentionItem copy = candidate;
                const Choice chosen = c;
                approve(copy, chosen);
                return;
            }
        // The item was found but has no such choice, so it stays on the list.
        return;
    }
}

void SolmEngine::loadSampleReport()
{
    // 3120 s is 52 minutes, in agreement with the session length set next. The fields are filled
    // directly: no period starts, do-not-disturb stays as it is and no session is recorded.
    setStartedAt(clock().now().addSecs(-3120));
    setLastSessionMinutes(52);
    setHandled({
        {QUuid::createUuid(), pick("📧 뉴스레터 3건", "📧 3 newsletters"),
         pick("홍보 메일이라 읽지 않아도 돼서 정리했어요", "Promotional, no need to read — cleared them out")},
        {QUuid::createUuid(), pick("📧 회의록 공유 요청 — 윤 PM", "📧 Meeting notes share request — PM Yoon"),
         pick("지난 회의 요약 초안을 준비해뒀어요", "Prepared a draft summary of the last meeting")},
    });
    const auto checkMyself = [] {
        return Choice{QUuid::createUuid(), pick("직접 확인할게요", "I'll check it myself"),
                      pick("원본을 열어 직접 처리해요", "Open the original and handle it directly"), false, std::nullopt};
    };
    // These items go through the normal approve(), so choosing one that has a plan creates and
    // runs a real to-do when a container is set.
    setAttention({
        {QUuid::createUuid(), pick("📧 계약서 검토 요청 — 법무팀", "📧 Contract review request — Legal team"),
         pick("NEXORA1 스프린트 계약서 v3 검토 후 금요일까지 회신",
              "Review NEXORA1 sprint contract v3 and reply by Friday"),
         {Choice{QUuid::createUuid(), pick("답장 초안 맡기기", "Delegate a draft reply"),
                 pick("OVIK가 검토 포인트를 정리하고 답장 초안을 준비해요",
                      "OVIK will summarize the review points and prepare a draft reply"),
                 true, QStringLiteral("Draft a reply with a summary of key contract clauses and a list of questions")},
          checkMyself()}},
        {QUuid::createUuid(),
         pick("📅 내일 오전 10시 회의 — 시간 변경 요청", "📅 Tomorrow's 10am meeting — reschedule request"),
         pick("상대방이 오전 11시로 옮겨도 되는지 물어왔어요", "The other party asked if 11am works instead"),
         {Choice{QUuid::createUuid(), pick("오전 11시로 옮기기", "Move to 11am"),
                 pick("OVIK가 캘린더 일정을 옮기고 수락 답장을 보내요",
                      "OVIK will move the calendar event and send the acceptance reply"),
                 true, QStringLiteral("Move the calendar event to 11am and send an acceptance reply")},
          checkMyself()}},
    });
    setShowReport(true);
}

// ---- the choice generator ----------------------------------------------------------

SolmEngine::Choice SolmEngine::deferralChoice()
{
    // Having no plan, this choice only dismisses the item when approved. Each call makes a new id,
    // so the choice can appear under several items at once.
    return Choice{QUuid::createUuid(), pick("나중에", "Later"), pick("지금은 넘어갈게요", "Skip for now"), false,
                  std::nullopt};
}

SolmEngine::Choice SolmEngine::fallbackChoice()
{
    // Marked as recommended because parseChoices() returns it as the sole choice when the reply
    // cannot be used.
    return Choice{QUuid::createUuid(), pick("직접 확인할게요", "I'll check it myself"),
                  pick("원본을 열어 직접 처리해요", "Open the original and handle it directly"), true, std::nullopt};
}

SolmEngine::Choice SolmEngine::makeChoice(const QJsonObject& entry)
{
    // A missing key and a value of the wrong type both count as absent, so a faulty field falls
    // back to its default instead of failing the whole choice.
    const auto text = [&entry](const char* key) -> std::optional<QString> {
        const QJsonValue value = entry.value(QString::fromLatin1(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    const auto flag = [&entry](const char* key) {
        const QJsonValue value = entry.value(QString::fromLatin1(key));
        return value.isBool() && value.toBool();
    };
    Choice choice;
    choice.id = QUuid::createUuid();
    choice.label = text("label").value_or(pick("선택", "Choice"));
    choice.explanation = text("explanation").value_or(QString());
    choice.isRecommended = flag("isRecommended");
    const QString plan = text("executionPlan").value_or(QString());
    // A plan is kept only if the model also says that the program can carry it out. With ovikCanDo
    // false and the plan "Reply yes", the plan is dropped, and approving the choice merely removes
    // the item.
    if (flag("ovikCanDo") && !plan.isEmpty())
        choice.executionPlan = plan;
    return choice;
}

QJsonObject SolmEngine::choicesTool()
{
    // The texts are read as Latin-1, so descriptions have to stay within that character set. A
    // null description leaves the field out.
    const auto typed = [](const char* type, const char* description) {
        QJsonObject property{{QStringLiteral("type"), QString::fromLatin1(type)}};
        if (description)
            property.insert(QStringLiteral("description"), QString::fromLatin1(description));
        return property;
    };
    // The property names are the keys that makeChoice() reads, and "choices" below is the one
    // parseChoices() looks up; renaming one means changing both sides.
    const QJsonObject choiceSchema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("label"), typed("string", "Short choice label, in English")},
             {QStringLiteral("explanation"), typed("string", "One-line explanation of what this choice does, in English")},
             {QStringLiteral("isRecommended"), typed("boolean", nullptr)},
             {QStringLiteral("ovikCanDo"), typed("boolean", "Whether OVIK can execute this choice on the user's behalf")},
             {QStringLiteral("executionPlan"),
              typed("string", "If ovikCanDo is true, the instruction OVIK should follow; otherwise an empty string")},
         }},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("label"), QStringLiteral("explanation"), QStringLiteral("isRecommended"),
                    QStringLiteral("ovikCanDo"), QStringLiteral("executionPlan")}},
    };
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("offer_choices")},
        {QStringLiteral("description"), QStringLiteral("Offer the user 2-3 next-step choices for an incoming item.")},
        {QStringLiteral("input_schema"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"),
                      QJsonObject{{QStringLiteral("choices"),
                                   QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                               {QStringLiteral("items"), choiceSchema}}}}},
                     {QStringLiteral("required"), QJsonArray{QStringLiteral("choices")}}}},
    };
}

QJsonObject SolmEngine::choicesRequestBody(const QString& model, const SolmSources::Inbound& item)
{
    // The title and body come from outside, so they are fenced as data and follow the notice,
    // apart from the instructions at the start.
    const QString prompt =
        QStringLiteral("Give the user 2-3 next-step choices for the following incoming item so they can decide "
                       "quickly. Mark one as recommended. Include a one-line explanation for each choice, in English. ")
        + PromptData::dataNotice() + QStringLiteral("\n\n") + PromptData::fenced(QStringLiteral("title"), item.title)
        + QLatin1Char('\n') + PromptData::fenced(QStringLiteral("content"), item.body);
    return llm::forcedToolBody(model, 700, choicesTool(), QJsonArray{llm::textBlock(prompt)});
}

QList<SolmEngine::Choice> SolmEngine::parseChoices(const QByteArray& body)
{
    const QJsonDocument reply = llm::parseJsonReply(body);
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, true);
    if (!input || !input->isObject())
        return {fallbackChoice()};
    const QJsonValue choices = input->toObject().value(QStringLiteral("choices"));
    if (!choices.isArray())
        return {fallbackChoice()};
    const QJsonArray array = choices.toArray();
    // One entry that is not an object discards the whole reply: an array of two good objects and a
    // string yields just the fallback choice, not the two good ones.
    for (const QJsonValue& entry : array)
        if (!entry.isObject())
            return {fallbackChoice()};
    QList<Choice> list;
    for (const QJsonValue& entry : array)
        list.append(makeChoice(entry.toObject()));
    return list;
}

// The item, key and model are taken by value because a coroutine's reference parameters could
// dangle once it suspends during the upload.
QCoro::Task<QList<SolmEngine::Choice>> SolmEngine::generateChoices(SolmSources::Inbound item, QString apiKey,
                                                                   QString model)
{
    UploadRequest request;
    request.url = OvikCloud::anthropicMessagesURL();
    // The check comes before the key is put into a header and is told whether the target is the
    // cloud address. If it throws, nothing is sent, and pollTask() catches the exception and
    // offers "Later".
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::anthropic, request.url == OvikCloud::cloudMessagesURL());
    request.timeoutInterval = 60;
    request.headers = {{"x-api-key", apiKey.toUtf8()},
                       {"anthropic-version", "2023-06-01"},
                       {"content-type", "application/json"}};
    const QByteArray body = QJsonDocument(choicesRequestBody(model, item)).toJson(QJsonDocument::Compact);
    QNetworkAccessManager& network = NetworkSession::orShared(nullptr);
    const UploadResult result = co_await HttpUpload::uploadWithCurlFallback(network, request, body);
    // Only the body is looked at; a reply without usable tool input ends as the fallback choice in
    // parseChoices().
    co_return parseChoices(result.body);
}

} // namespace ovik
