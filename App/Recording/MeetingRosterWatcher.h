#pragma once

#include "App/Recording/RosterNameMapper.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ovik {

// The clock the roster watch sleeps on. Its waits count the time the
// computer spends asleep, so that a capture due while the lid was closed
// comes right after waking, not a sleep's length later.
class WatchClock {
public:
    virtual ~WatchClock() = default;

    // A pending wake-up; destroying it cancels the call.
    class Alarm {
    public:
        virtual ~Alarm() = default;
    };
    // Calls `wake` once on this thread after `delay`, unless the returned
    // alarm is destroyed first.
    virtual std::unique_ptr<Alarm> schedule(std::chrono::milliseconds delay, std::function<void()> wake) = 0;
    // The wall-clock time, for the snapshots' capture times.
    virtual QDateTime now() const = 0;

    // CLOCK_BOOTTIME through a timer file descriptor (a plain Qt timer stops
    // counting while the computer sleeps).
    static std::shared_ptr<WatchClock> boottime();
};

// While a meeting that includes the other side's audio is recorded, reads
// the meeting window's roster from time to time (after waits of 25, 90 and
// 240 seconds, then nine of 300 seconds) and keeps each answer with its
// capture time. The recording coordinator owns one and drives it through
// three hooks: start, stop and reset. GUI thread only.
class MeetingRosterWatcher {
public:
    explicit MeetingRosterWatcher(std::shared_ptr<WatchClock> clock = WatchClock::boottime());
    ~MeetingRosterWatcher();
    MeetingRosterWatcher(const MeetingRosterWatcher&) = delete;
    MeetingRosterWatcher& operator=(const MeetingRosterWatcher&) = delete;

    // The waits between captures.
    static const QList<std::chrono::seconds>& schedule();

    // Starts a watch for a new recording: nothing while a watch is stored
    // (running, or finished and not yet cleared) or when the setting
    // autoRosterCapture is false; otherwise empties the snapshots first.
    void start();

    // The recording coordinator's hooks.
    // At every recording start, before the watch (if any) starts: forgets
    // the snapshots of an earlier recording, so a stop hands on only its own.
    void beginRecording();
    // Cancels the running watch (a sleeping one ends at once) and clears it.
    void cancel();

    bool hasTask() const { return m_task != nullptr; }
    const QList<RosterSnapshot>& snapshots() const { return m_snapshots; }

    // Reads the roster once: the meeting window (or the screen) through the
    // roster model. Nothing without an Anthropic credential, without a
    // picture, when the model call fails, or when the roster names nobody.
    static QCoro::Task<std::optional<MeetingRoster>> captureRoster();
    static constexpr const char* rosterModel = "claude-haiku-4-5-20251001";
    static constexpr double maxDimension = 1600;

    // How a capture is made; replaceable in tests (default captureRoster).
    using Capture = std::function<QCoro::Task<std::optional<MeetingRoster>>()>;
    void setCaptureForTesting(Capture capture) { m_capture = std::move(capture); }

    struct Watch;

private:
    static QCoro::Task<> run(std::shared_ptr<Watch> watch);

    std::shared_ptr<WatchClock> m_clock;
    Capture m_capture;
    QList<RosterSnapshot> m_snapshots;
    std::shared_ptr<Watch> m_task;
    std::shared_ptr<bool> m_alive;
};

} // namespace ovik
