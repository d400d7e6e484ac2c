#pragma once

#include "Core/RawEnum.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class ModifierKeyMonitor;
struct ModifierKeyEvent;

// The modifier keys the user may double-tap to call the assistant; stored in
// the setting `chatHotkey` by raw value (the case name).
enum class ChatHotkey { rightCommand, leftCommand, rightOption, leftOption, rightControl };

QString toRaw(ChatHotkey key);
template <>
std::optional<ChatHotkey> fromRaw<ChatHotkey>(const QString& raw);
template <>
QList<ChatHotkey> allCases<ChatHotkey>();
inline QString id(ChatHotkey key) { return toRaw(key); }
int keyCode(ChatHotkey key);          // the key's virtual key code
quint64 modifierFlag(ChatHotkey key);  // the flag the key sets while held

// Recognises a double tap of one modifier key from modifier-change events.
// Pure state machine: the caller passes the chosen key and the window.
struct HotkeyRecogniser {
    double lastPressAt = 0;  // time of the last press that did not complete a double tap
    bool wasDown = false;    // whether the chosen key was held at its last event

    // Feeds one event; returns true when it completes a double tap.
    bool feed(const ModifierKeyEvent& event, ChatHotkey key, double window);
};

// What the recogniser reads from the settings at every key event.
struct HotkeySettings {
    ChatHotkey key = ChatHotkey::rightCommand;
    double window = 0.4;  // seconds from press to press
};

// Reads `chatHotkey` and `chatHotkeyWindow` from the global settings, with
// their defaults for absent or unusable values.
HotkeySettings readHotkeySettings();

// Watches the modifier keys of the whole desktop and calls `onTrigger` once
// per double tap of the key chosen in the settings. Used on the main thread.
class HotkeyMonitor {
public:
    using MonitorFactory = std::function<std::unique_ptr<ModifierKeyMonitor>()>;
    using SettingsReader = std::function<HotkeySettings()>;

    // By default the desktop's own monitor and the stored settings.
    explicit HotkeyMonitor(MonitorFactory factory = {}, SettingsReader settings = {});
    ~HotkeyMonitor();
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    std::function<void()> onTrigger;

    // Replaces any running monitor with a new one; false when the desktop
    // offers no way to watch the keys.
    bool start();
    // Removes the monitor; the recogniser keeps its state.
    void stop();
    bool isRunning() const;

    // One modifier-change event, as the monitor delivers it.
    void handle(const ModifierKeyEvent& event);

    double lastPressAt() const { return m_recogniser.lastPressAt; }
    bool wasDown() const { return m_recogniser.wasDown; }

private:
    MonitorFactory m_factory;
    SettingsReader m_settings;
    std::unique_ptr<ModifierKeyMonitor> m_monitor;
    HotkeyRecogniser m_recogniser;
    std::shared_ptr<HotkeyMonitor*> m_self;  // cleared on destruction; held by the event handler
};

} // namespace ovik
