#include "Platform/Desktop/X11PointerMotion.h"

#include "Platform/X11RawInput.h"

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
    const std::optional<X11RawInput> input = openX11RawInput(d->display, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    if (!input)
        return false;
    d->connection = input->connection;
    d->xinputOpcode = input->xinputOpcode;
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
