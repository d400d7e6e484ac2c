// The morning card and the recovered-time card, from the vitals values they
// are fed.
#include "App/DayLog/DayCards.h"

#include "Core/OvikLanguageResolver.h"
#include "Vitals/VitalsScoring.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime at(int h, int mi = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(h, mi), kSeoul);
}

class DayCardsTest : public ::testing::Test {
protected:
    void SetUp() override { OvikLanguageResolver::setChoice(OvikLanguageChoice::english); }
    MorningMomentCard::Inputs inputs(const QDateTime& now)
    {
        MorningMomentCard::Inputs in;
        in.now = now;
        in.calendar = kSeoul;
        in.ownerName = QString::fromUtf8("민지님");
        return in;
    }
};

TEST_F(DayCardsTest, GreetingFollowsTheHour)
{
    struct Case {
        int h, mi;
        const char* english;
    } cases[] = {{4, 59, "Quiet night, "},     {5, 0, "Good morning, "},    {10, 59, "Good morning, "},
                 {11, 0, "Good afternoon, "},  {16, 59, "Good afternoon, "}, {17, 0, "Good evening, "},
                 {21, 59, "Good evening, "},   {22, 0, "Quiet night, "}};
    for (const Case& c : cases)
        EXPECT_EQ(MorningMomentCard::greeting(inputs(at(c.h, c.mi))), QString(c.english) + QString::fromUtf8("민지님"))
            << c.h << ":" << c.mi;
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(MorningMomentCard::greeting(inputs(at(9))), QString::fromUtf8("좋은 아침이에요, 민지님"));
}

TEST_F(DayCardsTest, TheHintNamesTheNextGoldenHourElseReadinessElseTheWatch)
{
    auto in = inputs(at(15, 10));
    in.focusWindows = {FocusWindow{9, 0.9, 60}, FocusWindow{15, 1.0, 60}, FocusWindow{16, 0.69, 60},
                       FocusWindow{17, 0.8, 29}, FocusWindow{18, 0.7, 30}};
    EXPECT_EQ(MorningMomentCard::focusHint(in), QString::fromUtf8("Put the hardest thing in 18:00–19:00."));
    in.focusWindows = {FocusWindow{9, 0.9, 60}};
    EXPECT_EQ(MorningMomentCard::focusHint(in), QString::fromUtf8("Put the hardest thing in 09:00–10:00."));

    in.focusWindows = {};
    in.today = DailyVitals{};
    EXPECT_EQ(MorningMomentCard::focusHint(in), "Wear your Watch for a day and I can tell you your rhythm.");
    in.today->scores.readiness = 82;
    EXPECT_EQ(MorningMomentCard::focusHint(in), VitalsScoring::readinessLabel(82));
}

TEST_F(DayCardsTest, StatusLines)
{
    auto in = inputs(at(8));
    EXPECT_TRUE(MorningMomentCard::lines(in).isEmpty());

    DailyVitals today;
    today.metrics.sleep = SleepSummary{};
    today.metrics.sleep->asleepMinutes = 430;
    today.scores.stress = 0;
    in.today = today;
    in.ledger.current.solmMinutes = 45;
    in.ledger.current.absorbed = 0;
    in.openTasks = 3;
    const QList<MorningMomentCard::Line> lines = MorningMomentCard::lines(in);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], (MorningMomentCard::Line{"bed.double.fill", "Slept 7h 10m", "score", std::nullopt}));
    EXPECT_EQ(lines[1].text, "Stress 0 · " + VitalsScoring::stressLabel(0));
    EXPECT_EQ(lines[2].text, "45m in the SOLM this week · OVIK absorbed 0");
    EXPECT_EQ(lines[3].text, "3 still open");

    in.today->metrics.sleep->asleepMinutes = 0;  // no sleep line, even with a score
    in.today->scores.sleep = 80;
    in.ledger.current.solmMinutes = 0;           // no SOLM line, even with absorbed items
    in.ledger.current.absorbed = 5;
    in.openTasks = 0;
    ASSERT_EQ(MorningMomentCard::lines(in).size(), 1);
    EXPECT_EQ(MorningMomentCard::lines(in).first().symbol, "waveform.path.ecg");

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    in.today->metrics.sleep->asleepMinutes = 430;
    EXPECT_EQ(MorningMomentCard::lines(in).first().text, QString::fromUtf8("어젯밤 7시간 10분 · 수면 점수 80"));
}

TEST_F(DayCardsTest, RecoveredTime)
{
    FocusLedgerTrend ledger{FocusLedger::empty(), FocusLedger::empty()};
    RecoveredTimeCard::Content c = RecoveredTimeCard::content(ledger);
    EXPECT_EQ(c.invitation, QString("Turn on the SOLM once and the time you got back shows up here."));
    EXPECT_TRUE(c.stats.isEmpty());

    ledger.current.solmMinutes = 150;
    ledger.current.absorbed = 7;
    ledger.current.escalated = 2;
    ledger.current.bestDay = FocusLedger::BestDay{"2026-03-09", 75};
    c = RecoveredTimeCard::content(ledger);
    EXPECT_FALSE(c.invitation);
    EXPECT_EQ(c.headline, "2h 30m");
    EXPECT_FALSE(c.trend);  // last week had nothing
    ASSERT_EQ(c.stats.size(), 2);
    EXPECT_EQ(c.stats[1], (RecoveredTimeCard::Stat{"Needed you", 2, "orange"}));
    EXPECT_EQ(c.share, QString("OVIK handled 77% of what came in."));
    EXPECT_EQ(c.deepestDay, QString("Deepest day 2026-03-09 · 1h 15m"));

    struct Trend {
        qint64 previous, current;
        const char* text;
        bool up;
    } trends[] = {{100, 150, "50%", true}, {150, 100, "33%", false}, {0, 40, "40m", true}};
    for (const Trend& t : trends) {
        ledger.previous = FocusLedger::empty();
        ledger.previous.solmMinutes = t.previous;
        ledger.previous.absorbed = 1;  // last week has data
        ledger.current.solmMinutes = t.current;
        c = RecoveredTimeCard::content(ledger);
        EXPECT_EQ(c.trend, QString(t.text)) << t.previous << "->" << t.current;
        EXPECT_EQ(c.trendUp, t.up);
    }
}

} // namespace
