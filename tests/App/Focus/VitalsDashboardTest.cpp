// The finished texts of the vitals screen and of the Health card.
#include "FocusTestSupport.h"

#include "App/Focus/VitalsDashboard.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class VitalsDashboardTest : public FocusTest {};

MealEntry meal(double kcal, std::optional<double> protein, std::optional<double> carbs, std::optional<double> fat)
{
    MealEntry m;
    m.id = QUuid::createUuid();
    m.at = utc(2026, 3, 10, 12);
    m.label = "lunch";
    m.calories = kcal;
    m.proteinGrams = protein;
    m.carbsGrams = carbs;
    m.fatGrams = fat;
    m.loggedBy = "mac";
    return m;
}

TEST_F(VitalsDashboardTest, MealsShowTheMeasuredIntakeElseTheLoggedOne)
{
    DailyVitals today = VitalsDayFiles::emptyDay("2026-03-10", utc(2026, 3, 10, 7));
    today.meals = {meal(500, {}, {}, {}), meal(400, {}, {}, {})};
    today.metrics.dietaryEnergyKcal = 1850.6;
    EXPECT_EQ(VitalsDashboard::meals(today).value("intake").toString(), "1850");
    today.metrics.dietaryEnergyKcal = 0;
    EXPECT_EQ(VitalsDashboard::meals(today).value("intake").toString(), "900");
    EXPECT_EQ(VitalsDashboard::meals(std::nullopt).value("intake").toString(), "0");

    EXPECT_FALSE(VitalsDashboard::meals(today).contains("burned"));
    today.metrics.basalEnergyKcal = 1500;
    EXPECT_EQ(VitalsDashboard::meals(today).value("burned").toString(), "· 1500kcal burned");

    EXPECT_EQ(VitalsDashboard::macroLine(meal(640.9, 31.5, std::nullopt, 20)), "640kcal · Protein 31g · Fat 20g");
    EXPECT_EQ(VitalsDashboard::macroLine(meal(0.4, {}, {}, {})), "0kcal");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(VitalsDashboard::macroLine(meal(640.9, 31.5, std::nullopt, 20)), "640kcal · 단백 31g · 지방 20g");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

TEST_F(VitalsDashboardTest, TheHealthLinkHasThreeStates)
{
    const QDateTime now = utc(2026, 3, 10, 14);
    const QVariantMap connected = VitalsDashboard::healthLink(now.addSecs(-600), false, now, QString());
    EXPECT_EQ(connected.value("title").toString(), "Apple Health connected");
    EXPECT_TRUE(connected.value("steps").toList().isEmpty());

    const QVariantMap phoneOnly = VitalsDashboard::healthLink(std::nullopt, true, now, "https://example.org/beta");
    EXPECT_EQ(phoneOnly.value("statusLine").toString(), "Your iPhone's OVIK is connected but hasn't sent health data yet.");
    const QVariantList steps = phoneOnly.value("steps").toList();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_TRUE(steps[0].toMap().value("done").toBool());
    EXPECT_EQ(steps[0].toMap().value("link").toString(), "https://example.org/beta");
    EXPECT_FALSE(steps[1].toMap().value("done").toBool());

    const QVariantMap nothing = VitalsDashboard::healthLink(std::nullopt, false, now, "javascript:alert(1)");
    EXPECT_EQ(nothing.value("statusLine").toString(), "Your iPhone's OVIK hasn't connected to this account yet.");
    EXPECT_FALSE(nothing.value("steps").toList()[0].toMap().value("done").toBool());
    EXPECT_FALSE(nothing.value("steps").toList()[0].toMap().value("link").isValid()) << "only a web link is offered";

    EXPECT_TRUE(VitalsDashboard::phoneConnected({{"iphone", now.addSecs(-1799)}}, now));
    EXPECT_FALSE(VitalsDashboard::phoneConnected({{"iphone", now.addSecs(-1800)}}, now));
    EXPECT_FALSE(VitalsDashboard::phoneConnected({{"iPhone", now}}, now));
    EXPECT_TRUE(VitalsDashboard::phoneConnected({{"iphone", now.addSecs(60)}}, now));
}

TEST_F(VitalsDashboardTest, SleepStagesAndTheLatestMeasurement)
{
    DailyVitals today = measuredDay("2026-03-10", utc(2026, 3, 10, 7));
    today.metrics.sleep->remMinutes = 90;
    QVariantMap sleep = VitalsDashboard::sleep(today);
    ASSERT_EQ(sleep.value("segments").toList().size(), 1);
    EXPECT_EQ(sleep.value("legend").toList().size(), 3);
    today.metrics.sleep->awakenings = 3;
    EXPECT_EQ(VitalsDashboard::sleep(today).value("legend").toList().size(), 4);
    today.metrics.sleep->remMinutes = 0;
    EXPECT_TRUE(VitalsDashboard::sleep(today).contains("noStagesText"));
    today.metrics.sleep->asleepMinutes = 0;
    today.metrics.sleep->deepMinutes = 50;
    EXPECT_TRUE(VitalsDashboard::sleep(today).contains("emptyText"));

    DeepMeasure first{utc(2026, 3, 10, 10), 170, 71.9, 60.2, 88.7, 45.8, 30, 64};
    DeepMeasure same = first;
    same.focusDepth = 12;
    today.deepMeasures = {first, same};
    const QVariantMap result = VitalsDashboard::measure(today, 60).value("result").toMap();
    EXPECT_EQ(result.value("depth").toInt(), 64);
    EXPECT_TRUE(result.value("session").toString().endsWith(" · 2 min session"));
    EXPECT_EQ(result.value("heart").toString(), "Avg 71bpm (60–88)");
    EXPECT_EQ(result.value("hrv").toString(), "HRV 45ms");
    EXPECT_TRUE(VitalsDashboard::measure(today, 60).value("explanation").toString().contains("for 1 minute to"));
}

TEST_F(VitalsDashboardTest, TheHealthCardFollowsTheLatestMeasuredDay)
{
    const QDateTime now = utc(2026, 3, 10, 14);
    engine->reloadHistory(now);
    QVariantMap card = VitalsDashboard::healthCard(*engine, now);
    EXPECT_EQ(card.value("status").toString(), "Waiting for your iPhone");
    EXPECT_TRUE(card.value("metricIsHint").toBool());
    files().saveDay(measuredDay("2026-03-10", now.addSecs(-3600)));
    engine->reloadHistory(now);
    card = VitalsDashboard::healthCard(*engine, now);
    EXPECT_EQ(card.value("status").toString(), "Your iPhone is measuring");
    EXPECT_TRUE(card.value("connected").toBool());
    EXPECT_EQ(card.value("metricLine").toString(), "Sleep · Resting HR · Activity");
    EXPECT_TRUE(card.value("arrivalLine").toString().startsWith("Arrived from your iPhone 1 hour ago"));
    files().saveDay(measuredDay("2026-03-10", now, "mac"));
    engine->reloadHistory(now);
    EXPECT_EQ(VitalsDashboard::healthCard(*engine, now).value("status").toString(), "mac is measuring");
}

} // namespace

