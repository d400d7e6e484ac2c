// The vitals engine on a manual clock and real files in a temporary home.
#include "FocusTestSupport.h"

#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/SecretBackend.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"
#include "Vitals/VitalsScoring.h"
#include "Vitals/VitalsSnapshot.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::test;

namespace {

class VitalsEngineTest : public FocusTest {};

TEST_F(VitalsEngineTest, DayFilesLiveInTheAccountsFolderAndSkipUnreadableDays)
{
    EXPECT_EQ(VitalsDayFiles::vitalsDirectory(QStringLiteral("default")), home().dataHome() + "/OvikVoice/vitals");
    EXPECT_EQ(VitalsDayFiles::vitalsDirectory(QStringLiteral("work")),
              home().dataHome() + "/OvikVoice/accounts/work/vitals");

    const QDateTime now = utc(2026, 3, 10, 14);
    files().saveDay(measuredDay("2026-03-02", now));
    files().saveDay(measuredDay("2026-03-08", now));
    files().saveDay(measuredDay("2026-03-10", now));
    QFile broken(files().folder() + "/2026-03-09.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    broken.close();

    const QList<DailyVitals> days = files().loadRecentDays(21, now, QTimeZone::utc());
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].day, "2026-03-02");
    EXPECT_EQ(days[2].day, "2026-03-10");
    EXPECT_EQ(files().loadRecentDays(0, now, QTimeZone::utc()).size(), 1);

    // The next update of the broken day replaces it with a valid record.
    const DailyVitals updated = files().updateDay(
        "2026-03-09", [](DailyVitals& day) { day.scores.stress = 40; }, now);
    EXPECT_EQ(updated.device, "mac");
    EXPECT_EQ(updated.updatedAt, now);
    ASSERT_TRUE(files().loadDay("2026-03-09"));
    EXPECT_EQ(files().loadDay("2026-03-09")->scores.stress, 40);

    // The file is the indented, key-sorted form.
    QFile written(files().folder() + "/2026-03-09.json");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("{\n  \"day\"")) << bytes.left(80).toStdString();
    EXPECT_LT(bytes.indexOf("\"day\""), bytes.indexOf("\"device\""));
}

