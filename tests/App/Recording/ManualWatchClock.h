/*
 * Stands in for real time: schedule() files a wake-up under a due time counted in milliseconds
 * from a fixed start, and advanceTo() sets the time and runs what has fallen due. The alarm handed
 * out and the list share one entry, so destroying the alarm cancels the wake-up while the entry
 * stays in the list.
 */
#pragma once

#include "App/Recording/MeetingRosterWatcher.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ovik::test {

// A clock that moves only when the test says so.
class ManualWatchClock final : public WatchClock {
public:
    struct Entry {
        qint64 dueMs;
        std::function<void()> wake;
        bool cancelled = false;
    };
    class EntryAlarm final : public Alarm {
    public:
        explicit EntryAlarm(std::shared_ptr<Entry> e) : m_entry(std::move(e)) {}
        ~EntryAlarm() override { m_entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::unique_ptr<Alarm> schedule(std::chrono::milliseconds delay, std::function<void()> wake) override
    {
        auto e = std::make_shared<Entry>(Entry{m_nowMs + delay.count(), std::move(wake)});
        m_entries.append(e);
        return std::make_unique<EntryAlarm>(e);
    }
    QDateTime now() const override { return m_base.addMSecs(m_nowMs); }

    std::optional<qint64> nextDue() const
    {
        std::optional<qint64> due;
        for (const auto& e : m_entries)
            if (!e->cancelled && (!due || e->dueMs < *due))
                due = e->dueMs;
        return due;
    }
    void advanceTo(qint64 ms)
    {
        m_nowMs = ms;
        // Walks a copy, since a wake may call schedule() and append to m_entries. Due entries run
        // in the order they were scheduled, not by due time.
        for (const auto& e : QList<std::shared_ptr<Entry>>(m_entries)) {
            if (!e->cancelled && e->dueMs <= ms) {
                // Set before the call, so that an entry wakes at most once.
                e->cancelled = true;
                e->wake();
            }
        }
    }
    qint64 elapsedMs() const { return m_nowMs; }

private:
    QDateTime m_base = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    qint64 m_nowMs = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

} // namespace ovik::test
