#pragma once

#include "App/Companion/CompanionClock.h"
#include "App/Companion/CompanionRandom.h"

#include <QList>
#include <QPair>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace ovik::test {

// Time that moves only when a test advances it. Waits fire in the order of
// their deadlines (ties in the order they were scheduled).
class ManualClock : public CompanionClock {
public:
    qint64 nowMs() const override { return m_now; }
    int localHour() const override { return m_hour; }
    void setLocalHour(int hour) { m_hour = hour; }

    quint64 schedule(qint64 ms, std::function<void()> fire) override
    {
        const quint64 id = m_nextId++;
        m_pending.emplace(std::make_pair(m_now + std::max<qint64>(ms, 0), id), std::move(fire));
        return id;
    }
    void unschedule(quint64 id) override
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->first.second == id) {
                m_pending.erase(it);
                return;
            }
    }

    // Runs every wait that falls due within `ms`, each at its own time.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
            auto node = m_pending.extract(m_pending.begin());
            m_now = node.key().first;
            node.mapped()();
        }
        m_now = target;
    }
    void advanceTo(qint64 ms) { advance(ms - m_now); }
    size_t pending() const { return m_pending.size(); }

private:
    qint64 m_now = 0;
    int m_hour = 12;
    quint64 m_nextId = 1;
    std::map<std::pair<qint64, quint64>, std::function<void()>> m_pending;
};

// Draws a test writes down in advance. A uniform draw returns a + f × (b − a)
// for the next scripted fraction f (or the fraction fixed for that range);
// one-of draws and signs return the next scripted value. An empty script
// gives fraction 0, index 0 and +1. Every draw is logged.
class ScriptedRandom : public CompanionRandom {
public:
    double uniform(double a, double b) override
    {
        log.append(QStringLiteral("uniform(%1,%2)").arg(a).arg(b));
        for (const auto& [range, fraction] : fixed)
            if (range.first == a && range.second == b)
                return a + fraction * (b - a);
        double f = 0;
        if (!fractions.empty()) {
            f = fractions.front();
            fractions.pop_front();
        }
        return a + f * (b - a);
    }
    int oneOf(int n) override
    {
        log.append(QStringLiteral("oneOf(%1)").arg(n));
        int value = 0;
        if (!indices.empty()) {
            value = indices.front();
            indices.pop_front();
        }
        return std::clamp(value, 0, std::max(n - 1, 0));
    }
    int sign() override
    {
        log.append(QStringLiteral("sign"));
        int value = 1;
        if (!signs.empty()) {
            value = signs.front();
            signs.pop_front();
        }
        return value;
    }

    // A fixed fraction for every draw in [a, b].
    void fix(double a, double b, double fraction) { fixed.push_back({{a, b}, fraction}); }

    std::deque<double> fractions;
    std::deque<int> indices;
    std::deque<int> signs;
    std::vector<std::pair<std::pair<double, double>, double>> fixed;
    QStringList log;
};

} // namespace ovik::test
