#include "App/DayLog/DayCards.h"

#include "Core/OvikLanguageResolver.h"
#include "Vitals/ChronotypeProfile.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsScoring.h"

#include <cmath>
#include <cstdlib>

namespace ovik {

namespace {

QString pick(const QString& korean, const QString& english)
{
    return OvikLanguageResolver::pick(korean, english);
}

} // namespace

QString MorningMomentCard::greeting(const Inputs& in)
{
    const int hour = in.now.toTimeZone(in.calendar).time().hour();
    const QString& name = in.ownerName;
    if (hour >= 5 && hour <= 10)
        return pick(QStringLiteral("좋은 아침이에요, ") + name, QStringLiteral("Good morning, ") + name);
    if (hour >= 11 && hour <= 16)
        return pick(QStringLiteral("좋은 오후예요, ") + name, QStringLiteral("Good afternoon, ") + name);
    if (hour >= 17 && hour <= 21)
        return pick(QStringLiteral("좋은 저녁이에요, ") + name, QStringLiteral("Good evening, ") + name);
    return pick(QStringLiteral("고요한 밤이에요, ") + name, QStringLiteral("Quiet night, ") + name);
}

QString MorningMomentCard::focusHint(const Inputs& in)
{
    if (const std::optional<FocusWindow> next =
            ChronotypeProfile::nextWindow(in.focusWindows, in.now, in.calendar, 0.7, 30)) {
        const QString label = next->label();
        return pick(QStringLiteral("가장 어려운 일은 ") + label + QStringLiteral("에 넣으세요."),
                    QStringLiteral("Put the hardest thing in ") + label + u'.');
    }
    if (in.today && in.today->scores.readiness)
        return VitalsScoring::readinessLabel(in.today->scores.readiness);
    return pick(QStringLiteral("워치를 차고 하루만 지내면 오늘의 리듬을 알려드릴 수 있어요."),
                QStringLiteral("Wear your Watch for a day and I can tell you your rhythm."));
}

QList<MorningMomentCard::Line> MorningMomentCard::lines(const Inputs& in)
{
    QList<Line> list;
    if (in.today) {
        const DailyVitals& today = *in.today;
        if (today.metrics.sleep && today.metrics.sleep->asleepMinutes >= 1) {
            const QString m = VitalsFormat::minutesText(today.metrics.sleep->asleepMinutes);
            const std::optional<qint64> score = today.scores.sleep;
            list.append({QStringLiteral("bed.double.fill"),
                         pick(QStringLiteral("어젯밤 ") + m
                                  + (score ? QStringLiteral(" · 수면 점수 %1").arg(*score) : QString()),
                              QStringLiteral("Slept ") + m + (score ? QStringLiteral(" · score %1").arg(*score) : QString())),
                         QStringLiteral("score"), score});
        }
        if (const std::optional<qint64> stress = today.scores.stress) {
            const QString label = VitalsScoring::stressLabel(stress);
            list.append({QStringLiteral("waveform.path.ecg"),
                         pick(QStringLiteral("스트레스 %1 · ").arg(*stress) + label,
                              QStringLiteral("Stress %1 · ").arg(*stress) + label),
                         QStringLiteral("stress"), stress});
        }
    }
    const FocusLedger& week = in.ledger.current;
    if (week.solmMinutes > 0) {
        const QString w = VitalsFormat::minutesText(week.solmMinutes);
        list.append({QStringLiteral("hourglass"),
                     pick(QStringLiteral("이번 주 SOLM ") + w + QStringLiteral(" · OVIK가 방해 %1건을 막았어요").arg(week.absorbed),
                          w + QStringLiteral(" in the SOLM this week · OVIK absorbed %1").arg(week.absorbed)),
                     QStringLiteral("accent"), std::nullopt});
    }
    if (in.openTasks > 0)
        list.append({QStringLiteral("checklist"),
                     pick(QStringLiteral("아직 %1개가 남아 있어요").arg(in.openTasks),
                          QStringLiteral("%1 still open").arg(in.openTasks)),
                     QStringLiteral("muted"), std::nullopt});
    return list;
}

bool RecoveredTimeCard::hasData(const FocusLedger& week)
{
    return week.solmMinutes != 0 || week.absorbed != 0 || week.escalated != 0 || week.loopsClosed != 0;
}

RecoveredTimeCard::Content RecoveredTimeCard::content(const FocusLedgerTrend& ledger)
{
    Content c;
    c.header = pick(QStringLiteral("OVIK가 해낸 것"), QStringLiteral("What OVIK did"));
    const FocusLedger& week = ledger.current;
    if (!hasData(week)) {
        c.invitation = pick(QStringLiteral("SOLM을 한 번 켜보면 여기에 되찾은 시간이 쌓여요."),
                            QStringLiteral("Turn on the SOLM once and the time you got back shows up here."));
        return c;
    }
    c.headline = VitalsFormat::minutesText(week.solmMinutes);
    c.headlineWords = pick(QStringLiteral("이번 주 몰입"), QStringLiteral("in the SOLM this week"));
    if (hasData(ledger.previous)) {
        const qint64 delta = week.solmMinutes - ledger.previous.solmMinutes;
        c.trendUp = delta > 0;
        if (const std::optional<qint64> percent = ledger.minutesChangePercent())
            c.trend = QString::number(std::llabs(*percent)) + u'%';
        else
            c.trend = VitalsFormat::minutesText(std::llabs(delta));
    }
    c.stats.append({pick(QStringLiteral("OVIK가 막음"), QStringLiteral("Absorbed")), week.absorbed, QStringLiteral("accent")});
    c.stats.append({pick(QStringLiteral("당신이 판단"), QStringLiteral("Needed you")), week.escalated,
                    week.escalated >= 1 ? QStringLiteral("orange") : QStringLiteral("muted")});
    if (week.loopsClosed >= 1)
        c.stats.append({pick(QStringLiteral("닫은 루프"), QStringLiteral("Loops closed")), week.loopsClosed,
                        QStringLiteral("bright")});
    const qint64 incoming = week.absorbed + week.escalated;
    if (incoming >= 1) {
        const qint64 p = qint64(std::trunc(double(week.absorbed) / double(incoming) * 100.0));
        c.share = pick(QStringLiteral("들어온 것 중 %1%를 OVIK가 대신 처리했어요.").arg(p),
                       QStringLiteral("OVIK handled %1% of what came in.").arg(p));
    }
    if (week.bestDay)
        c.deepestDay = pick(QStringLiteral("가장 깊었던 날 ") + week.bestDay->day + QStringLiteral(" · ")
                                + VitalsFormat::minutesText(week.bestDay->minutes),
                            QStringLiteral("Deepest day ") + week.bestDay->day + QStringLiteral(" · ")
                                + VitalsFormat::minutesText(week.bestDay->minutes));
    return c;
}

} // namespace ovik
