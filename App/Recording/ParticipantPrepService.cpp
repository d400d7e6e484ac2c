/*
 * Ties the participants window to one preparation: open() empties it and asks for the window,
 * start() passes its list to the recording callback, and cancel() only closes the window.
 */
#include "App/Recording/ParticipantPrepService.h"

#include "App/AppServices.h"
#include "App/Shared/OwnerName.h"
#include "App/Recording/ParticipantPrep.h"

#include <QJSEngine>
#include <QTimer>

namespace ovik {

ParticipantPrepService::ParticipantPrepService(ParticipantPrep& prep, QObject* parent)
    : QObject(parent), m_prep(prep)
{
}

ParticipantPrepService::~ParticipantPrepService() = default;

ParticipantPrepService* ParticipantPrepService::create(QQmlEngine*, QJSEngine*)
{
    ParticipantPrepService* service = AppServices::shared().find<ParticipantPrepService>();
    if (!service) {
        // Function-local statics, so repeated calls without a registered service share one pair.
        static ParticipantPrep* ownPrep = new ParticipantPrep;
        static ParticipantPrepService* own = new ParticipantPrepService(*ownPrep);
        service = own;
    }
    // Keeps the QML engine from deleting an object that C++ owns.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

void ParticipantPrepService::open(const std::optional<QString>& meetingLabel,
                                  const std::optional<QString>& meetingApp)
{
    m_prep.reset();
    m_meetingLabel = meetingLabel;
    m_meetingApp = meetingApp;
    m_ownerName = resolvedOwnerName();
    emit requestChanged();
    emit openRequested();
}

void ParticipantPrepService::start()
{
    // Copied before closeRequested, whose listeners run inside the emit and could change the
    // preparation.
    const QList<MeetingParticipant> participants = m_prep.participants();
    const std::optional<QString> meetingApp = m_meetingApp;
    emit closeRequested();
    if (!m_startRecording)
        return;
    // With this as context, the call is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [start = m_startRecording, participants, meetingApp] { start(participants, meetingApp); });
}

void ParticipantPrepService::cancel()
{
    emit closeRequested();
}

} // namespace ovik
