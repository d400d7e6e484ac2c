#include "Platform/Desktop/X11WindowState.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/shape.h>

#include <vector>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ovik::X11WindowState {

namespace {

template <class T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

class Connection {
public:
    explicit Connection(const QByteArray& display)
        : m_c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screen))
    {
    }
    ~Connection()
    {
        if (m_ewmhReady)
            xcb_ewmh_connection_wipe(&m_ewmh);
        // One round trip: the server has carried out every change of this
        // connection before it closes, so a later read on another
        // connection (the next state change reads the state it extends)
        // never sees the window as it was before.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        xcb_disconnect(m_c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t* c() const { return m_c; }

    xcb_ewmh_connection_t* ewmh()
    {
        if (!m_ewmhReady) {
            xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_c, &m_ewmh);
            m_ewmhReady = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
        }
        return m_ewmhReady ? &m_ewmh : nullptr;
    }

    Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        return Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, type, 0, 1024), nullptr));
    }

    QByteArray atomName(xcb_atom_t atom)
    {
        Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr));
        if (!reply)
            return {};
        return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    int screen() const { return m_screen; }

private:
    int m_screen = 0;
    xcb_connection_t* m_c;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
};

} // namespace

bool keepAboveOnAllDesktops(uint32_t window, const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return false;
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    if (!ewmh)
        return false;

    // The state as a property, keeping what is there already.
    QList<xcb_atom_t> atoms;
    if (auto reply = connection.property(window, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM);
        reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            atoms.append(values[i]);
    }
    for (xcb_atom_t wanted : {ewmh->_NET_WM_STATE_ABOVE, ewmh->_NET_WM_STATE_STICKY})
        if (!atoms.contains(wanted))
            atoms.append(wanted);
    xcb_ewmh_set_wm_state(ewmh, window, uint32_t(atoms.size()), atoms.data());
    xcb_ewmh_set_wm_desktop(ewmh, window, 0xFFFFFFFF);

    // A running window manager owns the state of a mapped window: ask it.
    xcb_ewmh_request_change_wm_state(ewmh, connection.screen(), window, XCB_EWMH_WM_STATE_ADD,
                                     ewmh->_NET_WM_STATE_ABOVE, ewmh->_NET_WM_STATE_STICKY,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_desktop(ewmh, connection.screen(), window, 0xFFFFFFFF,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    return true;
}

bool keepOffTaskbar(uint32_t window, const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return false;
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    if (!ewmh)
        return false;
    QList<xcb_atom_t> atoms;
    if (auto reply = connection.property(window, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM);
        reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            atoms.append(values[i]);
    }
    for (xcb_atom_t wanted : {ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER})
        if (!atoms.contains(wanted))
            atoms.append(wanted);
    xcb_ewmh_set_wm_state(ewmh, window, uint32_t(atoms.size()), atoms.data());
    xcb_ewmh_request_change_wm_state(ewmh, connection.screen(), window, XCB_EWMH_WM_STATE_ADD,
                                     ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    return true;
}

QList<QByteArray> netWmState(uint32_t window, const QByteArray& display)
{
    QList<QByteArray> names;
    Connection connection(display);
    if (!connection.ok())
        return names;
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    if (!ewmh)
        return names;
    auto reply = connection.property(window, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM);
    if (!reply || reply->format != 32)
        return names;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        names.append(connection.atomName(values[i]));
    return names;
}

std::optional<bool> inputHint(uint32_t window, const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return std::nullopt;
    // WM_HINTS: flags, input, … (32-bit words); bit 0 of the flags says the
    // input field is set.
    auto reply = connection.property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 8)
        return std::nullopt;
    uint32_t words[2];
    std::memcpy(words, xcb_get_property_value(reply.get()), sizeof(words));
    if (!(words[0] & 1u))
        return std::nullopt;
    return words[1] != 0;
}

bool setInputShape(uint32_t window, const QList<QRect>& rects, const std::optional<QList<QRect>>& bounding,
                   const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return false;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection.c(), &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    const auto listOf = [](const QList<QRect>& from) {
        std::vector<xcb_rectangle_t> list;
        list.reserve(size_t(from.size()));
        for (const QRect& r : from)
            if (!r.isEmpty())
                list.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        return list;
    };
    const std::vector<xcb_rectangle_t> input = listOf(rects);
    xcb_shape_rectangles(connection.c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                         0, uint32_t(input.size()), input.data());
    if (bounding) {
        const std::vector<xcb_rectangle_t> shown = listOf(*bounding);
        xcb_shape_rectangles(connection.c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, uint32_t(shown.size()), shown.data());
    } else {
        xcb_shape_mask(connection.c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    }
    // Each call has a connection of its own, and the server need not take
    // two connections' requests in the order they were sent: waiting for a
    // reply here keeps an earlier shape from landing after a later one.
    free(xcb_get_input_focus_reply(connection.c(), xcb_get_input_focus(connection.c()), nullptr));
    return true;
}

namespace {

QList<QRect> shapeRectangles(uint32_t window, xcb_shape_kind_t kind, const QByteArray& display)
{
    QList<QRect> rects;
    Connection connection(display);
    if (!connection.ok())
        return rects;
    Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(connection.c(), xcb_shape_get_rectangles(connection.c(), window, kind), nullptr));
    if (!reply)
        return rects;
    const xcb_rectangle_t* values = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        rects.append(QRect(values[i].x, values[i].y, values[i].width, values[i].height));
    return rects;
}

} // namespace

QList<QRect> inputShape(uint32_t window, const QByteArray& display)
{
    return shapeRectangles(window, XCB_SHAPE_SK_INPUT, display);
}

QList<QRect> boundingShape(uint32_t window, const QByteArray& display)
{
    return shapeRectangles(window, XCB_SHAPE_SK_BOUNDING, display);
}

bool compositorRunning(const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(connection.screen());
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection.c(), xcb_intern_atom(connection.c(), 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection.c(), xcb_get_selection_owner(connection.c(), atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

std::optional<uint32_t> focusedWindow(const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection.c(), xcb_get_input_focus(connection.c()), nullptr));
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    const xcb_screen_t* screen = nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.c()));
    for (int i = 0; it.rem; xcb_screen_next(&it), ++i)
        if (i == connection.screen())
            screen = it.data;
    if (screen && reply->focus == screen->root)
        return std::nullopt;
    return reply->focus;
}

bool giveFocus(uint32_t window, const QByteArray& display)
{
    Connection connection(display);
    if (!connection.ok())
        return false;
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    xcb_window_t manager = XCB_NONE;
    if (ewmh) {
        xcb_get_property_cookie_t cookie = xcb_ewmh_get_supporting_wm_check(ewmh, ewmh->screens[connection.screen()]->root);
        if (!xcb_ewmh_get_supporting_wm_check_reply(ewmh, cookie, &manager, nullptr))
            manager = XCB_NONE;
    }
    if (manager != XCB_NONE) {
        xcb_ewmh_request_change_active_window(ewmh, connection.screen(), window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
    } else {
        xcb_set_input_focus(connection.c(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    return true;
}

std::optional<QMargins> frameExtents(uint32_t window, const QByteArray& display)
{
    Connection conn(display);
    if (!conn.ok())
        return std::nullopt;
    xcb_ewmh_connection_t* ewmh = conn.ewmh();
    if (!ewmh)
        return std::nullopt;
    const auto reply = conn.property(window, ewmh->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return std::nullopt;
    uint32_t e[4];
    std::memcpy(e, xcb_get_property_value(reply.get()), sizeof e);
    // Left, right, top, bottom.
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
}

} // namespace ovik::X11WindowState
