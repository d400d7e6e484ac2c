#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

// What the program asks the user to allow. Linux has no prompts for these:
// the microphone and accessibility are granted when the machine allows them
// (a microphone to record, the accessibility bus to read other windows);
// screen recording needs the user's own yes as well as an X display, since a
// display that answers is no consent.
enum class MacPermission {
    screenRecording,
    accessibility,
    microphone,
};

QString toRaw(MacPermission permission);
// Only the three raw values give a permission.
std::optional<MacPermission> macPermissionFromRaw(const QString& raw);
// In order: screen recording, accessibility, microphone.
QList<MacPermission> allMacPermissions();

// The permission's name in the current language ("Screen Recording" …);
// the settings rows and the skills board show the same.
QString title(MacPermission permission);
// Whether it is allowed now, asking nobody: microphone = the sound server
// has an input that is not a monitor; screen recording = the user allowed it
// and an X display answers; accessibility = the AT-SPI bus is on the session
// bus.
bool isGranted(MacPermission permission);

// The program's name as the coach writes it.
QString appDisplayName();
// The coach panel's headline: what the user does to allow `permission`.
QString guideInstruction(MacPermission permission);
// The command that opens the desktop's settings for `permission`
// (microphone: sound, accessibility: assistive technologies; screen
// recording has none); empty when the desktop offers none on PATH.
QStringList settingsCommand(MacPermission permission);

// Top-left origin of the coach panel of `panel` size: centred on the
// visible area of the screen, its bottom edge 160 points above the visible
// area's bottom edge.
QPoint coachPanelOrigin(const QRect& screen, const QRect& available, const QSize& panel);

// Guides the user to allow a permission: opens the desktop's settings for it,
// shows a small floating panel that says what to do, and checks once a second
// (at most 600 times) until it is allowed; then hides the panel and sets
// `grantedJustNow`, which the onboarding's cards and the settings rows watch.
// One instance per process (QML singleton `MacPermissionCoach`); GUI thread
// only. It also restarts the program (`relaunch`).
class MacPermissionCoach : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Raw values ("microphone" …); empty when none.
    Q_PROPERTY(QString active READ activeRaw NOTIFY activeChanged)
    Q_PROPERTY(QString grantedJustNow READ grantedJustNowRaw NOTIFY grantedJustNowChanged)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged)

public:
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 190;
    static constexpr int panelDelayMs = 600;
    static constexpr int pollIntervalMs = 1000;
    static constexpr int pollLimit = 600;

    // What the coach does outside itself; tests replace any of them.
    struct Hooks {
        std::function<bool(MacPermission)> isGranted;
        // Opens the desktop's settings; false when it has none to open.
        std::function<bool(MacPermission)> openSettings;
        // Runs `step` once after `ms` milliseconds on the GUI thread.
        std::function<void(int ms, QObject* context, std::function<void()> step)> after;
        // Makes and shows the panel for a permission; null when it cannot.
        std::function<QObject*(MacPermission)> showPanel;
        // Starts a new instance and ends this one; false (this one keeps
        // running) when the new one could not be started.
        std::function<bool()> relaunch;
    };

    static MacPermissionCoach& shared();
    // Replaces the shared coach (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(MacPermissionCoach* coach);
    static MacPermissionCoach* create(QQmlEngine* engine, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit MacPermissionCoach(QObject* parent);
    ~MacPermissionCoach() override;

    // Replaces the hooks; an empty member keeps the program's own.
    void setHooks(Hooks hooks);
    // The engine the panel is made in.
    void setEngine(QQmlEngine* engine);

    std::optional<MacPermission> active() const { return m_active; }
    std::optional<MacPermission> grantedJustNow() const { return m_grantedJustNow; }
    QString activeRaw() const { return m_active ? toRaw(*m_active) : QString(); }
    QString grantedJustNowRaw() const { return m_grantedJustNow ? toRaw(*m_grantedJustNow) : QString(); }
    bool panelShown() const { return !m_panel.isNull(); }
    QObject* panel() const { return m_panel; }

    void guide(MacPermission permission);
    // The same by raw value; an unknown value is ignored.
    Q_INVOKABLE void guideRaw(const QString& permission);
    // Guidance without the panel, for a view that already says what to do:
    // opens the desktop's settings for the permission and watches for the
    // grant as `guide` does. False (nothing changes) when the desktop has no
    // settings to open or the value is unknown; true at once, with
    // `grantedJustNow` set, when it is granted already.
    Q_INVOKABLE bool openSettingsRaw(const QString& permission);
    // Starts a new instance of the program and ends this one; when the new
    // one cannot be started this one keeps running and false comes back.
    Q_INVOKABLE bool relaunch();

    // For the views: the raw values in order, a title, the grant test and
    // the panel's headline by raw value (empty / false for unknown values).
    Q_INVOKABLE QStringList permissions() const;
    Q_INVOKABLE QString titleOf(const QString& permission) const;
    Q_INVOKABLE bool isGrantedRaw(const QString& permission) const;
    Q_INVOKABLE QString instructionOf(const QString& permission) const;

public slots:
    // Ends guidance: the poll, the panel and `active`; `grantedJustNow` stays.
    void stop();

signals:
    void activeChanged();
    void grantedJustNowChanged();
    void panelShownChanged();

private:
    void showPanel(MacPermission permission);
    void hidePanel();
    void startPolling(MacPermission permission);
    void pollStep(MacPermission permission, quint64 generation, int checks);
    void setActive(std::optional<MacPermission> permission);
    void setGrantedJustNow(std::optional<MacPermission> permission);
    QObject* makePanel(MacPermission permission);

    Hooks m_hooks;
    QPointer<QQmlEngine> m_engine;
    std::optional<MacPermission> m_active;
    std::optional<MacPermission> m_grantedJustNow;
    QPointer<QObject> m_panel;
    // A poll runs while its generation is the current one; a new poll or a
    // stop moves it on, and the old poll ends at its next check.
    quint64 m_pollGeneration = 0;
};

} // namespace ovik
