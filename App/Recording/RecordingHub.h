#pragma once

#include "Core/MeetingNotes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class AppServices;
class RecordingCoordinator;
class RecordingSession;

// How every surface other than the record screen starts and stops a
// recording: through the service hub's one recorder, with the settings'
// locale and hints on the way in, and on the way out the hub's store, the
// owner's name, a safety timer, and the saved recording opened in the main
// window. Reached from QML as the singleton RecordingHub.
class RecordingHub : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("App/Recording/RecordingCoordinator.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ovik::RecordingCoordinator* coordinator READ coordinatorPointer CONSTANT)

public:
    // After this long a stop that has not brought the recorder back to idle
    // is given up and the recorder reset.
    static constexpr double stopSafetySeconds = 40;

    RecordingHub(AppServices& hub, RecordingCoordinator& coordinator, QObject* parent = nullptr);
    ~RecordingHub() override;

    // The instance installed in the shared service hub.
    static RecordingHub* create(QQmlEngine*, QJSEngine*);

    RecordingCoordinator& coordinator() { return *m_coordinator; }
    RecordingCoordinator* coordinatorPointer() const { return m_coordinator; }

    // Sets the recorder's planned participants and starts it with the
    // locale and hints of the transcription setting.
    QCoro::Task<> startRecording(QList<MeetingParticipant> participants, std::optional<QString> meetingApp);
    // Stops into the hub's store; a returned recording becomes the one the
    // main window opens. Without a store the recorder is only reset.
    QCoro::Task<RecordingSession*> stopRecording();

    // For QML: participants as a list of {name, email} maps; an empty
    // meeting label means none.
    Q_INVOKABLE void start(const QVariantList& participants = {}, const QString& meetingApp = QString());
    Q_INVOKABLE void stop();

    // The URL commands: "record" starts from idle with no participants;
    // "stop" always reaches the stop.
    void handleCommand(const QString& command);

private:
    AppServices* m_hub;
    RecordingCoordinator* m_coordinator;
};

} // namespace ovik
