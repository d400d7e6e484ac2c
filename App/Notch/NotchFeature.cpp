// Hands the notch to the service hub: the agent lives as long as the hub;
// the panel comes up in the bootstrap's first step unless OVIK_NO_NOTCH is
// set. The meeting detector's announcements, the chat hotkey, the start-up
// notice, the self-test switches and the notices and celebrations of the
// other features (inbound work, proposals, finished to-dos, finished meeting
// notes, the vault import, SOLM) all reach the notch through the agent.
#include "App/AppServices.h"
#include "App/Focus/SolmEngine.h"
#include "App/Inbound/AmbientOps.h"
#include "App/Inbound/ProposalEngine.h"
#include "App/Memory/ObsidianImporter.h"
#include "App/Notch/NotchAgent.h"
#include "App/Notch/NotchWindowController.h"
#include "App/Recording/MeetingDetector.h"
#include "App/Relay/RelaySync.h"
#include "App/Todos/TaskEngine.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace ovik {

namespace {

// The automatic vault import as the relay pass runs it, with its notice at
// the notch.
void showVaultImportNotices(QPointer<NotchAgent> agent)
{
    RelaySync::shared().setTickJob(RelaySync::TickJob::vaultImport,
                                   [agent](ModelContext& context, QDateTime now) -> QCoro::Task<> {
                                       const std::optional<ObsidianImporter::Notice> notice =
                                           ObsidianImporter::autoImportIfDue(context, now, UserDefaults::standard());
                                       if (notice && agent)
                                           agent->setMode(NotchAgent::Mode::notice(notice->text), notice->seconds);
                                       co_return;
                                   });
}

} // namespace

void installNotchFeature(AppServices& hub)
{
    NotchAgent& agent = hub.own(std::make_unique<NotchAgent>(hub));
    QPointer<NotchAgent> weakAgent(&agent);
    QPointer<AppServices> weakHub(&hub);

    // A screenshot the user has just taken: the notch offers to read it
    // (only with a panel on screen to offer it in).
    hub.onScreenshotTaken([weakHub, weakAgent](const QUrl& url) {
        if (weakAgent && weakHub && weakHub->notchWindow())
            weakAgent->offerScreenshot(url);
    });

    // The meeting detector's announcement shows the prompt; a refused one
    // (or one with no panel to show it in) lets the detector release it.
    hub.own(std::make_unique<MeetingPromptHook>(MeetingPromptHook{[weakHub, weakAgent](const QString& label) {
        if (!weakAgent || !weakHub || !weakHub->notchWindow())
            return false;
        weakAgent->promptMeeting(label);
        return weakAgent->mode() == NotchAgent::Mode::meetingPrompt(label);
    }}));

    hub.onBootstrap(AppServices::BootstrapStep::notchPanel, [weakHub, weakAgent] {
        if (!weakHub || !weakAgent || weakHub->hasEnvironment("OVIK_NO_NOTCH"))
            return;
        weakHub->setNotchWindow(std::make_unique<NotchWindowController>(*weakHub, *weakAgent));
    });

    // The chat hotkey reads the screen into a notch chat; without a panel
    // there is no chat to show it in, and the hotkey does nothing here.
    hub.onBootstrap(AppServices::BootstrapStep::chatHotkey, [weakHub, weakAgent] {
        if (!weakHub)
            return;
        QObject::connect(weakHub.data(), &AppServices::chatHotkeyTriggered, weakHub.data(), [weakHub, weakAgent] {
            if (!weakHub || !weakAgent || !weakHub->notchWindow())
                return;
            weakAgent->setMode(NotchAgent::Mode::of(NotchAgent::Kind::readingCapture), 80);
            weakAgent->captureScreenForChat();
        });
    });

    // The start-up or missing-key notice at the notch (the home window's
    // banner keeps it when there is no panel).
    hub.onBootstrap(AppServices::BootstrapStep::notice, [weakHub, weakAgent] {
        if (!weakHub || !weakAgent || !weakHub->notchWindow() || weakHub->bootNotice().isEmpty())
            return;
        const bool startup = weakHub->startupNotice().has_value();
        weakAgent->setMode(NotchAgent::Mode::notice(weakHub->bootNotice()), startup ? 10 : 8);
    });

    hub.onSwitch("OVIK_SELFTEST_IMAGE", [weakAgent](const QByteArray& value) {
        if (weakAgent)
            weakAgent->acceptScreenshot(QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(value)).absoluteFilePath()));
    });
    hub.onSwitch("OVIK_SELFTEST_CHAT", [weakAgent](const QByteArray& value) {
        const QString path = QString::fromLocal8Bit(value);
        QFile file(path);
        if (!weakAgent || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        weakAgent->chatAboutScreen(bytes, QStringLiteral("image/jpeg"));
    });
    hub.onSwitch("OVIK_SELFTEST_DASHBOARD", [weakAgent](const QByteArray&) {
        if (weakAgent)
            weakAgent->openDashboardIfResting();
    });

    // Notices and celebrations of the other features.
    const auto notice = [weakAgent](const QString& text, double seconds) {
        if (weakAgent)
            weakAgent->setMode(NotchAgent::Mode::notice(text), seconds);
    };
    const auto celebration = [weakAgent](const QString& text) {
        if (weakAgent)
            weakAgent->celebrate(text);
    };
    QObject::connect(&AmbientOps::shared(), &AmbientOps::notice, &agent, notice);
    QObject::connect(&AmbientOps::shared(), &AmbientOps::celebration, &agent, celebration);
    QObject::connect(&ProposalEngine::shared(), &ProposalEngine::notice, &agent, notice);
    QObject::connect(&ProposalEngine::shared(), &ProposalEngine::celebration, &agent, celebration);
    QObject::connect(&TaskEngine::shared(), &TaskEngine::runDone, &agent, celebration);
    agent.takeNotesReadyCelebrations();
    showVaultImportNotices(weakAgent);

    // SOLM announces its start and its end.
    SolmEngine& solm = SolmEngine::shared();
    QObject::connect(&solm, &SolmEngine::isActiveChanged, &agent,
                     [weakAgent, engine = QPointer<SolmEngine>(&solm), last = solm.isActive()]() mutable {
                         if (!engine || engine->isActive() == last)
                             return;
                         last = engine->isActive();
                         if (weakAgent)
                             weakAgent->announceSolm(last);
                     });
}

} // namespace ovik
