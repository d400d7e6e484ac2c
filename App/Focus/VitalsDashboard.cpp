/*
 * Turns vitals data into QVariantMap cards that a QML view can show, with the wording already
 * chosen in Korean or English. The full screen is assembled from an engine by one function, which
 * calls a smaller builder for most cards; the morning view and the compact health card read the
 * same engine on their own. Nothing is kept between calls, and the time-dependent builders take
 * the current time as an argument, so equal inputs in the same language and time zone give equal
 * text. Absent data is mostly shown by leaving a key out or by an invalid QVariant, not by a zero.
 */
#include "App/Focus/VitalsDashboard.h"

#include "App/DayLog/DayCards.h"
#include "App/Focus/VitalsEngine.h"
#include "Core/DateText.h"
#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/RelativeTime.h"
#include "Vitals/ChronotypeProfile.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsCoach.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsScoring.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <limits>

namespace ovik {

namespace {

// Both arguments are UTF-8 literals and must be decoded as such, since the Korean text would be
// garbled by a Latin-1 conversion. Use this for fixed phrases.
QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// For sentences built around a value, where the two languages place the number or name differently
// and a single prefix from pick would not be enough.
bool korean()
{
    return OvikLanguageResolver::isKorean();
}

// An empty optional becomes an invalid QVariant, which QML sees as undefined. That keeps "not
// measured" apart from a real score of 0.
QVariant optionalNumber(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Converts to the computer's own time zone first, so a time stored in UTC or another zone is shown
// as the local wall clock.
QString shortTime(const QDateTime& date)
{
    return DateText::time(date.toLocalTime().time());
}

QString ago(const QDateTime& date, const QDateTime& now)
{
    return relativeTimeText(date, now);
}

} // namespace

// Drops the fraction toward zero and makes the conversion defined for every double: 72.9 gives 72,
// -72.9 gives -72, and NaN or either infinity gives 0. Casting an out-of-range double to an
// integer directly is undefined behaviour in C++, so the order of the checks matters.
qint64 VitalsDashboard::whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The largest qint64 is not exactly representable as a double and rounds up to 2^63, one past
    // the range. The comparison therefore has to be >=, because with > the value 2^63 itself would
    // reach the cast.
    if (value >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (value <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// The first entry named "iphone" decides the answer, and entries after it are not looked at. Seen
// 1799 seconds ago counts as connected, 1800 seconds ago (30 minutes) does not. A list with no
// such entry gives false.
bool VitalsDashboard::phoneConnected(const QList<QPair<QString, QDateTime>>& devices, const QDateTime& now)
{
    for (const auto& [device, lastSeenAt] : devices)
        if (device == QLatin1String("iphone"))
            return lastSeenAt.secsTo(now) < 1800;
    return false;
}

// Scans the whole list instead of trusting its order. The comparison is strict, so of two measures
// with the same start the earlier one in the list is kept. The result is a copy, so it stays valid
// after the day it came from is gone.
std::optional<DeepMeasure> VitalsDashboard::latestDeepMeasure(const std::optional<DailyVitals>& today)
{
    if (!today || today->deepMeasures.isEmpty())
        return std::nullopt;
    DeepMeasure kept = today->deepMeasures.first();
    for (const DeepMeasure& m : today->deepMeasures)
        if (kept.startedAt < m.startedAt)
            kept = m;
    return kept;
}

// Has two shapes. With a latest measurement the card carries a status line and an empty step list;
// without one it carries three setup steps and a note. The phone's connection only matters in the
// second shape, where it selects the status line and ticks the first step.
QVariantMap VitalsDashboard::healthLink(const std::optional<QDateTime>& latestAt, bool phoneConnected,
                                        const QDateTime& now, const QString& betaInstallUrl)
{
    QVariantMap card;
    card.insert(QStringLiteral("connected"), latestAt.has_value());
    if (latestAt) {
        card.insert(QStringLiteral("symbol"), QStringLiteral("heart.text.square.fill"));
        card.insert(QStringLiteral("title"), pick("Apple 건강 연결됨", "Apple Health connected"));
        card.insert(QStringLiteral("statusLine"),
                    pick("아이폰에서 마지막 측정 ", "Last measurement from iPhone ") + ago(*latestAt, now));
        // The key is set even though there is nothing to list, so a reader finds a list in both
        // shapes.
        card.insert(QStringLiteral("steps"), QVariantList());
        return card;
    }
    card.insert(QStringLiteral("symbol"), QStringLiteral("iphone.and.arrow.forward"));
    card.insert(QStringLiteral("title"), pick("Apple 건강은 아이폰이 이어줘요", "Apple Health comes through your iPhone"));
    card.insert(QStringLiteral("statusLine"),
                phoneConnected ? pick("아이폰 OVIK는 연결돼 있지만 아직 건강 데이터를 보낸 적이 없어요.",
                                      "Your iPhone's OVIK is connected but hasn't sent health data yet.")
                               : pick("아이폰 OVIK가 아직 이 계정으로 연결되지 않았어요.",
                                      "Your iPhone's OVIK hasn't connected to this account yet."));
    // The address comes from outside this function, so it is offered as a link only if it parses
    // strictly and its scheme is http or https. An empty string, a malformed address or another
    // scheme leaves the first step with its text and no link.
    const QUrl link(betaInstallUrl, QUrl::StrictMode);
    const bool linkValid = !betaInstallUrl.isEmpty() && link.isValid()
        && (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"));
    // Only the first step can show as done, because a connected phone proves the app is installed.
    // Nothing passed in here tells whether Health access was allowed or the accounts match, so the
    // other two stay open until data arrives and the card takes its other shape.
    card.insert(QStringLiteral("steps"),
                QVariantList{
                    QVariantMap{{"number", 1}, {"done", phoneConnected},
                                {"text", pick("아이폰에 OVIK 설치 — TestFlight", "Install OVIK on iPhone — TestFlight")},
                                {"link", linkValid ? QVariant(link.toString()) : QVariant()}},
                    QVariantMap{{"number", 2}, {"done", false},
                                {"text", pick("아이폰 OVIK › 컨디션 › Apple 건강 연결 허용",
                                              "iPhone OVIK › Condition › allow Apple Health")},
                                {"link", QVariant()}},
                    QVariantMap{{"number", 3}, {"done", false},
                                {"text", pick("같은 계정으로 로그인돼 있는지 확인 (설정 › 계정)",
                                              "Make sure both devices use the same account (Settings › Account)")},
                                {"link", QVariant()}},
                });
    card.insert(QStringLiteral("note"), pick("허용하면 수면·심박·HRV·걸음·운동이 60초 안에 여기로 들어와요.",
                                             "Once allowed, sleep, heart rate, HRV, steps and workouts land here within a minute."));
    return card;
}

// The summary and the bar list are set in every case, while the highlight and the observed line
// appear only when there are windows. The summary, the chronotype and the next window are all
// asked for with the same 30; keep the three in step, or the card's lines would be worked out from
// different settings.
QVariantMap VitalsDashboard::golden(const QList<FocusWindow>& windows, const QDateTime& now, const QTimeZone& calendar)
{
    QVariantMap card;
    card.insert(QStringLiteral("summary"), ChronotypeProfile::summary(windows, 30));
    if (const auto bucket = ChronotypeProfile::dominantBucket(windows, 30))
        card.insert(QStringLiteral("chronotype"), label(*bucket));
    QVariantList bars;
    for (const FocusWindow& w : windows)
        bars.append(QVariantMap{{"hour", w.hour}, {"score", w.score}, {"label", w.label()}});
    card.insert(QStringLiteral("windows"), bars);
    if (windows.isEmpty()) {
        card.insert(QStringLiteral("emptyText"),
                    pick("이 컴퓨터에서 실제로 몰입한 구간(앱을 오래 붙잡고 있던 시간, SOLM 세션)이 3시간쯤 쌓이면 시간대 프로필이 만들어져요.",
                         "Once about three hours of real focus stack up on this computer (long stretches in one app, SOLM "
                         "sessions), OVIK builds your hour-by-hour profile."));
        return card;
    }
    // There may be no next window even when the list has entries. Then both keys are left out
    // together, so a highlighted bar always comes with its sentence.
    if (const auto next = ChronotypeProfile::nextWindow(windows, now, calendar, 0.7, 30)) {
        card.insert(QStringLiteral("highlightHour"), next->hour);
        card.insert(QStringLiteral("nextLine"),
                    korean() ? QStringLiteral("다음 골든타임 ") + next->label() + QStringLiteral(" — 여기에 가장 어려운 일을 넣으세요")
                             : QStringLiteral("Next golden hour ") + next->label()
                            + QStringLiteral(" — put your hardest work here"));
    }
    // Adds up all the windows, including those that are not golden hours: windows with 50, 70 and
    // 60 observed minutes give a total of 180.
    qint64 observed = 0;
    for (const FocusWindow& w : windows)
        observed += w.minutesObserved;
    const QString duration = VitalsFormat::minutesText(observed);
    card.insert(QStringLiteral("observedLine"),
                korean() ? QStringLiteral("관측된 몰입 시간 총 ") + duration + QStringLiteral(" 기준")
                         : QStringLiteral("Based on ") + duration + QStringLiteral(" of observed focus"));
    return card;
}

// Returns at one of three levels of detail: only an empty text when there is no sleep, duration
// and times when the night has no stages, or the full stage breakdown. Each level returns early,
// so the stage keys are never present together with either explanatory text.
QVariantMap VitalsDashboard::sleep(const std::optional<DailyVitals>& today)
{
    QVariantMap card;
    const std::optional<SleepSummary> sleep = today ? today->metrics.sleep : std::nullopt;
    // A summary that exists but holds zero or negative sleep is treated like a missing one, so the
    // card never shows a night of no length.
    if (!sleep || sleep->asleepMinutes <= 0) {
        card.insert(QStringLiteral("emptyText"),
                    pick("어젯밤 수면 기록이 없어요. 애플워치를 차고 자면 다음 날 아침 여기에 들어옵니다.",
                         "No sleep recorded last night. Sleep with your Apple Watch on and it lands here the next morning."));
        return card;
    }
    card.insert(QStringLiteral("asleep"), VitalsFormat::minutesText(sleep->asleepMinutes));
    // The range needs both ends; with only one of them known, the key is left out and the duration
    // stands alone.
    if (sleep->bedtime && sleep->wakeTime)
        card.insert(QStringLiteral("window"), shortTime(*sleep->bedtime) + QStringLiteral(" → ") + shortTime(*sleep->wakeTime));
    if (!sleep->hasStages()) {
        card.insert(QStringLiteral("noStagesText"),
                    pick("이 기기는 수면 단계를 나누지 못했어요 — 깊은 수면·REM 비중은 애플워치를 차고 자면 잡힙니다. 점수는 시간과 연속성만으로 계산했어요.",
                         "This device couldn’t split your sleep into stages — deep sleep and REM show up when you sleep "
                         "with your Apple Watch on. This score comes from duration and continuity alone."));
        return card;
    }
    struct Stage {
        QString label;
        qint64 minutes;
        const char* color;
    };
    // The order here is the order of both the bar's segments and the legend. REM is written the
    // same way in both languages, so it does not go through pick.
    const QList<Stage> stages{{pick("깊은 수면", "Deep"), sleep->deepMinutes, "#5766f2"},
                              {QStringLiteral("REM"), sleep->remMinutes, "#6bc7f2"},
                              {pick("코어", "Core"), sleep->coreMinutes, "#4d94c7"}};
    QVariantList segments, legend;
    double total = 0;  // a relayed day may hold any 64-bit minutes
    for (const Stage& s : stages) {
        // The legend entry is added before the zero check on purpose. With deep 90, REM 0 and core
        // 240 the legend lists all three stages, while the bar gets two segments and a total of
        // 330.
        legend.append(QVariantMap{{"caption", s.label}, {"value", VitalsFormat::minutesText(s.minutes)}});
        if (s.minutes <= 0)
            continue;
        total += s.minutes;
        // The accessible name repeats the stage and its minutes as words, for a screen reader that
        // cannot convey the segment's width or colour.
        segments.append(QVariantMap{{"label", s.label}, {"minutes", s.minutes}, {"color", QString::fromLatin1(s.color)},
                                    {"accessibleName", s.label + QLatin1Char(' ') + QString::number(s.minutes)
                                                           + (korean() ? QStringLiteral("분") : QStringLiteral(" min"))}});
    }
    // Zero awakenings add no legend entry. Korean puts a counter word after the number, English
    // shows the number alone.
    if (sleep->awakenings >= 1)
        legend.append(QVariantMap{{"caption", pick("깬 횟수", "Awakenings")},
                                  {"value", QString::number(sleep->awakenings) + (korean() ? QStringLiteral("회") : QString())}});
    card.insert(QStringLiteral("segments"), segments);
    // The total is a sum of positive whole minutes, so it is 0, 1 or at least 2, and the only
    // value this changes is 0, which becomes 1. A view that divides each segment's minutes by the
    // total therefore never divides by zero.
    card.insert(QStringLiteral("total"), total >= 2 ? total : 1.0);
    card.insert(QStringLiteral("legend"), legend);
    return card;
}

// Calories are always shown; a nutrient appears only if it was recorded, and a recorded 0 still
// appears. In English, 450.7 kcal with 20.5 g protein and no other values gives "450kcal · Protein
// 20g".
QString VitalsDashboard::macroLine(const MealEntry& meal)
{
    QStringList parts{QString::number(whole(meal.calories)) + QStringLiteral("kcal")};
    if (meal.proteinGrams)
        parts << pick("단백 ", "Protein ") + QString::number(whole(*meal.proteinGrams)) + QLatin1Char('g');
    if (meal.carbsGrams)
        parts << pick("탄수 ", "Carbs ") + QString::number(whole(*meal.carbsGrams)) + QLatin1Char('g');
    if (meal.fatGrams)
        parts << pick("지방 ", "Fat ") + QString::number(whole(*meal.fatGrams)) + QLatin1Char('g');
    return parts.join(QStringLiteral(" · "));
}

// Works without a day too: intake is then "0" and the row list is empty, while the help and hint
// texts are still there.
QVariantMap VitalsDashboard::meals(const std::optional<DailyVitals>& today)
{
    QVariantMap card;
    qint64 intake = 0;
    if (today) {
        const std::optional<double> dietary = today->metrics.dietaryEnergyKcal;
        // A positive dietary total wins, otherwise the sum of the logged meals is used: dietary 0
        // with 620 logged gives 620. The two are never added, since a meal that has been written
        // to Health could then count twice.
        intake = dietary && *dietary > 0 ? whole(*dietary) : whole(today->loggedCalories());
    }
    card.insert(QStringLiteral("intake"), QString::number(intake));
    // One of the two energies is enough, and the missing one counts as 0: active 400 with no basal
    // value shows 400. If neither was measured, or the sum is not positive, the burned text is
    // left out instead of claiming zero.
    if (today && (today->metrics.activeEnergyKcal || today->metrics.basalEnergyKcal)) {
        const double burned = today->metrics.activeEnergyKcal.value_or(0) + today->metrics.basalEnergyKcal.value_or(0);
        if (burned > 0) {
            const QString number = QString::number(whole(burned));
            card.insert(QStringLiteral("burned"), korean() ? QStringLiteral("· 소모 ") + number + QStringLiteral("kcal")
                                                           : QStringLiteral("· ") + number + QStringLiteral("kcal burned"));
        }
    }
    QVariantList rows;
    // The pending mark is the inverse of the meal's written flag, so it disappears once that flag
    // is set.
    if (today)
        for (const MealEntry& meal : today->meals)
            rows.append(QVariantMap{{"time", shortTime(meal.at)},
                                    {"label", meal.label},
                                    {"macros", macroLine(meal)},
                                    {"pendingHealth", !meal.writtenToHealth}});
    card.insert(QStringLiteral("rows"), rows);
    card.insert(QStringLiteral("pendingHelp"), pick("애플 건강에는 아직 안 들어갔어요 — 아이폰이 다음 동기화에 씁니다",
                                                    "Not in Apple Health yet — your iPhone writes it on the next sync"));
    card.insert(QStringLiteral("hint"),
                pick("말로 기록하는 게 제일 편해요 — 챗에서 “점심 김치찌개 먹었어”라고만 하면 OVIK가 칼로리를 추정해서 애플 건강까지 넣습니다.",
                     "Just saying it is easiest — tell OVIK “had kimchi stew for lunch” in chat and it estimates the "
                     "calories and files them into Apple Health."));
    return card;
}

// The button keys are set whether or not there is advice. While a new request runs, earlier advice
// stays on the card and only the button changes to its busy look.
QVariantMap VitalsDashboard::advice(const std::optional<VitalsCoachResult>& coach, bool isCoaching, const QDateTime& now)
{
    QVariantMap card;
    if (!coach) {
        card.insert(QStringLiteral("emptyText"),
                    pick("며칠치 기록이 모이면 수면을 어떻게 고칠지, 몰입을 언제 배치할지 구체적으로 짚어줄 수 있어요.",
                         "Once a few days of records add up, OVIK can tell you exactly what to fix about your sleep "
                         "and when to place your focus."));
    } else {
        card.insert(QStringLiteral("headline"), coach->headline);
        card.insert(QStringLiteral("sleepAdvice"), QStringList(coach->sleepAdvice));
        card.insert(QStringLiteral("focusAdvice"), QStringList(coach->focusAdvice));
        card.insert(QStringLiteral("oneThing"), coach->oneThing);
        const QString age = ago(coach->generatedAt, now);
        // The relative text already ends in "ago" / "전".
        card.insert(QStringLiteral("ageLine"), korean() ? age + QStringLiteral("에 만든 조언")
                                                        : QStringLiteral("Advice written ") + age);
    }
    card.insert(QStringLiteral("busy"), isCoaching);
    card.insert(QStringLiteral("buttonSymbol"), isCoaching ? QStringLiteral("hourglass") : QStringLiteral("wand.and.stars"));
    card.insert(QStringLiteral("buttonText"), isCoaching ? pick("읽고 있어요…", "Reading you…") : pick("지금 조언 받기", "Get advice now"));
    return card;
}

// The explanation and hint are always present; the result map is added only when today has a deep
// measure, and the newest one is used.
QVariantMap VitalsDashboard::measure(const std::optional<DailyVitals>& today, int measureSeconds)
{
    QVariantMap card;
    // Whole minutes, so 180 seconds reads as "3 minutes" and exactly 60 as "1 minute".
    const int m = measureSeconds / 60;
    card.insert(QStringLiteral("explanation"),
                korean() ? QStringLiteral("애플워치로 ") + QString::number(m)
                        + QStringLiteral("분간 심박을 직접 재서 지금 얼마나 깊이 들어갔는지 봅니다. 평소에는 아무것도 측정하지 않으니 배터리를 먹지 않아요.")
                         : QStringLiteral("Your Apple Watch reads your heart for ") + QString::number(m) + QLatin1Char(' ')
                        + (measureSeconds == 60 ? QStringLiteral("minute") : QStringLiteral("minutes"))
                        + QStringLiteral(" to see how deep you are right now. Nothing is measured the rest of the time, "
                                         "so it won’t eat your battery."));
    card.insert(QStringLiteral("hint"),
                pick("측정은 애플워치의 OVIK에서 시작해요 — 워치 화면을 아래로 넘겨 ‘몰입 측정’을 누르면 됩니다. 결과는 아이폰을 거쳐 여기로 들어옵니다.",
                     "Start a measurement from OVIK on your Apple Watch — swipe down and tap ‘Measure focus’. The "
                     "result comes here by way of your iPhone."));
    // Heart figures are cut to whole numbers, not rounded: a mean of 68.9 shows as 68bpm. Session
    // length is cut the same way, so 150 seconds reads as 2 minutes.
    if (const std::optional<DeepMeasure> latest = latestDeepMeasure(today)) {
        QVariantMap result;
        result.insert(QStringLiteral("depth"), latest->focusDepth);
        result.insert(QStringLiteral("label"), VitalsScoring::focusLabel(latest->focusDepth));
        result.insert(QStringLiteral("session"), shortTime(latest->startedAt) + QStringLiteral(" · ")
                                                     + QString::number(latest->seconds / 60)
                                                     + (korean() ? QStringLiteral("분 측정") : QStringLiteral(" min session")));
        result.insert(QStringLiteral("heart"), (korean() ? QStringLiteral("평균 ") : QStringLiteral("Avg "))
                                                   + QString::number(whole(latest->meanHR)) + QStringLiteral("bpm (")
                                                   + QString::number(whole(latest->minHR)) + QStringLiteral("–")
                                                   + QString::number(whole(latest->maxHR)) + QLatin1Char(')'));
        // A measured HRV takes precedence. The note about the estimate appears only when there is
        // no HRV but a beat variation exists; with neither value, both keys are left out.
        if (latest->hrvSDNN)
            result.insert(QStringLiteral("hrv"), QStringLiteral("HRV ") + QString::number(whole(*latest->hrvSDNN)) + QStringLiteral("ms"));
        else if (latest->beatIntervalSD)
            result.insert(QStringLiteral("estimate"), pick("심박 변동 추정치 사용 — 워치가 이 구간에 HRV를 쓰지 않았어요",
                                                           "Using an estimated beat variation — the Watch didn’t record HRV for this stretch"));
        card.insert(QStringLiteral("result"), result);
    }
    return card;
}

// Copies the content worked out by RecoveredTimeCard into a map. An invitation replaces everything
// but the header, so a view should test for that key first; headline and statistics exist only
// without it.
QVariantMap VitalsDashboard::recovered(const FocusLedgerTrend& ledger)
{
    const RecoveredTimeCard::Content c = RecoveredTimeCard::content(ledger);
    QVariantMap card{{"header", c.header}};
    if (c.invitation) {
        card.insert(QStringLiteral("invitation"), *c.invitation);
        return card;
    }
    card.insert(QStringLiteral("headline"), c.headline);
    card.insert(QStringLiteral("headlineWords"), c.headlineWords);
    // The direction flag is meaningless without the trend text, so the two are set together or not
    // at all.
    if (c.trend) {
        card.insert(QStringLiteral("trend"), *c.trend);
        // Up (and teal) when this week has at least a minute more; else
        // down (and orange).
        card.insert(QStringLiteral("trendUp"), c.trendUp);
    }
    QVariantList stats;
    for (const RecoveredTimeCard::Stat& stat : c.stats)
        stats.append(QVariantMap{{"label", stat.label}, {"value", stat.value}, {"tint", stat.tint}});
    card.insert(QStringLiteral("stats"), stats);
    if (c.share)
        card.insert(QStringLiteral("share"), *c.share);
    if (c.deepestDay)
        card.insert(QStringLiteral("deepestDay"), *c.deepestDay);
    return card;
}

// Collects the engine's state and the caller's values into one input struct, so the greeting, the
// focus hint and the lines are all worked out from the same moment and the same day. The owner's
// name and the open task count come from the caller.
QVariantMap VitalsDashboard::morning(const VitalsEngine& engine, const QDateTime& now, const QString& ownerName,
                                     int openTasks)
{
    MorningMomentCard::Inputs in;
    in.now = now;
    in.calendar = engine.calendar();
    in.ownerName = ownerName;
    in.today = engine.today();
    in.focusWindows = engine.focusWindows();
    in.ledger = engine.ledger();
    in.openTasks = openTasks;
    const std::optional<qint64> ring = engine.ringScore();
    const bool live = in.today && in.today->scores.liveFocus.has_value();
    QVariantList lines;
    // A line's tint value is optional and stays invalid when absent, so the view can tell an
    // unscored line from one scored 0.
    for (const MorningMomentCard::Line& line : MorningMomentCard::lines(in))
        lines.append(QVariantMap{{"symbol", line.symbol},
                                 {"text", line.text},
                                 {"tint", line.tint},
                                 {"tintValue", optionalNumber(line.tintValue)}});
    // When there is no score, the number is a dash while the score itself stays invalid, so text
    // and ring can each show the gap in their own way. The ring card in screen() follows the same
    // convention.
    return {{"greeting", MorningMomentCard::greeting(in)},
            {"hint", MorningMomentCard::focusHint(in)},
            {"ring", QVariantMap{{"score", optionalNumber(ring)},
                                 {"number", ring ? QString::number(*ring) : QStringLiteral("—")},
                                 {"live", live}}},
            {"lines", lines}};
}

// The ring, recovered, golden, tile and other cards are all present on every call; the notices for
// tracking turned off and for a status message are added only when they apply.
QVariantMap VitalsDashboard::screen(const VitalsEngine& engine, const QDateTime& now, bool phoneConnected,
                                    int measureSeconds, const QString& betaInstallUrl)
{
    QVariantMap screen;
    const std::optional<DailyVitals>& today = engine.today();
    // Without a day for today, default scores stand in, so the three tiles and the reasons list
    // can be built without a check at each use.
    const VitalsScores scores = today ? today->scores : VitalsScores();
    const std::optional<DailyVitals> latest = engine.latestMeasuredDay();

    if (!engine.isEnabled())
        screen.insert(QStringLiteral("trackingOff"),
                      pick("바이탈 추적이 꺼져 있어요 — 설정에서 켜면 다시 측정합니다.",
                           "Vitals tracking is off — turn it on in Settings and OVIK starts measuring again."));
    // Uses the latest measured day, not today. A morning before any new data has come in therefore
    // still shows Health as connected, with the age of the last update, instead of going back to
    // the setup steps.
    screen.insert(QStringLiteral("healthLink"),
                  healthLink(latest ? std::optional<QDateTime>(latest->updatedAt) : std::nullopt, phoneConnected, now,
                             betaInstallUrl));

    // Live means that today's scores hold a focus value. It switches the ring's caption from
    // readiness to focus depth; the score and its label come from the engine either way.
    const bool live = today && scores.liveFocus.has_value();
    const std::optional<qint64> ring = engine.ringScore();
    QVariantMap ringCard{{"score", optionalNumber(ring)},
                         {"number", ring ? QString::number(*ring) : QStringLiteral("—")},
                         {"live", live},
                         {"caption", live ? pick("몰입 깊이", "Focus depth") : pick("몰입 준비도", "Readiness")},
                         {"label", engine.ringLabel()},
                         {"reasons", QStringList(scores.drivers)},
                         {"emptyReasons", pick("워치를 차고 하루만 지내면 여기에 근거가 채워져요.",
                                               "Wear your watch for a day and the reasons fill in here.")}};
    // Before the first refresh there is no time to report, so the key is left out.
    if (engine.lastRefreshAt()) {
        const QString when = relativeTimeText(*engine.lastRefreshAt(), now);
        ringCard.insert(QStringLiteral("updated"), korean() ? QStringLiteral("업데이트 ") + when : QStringLiteral("Updated ") + when);
    }
    screen.insert(QStringLiteral("ring"), ringCard);

    // Each tile names its kind, and stress has one of its own while readiness and sleep share
    // "score", so the view can treat the stress number differently. A missing score still gets a
    // caption, because the label functions receive the optional itself.
    screen.insert(QStringLiteral("tiles"),
                  QVariantList{
                      QVariantMap{{"title", pick("준비도", "Readiness")}, {"score", optionalNumber(scores.readiness)},
                                  {"caption", VitalsScoring::readinessLabel(scores.readiness)},
                                  {"kind", "score"}, {"symbol", "bolt.heart"}},
                      QVariantMap{{"title", pick("스트레스", "Stress")}, {"score", optionalNumber(scores.stress)},
                                  {"caption", VitalsScoring::stressLabel(scores.stress)},
                                  {"kind", "stress"}, {"symbol", "waveform.path.ecg"}},
                      QVariantMap{{"title", pick("수면", "Sleep")}, {"score", optionalNumber(scores.sleep)},
                                  {"caption", VitalsScoring::sleepLabel(scores.sleep)},
                                  {"kind", "score"}, {"symbol", "moon.zzz"}},
                  });
    screen.insert(QStringLiteral("recovered"), recovered(engine.ledger()));
    screen.insert(QStringLiteral("measure"), measure(today, measureSeconds));
    screen.insert(QStringLiteral("golden"), golden(engine.focusWindows(), now, engine.calendar()));
    screen.insert(QStringLiteral("sleep"), sleep(today));
    screen.insert(QStringLiteral("meals"), meals(today));
    screen.insert(QStringLiteral("advice"), advice(engine.coach(), engine.isCoaching(), now));
    // Here an absent message means no key at all, whereas healthCard() below always sets its
    // result text and uses an empty string for no message.
    if (engine.statusMessage())
        screen.insert(QStringLiteral("status"), *engine.statusMessage());
    screen.insert(QStringLiteral("disclaimer"),
                  pick("OVIK는 의료 기기가 아니고 진단을 하지 않아요. 여기 숫자는 애플 건강에 이미 있는 측정값과, 그걸로 계산한 지표입니다.",
                       "OVIK is not a medical device and does not diagnose. These numbers are the measurements already "
                       "in Apple Health, and what OVIK works out from them."));
    return screen;
}

// A compact card with the same keys in every state, so a view can bind to them without checking
// which exist. The connected flag depends on having a measured day, not on whether the phone was
// seen recently.
QVariantMap VitalsDashboard::healthCard(const VitalsEngine& engine, const QDateTime& now)
{
    QVariantMap card;
    const std::optional<DailyVitals> latest = engine.latestMeasuredDay();
    // Three cases: no measured day yet, a day from the iPhone, and a day from another device,
    // which is named as stored. In Korean the subject particle depends on the last sound of that
    // name, so a helper attaches it instead of a fixed ending.
    if (!latest)
        card.insert(QStringLiteral("status"), pick("아이폰 연결 대기", "Waiting for your iPhone"));
    else if (latest->device == QLatin1String("iphone"))
        card.insert(QStringLiteral("status"), pick("아이폰이 측정 중", "Your iPhone is measuring"));
    else
        card.insert(QStringLiteral("status"), korean() ? koreanWithParticle(latest->device, QStringLiteral("가")) + QStringLiteral(" 측정 중")
                                                        : latest->device + QStringLiteral(" is measuring"));
    card.insert(QStringLiteral("connected"), latest.has_value());
    const std::optional<QString> summary = engine.receivedMetricsSummary();
    // Tells the view that the metric line is a sample of what could arrive, not received values,
    // so it can be styled as a hint.
    card.insert(QStringLiteral("metricIsHint"), !summary.has_value());
    card.insert(QStringLiteral("metricLine"),
                summary ? *summary : pick("수면 · HRV · 안정심박 · 활동", "Sleep · HRV · resting heart rate · activity"));
    if (!latest) {
        card.insert(QStringLiteral("arrivalLine"),
                    pick("이 컴퓨터에는 Apple 건강이 없습니다. 아이폰 OVIK에서 연결하면 결과가 이 컴퓨터로 들어옵니다.",
                         "This computer has no Apple Health. Connect it in OVIK on your iPhone and the results land here."));
    } else {
        const QString elapsed = relativeTimeText(latest->updatedAt, now);
        card.insert(QStringLiteral("arrivalLine"),
                    korean() ? QStringLiteral("아이폰에서 ") + elapsed + QStringLiteral("에 도착 · 이 컴퓨터에는 Apple 건강이 없어 아이폰이 측정해서 보냅니다")
                             : QStringLiteral("Arrived from your iPhone ") + elapsed
                            + QStringLiteral(" · this computer has no Apple Health, so your iPhone measures and sends it here"));
    }
    card.insert(QStringLiteral("resultText"), engine.statusMessage().value_or(QString()));
    return card;
}

} // namespace ovik
