#include "App/Todos/TodoHousekeeping.h"

#include "App/Companion/OvikSkin.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Store/ModelContext.h"
#include "Store/TodoTask.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

double secondsSince1970(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

void retire(TodoTask& task, const QString& note)
{
    task.setState(TaskState::trashed);
    task.setResultMarkdown(note);
    task.touch();
}

} // namespace

bool isUserTodoSource(const QString& sourceRaw)
{
    return sourceRaw == QLatin1String("user") || sourceRaw == QLatin1String("iphone")
        || sourceRaw == QLatin1String("mac");
}

QString todoTitleKey(const QString& title)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    QString key = title;
    key.remove(parenthesised);
    return key.toLower().trimmed();
}

int sweepTodoSuggestionsIfDue(ModelContext& context, const QDateTime& now, const UserDefaults& defaults)
{
    UserDefaults settings = defaults;
    const QString key = QString::fromLatin1(todoTriageLastSweepKey);
    const double nowSeconds = secondsSince1970(now);
    if (nowSeconds - settings.doubleOr(key, 0) <= todoSweepInterval)
        return 0;
    // Stored first: a sweep that fails or retires nothing still counts.
    settings.setDouble(key, nowSeconds);

    QList<TodoTask*> open;
    try {
        open = context.fetch(FetchDescriptor<TodoTask>(Field(QStringLiteral("stateRaw")) == QStringLiteral("open")));
    } catch (...) {
        open.clear();
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const TodoTask* a, const TodoTask* b) { return a->createdAt() > b->createdAt(); });

    QHash<QString, TodoTask*> newest;
    int retired = 0;
    for (TodoTask* task : open) {
        if (isUserTodoSource(task->sourceRaw()))
            continue;
        const QString titleKey = todoTitleKey(task->title());
        if (newest.contains(titleKey)) {
            retire(*task, pick("중복 제안이라 자동 정리했어요", "Cleaned up automatically — a duplicate suggestion"));
            ++retired;
            continue;
        }
        newest.insert(titleKey, task);
        if (nowSeconds - secondsSince1970(task->updatedAt()) > todoStaleAfter) {
            retire(*task, pick("3일간 손대지 않아 자동 정리했어요 — 필요하면 다시 맡겨 주세요",
                                "Cleaned up automatically after three untouched days — hand it back to me any time"));
            ++retired;
        }
    }
    if (retired >= 1) {
        try {
            context.save();
        } catch (...) {
        }
        trace(QStringLiteral("todo triage: retired ") + QString::number(retired)
              + QStringLiteral(" stale/duplicate suggestions"));
    }
    return retired;
}

DueLabel dueLabel(const QDateTime& dueAt, const QDateTime& now)
{
    const qint64 d = now.toLocalTime().date().daysTo(dueAt.toLocalTime().date());
    DueLabel label;
    if (d < 0) {
        const qint64 n = -d;
        label.text = OvikLanguageResolver::pick(QString::number(n) + QString::fromUtf8("일 지남"),
                                                n == 1 ? QStringLiteral("1 day overdue")
                                                       : QString::number(n) + QStringLiteral(" days overdue"));
        label.tone = DueLabel::Tone::overdue;
        label.color = QColor(QStringLiteral("#ff9500"));
    } else if (d == 0) {
        label.text = pick("오늘", "Today");
        label.tone = DueLabel::Tone::near;
        label.color = OvikSkin::current().hi;
    } else if (d == 1) {
        label.text = pick("내일", "Tomorrow");
        label.tone = DueLabel::Tone::near;
        label.color = OvikSkin::current().hi;
    } else {
        label.text = OvikLanguageResolver::pick(QStringLiteral("D-") + QString::number(d),
                                                QStringLiteral("in ") + QString::number(d) + QStringLiteral(" days"));
        label.tone = DueLabel::Tone::later;
        label.color = QColor::fromRgbF(1, 1, 1, 0.6f);
    }
    return label;
}

bool todoSortsBefore(const TodoTask& a, const TodoTask& b)
{
    const int ua = sortIndex(a.urgency());
    const int ub = sortIndex(b.urgency());
    if (ua != ub)
        return ua < ub;
    const std::optional<QDateTime> da = a.dueAt();
    const std::optional<QDateTime> db = b.dueAt();
    if (da && !db)
        return true;
    if (!da && db)
        return false;
    if (da && db && *da != *db)
        return *da < *db;
    return a.createdAt() > b.createdAt();
}

} // namespace ovik
