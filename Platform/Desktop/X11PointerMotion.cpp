#include "Platform/Desktop/X11PointerMotion.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace ovik {

struct X11PointerMotion::Impl {
    QByteArray display;
    xcb_connection_t* connection = nullptr;
    uint8_t xinputOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> moved;

    void close()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }

    void readEvents()
    {
        if (!connection)
            return;
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                any = any || (ge->extension == xinputOpcode && ge->event_type == XCB_INPUT_RAW_MOTION);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            close();
        if (any && moved)
            moved();
    }
};

X11PointerMotion::X11PointerMotion(QByteArray display) : d(std::make_unique<Impl>())
{
    d->display = std::move(display);
}

X11PointerMotion::~X11PointerMotion()
{
    d->close();
}

bool X11PointerMotion::start(std::function<void()> moved)
{
    stop();
    const QByteArray display = d->display.isEmpty() ? qgetenv("DISPLAY") : d->display;
    if (display.isEmpty())
        return false;
    int screenNumber = 0;
    d->connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(d->connection)) {
        d->close();
        return false;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d->connection, &xcb_input_id);
    if (!ext || !ext->present) {
        d->close();
        return false;
    }
    d->xinputOpcode = ext->major_opcode;
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        d->connection, xcb_input_xi_query_version(d->connection, 2, 2), nullptr);
    const bool hasXi2 = version && version->major_version >= 2;
    std::free(version);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!hasXi2 || !it.rem) {
        d->close();
        return false;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask;
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    xcb_generic_error_t* error = xcb_request_check(
        d->connection, xcb_input_xi_select_events_checked(d->connection, it.data->root, 1, &mask.head));
    if (error) {
        std::free(error);
        d->close();
        return false;
    }
    d->moved = std::move(moved);
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
    Impl* impl = d.get();
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [impl] { impl->readEvents(); });
    xcb_flush(d->connection);
    return true;
}

void X11PointerMotion::stop()
{
    d->close();
    d->moved = nullptr;
}

bool X11PointerMotion::isRunning() const
{
    return d->connection != nullptr;
}

} // namespace ovik
