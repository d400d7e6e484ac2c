/*
 * Walks the user through allowing a permission and notices when it is granted. Views call in with
 * raw strings, which are turned into the enum before anything else happens. Guidance opens the
 * desktop's settings, shows the panel after a short delay where one is needed, and then polls. A
 * grant sets `grantedJustNow` and ends guidance through stop(). Settings, timers, the panel and
 * the restart go through `m_hooks`, and `m_pollGeneration` decides which poll is still alive.
 */
#include "App/Shared/MacPermissionCoach.h"

#include "App/Shared/Relaunch.h"
#include "App/Shared/ScreenCaptureConsent.h"
#include "Capture/MicCapture.h"
#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Platform/Desktop/PermissionSettings.h"
#include "Platform/Desktop/ScreenGeometry.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace ovik {

namespace {

// Not owned: whoever sets it keeps it alive until it is reset to null.
MacPermissionCoach* g_override = nullptr;

MacPermissionCoach& lazyShared()
{
    // Never deleted, so the destructor does not run during static teardown, when the application
    // and the QML engine may already be gone.
    static MacPermissionCoach* coach = new MacPermissionCoach(nullptr);
    return *coach;
}

} // namespace

// ---- the permissions -----------------------------------------------------------

QString toRaw(MacPermission permission)
{
    switch (permission) {
    case MacPermission::screenRecording: return QStringLiteral("screenRecording");
    case MacPermission::accessibility: return QStringLiteral("accessibility");
    case MacPermission::microphone: return QStringLiteral("microphone");
    }
    return QString();
}

std::optional<MacPermission> macPermissionFromRaw(const QString& raw)
{
    // Searches through toRaw() instead of keeping a second table, so the two directions cannot
    // disagree. The comparison is exact: "Microphone" gives nothing.
    for (MacPermission permission : allMacPermissions()) {
        if (toRaw(permission) == raw)
            return permission;
    }
    return std::nullopt;
}

QList<MacPermission> allMacPermissions()
{
    // macPermissionFromRaw() searches this list too, so a permission left out here would be
    // unknown to every call that takes a raw value.
    return {MacPermission::screenRecording, MacPermission::accessibility, MacPermission::microphone};
}

QString title(MacPermission permission)
{
    switch (permission) {
    case MacPermission::screenRecording:
        return OvikLanguageResolver::pick(QStringLiteral("화면 기록"), QStringLiteral("Screen Recording"));
    case MacPermission::accessibility:
        // What Linux desktops call it in Korean.
        return OvikLanguageResolver::pick(QStringLiteral("접근성"), QStringLiteral("Accessibility"));
    case MacPermission::microphone:
        return OvikLanguageResolver::pick(QStringLiteral("마이크"), QStringLiteral("Microphone"));
    }
    return QString();
}

bool isGranted(MacPermission permission)
{
    switch (permission) {
    case MacPermission::screenRecording: return ScreenCaptureConsent::granted();
    case MacPermission::accessibility: return PermissionSettings::accessibilityBusAnswers();
    case MacPermission::microphone: return MicCapture::recordPermission();
    }
    return false;
}

QString appDisplayName()
{
    return QStringLiteral("OVIK");
}

QString guideInstruction(MacPermission permission)
{
    switch (permission) {
    case MacPermission::microphone:
        return OvikLanguageResolver::pick(
            QStringLiteral("마이크를 연결하거나 켜고, 소리 설정에서 입력 장치로 골라 주세요."),
            QStringLiteral("Connect or switch on a microphone and pick it as the input in the sound settings."));
    case MacPermission::screenRecording:
        return OvikLanguageResolver::pick(
            koreanWithParticle(appDisplayName(), QStringLiteral("는")) + QStringLiteral(" X 디스플레이로 화면을 봐요 — X11 세션에서 실행해 주세요."),
            appDisplayName() + QStringLiteral(" sees the screen through an X display — start it in an X11 session."));
    case MacPermission::accessibility:
        return OvikLanguageResolver::pick(
            QStringLiteral("데스크톱 접근성 설정에서 보조 기술(AT-SPI)을 켜 주세요."),
            QStringLiteral("Turn on assistive technologies (AT-SPI) in the desktop's accessibility settings."));
    }
    return QString();
}

QStringList settingsCommand(MacPermission permission)
{
    switch (permission) {
    case MacPermission::microphone: return PermissionSettings::command(PermissionSettings::Pane::sound);
    case MacPermission::accessibility: return PermissionSettings::command(PermissionSettings::Pane::accessibility);
    case MacPermission::screenRecording: return {};
    }
    return {};
}

QPoint coachPanelOrigin(const QRect& screen, const QRect& available, const QSize& panel)
{
    // Placed from the bottom-left corner, then turned into Qt's top-left.
    const QRectF visible = ScreenGeometry::flipped(QRectF(available.translated(-screen.topLeft())), screen.height());
    // For a 1920x1080 screen at (0,0) with a 40 pixel bar at the bottom, the visible area starts
    // at y 40 from below. A 460x190 panel gets x 960 - 230 = 730 and a bottom edge at 200, so its
    // top is 1080 - 200 - 190 = 690.
    const QPointF fromBottom(visible.center().x() - panel.width() / 2.0, visible.y() + 160);
    const QPointF topLeft = ScreenGeometry::flippedOrigin(fromBottom, panel.height(), screen.height());
    // The sums above are relative to the screen; adding its corner back gives desktop coordinates,
    // which matters for a screen that does not start at (0,0).
    return topLeft.toPoint() + screen.topLeft();
}

