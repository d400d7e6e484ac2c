#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;

namespace ovik {

class HotkeyMonitor;
class ModelContainer;
class RecordingSession;

// The process-wide service hub: keeps the object store of this launch for
// code outside the views, owns the long-lived controllers that have no window
// of their own, starts them in a fixed order and reads the environment
// switches. One shared instance, created on first use, never destroyed.
class AppServices : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Store/RecordingSession.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString startupNotice READ startupNoticeText NOTIFY startupNoticeChanged)
    Q_PROPERTY(QString bootNotice READ bootNotice NOTIFY bootNoticeChanged)
    Q_PROPERTY(bool hasContainer READ hasContainer NOTIFY containerChanged)
    Q_PROPERTY(ovik::RecordingSession* sessionToOpen READ sessionToOpen WRITE setSessionToOpen NOTIFY sessionToOpenChanged)
    Q_PROPERTY(bool containerIsTemporary READ containerIsTemporary NOTIFY containerChanged)
    Q_PROPERTY(QString keyStoreNotice READ keyStoreNotice NOTIFY keysKeptChanged)
    Q_PROPERTY(QObject* floating READ floating NOTIFY floatingChanged)
    Q_PROPERTY(QObject* notchWindow READ notchWindow NOTIFY notchWindowChanged)

public:
    static AppServices& shared();
    // Replaces the shared hub (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(AppServices* hub);
    static AppServices* create(QQmlEngine*, QJSEngine*);

    // How the hub reads an environment switch: its value, or nothing when the
    // variable is absent (an empty value is present). Replaceable in tests.
    using EnvironmentReader = std::function<std::optional<QByteArray>(const char* name)>;

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit AppServices(QObject* parent);
    ~AppServices() override;

    ModelContainer* container() const { return m_container; }
    bool hasContainer() const { return m_container != nullptr; }
    // Whether this launch fell back to a store that lives in memory only.
    bool containerIsTemporary() const;

    // The recording the main window should open next; none when it was
    // deleted. Notifies only when another recording (by identity) is set.
    RecordingSession* sessionToOpen() const;
    void setSessionToOpen(RecordingSession* session);

    // The start-up notice in the language shown now.
    std::optional<QString> startupNotice() const;
    QString startupNoticeText() const { return startupNotice().value_or(QString()); }
    // Notifies only when the text differs from the stored one. A notice given
    // as a text maker is read again in the language shown at each read, so a
    // change of language in Settings changes it too.
    void setStartupNotice(const std::optional<QString>& notice);
    void setStartupNotice(std::function<QString()> notice);

    // The notice the bootstrap chose to show at start-up (the start-up notice,
    // else the missing-key notice, else empty), in the language shown now.
    QString bootNotice() const;
    // The missing-key notice is chosen at start-up; a key given since (in the
    // first-run story, in Settings) makes it untrue. Clears it then, so that
    // a view that shows it later shows nothing.
    Q_INVOKABLE void recheckMissingKeyNotice();

    // Whether this launch has a key store to keep API keys in (the entry
    // clears it when the desktop has none). Without one the start page says
    // so once: `keyStoreNotice` is then the notice in the current language,
    // otherwise empty.
    bool keysKept() const { return m_keysKept; }
    void setKeysKept(bool kept);
    QString keyStoreNotice() const;
    static QString keyStoreMissingNotice();

    // The floating orb's controller while the orb is on; null while it is
    // hidden or no feature makes one.
    QObject* floating() const { return m_floating.get(); }
    // Stores the switch under "floatingCompanion"; on makes the orb's
    // controller when there is none (an existing one stays), off drops it.
    Q_INVOKABLE void setFloatingCompanion(bool on);
    // Makes the orb's controller when there is none, without touching the
    // switch (the bootstrap's step).
    void showFloatingCompanion();
    // Whether the stored switch is on: absent, or anything but a boolean,
    // counts as on.
    static bool floatingCompanionEnabled();
    // The stored switch when it holds a boolean; absent otherwise.
    static std::optional<bool> storedFloatingCompanion();
    static constexpr const char* floatingCompanionKey = "floatingCompanion";
    // How the orb's controller is made (installed by the home feature).
    void onMakeFloatingCompanion(std::function<std::unique_ptr<QObject>(AppServices&)> make);

    // The notch panel's controller, once the bootstrap made it (never when
    // OVIK_NO_NOTCH is set); the main window shows the panel for it.
    QObject* notchWindow() const { return m_notchWindow.get(); }
    void setNotchWindow(std::unique_ptr<QObject> controller);
    // Whether the environment holds `name` (any value, the empty one too),
    // read through the hub's environment reader.
    bool hasEnvironment(const char* name) const { return env(name).has_value(); }

    HotkeyMonitor& hotkeyMonitor() { return *m_hotkeyMonitor; }
    // The application's one HTTP session, made on first use and installed as
    // the shared session every client sends through.
    QNetworkAccessManager* network();
    // Ends what must not outlive the application object: the HTTP session.
    // The application calls it before its application object goes.
    void shutDown();

    void setEnvironmentReader(EnvironmentReader reader);
    // Whether an Anthropic credential or an OpenAI key is present; replaceable
    // in tests.
    void setSummarizerKeyCheck(std::function<bool()> check);

    // Called once by the application entry with the store of this launch; the
    // bootstrap then runs from the event loop. `bootstrapDone` is emitted at
    // its end.
    void start(ModelContainer* container);
    void bootstrap();

    // What the feature folders hand the hub when the program installs them
    // (before start). The start runs its steps in this order, each step's
    // actions in the order they were added; the bootstrap likewise.
    enum class StartStep { relayLoop, morningBrief, passRetry, visionLog, solmContainer, dayLog };
    enum class BootstrapStep {
        notchPanel, floatingOrb, solmReport, taskRetry, meetingDetector, screenshotWatcher,
        chatHotkey,  // after the hub's own hotkey monitor has started
        notice,      // after bootNotice is set
    };
    void onStart(StartStep step, std::function<void(ModelContainer*)> action);
    void onBootstrap(BootstrapStep step, std::function<void()> action);
    // An environment switch read at the end of the bootstrap, in the fixed
    // order of switchNames(); the action gets the variable's value (an empty
    // value counts as set). One action per name; a later one replaces it.
    void onSwitch(const QByteArray& name, std::function<void(const QByteArray& value)> action);
    static const QList<QByteArray>& switchNames();

    // Long-lived engines of the features, owned by the hub and destroyed with
    // it, newest first. One object per type; find() gives nothing for a type
    // nobody installed.
    template <class T>
    T& own(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_owned.emplace_back(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(object)));
        return *raw;
    }
    template <class T>
    T* find() const
    {
        for (const auto& [type, object] : m_owned)
            if (type == std::type_index(typeid(T)))
                return static_cast<T*>(object.get());
        return nullptr;
    }

    // The commands of `ovik:` URLs ("record", "stop", and "connectors",
    // which posts "ovik.openConnectors"); anything else is ignored.
    Q_INVOKABLE void handleURL(const QString& url);

    // Opens the participants window for a meeting about to be recorded (the
    // meeting prompt's accept); the recording feature installs what it does.
    Q_INVOKABLE void openParticipantPrep(const QString& meetingLabel, const QVariant& meetingApp = QVariant());
    using ParticipantPrepOpener =
        std::function<void(const std::optional<QString>& meetingLabel, const std::optional<QString>& meetingApp)>;
    void onOpenParticipantPrep(ParticipantPrepOpener opener);

    // Posts a notification by name to every listener (for example
    // "ovik.openChatWindow", which opens the chat window), with what the
    // listener needs to know of it (for "ovik.openSettings.apiKeys", the
    // "field" to put the keyboard in: "openAI" or "anthropic").
    Q_INVOKABLE void postNotification(const QString& name, const QVariantMap& userInfo = QVariantMap());

    // Named actions other features offer without their headers (for example
    // "retryPasses"): one per name, a later one replaces it. `runAction`
    // returns whether an action of that name ran.
    void onAction(const QString& name, std::function<void()> action);
    Q_INVOKABLE bool hasAction(const QString& name) const;
    Q_INVOKABLE bool runAction(const QString& name);

    // A screenshot the user has just taken (the day log's watcher reports
    // it) goes to the handler set here (the notch, which offers to read it);
    // without one nothing happens.
    void onScreenshotTaken(std::function<void(const QUrl&)> handler);
    void screenshotTaken(const QUrl& url) const;

    // The home window came on screen (each time it appears).
    Q_INVOKABLE void homeAppeared() { emit homeWindowAppeared(); }

    // Whether the QML module holds a view at `relativePath` (for example
    // "Home/CompanionHomeView.qml"), and its URL; views of later parts of the
    // program are shown once they exist.
    Q_INVOKABLE static bool hasView(const QString& relativePath);
    Q_INVOKABLE static QUrl viewUrl(const QString& relativePath);

    // The start-up notice when the store file is read-only (in the
    // interface language; names the file).
    static QString readOnlyStoreNotice(const QString& path);
    // The start-up notice when a log beside the store was not its own and
    // was moved aside (names where it went).
    static QString setAsideLogNotice(const QString& setAsidePath);
    static QString storeFailureNotice();
    static QString missingKeyNotice();