TEST_F(VitalsEngineTest, ANameThatIsNotADayNeverBecomesAFile)
{
    for (const char* key : {"../x", "2026-02-30", "2026-3-1", "", "2026-03-01/../../x"}) {
        DailyVitals day = measuredDay(QString::fromLatin1(key), utc(2026, 3, 1, 9));
        EXPECT_FALSE(files().mergeRelayedDay(day)) << key;
        files().saveDay(day);
        files().updateDay(QString::fromLatin1(key), {}, utc(2026, 3, 1, 9));
    }
    EXPECT_TRUE(QDir(files().folder()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(home().dataHome() + "/OvikVoice/x.json"));
}

TEST_F(VitalsEngineTest, RefreshIsThrottledToHalfThePollInterval)
{
    struct Case {
        int pollMinutes;
        int early;  // seconds after the last refresh: skipped
        int due;    // refreshes
    };
    for (const Case c : {Case{10, 299, 300}, Case{1, 29, 30}, Case{0, 29, 30}, Case{-3, 29, 30}}) {
        UserDefaults::standard().setInteger(VitalsEngine::pollMinutesKey, c.pollMinutes);
        VitalsEngine fresh(nullptr);
        fresh.setCalendar(QTimeZone::utc());
        fresh.setPushScheduler([](double) {});
        fresh.setContainerSource([] { return nullptr; });
        fresh.reloadSettings();
        const QDateTime t0 = utc(2026, 3, 10, 9);
        awaitTask(fresh.refresh(false, t0));
        ASSERT_EQ(fresh.lastRefreshAt(), t0);
        awaitTask(fresh.refresh(false, t0.addSecs(c.early)));
        EXPECT_EQ(fresh.lastRefreshAt(), t0) << c.pollMinutes;
        awaitTask(fresh.refresh(false, t0.addSecs(-10)));
        EXPECT_EQ(fresh.lastRefreshAt(), t0) << "a clock set back does not refresh";
        awaitTask(fresh.refresh(true, t0.addSecs(1)));
        EXPECT_EQ(fresh.lastRefreshAt(), t0.addSecs(1)) << "force refreshes at any time";
        awaitTask(fresh.refresh(false, t0.addSecs(1 + c.due)));
        EXPECT_EQ(fresh.lastRefreshAt(), t0.addSecs(1 + c.due)) << c.pollMinutes;
    }
}

TEST_F(VitalsEngineTest, DisabledVitalsNeitherRefreshNorPollButStillRecord)
{
    UserDefaults::standard().setBool(VitalsEngine::enabledKey, false);
    engine->applySettings();
    EXPECT_FALSE(engine->isEnabled());
    EXPECT_FALSE(engine->isPolling());
    awaitTask(engine->refresh(true, clock->now()));
    EXPECT_FALSE(engine->lastRefreshAt());

    FocusSession session{QUuid::createUuid(), utc(2026, 3, 10, 9), utc(2026, 3, 10, 10), "solm", 1, 0};
    engine->recordFocusSession(session, clock->now());
    ASSERT_EQ(engine->history().size(), 1);
    EXPECT_EQ(engine->history()[0].focusSessions.size(), 1);
}

TEST_F(VitalsEngineTest, ThePollLoopRefreshesAtOnceAndThenEveryInterval)
{
    UserDefaults::standard().setInteger(VitalsEngine::pollMinutesKey, 10);
    engine->applySettings();
    ASSERT_TRUE(engine->isPolling());
    ASSERT_TRUE(waitUntil([&] { return engine->lastRefreshAt().has_value(); }, 30000));
    EXPECT_EQ(*engine->lastRefreshAt(), clock->now());
    const QDateTime first = *engine->lastRefreshAt();
    ASSERT_TRUE(waitUntil([&] { return clock->pendingCount() == 1; }, 30000));
    clock->advance(599);
    EXPECT_EQ(*engine->lastRefreshAt(), first);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return engine->lastRefreshAt() != first; }, 30000));
    EXPECT_EQ(*engine->lastRefreshAt(), first.addSecs(600));
    EXPECT_TRUE(pushes.contains(5.0));

    // Turning vitals off ends the loop; its pending sleep is cancelled.
    ASSERT_TRUE(waitUntil([&] { return clock->pendingCount() == 1; }, 30000));
    UserDefaults::standard().setBool(VitalsEngine::enabledKey, false);
    engine->applySettings();
    EXPECT_FALSE(engine->isPolling());
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(VitalsEngineTest, TheFocusMapNeedsThreeHoursOfEvidenceAndIsWrittenOnlyWhenItChanges)
{
    // Ninety minutes of work today: too little, today's file is not touched.
    writeTimeline(utc(2026, 3, 10, 9), {sample(utc(2026, 3, 10, 9), "org.gnome.TextEditor"),
                                        sample(utc(2026, 3, 10, 10), "org.gnome.Terminal")});
    const QDateTime early = utc(2026, 3, 10, 10, 30);
    awaitTask(engine->refreshFocusWindows(early));
    EXPECT_FALSE(files().loadDay("2026-03-10"));

    // Yesterday's four hours make the map; it goes into today's record only.
    writeTimeline(utc(2026, 3, 9, 9), {sample(utc(2026, 3, 9, 9), "org.gnome.TextEditor"),
                                       sample(utc(2026, 3, 9, 10), "org.gnome.Terminal"),
                                       sample(utc(2026, 3, 9, 11), "org.gnome.TextEditor"),
                                       sample(utc(2026, 3, 9, 12), "org.gnome.Terminal"),
                                       sample(utc(2026, 3, 9, 13), "spotify")});
    awaitTask(engine->refreshFocusWindows(early));
    const std::optional<DailyVitals> today = files().loadDay("2026-03-10");
    ASSERT_TRUE(today);
    EXPECT_FALSE(today->focusWindows.isEmpty());
    EXPECT_EQ(today->device, "mac");
    EXPECT_EQ(today->updatedAt, early);
    EXPECT_FALSE(files().loadDay("2026-03-09"));

    // The same map again: no write, the stamp stays.
    awaitTask(engine->refreshFocusWindows(early));
    EXPECT_EQ(files().loadDay("2026-03-10")->updatedAt, early);

    engine->reloadHistory(early);
    EXPECT_EQ(engine->focusWindows(), today->focusWindows);
}

