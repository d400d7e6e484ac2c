#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ovik {

class ClockTimer;

// Holds the application's quit until what must end first has ended. Every
// quit short of a crash reaches the application object as one Quit event: a
// termination signal, the last window closing, a relaunch, Qt.quit() from a
// view. The filter on that event asks each registered step whether it has
// something to finish (a recording to save); when one has, the quit waits
// for all of them, at most `limitSeconds`, and then goes on. A quit asked for
// while one waits changes nothing.
class OrderlyQuit : public QObject {
    Q_OBJECT

public:
    static constexpr double limitSeconds = 5;

    struct Step {
        QString name;  // for the trace log
        // Whether the step has anything to finish now.
        std::function<bool()> needed;
        // Starts finishing; calls `done` once when finished.
        std::function<void(std::function<void()> done)> finish;
    };

    OrderlyQuit();
    ~OrderlyQuit() override;

    // The instance the application installs; replaceable in tests.
    static OrderlyQuit& shared();
    static void setSharedForTesting(OrderlyQuit* instance);

    void add(Step step);
    // Filters the Quit events of `application` (the application object; a
    // stand-in in tests) from now on.
    void install(QObject* application);
    // A quit waits for its steps now.
    bool isHolding() const { return m_holding; }

signals:
    // The quit has gone on: every step finished, or the limit passed.
    void released(bool allFinished);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release(bool allFinished);

    std::vector<Step> m_steps;
    // Guarded: the application object goes before this process-wide one.
    QPointer<QObject> m_application;
    std::shared_ptr<ClockTimer> m_limit;
    std::shared_ptr<int> m_waitingFor;
    bool m_holding = false;
    bool m_released = false;
};

} // namespace ovik
