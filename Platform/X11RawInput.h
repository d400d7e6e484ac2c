#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace ovik {

// A connection of its own to an X display that receives XInput 2 raw events
// from every master device at the root window: what the desktop-wide key and
// pointer watchers listen on.
struct X11RawInput {
    xcb_connection_t* connection = nullptr;
    // The extension's major opcode, which its generic events carry.
    uint8_t xinputOpcode = 0;
};

// Connects to `display` (DISPLAY when empty) and selects the raw events of
// `eventMask` (XCB_INPUT_XI_EVENT_MASK_RAW_… bits). Nothing when there is no
// display, no XInput 2.2 or the selection fails; nothing is left open then.
std::optional<X11RawInput> openX11RawInput(const QByteArray& display, uint32_t eventMask);

} // namespace ovik
