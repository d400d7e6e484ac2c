/*
 * Funnels QML calls and URL commands into two coroutines, startRecording and stopRecording, which
 * drive the one coordinator. A stop saves through the store of the service hub and resets the
 * coordinator if it is not idle afterwards. Both pointers are borrowed: the service hub owns the
 * coordinator as well as this object.
 */
#include "App/Recording/RecordingHub.h"

#include "App/AppServices.h"
#include "App/Shared/OwnerName.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "Core/Clock.h"
#include "Store/ModelContainer.h"
#include "Store/RecordingSession.h"

#include <QJSEngine>
#include <QPointer>
#include <QVariantMap>

namespace ovik {

void installRecordingFeature(AppServices& hub);

RecordingHub::RecordingHub(AppServices& hub, RecordingCoordinator& coordinator, QObject* parent)
    : QObject(parent), m_hub(&hub), m_coordinator(&coordinator)
{
}

RecordingHub::~RecordingHub() = default;

// QML may ask for the singleton before the feature is installed, so it is installed here on
// demand; a later install finds the hub and returns at once.
RecordingHub* RecordingHub::create(QQmlEngine*, QJSEngine*)
{
    AppServices& hub = AppServices::shared();
    if (!hub.find<RecordingHub>())
        installRecordingFeature(hub);
    RecordingHub* recording = hub.find<RecordingHub>();
    // The service hub already owns this object through a unique_ptr; without this the QML engine
    // could delete it too.
    QJSEngine::setObjectOwnership(recording, QJSEngine::CppOwnership);
    return recording;
}

QCoro::Task<> RecordingHub::startRecording(QList<MeetingParticipant> participants, std::optional<QString> meetingApp)
{
    m_coordinator->setPlannedParticipants(participants);
    const SpeechLocale locale = SpeechLocale::fromIdentifier(transcriptionLocaleIdentifier());
    // The device's recording state reaches the relay once the relay exists.
    QCoro::Task<> starting = m_coordinator->start(locale, transcriptionLanguageHints(), meetingApp);
    co_await starting;
}

QCoro::Task<RecordingSession*> RecordingHub::stopRecording()
{
    QPointer<RecordingCoordinator> coordinator(m_coordinator);
    ModelContainer* container = m_hub->container();
    if (!container) {
        m_coordinator->teardown();
        co_return nullptr;
    }
    // Runs from the timer or after the stop. The guarded pointer covers a coordinator destroyed in
    // the meantime.
    const auto resetUnlessIdle = [coordinator] {
        if (coordinator && coordinator->phase() != RecordingCoordinator::Phase::idle)
            coordinator->teardown();
    };
    // Armed before the stop is awaited, so a stop that hangs is still cut short after 40 seconds.
    // The teardown does not lose the recording, because the coordinator's stop works from its own
    // copies.
    const std::shared_ptr<ClockTimer> safety = Clock::shared().after(stopSafetySeconds, this, resetUnlessIdle);
    QPointer<AppServices> hub(m_hub);
    QCoro::Task<RecordingSession*> stopping = coordinator->stop(container->mainContext(), resolvedOwnerName());
    RecordingSession* session = co_await stopping;
    if (session && hub)
        hub->setSessionToOpen(session);
    // The safety check runs now rather than later.
    safety->cancel();
    resetUnlessIdle();
    co_return session;
}

void RecordingHub::start(const QVariantList& participants, const QString& meetingApp)
{
    QList<MeetingParticipant> list;
    for (const QVariant& entry : participants) {
        const QVariantMap map = entry.toMap();
        const QString email = map.value(QStringLiteral("email")).toString();
        list.append(MeetingParticipant::make(map.value(QStringLiteral("name")).toString(),
                                             email.isEmpty() ? std::nullopt : std::optional<QString>(email),
                                             MeetingParticipant::Origin::typed));
    }
    // The returned task is dropped on purpose: a QCoro task runs at once and carries on without
    // its handle, so QML gets control back at the first suspension.
    startRecording(list, meetingApp.isEmpty() ? std::nullopt : std::optional<QString>(meetingApp));
}

void RecordingHub::stop()
{
    stopRecording();
}

void RecordingHub::handleCommand(const QString& command)
{
    if (command == QLatin1String("record")) {
        // A "record" that arrives while a recording runs or is still stopping is ignored.
        if (m_coordinator->phase() == RecordingCoordinator::Phase::idle)
            startRecording({}, std::nullopt);
    } else if (command == QLatin1String("stop")) {
        stopRecording();
    }
}

} // namespace ovik
