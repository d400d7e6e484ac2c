/*
 * Works out the next local full hour from the settings and posts a desktop notification once a
 * check made every minute finds that hour reached. reschedule() drops the old plan, waits for the
 * notification centre, then sets m_nextFire and starts the timer. The timer calls checkClock(),
 * which moves m_nextFire on and posts without waiting for the answer. The hour setting is read
 * whenever a next time is computed, so a changed hour moves a time already set only through
 * another reschedule().
 */
#include "App/DayLog/MorningBrief.h"

#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Platform/Notifications/NotificationCenter.h"

#include <QPointer>

namespace ovik {

MorningBrief::MorningBrief(QObject* parent)
    : QObject(parent)
    , m_defaults(UserDefaults::standard())
    , m_calendar(QTimeZone::systemTimeZone())
{
    m_minute.setInterval(60 * 1000);
    connect(&m_minute, &QTimer::timeout, this, &MorningBrief::checkClock);
}

int MorningBrief::storedBriefHour() const
{
    const std::optional<QVariant> stored = m_defaults.object(QLatin1String(hourKey));
    if (!stored)
        return 8;
    bool ok = false;
    // Text is trimmed first, so " 7 " gives 7, while "7.5" fails to parse and gives 8. Booleans
    // and doubles can convert without failing, so the test below refuses them by type.
    const qlonglong hour = stored->typeId() == QMetaType::QString ? stored->toString().trimmed().toLongLong(&ok)
                                                                  : stored->toLongLong(&ok);
    if (!ok || stored->typeId() == QMetaType::Bool || stored->typeId() == QMetaType::Double)
        return 8;
    return int(std::clamp<qlonglong>(hour, INT_MIN, INT_MAX));
}

QDateTime MorningBrief::nextOccurrence(const QDateTime& after) const
{
    const int hour = storedBriefHour();
    // storedBriefHour() only clamps to int, so 24 or -1 can arrive here. The invalid time returned
    // makes reschedule() stop without a schedule.
    if (hour < 0 || hour > 23)
        return {};
    const QDateTime local = after.toTimeZone(m_calendar);
    QDateTime candidate(local.date(), QTime(hour, 0), m_calendar);
    // The result must be later than `after`: with hour 8, 07:59 gives today 08:00, but 08:00 sharp
    // gives tomorrow. Returning the same moment would make checkClock() post again a minute later.
    if (candidate <= after)
        candidate = QDateTime(local.date().addDays(1), QTime(hour, 0), m_calendar);
    return candidate;
}

QCoro::Task<> MorningBrief::reschedule()
{
    // Each run takes a new number. If run 1 is still waiting when run 2 starts, it finds 2 in
    // m_generation and leaves the schedule to run 2.
    const int generation = ++m_generation;
    m_nextFire.reset();
    m_minute.stop();
    const std::optional<QVariant> stored = m_defaults.object(QLatin1String(enabledKey));
    const bool enabled = stored && (stored->typeId() == QMetaType::Bool || stored->typeId() == QMetaType::QString)
                         && stored->toString() == QLatin1String("true");
    if (!enabled)
        co_return;
    // The object may be destroyed during the wait, so this guard is tested before any member is
    // read again.
    QPointer<MorningBrief> self(this);
    QCoro::Task<bool> check = NotificationCenter::current().isAuthorized();
    const bool answers = co_await check;
    // A later run took over meanwhile, or this one is gone.
    if (!self || generation != m_generation)
        co_return;
    // No notification server now: the user's choice stays; nothing is
    // scheduled until the next run.
    if (!answers) {
        trace(QStringLiteral("morning brief: no notification server"));
        co_return;
    }
    const QDateTime next = nextOccurrence(now());
    if (!next.isValid())
        co_return;
    m_nextFire = next;
    m_minute.start();
    trace(QStringLiteral("morning brief: next at ") + next.toTimeZone(m_calendar).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

void MorningBrief::checkClock()
{
    if (!m_nextFire || now() < *m_nextFire)
        return;
    // Moved on before posting, so the next tick does not post again. Counting from now, not from
    // the old time, gives one brief after a long sleep instead of one for each day missed.
    m_nextFire = nextOccurrence(now());
    NotificationRequest request;
    request.identifier = QString::fromLatin1(identifier);
    request.content.title = title();
    request.content.body = morningBriefBody();  // the vitals of this morning
    // The request is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would go with the temporary lambda at the first suspension.
    [](NotificationRequest request) -> QCoro::Task<> {
        try {
            QCoro::Task<> post = NotificationCenter::current().add(std::move(request));
            co_await post;
            trace(QStringLiteral("morning brief: posted"));
        } catch (const std::exception& error) {
            // Nothing to tell the user; tomorrow's brief is still scheduled.
            trace(QStringLiteral("morning brief: not posted: ") + QString::fromUtf8(error.what()));
        }
    }(std::move(request));
}

QString MorningBrief::title()
{
    return OvikLanguageResolver::pick(QStringLiteral("오늘의 OVIK"), QStringLiteral("OVIK today"));
}

QString MorningBrief::body(const std::optional<Vitals>& vitals)
{
    const std::optional<QString> label = vitals ? vitals->nextWindowLabel : std::nullopt;
    const std::optional<int> r = vitals ? vitals->readiness : std::nullopt;
    if (label && r)
        return OvikLanguageResolver::pick(
            QStringLiteral("준비도 %1 · 가장 어려운 일은 %2에.").arg(*r).arg(*label),
            QStringLiteral("Readiness %1 · put the hardest thing in %2.").arg(*r).arg(*label));
    if (label)
        return OvikLanguageResolver::pick(QStringLiteral("오늘 ") + koreanWithParticle(*label, QStringLiteral("이"))
                                              + QStringLiteral(" 가장 깊어지는 시간이에요."),
                                          QStringLiteral("%1 is when you go deepest.").arg(*label));
    if (r)
        return OvikLanguageResolver::pick(QStringLiteral("오늘 준비도 %1 · ").arg(*r) + vitals->readinessLabel,
                                          QStringLiteral("Readiness %1 · ").arg(*r) + vitals->readinessLabel);
    return OvikLanguageResolver::pick(QStringLiteral("어젯밤 기록을 확인해 볼까요?"),
                                      QStringLiteral("Shall we look at last night?"));
}

QString MorningBrief::morningBriefBody() const
{
    return body(m_vitals ? m_vitals() : std::nullopt);
}

} // namespace ovik