// ---- the coach -------------------------------------------------------------------

MacPermissionCoach& MacPermissionCoach::shared()
{
    if (g_override)
        return *g_override;
    return lazyShared();
}

void MacPermissionCoach::setSharedForTesting(MacPermissionCoach* coach)
{
    g_override = coach;
}

MacPermissionCoach* MacPermissionCoach::create(QQmlEngine* engine, QJSEngine*)
{
    MacPermissionCoach* coach = &shared();
    // Without this the QML engine would own the object create() returns and delete it along with
    // itself, while C++ code still uses the shared coach.
    QJSEngine::setObjectOwnership(coach, QJSEngine::CppOwnership);
    // The first engine stays. `m_engine` turns null when that engine is destroyed, and the next
    // one to ask then takes its place.
    if (!coach->m_engine)
        coach->setEngine(engine);
    return coach;
}

MacPermissionCoach::MacPermissionCoach(QObject* parent)
    : QObject(parent)
{
    // Fills in every default, so the other methods call hooks without testing for empty ones.
    setHooks({});
}

MacPermissionCoach::~MacPermissionCoach()
{
    // Deleted at once, since deleteLater() would need an event loop that may have ended.
    if (m_panel)
        delete m_panel.data();
}

void MacPermissionCoach::setHooks(Hooks hooks)
{
    // Each empty member gets the program's own function, even if an earlier call had set another
    // one: the hooks are replaced as a whole.
    if (!hooks.isGranted)
        hooks.isGranted = [](MacPermission p) { return ovik::isGranted(p); };
    if (!hooks.openSettings)
        hooks.openSettings = [](MacPermission p) { return PermissionSettings::open(settingsCommand(p)); };
    if (!hooks.after) {
        hooks.after = [](int ms, QObject* context, std::function<void()> step) {
            // The timer is tied to `context`, so the step is dropped when that object is destroyed
            // first.
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(step));
        };
    }
    if (!hooks.showPanel)
        hooks.showPanel = [this](MacPermission p) { return makePanel(p); };
    if (!hooks.relaunch)
        hooks.relaunch = [] { return relaunchApplication(); };
    m_hooks = std::move(hooks);
}

void MacPermissionCoach::setEngine(QQmlEngine* engine)
{
    m_engine = engine;
}

void MacPermissionCoach::guide(MacPermission permission)
{
    if (m_hooks.isGranted(permission)) {
        trace(QStringLiteral("permission: ") + toRaw(permission) + QStringLiteral(" granted"));
        // Nothing to guide: `active` and the panel are not touched, and no settings open.
        setGrantedJustNow(permission);
        return;
    }
    setActive(permission);
    // Cleared so that the coming grant is a change. If the microphone was the last one granted and
    // is guided again, the setter would otherwise see the same value and emit nothing.
    setGrantedJustNow(std::nullopt);
    const bool opened = m_hooks.openSettings(permission);
    trace(QStringLiteral("permission: guide ") + toRaw(permission)
          + (opened ? QStringLiteral(" (settings opened)") : QString()));
    // The microphone's settings are enough when the desktop has them;
    // otherwise, and for the other two, the panel tells what to do.
    if (permission == MacPermission::microphone && opened) {
        startPolling(permission);
        return;
    }
    m_hooks.after(panelDelayMs, this, [this, permission] {
        // During the delay stop() or guidance for another permission may have changed `active`,
        // and then this step must show nothing. Two quick calls for the same permission both pass;
        // the second replaces the panel and the poll of the first.
        if (m_active != permission)
            return;
        showPanel(permission);
        // Runs even when no panel could be made, so a grant is still noticed.
        startPolling(permission);
    });
}

void MacPermissionCoach::guideRaw(const QString& permission)
{
    if (const std::optional<MacPermission> p = macPermissionFromRaw(permission))
        guide(*p);
}

bool MacPermissionCoach::openSettingsRaw(const QString& permission)
{
    const std::optional<MacPermission> p = macPermissionFromRaw(permission);
    if (!p)
        return false;
    if (m_hooks.isGranted(*p)) {
        setGrantedJustNow(*p);
        return true;
    }
    // Tried before any state changes, so that a false result leaves running guidance as it was.
    if (!m_hooks.openSettings(*p))
        return false;
    hidePanel();
    setActive(*p);
    setGrantedJustNow(std::nullopt);
    trace(QStringLiteral("permission: settings opened for ") + toRaw(*p));
    startPolling(*p);
    return true;
}

void MacPermissionCoach::stop()
{
    // Disowns the pending poll step: if it was started as generation 4, it finds 5 and returns
    // without checking or scheduling again.
    ++m_pollGeneration;
    hidePanel();
    setActive(std::nullopt);
}

