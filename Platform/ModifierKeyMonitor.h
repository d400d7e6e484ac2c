#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace ovik {

// Virtual key codes of the modifier keys, as the hotkey logic knows them. The
// platform monitor translates its own key codes into these.
namespace ModifierKeyCode {
inline constexpr int rightCommand = 54;
inline constexpr int leftCommand = 55;
inline constexpr int leftShift = 56;
inline constexpr int capsLock = 57;
inline constexpr int leftOption = 58;
inline constexpr int leftControl = 59;
inline constexpr int rightShift = 60;
inline constexpr int rightOption = 61;
inline constexpr int rightControl = 62;
} // namespace ModifierKeyCode

// Device-independent modifier flags: one bit for both keys of a pair.
namespace ModifierFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
} // namespace ModifierFlag

// One change of a modifier key: which key changed, the modifier flags that
// hold after the change, and when it happened.
struct ModifierKeyEvent {
    int keyCode = 0;
    quint64 modifierFlags = 0;
    double timestamp = 0;  // seconds, on a clock that only moves forward
};

// Watches the modifier keys of the whole desktop, whichever window has the
// focus (the program's own included), and hands every change to a handler
// on the thread that started it. Never swallows a key.
class ModifierKeyMonitor {
public:
    using Handler = std::function<void(const ModifierKeyEvent&)>;

    virtual ~ModifierKeyMonitor() = default;

    // Starts delivering events; a running monitor is stopped first. Returns
    // false when the desktop offers no way to watch the keys.
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The monitor of the running desktop session (X11 when DISPLAY names a
// server); a monitor whose start() fails when there is none.
std::unique_ptr<ModifierKeyMonitor> makeDesktopModifierKeyMonitor();

} // namespace ovik