TEST_F(VitalsEngineTest, FocusSessionsGoToTheDayTheyStartedAndReplaceTheirOwnId)
{
    const QUuid id = QUuid::createUuid();
    FocusSession late{id, utc(2026, 3, 9, 23, 50), utc(2026, 3, 10, 0, 20), "solm", 2, 1};
    const QDateTime now = utc(2026, 3, 10, 0, 21);
    engine->recordFocusSession(late, now);
    late.handledCount = 3;
    engine->recordFocusSession(late, now.addSecs(5));
    FocusSession earlier{QUuid::createUuid(), utc(2026, 3, 9, 8), utc(2026, 3, 9, 9), "solm", 0, 0};
    engine->recordFocusSession(earlier, now.addSecs(10));

    const std::optional<DailyVitals> day = files().loadDay("2026-03-09");
    ASSERT_TRUE(day);
    ASSERT_EQ(day->focusSessions.size(), 2);
    EXPECT_EQ(day->focusSessions[0].id, earlier.id);
    EXPECT_EQ(day->focusSessions[1].id, id);
    EXPECT_EQ(day->focusSessions[1].handledCount, 3);
    EXPECT_EQ(day->device, "mac");
    EXPECT_FALSE(files().loadDay("2026-03-10"));
    EXPECT_EQ(pushes.count(3.0), 3);
    EXPECT_EQ(engine->ledger().current.sessionCount, 2);
}

TEST_F(VitalsEngineTest, MealsStayInTimeOrderAndEqualTimesInArrivalOrder)
{
    DailyVitals day = VitalsDayFiles::emptyDay("2026-03-10", utc(2026, 3, 10, 7));
    const auto meal = [](const char* label, const QDateTime& at) {
        MealEntry m;
        m.id = QUuid::createUuid();
        m.at = at;
        m.label = QString::fromLatin1(label);
        m.calories = 500;
        m.loggedBy = "mac";
        return m;
    };
    VitalsEngine::appendMeal(meal("lunch", utc(2026, 3, 10, 12)), day, utc(2026, 3, 10, 12, 5));
    VitalsEngine::appendMeal(meal("coffee", utc(2026, 3, 10, 12)), day, utc(2026, 3, 10, 12, 6));
    VitalsEngine::appendMeal(meal("breakfast", utc(2026, 3, 10, 8)), day, utc(2026, 3, 10, 12, 7));
    ASSERT_EQ(day.meals.size(), 3);
    EXPECT_EQ(day.meals[0].label, "breakfast");
    EXPECT_EQ(day.meals[1].label, "lunch");
    EXPECT_EQ(day.meals[2].label, "coffee");
    EXPECT_EQ(day.updatedAt, utc(2026, 3, 10, 12, 7));
}

TEST_F(VitalsEngineTest, RingSummaryAndSnapshotFollowTodaysRecord)
{
    const QDateTime now = utc(2026, 3, 10, 14);
    engine->reloadHistory(now);
    EXPECT_FALSE(engine->ringScore());
    EXPECT_EQ(engine->ringLabel(), VitalsScoring::readinessLabel(std::nullopt));
    EXPECT_FALSE(engine->receivedMetricsSummary());

    DailyVitals today = measuredDay("2026-03-10", now);
    today.scores.readiness = 55;
    today.scores.liveFocus = 72;
    today.metrics.restingHeartRate.reset();
    today.metrics.dietaryEnergyKcal = 1850;
    files().saveDay(today);
    DailyVitals mealsOnly = VitalsDayFiles::emptyDay("2026-03-09", now);
    files().saveDay(mealsOnly);
    engine->reloadHistory(now);
    EXPECT_EQ(engine->ringScore(), 72);
    EXPECT_EQ(engine->ringLabel(), VitalsScoring::focusLabel(72));
    EXPECT_EQ(engine->receivedMetricsSummary(), QStringLiteral("Sleep · Activity · Meals"));
    ASSERT_TRUE(engine->lastPublishedSnapshot());
    EXPECT_TRUE(engine->lastPublishedSnapshot()->isLive);
    EXPECT_EQ(engine->lastPublishedSnapshot()->sleepMinutes, 440);
    ASSERT_TRUE(VitalsSnapshotStore::read());
    EXPECT_EQ(VitalsSnapshotStore::read()->ringScore, 72);

    // A newer day holding only meals is not the latest measured day.
    DailyVitals tomorrow = VitalsDayFiles::emptyDay("2026-03-11", now);
    files().saveDay(tomorrow);
    engine->reloadHistory(utc(2026, 3, 11, 9));
    ASSERT_TRUE(engine->latestMeasuredDay());
    EXPECT_EQ(engine->latestMeasuredDay()->day, "2026-03-10");
    EXPECT_FALSE(engine->ringScore());
}