bool MacPermissionCoach::relaunch()
{
    return m_hooks.relaunch();
}

QStringList MacPermissionCoach::permissions() const
{
    QStringList raws;
    for (MacPermission p : allMacPermissions())
        raws.append(toRaw(p));
    return raws;
}

QString MacPermissionCoach::titleOf(const QString& permission) const
{
    const std::optional<MacPermission> p = macPermissionFromRaw(permission);
    return p ? title(*p) : QString();
}

bool MacPermissionCoach::isGrantedRaw(const QString& permission) const
{
    const std::optional<MacPermission> p = macPermissionFromRaw(permission);
    // Asks the hook rather than the free function, so the views and the poll share one answer. An
    // unknown value never reaches it.
    return p && m_hooks.isGranted(*p);
}

QString MacPermissionCoach::instructionOf(const QString& permission) const
{
    const std::optional<MacPermission> p = macPermissionFromRaw(permission);
    return p ? guideInstruction(*p) : QString();
}

void MacPermissionCoach::showPanel(MacPermission permission)
{
    // At most one panel exists at a time; the old one goes even if the new one cannot be made.
    hidePanel();
    QObject* panel = m_hooks.showPanel(permission);
    if (!panel)
        return;
    // Stored before the signal, so a handler reading `panelShown` already gets true.
    m_panel = panel;
    trace(QStringLiteral("permission: panel ") + toRaw(permission));
    emit panelShownChanged();
}

void MacPermissionCoach::hidePanel()
{
    if (!m_panel)
        return;
    QObject* old = m_panel;
    // Cleared before the window is hidden, so that a call coming back in from hiding finds no
    // panel and does not delete it twice.
    m_panel = nullptr;
    if (auto* window = qobject_cast<QWindow*>(old))
        window->hide();
    // Not deleted directly: stop() can be running from this panel's own closeRequested signal, and
    // the sender must outlive its signal. A hook may also return an object that is no window; it
    // is just deleted.
    old->deleteLater();
    emit panelShownChanged();
}

QObject* MacPermissionCoach::makePanel(MacPermission permission)
{
    QQmlEngine* engine = m_engine;
    // Falls back to the engine this object belongs to in QML. With neither, there is no panel and
    // guidance goes on without one.
    if (!engine)
        engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Ovik/PermissionPanel.qml")));
    QObject* object = component.createWithInitialProperties({
        {QStringLiteral("permission"), toRaw(permission)},
        {QStringLiteral("headline"), guideInstruction(permission)},
    });
    auto* window = qobject_cast<QQuickWindow*>(object);
    // Null both when creation failed and when the root object is not a window; deleting a null
    // `object` does nothing.
    if (!window) {
        qWarning("[OvikVoice] permission panel: %s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    // closeRequested is looked up by name because a signal declared in QML has no C++ member to
    // point to. A wrong name or signature shows up only at run time.
    QObject::connect(window, SIGNAL(closeRequested()), this, SLOT(stop()));
    // Positioned before show() so that the panel does not appear elsewhere first. The place
    // follows from panelWidth and panelHeight, not from the window's own size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setPosition(coachPanelOrigin(screen->geometry(), screen->availableGeometry(),
                                             QSize(panelWidth, panelHeight)));
    window->show();
    return window;
}

void MacPermissionCoach::startPolling(MacPermission permission)
{
    // Taking a new number ends any earlier poll, so two never run side by side.
    const quint64 generation = ++m_pollGeneration;
    pollStep(permission, generation, 0);
}

void MacPermissionCoach::pollStep(MacPermission permission, quint64 generation, int checks)
{
    // Guards the step even under a replaced `after` hook that ignores its context. The first check
    // comes one interval after the start, not at once.
    QPointer<MacPermissionCoach> self(this);
    m_hooks.after(pollIntervalMs, this, [self, permission, generation, checks] {
        if (!self || self->m_pollGeneration != generation)
            return;
        if (self->m_hooks.isGranted(permission)) {
            trace(QStringLiteral("permission: ") + toRaw(permission) + QStringLiteral(" granted"));
            // Set before stop() clears `active`, so a view reacting to activeChanged can already
            // read which permission was granted.
            self->setGrantedJustNow(permission);
            self->stop();
            return;
        }
        // `checks` starts at 0, so the 600th check sees 599 and is the last, about ten minutes in.
        // Only the polling ends here; the panel and `active` stay as they are.
        if (checks + 1 >= pollLimit) {
            return;
        }
        self->pollStep(permission, generation, checks + 1);
    });
}

void MacPermissionCoach::setActive(std::optional<MacPermission> permission)
{
    // Repeating the same value stays silent, so views are notified of real changes only.
    if (m_active == permission)
        return;
    m_active = permission;
    emit activeChanged();
}

void MacPermissionCoach::setGrantedJustNow(std::optional<MacPermission> permission)
{
    if (m_grantedJustNow == permission)
        return;
    m_grantedJustNow = permission;
    emit grantedJustNowChanged();
}

} // namespace ovik
