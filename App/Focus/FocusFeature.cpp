// Hands the focus engines to the service hub and the relay: the hub owns the
// SOLM engine and gives it the store; the vitals engine follows the stored
// settings from start-up (so its poll loop runs) and as the settings window
// changes them, joins the relay pass as its
// vitals step, and this device's presence follows SOLM periods.
#include "App/AppServices.h"
#include "App/DayLog/MorningBrief.h"
#include "App/DayLog/NightlyDigest.h"
#include "App/Focus/SolmEngine.h"
#include "App/Focus/VitalsEngine.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"
#include "Store/GitHubRelay.h"
#include "Vitals/ChronotypeProfile.h"
#include "Vitals/VitalsScoring.h"

#include <QPointer>

namespace ovik {

namespace {

// This device's status as the other devices see it: the SOLM start while a
// period runs, and whether the recorder is busy.
void publishPresence(AppServices& hub, const SolmEngine& solm)
{
    bool recording = false;
    if (RecordingCoordinator* coordinator = hub.find<RecordingCoordinator>())
        recording = coordinator->phase() != RecordingCoordinator::Phase::idle;
    DevicePresence::shared().updateStatus(solm.isActive() ? solm.startedAt() : std::nullopt, recording);
}

} // namespace

void installFocusFeature(AppServices& hub)
{
    // The one engine of the process, the same one the views reach (the
    // window may be loaded before the features are installed).
    SolmEngine& solm = SolmEngine::shared();
    solm.setPresencePublisher([hub = QPointer<AppServices>(&hub), engine = QPointer<SolmEngine>(&solm)] {
        if (hub && engine)
            publishPresence(*hub, *engine);
    });

    RelaySync::shared().setVitalsHooks({
        [] { return VitalsEngine::shared().isEnabled(); },
        [] { return VitalsEngine::shared().shareToRelay(); },
        [](GitHubRelay relay, QString device, bool share, QDateTime now) {
            VitalsEngine& vitals = VitalsEngine::shared();
            return VitalsEngine::syncRelay(std::move(relay), std::move(device), share, std::move(now),
                                           vitals.calendar(), vitals.defaults(), vitals.dayFiles());
        },
        [](QDateTime now) { VitalsEngine::shared().reloadHistory(now); },
    });

    // The daily note's insight request hears of today's readiness, last
    // night's sleep and the current focus period.
    NightlyDigest::shared().setVitalsSource([]() -> std::optional<NightlyDigest::VitalsContext> {
        const VitalsEngine& vitals = VitalsEngine::shared();
        NightlyDigest::VitalsContext context;
        if (const std::optional<DailyVitals>& today = vitals.today()) {
            if (today->scores.readiness)
                context.readiness = int(*today->scores.readiness);
            if (today->metrics.sleep)
                context.asleepMinutes = int(today->metrics.sleep->asleepMinutes);
        }
        context.solmMinutes = int(vitals.ledger().current.solmMinutes);
        context.absorbed = int(vitals.ledger().current.absorbed);
        return context;
    });

    // The morning brief tells of the readiness and the next golden hour of
    // the moment it fires.
    if (MorningBrief* brief = hub.find<MorningBrief>())
        brief->setVitalsSource([]() -> std::optional<MorningBrief::Vitals> {
            const VitalsEngine& vitals = VitalsEngine::shared();
            MorningBrief::Vitals v;
            if (const std::optional<FocusWindow> next = ChronotypeProfile::nextWindow(
                    vitals.focusWindows(), QDateTime::currentDateTimeUtc(), vitals.calendar(), 0.7, 30))
                v.nextWindowLabel = next->label();
            if (const std::optional<DailyVitals>& today = vitals.today(); today && today->scores.readiness) {
                v.readiness = int(*today->scores.readiness);
                v.readinessLabel = VitalsScoring::readinessLabel(today->scores.readiness);
            }
            return v;
        });

    hub.onStart(AppServices::StartStep::solmContainer, [engine = QPointer<SolmEngine>(&solm)](ModelContainer* container) {
        if (engine)
            engine->setContainer(container);
        // The stored vitals settings hold from the start, and the poll loop
        // runs while vitals are on.
        VitalsEngine::shared().applySettings();
    });

    // The settings window's vitals switches and interval take effect at once:
    // the engine reads them again and restarts or stops its poll loop.
    QObject::connect(&hub, &AppServices::settingChanged, &hub, [](const QString& key) {
        for (const char* setting : {VitalsEngine::enabledKey, VitalsEngine::pollMinutesKey,
                                    VitalsEngine::writeToHealthKey, VitalsEngine::shareToRelayKey})
            if (key == QLatin1String(setting))
                return VitalsEngine::shared().applySettings();
    });

    hub.onSwitch("OVIK_SELFTEST_SOLMREPORT", [engine = QPointer<SolmEngine>(&solm)](const QByteArray&) {
        if (engine)
            engine->loadSampleReport();
    });
}

} // namespace ovik
