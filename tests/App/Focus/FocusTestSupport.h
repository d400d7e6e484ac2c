#pragma once

// Shared set-up of the focus tests: a temporary home (the day files, the day
// log and the settings live in it), English, a manual clock, a vitals engine
// of the test's own on the UTC calendar whose relay pushes are only counted.

#include "App/Focus/VitalsDayFiles.h"
#include "App/Focus/VitalsEngine.h"
#include "App/DayLog/DayLogEngine.h"
#include "Core/DayLog.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Vitals/DailyVitals.h"

#include "ManualClock.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace ovik::test {

inline QDateTime utc(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// A day with a few measures, as the phone sends it.
inline DailyVitals measuredDay(const QString& key, const QDateTime& updatedAt, const QString& device = "iphone")
{
    DailyVitals day;
    day.day = key;
    day.updatedAt = updatedAt;
    day.device = device;
    day.metrics.restingHeartRate = 58;
    day.metrics.steps = 8000;
    SleepSummary sleep;
    sleep.inBedMinutes = 470;
    sleep.asleepMinutes = 440;
    day.metrics.sleep = sleep;
    day.scores.readiness = 71;
    return day;
}

inline void writeTimeline(const QDateTime& day, const QList<DayLogTimelineEntry>& entries)
{
    const QString folder = DayLogEngine::dayFolder(day, QTimeZone::utc());
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/timeline.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    for (const DayLogTimelineEntry& entry : entries)
        file.write(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n');
}

inline DayLogTimelineEntry sample(const QDateTime& at, const QString& app)
{
    return DayLogTimelineEntry{at, app, app};
}

class FocusTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        clock = std::make_unique<ManualClock>(utc(2026, 3, 10, 14, 0));
        engine = std::make_unique<VitalsEngine>(nullptr);
        engine->setClock(clock.get());
        engine->setCalendar(QTimeZone::utc());
        engine->setPushScheduler([this](double seconds) { pushes.append(seconds); });
        engine->setContainerSource([] { return nullptr; });
        VitalsEngine::setSharedForTesting(engine.get());
    }
    void TearDown() override
    {
        VitalsEngine::setSharedForTesting(nullptr);
        engine.reset();
        clock.reset();
        TempHomeTest::TearDown();
    }

    VitalsDayFiles files() const { return engine->dayFiles(); }

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<VitalsEngine> engine;
    QList<double> pushes;
};

} // namespace ovik::test
