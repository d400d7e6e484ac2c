#pragma once

#include "Core/UserDefaults.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik {

// The morning brief: one desktop notification at a fixed hour every morning
// while the user has it on (settings "morningBriefEnabled", off when absent,
// and "morningBriefHour", 8 when absent or not an integer). The desktop's
// notification server keeps no schedule, so the program keeps it: the
// notification fires at the next local hh:00, checked each minute on the
// wall clock, and only while the program runs. Its body is composed when it
// fires, from the vitals of that moment.
//
// reschedule() brings the schedule in line with the settings: it drops the
// pending time, and when the brief is on and the notification server
// answers, sets the next one. A server that does not answer leaves the
// setting as it is and schedules nothing this time. Main thread only.
class MorningBrief : public QObject {
    Q_OBJECT
public:
    static constexpr const char* enabledKey = "morningBriefEnabled";
    static constexpr const char* hourKey = "morningBriefHour";
    static constexpr const char* identifier = "ovik-morning-brief";

    // What the body tells of the day.
    struct Vitals {
        std::optional<QString> nextWindowLabel;  // "09:00–10:00"
        std::optional<int> readiness;
        QString readinessLabel;  // in the current language
    };

    explicit MorningBrief(QObject* parent = nullptr);

    void setDefaults(const UserDefaults& defaults) { m_defaults = defaults; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setCalendar(const QTimeZone& calendar) { m_calendar = calendar; }
    void setVitalsSource(std::function<std::optional<Vitals>()> source) { m_vitals = std::move(source); }

    QCoro::Task<> reschedule();
    int storedBriefHour() const;
    // The time the next brief fires; none while nothing is scheduled.
    std::optional<QDateTime> nextFire() const { return m_nextFire; }
    // The minute's check: posts the brief when its time has come.
    void checkClock();

    static QString title();
    static QString body(const std::optional<Vitals>& vitals);
    QString morningBriefBody() const;

private:
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }
    QDateTime nextOccurrence(const QDateTime& after) const;

    UserDefaults m_defaults;
    QTimeZone m_calendar;
    std::function<QDateTime()> m_now;
    std::function<std::optional<Vitals>()> m_vitals;
    std::optional<QDateTime> m_nextFire;
    QTimer m_minute;
    int m_generation = 0;
};

} // namespace ovik
