#pragma once

#include "Core/MeetingNotes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ParticipantPrep;

// The participants window's side of the hub: opening it on the hub's one
// preparation for a detected meeting, and what its start and cancel do. The
// window (ParticipantsWindow.qml) listens to openRequested and
// closeRequested.
class ParticipantPrepService : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("App/Recording/ParticipantPrep.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ovik::ParticipantPrep* prep READ prep CONSTANT)
    Q_PROPERTY(QString meetingLabel READ meetingLabel NOTIFY requestChanged)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY requestChanged)

public:
    // Starts the recording of the meeting with its planned participants.
    using StartRecording =
        std::function<void(const QList<MeetingParticipant>& participants, const std::optional<QString>& meetingApp)>;

    explicit ParticipantPrepService(ParticipantPrep& prep, QObject* parent = nullptr);
    ~ParticipantPrepService() override;

    // The hub's instance; without one (a view tested on its own), a private
    // one with a preparation of its own.
    static ParticipantPrepService* create(QQmlEngine*, QJSEngine*);

    ParticipantPrep* prep() const { return &m_prep; }
    QString meetingLabel() const { return m_meetingLabel.value_or(QString()); }
    std::optional<QString> meetingApp() const { return m_meetingApp; }
    QString ownerName() const { return m_ownerName; }

    void setStartRecording(StartRecording start) { m_startRecording = std::move(start); }

    // Resets the preparation, takes the owner's name of the current
    // account, and asks for the window (centred, raised, activated).
    void open(const std::optional<QString>& meetingLabel, const std::optional<QString>& meetingApp);
    // The window's start: reads the participants, closes the window, then
    // starts the recording from the event loop.
    Q_INVOKABLE void start();
    // The window's cancel: closes it; the preparation stays as it is.
    Q_INVOKABLE void cancel();

signals:
    void requestChanged();
    void openRequested();
    void closeRequested();

private:
    ParticipantPrep& m_prep;
    std::optional<QString> m_meetingLabel;
    std::optional<QString> m_meetingApp;
    QString m_ownerName;
    StartRecording m_startRecording;
};

} // namespace ovik
