#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class RecordingSession;

// The record screen's side of the hub: the recorder it shows, the colour of
// the worn skin, and its start and stop buttons. The screen keeps no
// recording state; everything it shows lives in the recorder.
class RecordScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* coordinator READ coordinator NOTIFY coordinatorChanged)
    Q_PROPERTY(QColor midColor READ midColor NOTIFY midColorChanged)

public:
    struct Hooks {
        // The recorder (phase, startedAt, liveTranscript, roughNotes,
        // includeSystemAudio, errorMessage).
        QObject* coordinator = nullptr;
        // Starts it in the transcription setting's locale and hints, with no
        // meeting application and the participants it already holds.
        std::function<QCoro::Task<>()> start;
        // Stops it into the store with the given owner name; the saved
        // recording, or null when nothing was saved.
        std::function<QCoro::Task<RecordingSession*>(QString ownerName)> stop;
        // Receives a saved recording (the main window opens it).
        std::function<void(RecordingSession*)> onSaved;
    };

    // No default constructor: QML would make its own instead of asking
    // create() for the hub's.
    explicit RecordScreen(QObject* parent);
    ~RecordScreen() override;

    // The hub's instance; without one, a private one with no recorder.
    static RecordScreen* create(QQmlEngine*, QJSEngine*);

    void setHooks(Hooks hooks);

    QObject* coordinator() const { return m_coordinator; }
    // The worn skin's middle tone, read when the screen is made.
    QColor midColor() const { return m_midColor; }
    Q_INVOKABLE void refreshSkin();

    // The plain setting "ownerName", "Me" when absent (not the account's).
    static QString ownerNameSetting();

    // The buttons. Stop hands a saved recording to onSaved and announces it.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    QCoro::Task<RecordingSession*> stopAndHandOn();

signals:
    void coordinatorChanged();
    void midColorChanged();
    void saved(QObject* session);

private:
    QPointer<QObject> m_coordinator;
    QColor m_midColor;
    Hooks m_hooks;
};

} // namespace ovik
