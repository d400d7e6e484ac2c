// Hands the day log to the service hub: the engine starts with the store at
// the hub's day-log step and follows the settings window's day-tracker
// switches at once; the nightly digest runs after every pass of the relay
// loop (also without a relay repository).
#include "App/AppServices.h"
#include "App/DayLog/DayLogEngine.h"
#include "App/DayLog/MorningBrief.h"
#include "App/DayLog/NightlyDigest.h"
#include "App/DayLog/ScreenshotWatcher.h"
#include "Core/TraceLog.h"
#include "App/Relay/RelaySync.h"

#include <QElapsedTimer>

#include <memory>

namespace ovik {

namespace {

// The morning brief's clock under its self-test switch: each schedule
// starts it thirty seconds before the brief's hour of the local day, so that
// the minute's check after it posts the brief; it runs at the wall clock's
// pace.
class BriefSelfTestClock {
public:
    bool isOn() const { return m_on; }
    void turnOn() { m_on = true; }
    void restart(int hour)
    {
        const QDateTime local = QDateTime::currentDateTime();
        m_start = hour >= 0 && hour < 24
                      ? QDateTime(local.date(), QTime(hour, 0), QTimeZone::systemTimeZone()).addSecs(-30)
                      : local;
        m_since.start();
    }
    QDateTime now() const { return m_start.isValid() ? m_start.addMSecs(m_since.elapsed()) : QDateTime::currentDateTimeUtc(); }

private:
    bool m_on = false;
    QDateTime m_start;
    QElapsedTimer m_since;
};

QCoro::Task<> nightlyDigestOnTick(ModelContext& context, QDateTime now)
{
    QCoro::Task<> run = NightlyDigest::shared().runIfDue(context, std::move(now), QTimeZone::systemTimeZone());
    co_await run;
}

} // namespace

void installDayLogFeature(AppServices& hub)
{
    RelaySync::shared().setTickJob(RelaySync::TickJob::nightlyDigest, nightlyDigestOnTick);

    DayLogEngine& engine = DayLogEngine::shared();

    hub.onStart(AppServices::StartStep::dayLog, [engine = QPointer<DayLogEngine>(&engine)](ModelContainer* container) {
        if (engine)
            engine->start(container);
    });

    // The screenshots the user takes while the program runs: each batch of
    // new files and each file that settles go to the trace log, and each
    // file to the hub (the notch offers to read it).
    hub.onBootstrap(AppServices::BootstrapStep::screenshotWatcher, [hub = QPointer<AppServices>(&hub)] {
        if (!hub)
            return;
        ScreenshotWatcher& watcher = hub->own(std::make_unique<ScreenshotWatcher>([hub](const QUrl& url) {
            trace(QStringLiteral("screenshot: ") + url.fileName());
            if (hub)
                hub->screenshotTaken(url);
        }));
        QObject::connect(&watcher, &ScreenshotWatcher::batchSeen, &watcher, [](int count) {
            trace(QStringLiteral("screenshot watcher: %1 new").arg(count));
        });
        watcher.start();
    });

    // The morning brief: scheduled at start-up and again whenever its
    // settings change.
    MorningBrief& brief = hub.own(std::make_unique<MorningBrief>());
    const auto selfTestClock = std::make_shared<BriefSelfTestClock>();
    const auto reschedule = [brief = QPointer<MorningBrief>(&brief), selfTestClock] {
        if (!brief)
            return;
        if (selfTestClock->isOn())
            selfTestClock->restart(brief->storedBriefHour());
        [](MorningBrief* b) -> QCoro::Task<> {
            QCoro::Task<> run = b->reschedule();
            co_await run;
        }(brief.data());
    };
    hub.onStart(AppServices::StartStep::morningBrief, [reschedule](ModelContainer*) { reschedule(); });
    hub.onSwitch("OVIK_SELFTEST_MORNINGBRIEF", [brief = QPointer<MorningBrief>(&brief), selfTestClock,
                                                reschedule](const QByteArray&) {
        if (!brief)
            return;
        selfTestClock->turnOn();
        brief->setClock([selfTestClock] { return selfTestClock->now(); });
        reschedule();
    });
    QObject::connect(&hub, &AppServices::settingChanged, &brief, [reschedule](const QString& key) {
        if (key == QLatin1String(MorningBrief::enabledKey) || key == QLatin1String(MorningBrief::hourKey))
            reschedule();
    });

    QObject::connect(&hub, &AppServices::settingChanged, &engine, [engine = &engine](const QString& key) {
        for (const char* setting : {DayLogEngine::enabledKey, DayLogEngine::snapshotsKey, DayLogEngine::intervalKey,
                                    DayLogEngine::digestHourKey})
            if (key == QLatin1String(setting))
                return engine->applySettings();
        if (key == QLatin1String(NightlyDigest::enabledKey) || key == QLatin1String(NightlyDigest::hourKey))
            NightlyDigest::shared().reloadSettings();
    });
}

} // namespace ovik
