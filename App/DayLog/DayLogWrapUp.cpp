// The day's wrap-up: what the day log and the store know about today,
// written up by the language model and saved in the library as an item of
// its own kind, with a copy in the vault.
#include "App/DayLog/DayLogEngine.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Memory/ObsidianExporter.h"
#include "Core/AccountDefaults.h"
#include "Core/OvikCloud.h"
#include "Core/OffThread.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Intelligence/DayDigestGenerator.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace ovik {

namespace {

template <typename T>
QList<T*> fetchAll(ModelContext& context)
{
    try {
        return context.fetch(FetchDescriptor<T>());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString DayLogEngine::missingKeyText()
{
    return QStringLiteral("Anthropic API key가 없어 오늘 정리를 만들 수 없습니다.");
}

QString DayLogEngine::savedText()
{
    return QStringLiteral("오늘 정리를 라이브러리에 저장했습니다.");
}

QString DayLogEngine::digestTitle(const QString& suffix, const QDateTime& day, const QTimeZone& calendar)
{
    const QDate date = day.toTimeZone(calendar).date();
    QString trimmed = suffix.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("오늘의 흐름");
    return QStringLiteral("하루 정리 — %1월 %2일 (").arg(date.month()).arg(date.day()) + trimmed + u')';
}

void DayLogEngine::runDigestIfDue()
{
    if (!m_container || !m_container->mainContext())
        return;
    const std::optional<QString> lastDay = m_defaults.string(QLatin1String(lastDigestDayKey));
    if (!DayDigestGuard::isDue(now(), m_isEnabled, m_digestHour, lastDay, m_calendar))
        return;
    [](DayLogEngine* self, ModelContext* context) -> QCoro::Task<> {
        QCoro::Task<RecordingSession*> run = self->generateDigest(*context);
        RecordingSession* saved = co_await run;
        if (saved)
            self->m_defaults.setString(QLatin1String(lastDigestDayKey), DayDigestGuard::dayKey(self->now(), self->m_calendar));
    }(this, m_container->mainContext());
}

void DayLogEngine::generateDigestNow()
{
    ModelContainer* container = m_container ? m_container : AppServices::shared().container();
    if (!container || !container->mainContext())
        return;
    [](DayLogEngine* self, ModelContext* context) -> QCoro::Task<> {
        QCoro::Task<RecordingSession*> run = self->generateDigest(*context);
        RecordingSession* saved = co_await run;
        if (saved)
            AppServices::shared().setSessionToOpen(saved);
    }(this, container->mainContext());
}

QCoro::Task<RecordingSession*> DayLogEngine::generateDigest(ModelContext& context)
{
    if (m_isGenerating)
        co_return nullptr;
    setGenerating(true);
    setStatusMessage(std::nullopt);
    QCoro::Task<QString> textTask = buildDigestText(context);
    const QString text = co_await textTask;
    QCoro::Task<QList<QByteArray>> picturesTask = digestSnapshots();
    const QList<QByteArray> pictures = co_await picturesTask;

    const std::optional<QString> key = OvikCloud::anthropicKey();
    if (!key || key->isEmpty()) {
        setStatusMessage(missingKeyText());
        trace(QStringLiteral("daylog digest skipped: missing anthropic key"));
        setGenerating(false);
        co_return nullptr;
    }
    const QString model = m_defaults.string(QLatin1String(chatModelKey)).value_or(QStringLiteral("claude-sonnet-5"));
    const DayDigestGenerator generator(*key, model, OvikCloud::anthropicMessagesURL());
    DayDigest digest;
    try {
        QCoro::Task<DayDigest> request = generator.generate(text, pictures);
        digest = co_await request;
    } catch (const std::exception& error) {
        setStatusMessage(UserFacingError::message(error));
        trace(QStringLiteral("daylog digest failed: ") + QString::fromUtf8(error.what()));
        setGenerating(false);
        co_return nullptr;
    }

    const QDateTime made = QDateTime::currentDateTimeUtc();
    auto* session = new RecordingSession(digestTitle(digest.titleSuffix, now(), m_calendar), SessionSource::dayLog,
                                         QUuid::createUuid().toString(QUuid::WithoutBraces), made);
    session->setState(SessionState::ready);
    session->setDuration(0);
    context.insert(session);
    auto* note = new SessionNote(QString());
    note->setSummaryMarkdown(digest.noteMarkdown());
    session->setNote(note);
    try {
        context.save();
    } catch (const std::exception& error) {
        // Nothing was kept: the companion earns nothing for it.
        setStatusMessage(UserFacingError::message(error));
        trace(QStringLiteral("daylog digest failed: ") + QString::fromUtf8(error.what()));
        setGenerating(false);
        co_return nullptr;
    }
    CompanionProgress::shared().award(CompanionProgress::Event::dayReport);
    exportDigestToObsidian(*session);
    reloadPastWrapUps();
    setStatusMessage(savedText());
    setGenerating(false);
    co_return session;
}

void DayLogEngine::reloadPastWrapUps()
{
    ModelContainer* container = m_container ? m_container : AppServices::shared().container();
    QList<RecordingSession*> wrapUps;
    if (container && container->mainContext())
        for (RecordingSession* session : fetchAll<RecordingSession>(*container->mainContext()))
            if (session->sourceRaw() == QLatin1String("dayLog"))
                wrapUps << session;
    std::stable_sort(wrapUps.begin(), wrapUps.end(),
                     [](RecordingSession* a, RecordingSession* b) { return a->createdAt() > b->createdAt(); });
    QVariantList list;
    for (RecordingSession* session : wrapUps)
        list.append(QVariantMap{{QStringLiteral("session"), QVariant::fromValue(static_cast<QObject*>(session))},
                                {QStringLiteral("title"), session->title()},
                                {QStringLiteral("createdAt"), session->createdAt()}});
    m_pastWrapUps = list;
    emit pastWrapUpsChanged();
}

QCoro::Task<QString> DayLogEngine::buildDigestText(ModelContext& context)
{
    const QDateTime at = now();
    const QDateTime start(at.toTimeZone(m_calendar).date(), QTime(0, 0), m_calendar);
    QDateTime end = start.addDays(1);
    if (!end.isValid())
        end = at;
    const auto isToday = [&](const QDateTime& moment) { return moment >= start && moment < end; };

    const QString file = QDir(dayFolderFor(at)).filePath(QStringLiteral("timeline.jsonl"));
    QCoro::Task<QList<DayLogTimelineEntry>> read =
        runOffThread<QList<DayLogTimelineEntry>>([file] { return readTimeline(file); });
    const QList<DayLogTimelineEntry> entries = co_await read;

    QStringList apps;
    const QList<DayLogAppSummary> summaries = DayLogTimeline::appSummaries(entries, at);
    for (qsizetype i = 0; i < std::min<qsizetype>(15, summaries.size()); ++i)
        apps << QStringLiteral("- ") + summaries[i].appName + QStringLiteral(": ") + QString::number(summaries[i].minutes())
                    + QStringLiteral("분");
    const QString flow = DayLogTimeline::compactText(entries, 30, m_calendar);

    QStringList sessions;
    for (RecordingSession* session : fetchAll<RecordingSession>(context))
        if (isToday(session->createdAt()) && session->source() != SessionSource::dayLog)
            sessions << QStringLiteral("- ") + session->title();
    QStringList todos;
    for (TodoTask* task : fetchAll<TodoTask>(context))
        if (isToday(task->createdAt()) || (task->state() == TaskState::done && isToday(task->updatedAt())))
            todos << QStringLiteral("- ") + task->title();

    const auto block = [](const QStringList& lines, const char* none) {
        return lines.isEmpty() ? QString::fromUtf8(none) : lines.join(u'\n');
    };
    co_return QStringLiteral("# 오늘의 로컬 타임라인\n\n## 앱별 사용 시간\n") + block(apps, "- 기록 없음")
        + QStringLiteral("\n\n## 앱 전환 흐름\n") + flow + QStringLiteral("\n\n## 오늘의 회의/세션\n")
        + block(sessions, "- 없음") + QStringLiteral("\n\n## 오늘 생성/완료한 Todo\n") + block(todos, "- 없음");
}

QCoro::Task<QList<QByteArray>> DayLogEngine::digestSnapshots()
{
    if (!m_snapshotsEnabled)
        co_return QList<QByteArray>();
    const QList<QUrl> picked = DayLogSnapshotSampler::evenlySpaced(m_todaySnapshots, 10);
    QCoro::Task<QList<QByteArray>> read = runOffThread<QList<QByteArray>>([picked] {
        QList<QByteArray> pictures;
        for (const QUrl& url : picked) {
            QFile file(url.toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                pictures << file.readAll();
        }
        return pictures;
    });
    const QList<QByteArray> pictures = co_await read;
    co_return pictures;
}

void DayLogEngine::exportDigestToObsidian(const RecordingSession& session)
{
    const std::optional<QVariant> automatic = m_defaults.object(QLatin1String(autoObsidianExportKey));
    if (automatic && (automatic->typeId() == QMetaType::Bool || automatic->typeId() == QMetaType::QString)
        && automatic->toString() == QLatin1String("false"))
        return;
    const std::optional<QString> stored = AccountDefaults::string(QStringLiteral("obsidianVaultPath"));
    QString vault = stored.value_or(QString()).trimmed();
    if (vault.isEmpty())
        return;
    if (vault == u'~' || vault.startsWith(QLatin1String("~/")))
        vault = QDir::homePath() + vault.mid(1);
    try {
        ObsidianExporter::exportSession(session, vault);
    } catch (const std::exception& error) {
        trace(QStringLiteral("daylog obsidian export failed: ") + UserFacingError::message(error));
    }
}

} // namespace ovik
