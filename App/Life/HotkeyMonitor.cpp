/*
 * Turns the desktop's modifier-key events into one call of onTrigger per double tap. The monitor
 * made by start() passes each event to handle(), which reads the settings and feeds the recogniser
 * with the event, the chosen key and the window. The recogniser carries its state from event to
 * event, across stop() and start() too. Key names, codes and flags come from one table, which also
 * serves the conversions to and from the stored text.
 */
#include "App/Life/HotkeyMonitor.h"

#include "Core/UserDefaults.h"
#include "Platform/ModifierKeyMonitor.h"

namespace ovik {

namespace {

struct HotkeyInfo {
    ChatHotkey key;
    const char* raw;
    int code;
    quint64 flag;
};

// Left and right keys of a pair share one flag, so the flag alone cannot tell them apart; the key
// code does that. The row order is also the order of allCases(), and the first row is what info()
// falls back to.
constexpr HotkeyInfo kHotkeys[] = {
    {ChatHotkey::rightCommand, "rightCommand", ModifierKeyCode::rightCommand, ModifierFlag::command},
    {ChatHotkey::leftCommand, "leftCommand", ModifierKeyCode::leftCommand, ModifierFlag::command},
    {ChatHotkey::rightOption, "rightOption", ModifierKeyCode::rightOption, ModifierFlag::option},
    {ChatHotkey::leftOption, "leftOption", ModifierKeyCode::leftOption, ModifierFlag::option},
    {ChatHotkey::rightControl, "rightControl", ModifierKeyCode::rightControl, ModifierFlag::control},
};

const HotkeyInfo& info(ChatHotkey key)
{
    for (const HotkeyInfo& i : kHotkeys)
        if (i.key == key)
            return i;
    return kHotkeys[0];
}

} // namespace

QString toRaw(ChatHotkey key)
{
    return QString::fromLatin1(info(key).raw);
}

template <>
std::optional<ChatHotkey> fromRaw<ChatHotkey>(const QString& raw)
{
    for (const HotkeyInfo& i : kHotkeys)
        if (raw == QLatin1String(i.raw))
            return i.key;
    return std::nullopt;
}

template <>
QList<ChatHotkey> allCases<ChatHotkey>()
{
    QList<ChatHotkey> all;
    for (const HotkeyInfo& i : kHotkeys)
        all.append(i.key);
    return all;
}

int keyCode(ChatHotkey key)
{
    return info(key).code;
}

quint64 modifierFlag(ChatHotkey key)
{
    return info(key).flag;
}

HotkeySettings readHotkeySettings()
{
    const UserDefaults defaults = UserDefaults::standard();
    HotkeySettings settings;
    // An absent setting leaves the struct's default key; a stored name that matches no row gives
    // rightCommand.
    if (const auto raw = defaults.string(QStringLiteral("chatHotkey")))
        settings.key = fromRaw<ChatHotkey>(*raw).value_or(ChatHotkey::rightCommand);
    const double window = defaults.doubleValue(QStringLiteral("chatHotkeyWindow")).value_or(0);
    // Absent, zero and negative values all end up as 0.4, so the window is positive.
    settings.window = window > 0 ? window : 0.4;
    return settings;
}

bool HotkeyRecogniser::feed(const ModifierKeyEvent& event, ChatHotkey key, double window)
{
    if (event.keyCode != keyCode(key))
        return false;  // other modifiers neither break nor complete a double tap
    const bool held = (event.modifierFlags & modifierFlag(key)) != 0;
    if (!held) {
        // The release arms the recogniser again: without it the second press would be taken for
        // the key still being held.
        wasDown = false;
        return false;
    }
    if (wasDown)
        return false;  // another modifier changed while the key is held
    wasDown = true;
    // lastPressAt 0 means no pending press: the first press after creation
    // never completes a pair, however early the event clock stands. A clock
    // that went backwards (the X server's wraps after 49 days) is no pair
    // either.
    const double sincePress = event.timestamp - lastPressAt;
    // With a window of 0.4, presses at 10.0 and 10.3 are 0.3 apart and make a pair. At 10.0 and
    // 10.5 they do not, and 10.5 becomes the press that the next one is measured from.
    if (lastPressAt > 0 && sincePress >= 0 && sincePress <= window) {
        lastPressAt = 0;  // a third quick tap starts a new pair
        return true;
    }
    lastPressAt = event.timestamp;
    return false;
}

HotkeyMonitor::HotkeyMonitor(MonitorFactory factory, SettingsReader settings)
    : m_factory(factory ? std::move(factory) : MonitorFactory(&makeDesktopModifierKeyMonitor))
    , m_settings(settings ? std::move(settings) : SettingsReader(&readHotkeySettings))
    , m_self(std::make_shared<HotkeyMonitor*>(this))
{
}

// The shared pointer is cleared before the monitor stops, so an event that arrives during or after
// the stop finds null and is dropped.
HotkeyMonitor::~HotkeyMonitor()
{
    *m_self = nullptr;
    stop();
}

bool HotkeyMonitor::start()
{
    stop();
    m_monitor = m_factory();
    if (!m_monitor)
        return false;
    // The handler holds only a weak reference, so it neither keeps the shared pointer alive nor
    // touches a destroyed object.
    std::weak_ptr<HotkeyMonitor*> weak = m_self;
    const bool started = m_monitor->start([weak](const ModifierKeyEvent& event) {
        if (auto self = weak.lock(); self && *self)
            (*self)->handle(event);
    });
    // A monitor that failed to start is dropped, so isRunning() reports false.
    if (!started)
        m_monitor.reset();
    return started;
}

void HotkeyMonitor::stop()
{
    if (m_monitor)
        m_monitor->stop();
    m_monitor.reset();
}

bool HotkeyMonitor::isRunning() const
{
    return m_monitor && m_monitor->isRunning();
}

void HotkeyMonitor::handle(const ModifierKeyEvent& event)
{
    const HotkeySettings settings = m_settings();  // read anew: changes apply at the next key
    const double window = settings.window > 0 ? settings.window : 0.4;
    // feed() comes first in the condition, so the recogniser follows the keys even while onTrigger
    // is empty.
    if (m_recogniser.feed(event, settings.key, window) && onTrigger)
        onTrigger();
}

} // namespace ovik