TEST_F(VitalsEngineTest, LoopsClosedCountDoneToDosOfTheLastWeeks)
{
    std::unique_ptr<ModelContainer> container = ModelContainer::open(home().dataHome() + "/loops.store");
    ASSERT_TRUE(container);
    engine->setContainerSource([&container] { return container.get(); });
    const QDateTime now = utc(2026, 3, 10, 14);
    const auto add = [&](TaskState state, const QDateTime& updated) {
        auto* task = new TodoTask("t", "d", TaskActionKind::research, "", "user", updated);
        task->setState(state);
        container->mainContext()->insert(task);
        task->setUpdatedAt(updated);
    };
    add(TaskState::done, now.addDays(-3));
    add(TaskState::done, now.addDays(-10));
    add(TaskState::done, now.addDays(-7));
    add(TaskState::open, now.addDays(-1));
    container->mainContext()->save();
    engine->reloadHistory(now);
    EXPECT_EQ(engine->countLoopsClosed(7, now), 2);
    EXPECT_EQ(engine->ledger().current.loopsClosed, 2);
    EXPECT_EQ(engine->ledger().previous.loopsClosed, 1);
}

TEST_F(VitalsEngineTest, AdviceChecksTheKeyFirstThenThreeMeasuredDays)
{
    auto keys = std::make_shared<MemorySecretBackend>();
    installSecretBackend(keys);
    const QDateTime now = utc(2026, 3, 10, 14);
    files().saveDay(measuredDay("2026-03-08", now));
    files().saveDay(measuredDay("2026-03-09", now));
    engine->reloadHistory(now);

    awaitTask(engine->requestAdvice());
    EXPECT_EQ(engine->statusMessage(), VitalsEngine::noKeyText());

    KeychainStore::save(QStringLiteral("sk-ant-vitals"), ApiKeyKind::anthropic);
    awaitTask(engine->requestAdvice());
    EXPECT_EQ(engine->statusMessage(), VitalsEngine::threeDaysText());
    EXPECT_FALSE(engine->isCoaching());

    // A third day: the coach is asked; a 500 shows its message, the advice stays absent.
    FakeHttpServer anthropic;
    ASSERT_TRUE(anthropic.listen());
    UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"overloaded"}})", 500));
    const QJsonObject advice{{"headline", "Sleep first"},
                             {"sleepAdvice", QJsonArray{"Bed by 23:00"}},
                             {"focusAdvice", QJsonArray{"Deep work at 9"}},
                             {"oneThing", "Walk"}};
    anthropic.enqueue("POST", "/v1/messages",
                      HttpReply::json(QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                                       {"type", "tool_use"},
                                                                       {"name", "write_vitals_advice"},
                                                                       {"input", advice}}}}})
                                          .toJson(QJsonDocument::Compact)));
    files().saveDay(measuredDay("2026-03-10", now));
    engine->reloadHistory(now);
    awaitTask(engine->requestAdvice());
    EXPECT_FALSE(engine->coach());
    ASSERT_TRUE(engine->statusMessage());
    EXPECT_NE(engine->statusMessage(), VitalsEngine::threeDaysText());

    awaitTask(engine->requestAdvice());
    ASSERT_TRUE(engine->coach());
    EXPECT_EQ(engine->coach()->headline, "Sleep first");
    EXPECT_FALSE(engine->statusMessage());
    EXPECT_TRUE(QFile::exists(files().folder() + "/coach.json"));
    installSecretBackend(nullptr);
}

} // namespace