signals:
    void containerChanged();
    void sessionToOpenChanged();
    void startupNoticeChanged();
    void bootNoticeChanged();
    void keysKeptChanged();
    void floatingChanged();
    void notchWindowChanged();
    void notificationPosted(const QString& name, const QVariantMap& userInfo);
    // The user double-tapped the chat hotkey.
    void chatHotkeyTriggered();
    // A URL command that needs the recorder arrived ("record" or "stop").
    void recordingCommand(const QString& command);
    void bootstrapDone();
    // A setting was written by the settings window (views that follow a
    // setting live listen for their key).
    void settingChanged(const QString& key);
    void homeWindowAppeared();

private:
    std::optional<QByteArray> env(const char* name) const;

    ModelContainer* m_container = nullptr;
    QPointer<QObject> m_sessionToOpen;
    std::function<QString()> m_startupNotice;  // empty: none
    std::function<QString()> m_bootNotice;     // empty: none
    bool m_bootNoticeIsMissingKey = false;
    bool m_keysKept = true;
    std::unique_ptr<HotkeyMonitor> m_hotkeyMonitor;
    std::unique_ptr<QNetworkAccessManager> m_network;
    EnvironmentReader m_env;
    std::function<bool()> m_hasSummarizerKey;
    bool m_started = false;
    std::vector<std::pair<StartStep, std::function<void(ModelContainer*)>>> m_startActions;
    std::vector<std::pair<BootstrapStep, std::function<void()>>> m_bootstrapActions;
    QHash<QByteArray, std::function<void(const QByteArray&)>> m_switches;
    ParticipantPrepOpener m_participantPrepOpener;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_owned;
    std::function<std::unique_ptr<QObject>(AppServices&)> m_makeFloating;
    std::unique_ptr<QObject> m_floating;
    std::unique_ptr<QObject> m_notchWindow;
    QHash<QString, std::function<void()>> m_actions;
    std::function<void(const QUrl&)> m_screenshotTaken;
};

} // namespace ovik
