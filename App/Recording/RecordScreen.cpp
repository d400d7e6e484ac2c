/*
 * Gives QML one screen object that forwards its start and stop buttons to hooks set from outside.
 * A stop awaits its hook, then calls onSaved before emitting saved, and does neither when no
 * recording came back. The skin colour is read at construction and again on each refreshSkin.
 */
#include "App/Recording/RecordScreen.h"

#include "App/AppServices.h"
#include "Core/SkinPalette.h"
#include "Core/UserDefaults.h"
#include "Store/RecordingSession.h"

#include <QJSEngine>

namespace ovik {

RecordScreen::RecordScreen(QObject* parent) : QObject(parent)
{
    refreshSkin();
}

RecordScreen::~RecordScreen() = default;

RecordScreen* RecordScreen::create(QQmlEngine*, QJSEngine*)
{
    RecordScreen* screen = AppServices::shared().find<RecordScreen>();
    if (!screen) {
        static RecordScreen* own = new RecordScreen(nullptr);
        screen = own;
    }
    // The engine would otherwise take ownership of the object create returns and delete it with
    // itself.
    QJSEngine::setObjectOwnership(screen, QJSEngine::CppOwnership);
    return screen;
}

void RecordScreen::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    if (m_coordinator != m_hooks.coordinator) {
        m_coordinator = m_hooks.coordinator;
        emit coordinatorChanged();
    }
}

void RecordScreen::refreshSkin()
{
    const SkinPalette::RGB mid = SkinPalette::current().mid;
    const QColor colour = QColor::fromRgbF(float(mid.r), float(mid.g), float(mid.b));
    if (colour != m_midColor) {
        m_midColor = colour;
        emit midColorChanged();
    }
}

QString RecordScreen::ownerNameSetting()
{
    return UserDefaults::standard().stringOr(QStringLiteral("ownerName"), QStringLiteral("Me"));
}

void RecordScreen::start()
{
    if (m_hooks.start)
        m_hooks.start();
}

void RecordScreen::stop()
{
    stopAndHandOn();
}

QCoro::Task<RecordingSession*> RecordScreen::stopAndHandOn()
{
    if (!m_hooks.stop)
        co_return nullptr;
    // The screen is the hub's and lives as long as the program; a private
    // one (a view tested alone) is never freed either.
    QPointer<RecordScreen> self(this);
    // The copy lives in the coroutine's frame, so a setHooks during the wait cannot destroy the
    // callable whose task is still running.
    const auto stop = m_hooks.stop;
    RecordingSession* session = co_await stop(ownerNameSetting());
    if (!session || !self)
        co_return session;
    if (self->m_hooks.onSaved)
        self->m_hooks.onSaved(session);
    emit self->saved(session);
    co_return session;
}

} // namespace ovik
