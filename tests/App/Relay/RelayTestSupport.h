#pragma once

#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelayClock.h"
#include "App/Relay/RelaySync.h"
#include "Core/UserDefaults.h"
#include "Store/GitHubRelay.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include "FakeContentsApi.h"
#include "FakeHttpServer.h"
#include "TempHome.h"

#include <QDir>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace ovik::test {

// A relay clock that only moves when told: the current time is set by the
// test, and calls made "after" a delay run when advance() passes their time.
class ManualRelayClock final : public RelayClock {
public:
    explicit ManualRelayClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }

    std::shared_ptr<RelayTimer> after(double seconds, QObject* context, std::function<void()> action) override
    {
        auto timer = std::make_shared<Timer>();
        timer->due = m_elapsed + seconds;
        timer->sequence = m_sequence++;
        timer->context = context;
        timer->action = std::move(action);
        m_timers.push_back(timer);
        return timer;
    }

    // Moves both clocks on by `seconds`, running every call that falls due on
    // the way, in order of due time (a call made meanwhile that falls due
    // before the end runs too).
    void advance(double seconds)
    {
        const double end = m_elapsed + seconds;
        for (;;) {
            std::shared_ptr<Timer> next;
            for (const auto& timer : m_timers)
                if (timer->pending && timer->due <= end
                    && (!next || timer->due < next->due || (timer->due == next->due && timer->sequence < next->sequence)))
                    next = timer;
            if (!next)
                break;
            m_now = m_now.addMSecs(qint64((next->due - m_elapsed) * 1000));
            m_elapsed = next->due;
            next->pending = false;
            if (next->context)
                next->action();
        }
        m_now = m_now.addMSecs(qint64((end - m_elapsed) * 1000));
        m_elapsed = end;
        std::erase_if(m_timers, [](const auto& timer) { return !timer->pending; });
    }

    // Due times (seconds from the clock's start) of the calls still waiting.
    std::vector<double> pendingDueTimes() const
    {
        std::vector<double> due;
        for (const auto& timer : m_timers)
            if (timer->pending)
                due.push_back(timer->due);
        std::sort(due.begin(), due.end());
        return due;
    }
    double elapsed() const { return m_elapsed; }

private:
    struct Timer final : RelayTimer {
        double due = 0;
        quint64 sequence = 0;
        QPointer<QObject> context;
        std::function<void()> action;
        bool pending = true;
        void cancel() override { pending = false; }
        bool isPending() const override { return pending; }
    };

    QDateTime m_now;
    double m_elapsed = 0;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<Timer>> m_timers;
};

// One of the user's devices, in this process: its own store file, its own
// settings file, its own relay and heartbeat list, one repository shared
// with the others.
struct RelayDevice {
    RelayDevice(const QString& name, const TempHome& home, FakeHttpServer& server, FakeContentsApi& api,
                ManualRelayClock& clock)
        : settings(home.root() + QStringLiteral("/") + name + QStringLiteral("/settings.conf"))
    {
        QDir().mkpath(home.root() + QStringLiteral("/") + name);
        container = ModelContainer::open(home.root() + QStringLiteral("/") + name + QStringLiteral("/store.sqlite"));
        relay = std::make_unique<RelaySync>(nullptr);
        presence = std::make_unique<DevicePresence>(nullptr);
        presence->setRelaySync(relay.get());
        presence->setClock(&clock);
        relay->setSettings(settings);
        relay->setClock(&clock);
        relay->setPresence(presence.get());
        const QString token = api.token();
        const QString repo = api.repo();
        const QString base = server.baseUrl();
        relay->setRelayFactory([token, repo, base] { return std::optional<GitHubRelay>(GitHubRelay(token, repo, base)); });
        // The store is the relay's; its loop is started by the cases that need it.
        relay->start(container->mainContext());
        relay->stop();
    }

    ModelContext& context() { return *container->mainContext(); }
    GitHubRelay client(FakeContentsApi& api, FakeHttpServer& server) const
    {
        return GitHubRelay(api.token(), api.repo(), server.baseUrl());
    }

    UserDefaults settings;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<RelaySync> relay;
    std::unique_ptr<DevicePresence> presence;
};

} // namespace ovik::test
