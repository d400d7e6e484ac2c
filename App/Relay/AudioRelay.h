#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class GitHubRelay;
class RecordingSession;

// Moves one recording's channel files between the user's devices through
// the relay folder "audio/<uid>", on demand: the device that recorded it
// uploads, another device that received the transcript downloads them into
// its sessions folder and attaches them to the recording. The playback bar
// starts both and shows `activity`.
//
// One shared instance on the main thread. The progress texts are English
// only; the lines that say what a download could not bring (no audio in the
// relay, only some of the channel files) are in both languages.
class AudioRelay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // uid (directoryName) → {"state": "working"|"done"|"failed", "text": …}.
    Q_PROPERTY(QVariantMap activity READ activityValue NOTIFY activityChanged)

public:
    // The largest file that travels: 90 MiB.
    static constexpr qint64 defaultSizeLimit = 90LL * 1024 * 1024;

    struct Activity {
        enum class State { idle, working, done, failed };
        State state = State::idle;
        QString text;
        friend bool operator==(const Activity&, const Activity&) = default;
    };

    static AudioRelay& shared();
    static void setSharedForTesting(AudioRelay* instance);
    static AudioRelay* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit AudioRelay(QObject* parent);

    // Default: GitHubRelay::fromSettings().
    void setRelayFactory(std::function<std::optional<GitHubRelay>()> factory);
    // Default: sessionsDirectory() of the current account.
    void setSessionsFolder(std::function<QString()> folder);
    // Lowered by tests; default 90 MiB.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }
    qint64 sizeLimit() const { return m_sizeLimit; }

    // Upload and download of one recording; the outcome is published in
    // `activity` under its directoryName. Never fail. An upload sends only
    // the files the relay does not already hold byte for byte (its listing's
    // git blob sha), so audio downloaded from it is never sent back.
    QCoro::Task<> upload(RecordingSession* session);
    QCoro::Task<> download(RecordingSession* session);
    // The same started from a view, not awaited.
    Q_INVOKABLE void startUpload(QObject* session);
    Q_INVOKABLE void startDownload(QObject* session);

    Activity activity(const QString& uid) const { return m_activity.value(uid); }
    QVariantMap activityValue() const;

signals:
    void activityChanged();

private:
    friend class AudioRelayTasks;
    void setActivity(const QString& uid, Activity::State state, const QString& text);

    std::function<std::optional<GitHubRelay>()> m_relayFactory;
    std::function<QString()> m_sessionsFolder;
    qint64 m_sizeLimit = defaultSizeLimit;
    QHash<QString, Activity> m_activity;
};

} // namespace ovik
