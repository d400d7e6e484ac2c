#include "Platform/X11RawInput.h"

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace ovik {

std::optional<X11RawInput> openX11RawInput(const QByteArray& displayName, uint32_t eventMask)
{
    const QByteArray display = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (display.isEmpty())
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    auto fail = [connection] {
        xcb_disconnect(connection);
        return std::nullopt;
    };
    if (xcb_connection_has_error(connection))
        return fail();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_input_id);
    if (!ext || !ext->present)
        return fail();
    const uint8_t opcode = ext->major_opcode;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    const bool hasXi2 = version && version->major_version >= 2;
    std::free(version);
    if (!hasXi2)
        return fail();

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return fail();
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask;
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = eventMask;
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, it.data->root, 1, &mask.head));
    if (error) {
        std::free(error);
        return fail();
    }
    return X11RawInput{connection, opcode};
}

} // namespace ovik
