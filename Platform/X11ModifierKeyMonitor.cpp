#include "Platform/X11ModifierKeyMonitor.h"

#include "Platform/X11RawInput.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <set>

namespace ovik {

namespace {

// X keysyms of the modifier keys (X11/keysymdef.h).
constexpr quint32 XK_Shift_L = 0xffe1;
constexpr quint32 XK_Shift_R = 0xffe2;
constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Control_R = 0xffe4;
constexpr quint32 XK_Caps_Lock = 0xffe5;
constexpr quint32 XK_Meta_L = 0xffe7;
constexpr quint32 XK_Meta_R = 0xffe8;
constexpr quint32 XK_Alt_L = 0xffe9;
constexpr quint32 XK_Alt_R = 0xffea;
constexpr quint32 XK_Super_L = 0xffeb;
constexpr quint32 XK_Super_R = 0xffec;
constexpr quint32 XK_ISO_Level3_Shift = 0xfe03;

} // namespace

struct X11ModifierKeyMonitor::Impl {
    QByteArray display;
    xcb_connection_t* connection = nullptr;
    xcb_key_symbols_t* symbols = nullptr;
    uint8_t xinputOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;
    std::set<int> held;  // our key codes of the modifier keys now down

    void close()
    {
        notifier.reset();
        if (symbols)
            xcb_key_symbols_free(symbols);
        symbols = nullptr;
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
        held.clear();
    }

    quint64 flags() const
    {
        quint64 f = 0;
        for (int code : held)
            f |= X11ModifierKeyMonitor::flagForKeyCode(code);
        return f;
    }

    void readEvents()
    {
        if (!connection)
            return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(event);
            std::free(event);
            if (!connection)
                return;
        }
        if (xcb_connection_has_error(connection)) {
            qWarning("[OvikVoice] hotkey: lost the X11 connection");
            close();
        }
    }

    void handle(xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return;
        }
        if (type != XCB_GE_GENERIC)
            return;
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (ge->extension != xinputOpcode)
            return;
        if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE)
            return;
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(raw->detail), 0);
        const int code = X11ModifierKeyMonitor::keyCodeForKeysym(keysym);
        if (code == 0)
            return;
        const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
        if (press) {
            if (!held.insert(code).second)
                return;  // auto-repeat of a key already down
        } else if (held.erase(code) == 0) {
            return;  // released a key whose press we never saw
        }
        ModifierKeyEvent out;
        out.keyCode = code;
        out.modifierFlags = flags();
        out.timestamp = double(raw->time) / 1000.0;
        if (handler)
            handler(out);
    }
};

X11ModifierKeyMonitor::X11ModifierKeyMonitor(QByteArray display)
    : d(std::make_unique<Impl>())
{
    d->display = std::move(display);
}

X11ModifierKeyMonitor::~X11ModifierKeyMonitor()
{
    d->close();
}

bool X11ModifierKeyMonitor::start(Handler handler)
{
    stop();
    const std::optional<X11RawInput> input = openX11RawInput(
        d->display, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
    if (!input)
        return false;
    d->connection = input->connection;
    d->xinputOpcode = input->xinputOpcode;
    d->symbols = xcb_key_symbols_alloc(d->connection);
    d->handler = std::move(handler);
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection),
                                                    QSocketNotifier::Read);
    Impl* impl = d.get();
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                     [impl] { impl->readEvents(); });
    xcb_flush(d->connection);
    d->readEvents();  // anything already queued by the replies above
    return true;
}

void X11ModifierKeyMonitor::stop()
{
    d->close();
    d->handler = nullptr;
}

bool X11ModifierKeyMonitor::isRunning() const
{
    return d->connection != nullptr;
}

int X11ModifierKeyMonitor::keyCodeForKeysym(quint32 keysym)
{
    switch (keysym) {
    case XK_Super_R:
    case XK_Meta_R:
        return ModifierKeyCode::rightCommand;
    case XK_Super_L:
    case XK_Meta_L:
        return ModifierKeyCode::leftCommand;
    case XK_Alt_R:
    case XK_ISO_Level3_Shift:
        return ModifierKeyCode::rightOption;
    case XK_Alt_L:
        return ModifierKeyCode::leftOption;
    case XK_Control_R:
        return ModifierKeyCode::rightControl;
    case XK_Control_L:
        return ModifierKeyCode::leftControl;
    case XK_Shift_R:
        return ModifierKeyCode::rightShift;
    case XK_Shift_L:
        return ModifierKeyCode::leftShift;
    case XK_Caps_Lock:
        return ModifierKeyCode::capsLock;
    default:
        return 0;
    }
}

quint64 X11ModifierKeyMonitor::flagForKeyCode(int keyCode)
{
    switch (keyCode) {
    case ModifierKeyCode::rightCommand:
    case ModifierKeyCode::leftCommand:
        return ModifierFlag::command;
    case ModifierKeyCode::rightOption:
    case ModifierKeyCode::leftOption:
        return ModifierFlag::option;
    case ModifierKeyCode::rightControl:
    case ModifierKeyCode::leftControl:
        return ModifierFlag::control;
    case ModifierKeyCode::rightShift:
    case ModifierKeyCode::leftShift:
        return ModifierFlag::shift;
    case ModifierKeyCode::capsLock:
        return ModifierFlag::capsLock;
    default:
        return 0;
    }
}

namespace {

// Used when the session has no X11 server (Wayland without XWayland, a
// console): nothing can be watched.
class UnavailableModifierKeyMonitor final : public ModifierKeyMonitor {
public:
    bool start(Handler) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
};

} // namespace

std::unique_ptr<ModifierKeyMonitor> makeDesktopModifierKeyMonitor()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::make_unique<UnavailableModifierKeyMonitor>();
    return std::make_unique<X11ModifierKeyMonitor>();
}

} // namespace ovik