// The recovered-time card as the screen gets it: the invitation for an empty
// week; otherwise the headline, the stats, the trend pill, the share and the
// deepest day, each only where the week has it.
TEST_F(VitalsDashboardTest, TheRecoveredTimeCardShowsWhatTheWeekHolds)
{
    const auto week = [](qint64 minutes, qint64 absorbed, qint64 escalated, qint64 loops) {
        FocusLedger l;
        l.solmMinutes = minutes;
        l.absorbed = absorbed;
        l.escalated = escalated;
        l.loopsClosed = loops;
        return l;
    };
    const auto statTexts = [](const QVariantMap& card) {
        QStringList texts;
        for (const QVariant& stat : card.value("stats").toList()) {
            const QVariantMap s = stat.toMap();
            texts << s.value("label").toString() + "=" + s.value("value").toString() + "/" + s.value("tint").toString();
        }
        return texts;
    };

    const QVariantMap empty = VitalsDashboard::recovered({FocusLedger::empty(), week(90, 3, 0, 0)});
    EXPECT_EQ(empty.value("header").toString(), "What OVIK did");
    EXPECT_EQ(empty.value("invitation").toString(), "Turn on the SOLM once and the time you got back shows up here.");
    EXPECT_FALSE(empty.contains("headline"));
    EXPECT_FALSE(empty.contains("stats"));

    FocusLedger current = week(90, 2, 1, 3);
    current.bestDay = FocusLedger::BestDay{"2026-03-09", 45};
    const QVariantMap full = VitalsDashboard::recovered({current, week(60, 0, 0, 0)});
    EXPECT_EQ(full.value("headline").toString(), "1h 30m");
    EXPECT_EQ(full.value("headlineWords").toString(), "in the SOLM this week");
    EXPECT_EQ(full.value("trend").toString(), "50%");
    EXPECT_TRUE(full.value("trendUp").toBool());
    EXPECT_EQ(statTexts(full), (QStringList{"Absorbed=2/accent", "Needed you=1/orange", "Loops closed=3/bright"}));
    EXPECT_EQ(full.value("share").toString(), "OVIK handled 66% of what came in.");
    EXPECT_EQ(full.value("deepestDay").toString(), "Deepest day 2026-03-09 · 45m");

    // No last week: no pill; nothing came in: no share line; no best day.
    const QVariantMap quiet = VitalsDashboard::recovered({week(0, 0, 0, 3), FocusLedger::empty()});
    EXPECT_EQ(quiet.value("headline").toString(), "—");
    EXPECT_FALSE(quiet.contains("trend"));
    EXPECT_FALSE(quiet.contains("share"));
    EXPECT_FALSE(quiet.contains("deepestDay"));
    EXPECT_EQ(statTexts(quiet), (QStringList{"Absorbed=0/accent", "Needed you=0/muted", "Loops closed=3/bright"}));

    const QVariantMap down = VitalsDashboard::recovered({week(60, 1, 0, 0), week(90, 0, 0, 0)});
    EXPECT_EQ(down.value("trend").toString(), "33%");
    EXPECT_FALSE(down.value("trendUp").toBool());

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    const QVariantMap korean = VitalsDashboard::recovered({current, week(60, 0, 0, 0)});
    EXPECT_EQ(korean.value("header").toString(), "OVIK가 해낸 것");
    EXPECT_EQ(korean.value("share").toString(), "들어온 것 중 66%를 OVIK가 대신 처리했어요.");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}
