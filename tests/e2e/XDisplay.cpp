/*
 * Talks to the X server over one xcb connection kept for the object's lifetime: it finds the
 * windows of a process, reads pixels and shapes, and injects keys and pointer events through
 * XTest. Queries send a request and block for the reply, which an owning pointer frees. Input
 * requests have no reply, so the public input methods finish with a round trip that makes sure the
 * server has handled them. Without a working connection nothing is sent.
 */
#include "XDisplay.h"

#include <xcb/xcb.h>
#include <xcb/shape.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace ovik::e2e {

namespace {

// xcb allocates replies with malloc, so they have to go back through free and not delete.
template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t atom(xcb_connection_t* conn, const char* name)
{
    // The 0 asks the server to create the atom if nobody has used the name yet. A lookup with such
    // a fresh atom simply finds no property; NONE comes back only when the request itself fails.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The property's bytes, or nothing when the window does not have it.
QByteArray property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // The length is counted in units of 4 bytes, so at most 16384 bytes are read and a longer
    // value is cut there.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, name, type, 0, 4096), nullptr));
    // The server answers with type None when the property is absent. If it exists with another
    // type than the one asked for, the reply carries no bytes, so that case ends up empty too.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

XDisplay::XDisplay()
    : m_conn(xcb_connect(nullptr, nullptr))
{
    // Leaving early keeps m_syms null, which isConnected() reads as not connected.
    if (xcb_connection_has_error(m_conn))
        return;
    m_syms = xcb_key_symbols_alloc(m_conn);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
}

XDisplay::~XDisplay()
{
    if (m_syms)
        xcb_key_symbols_free(m_syms);
    // Runs after a failed connect as well, since the connection object has to be released either
    // way.
    xcb_disconnect(m_conn);
}

bool XDisplay::isConnected() const
{
    // Also turns false later on, when an established connection breaks, because xcb keeps its
    // error state.
    return m_syms && xcb_connection_has_error(m_conn) == 0;
}

QList<XDisplay::Window> XDisplay::windowsOf(qint64 pid)
{
    QList<Window> found;
    if (!isConnected())
        return found;
    const xcb_atom_t pidAtom = atom(m_conn, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(m_conn, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(m_conn, "UTF8_STRING");
    // A window manager that draws frames puts each client inside a frame
    // window of its own: the clients are the root's children or lie a few
    // levels below one.
    std::vector<xcb_window_t> clients;
    // Walks the window tree from the root. The search stops at a window that carries a pid, so
    // windows nested inside a client are not listed. Children of the root are at depth 0 and the
    // descent goes on while depth is below 3, so clients up to four levels below the root are
    // found.
    const std::function<void(xcb_window_t, int)> collect = [&](xcb_window_t parent, int depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            if (property(m_conn, w, pidAtom, XCB_ATOM_CARDINAL).size() >= 4)
                clients.push_back(w);
            else if (depth < 3)
                collect(w, depth + 1);
        }
    };
    collect(m_root, 0);
    for (const xcb_window_t w : clients) {
        const QByteArray pidBytes = property(m_conn, w, pidAtom, XCB_ATOM_CARDINAL);
        quint32 owner = 0;
        std::memcpy(&owner, pidBytes.constData(), 4);
        if (qint64(owner) != pid)
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr));
        // Viewable means that the window and all its ancestors are mapped, so a client inside an
        // unmapped frame is left out too.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr));
        if (!geometry)
            continue;
        // Geometry is relative to the parent, which may be a frame. With a borderless frame at
        // (100, 50) and the client at (1, 20) inside it, geometry says (1, 20), while translating
        // the client's origin to the root gives (101, 70).
        Reply<xcb_translate_coordinates_reply_t> onRoot(xcb_translate_coordinates_reply(
            m_conn, xcb_translate_coordinates(m_conn, w, m_root, 0, 0), nullptr));
        Window window;
        window.id = w;
        window.x = onRoot ? onRoot->dst_x : geometry->x;
        window.y = onRoot ? onRoot->dst_y : geometry->y;
        window.width = geometry->width;
        window.height = geometry->height;
        QByteArray title = property(m_conn, w, nameAtom, utf8);
        if (title.isEmpty())
            title = property(m_conn, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        window.title = QString::fromUtf8(title);
        found.append(window);
    }
    // Sorted by area, so an 800x600 window (480000) comes before a 300x200 one (60000).
    std::sort(found.begin(), found.end(),
              [](const Window& a, const Window& b) { return a.width * a.height > b.width * b.height; });
    return found;
}

QMargins XDisplay::frameExtents(quint32 window)
{
    if (!isConnected())
        return {};
    const QByteArray bytes = property(m_conn, window, atom(m_conn, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (bytes.size() < 16)
        return {};
    quint32 e[4];
    // The property's order differs from that of QMargins, which takes left, top, right, bottom:
    // the values 1, 1, 20, 5 become QMargins(1, 20, 1, 5).
    std::memcpy(e, bytes.constData(), 16);
    // Left, right, top, bottom.
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
}

QRect XDisplay::frameGeometry(const Window& window)
{
    // A 400x300 client at (101, 70) with margins 1, 20, 1, 5 gives a 402x325 rectangle at (100,
    // 50).
    return QRect(window.x, window.y, window.width, window.height).marginsAdded(frameExtents(window.id));
}

bool XDisplay::windowManagerRunning()
{
    if (!isConnected())
        return false;
    const QByteArray check = property(m_conn, m_root, atom(m_conn, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return check.size() >= 4;
}

QImage XDisplay::grab(const Window& window)
{
    if (!isConnected() || window.width <= 0 || window.height <= 0)
        return {};
    // The coordinates are the window's own and ~0u asks for all colour planes. The server refuses
    // the request when the window is not viewable or reaches beyond the screen, which ends in a
    // null picture.
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_conn,
        xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0, quint16(window.width),
                      quint16(window.height), ~0u),
        nullptr));
    if (!image)
        return {};
    const int length = xcb_get_image_data_length(image.get());
    const qsizetype stride = qsizetype(window.width) * 4;  // 32 bits a pixel at depth 24 and 32
    // Refuses images with fewer bytes than 4 a pixel, which the copy below would overrun. A 100x50
    // window needs 400 * 50 = 20000 bytes; at 16 bits a pixel only 10000 would arrive.
    if (length < stride * window.height)
        return {};
    // Only depth 32 has an alpha channel; at other depths the fourth byte means nothing and the
    // format ignores it.
    QImage picture(window.width, window.height,
                   image->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(image.get());
    for (int y = 0; y < window.height; ++y)
        std::memcpy(picture.scanLine(y), data + y * stride, size_t(stride));
    return picture;
}

QImage XDisplay::grabScreen(const QRect& wanted)
{
    if (!isConnected())
        return {};
    // The server reads only what lies on the screen.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    // The picture can be smaller than what was asked for, and its origin then moves: a wanted x of
    // -10 with width 50 gives a picture 40 wide that starts at screen x 0.
    const QRect area = wanted.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (area.isEmpty())
        return {};
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_conn,
        xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
                      quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    if (!image)
        return {};
    const qsizetype stride = qsizetype(area.width()) * 4;
    if (xcb_get_image_data_length(image.get()) < stride * area.height())
        return {};
    QImage picture(area.width(), area.height(), QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(image.get());
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(picture.scanLine(y), data + y * stride, size_t(stride));
    return picture;
}

namespace {

// Joins the rectangles that make up the shape into one region. The result is empty both when the
// server gives no answer and when the shape itself is empty.
QRegion shapeOf(xcb_connection_t* conn, quint32 window, xcb_shape_kind_t kind)
{
    QRegion region;
    Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(conn, xcb_shape_get_rectangles(conn, window, kind), nullptr));
    if (!reply)
        return region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    return region;
}

} // namespace

QRegion XDisplay::boundingShape(quint32 window)
{
    return isConnected() ? shapeOf(m_conn, window, XCB_SHAPE_SK_BOUNDING) : QRegion();
}

QRegion XDisplay::inputShape(quint32 window)
{
    return isConnected() ? shapeOf(m_conn, window, XCB_SHAPE_SK_INPUT) : QRegion();
}

bool XDisplay::compositorRunning()
{
    if (!isConnected())
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, atom(m_conn, "_NET_WM_CM_S0")), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void XDisplay::fake(quint8 type, quint32 keysym)
{
    if (!isConnected())
        return;
    // The table maps a symbol to the keys that carry it, and the first one is taken. Shift is not
    // considered: 'a' and 'A' sit on the same key, so the caller has to hold the modifier. The
    // list is allocated by xcb and freed here.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_test_fake_input(m_conn, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XDisplay::press(quint32 keysym)
{
    fake(XCB_KEY_PRESS, keysym);
    sync();
}

void XDisplay::release(quint32 keysym)
{
    fake(XCB_KEY_RELEASE, keysym);
    sync();
}

void XDisplay::tap(quint32 keysym)
{
    press(keysym);
    release(keysym);
}

void XDisplay::chord(const QList<quint32>& modifiers, quint32 keysym)
{
    for (quint32 m : modifiers)
        press(m);
    tap(keysym);
    // Modifiers come up in the reverse of the order they went down, so the first one pressed is
    // held longest.
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        release(*it);
}

void XDisplay::typeText(const QByteArray& text)
{
    static const QByteArray shifted("~!@#$%^&*()_+{}|:\"<>?");
    for (const char c : text) {
        // For printable ASCII the key symbol equals the character code, so '@' is 0x40 and needs
        // no table.
        const quint32 keysym = quint32(uchar(c));
        if (shifted.contains(c) || (c >= 'A' && c <= 'Z'))
            chord({0xffe1}, keysym);  // Shift_L
        else
            tap(keysym);
    }
}

void XDisplay::movePointer(int x, int y)
{
    if (!isConnected())
        return;
    // The 0 after the event type makes the coordinates absolute, measured on the given root
    // window.
    xcb_test_fake_input(m_conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(x), qint16(y), 0);
    sync();
}

void XDisplay::click(int x, int y, quint8 button)
{
    if (!isConnected())
        return;
    // The button events carry no position and land wherever the pointer is, so it has to move
    // first.
    movePointer(x, y);
    xcb_test_fake_input(m_conn, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    xcb_test_fake_input(m_conn, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XDisplay::wheel(int x, int y, int notches)
{
    if (!isConnected())
        return;
    movePointer(x, y);
    // X reports wheel turns as button clicks, 4 for up and 5 for down. With notches at -3, button
    // 4 is clicked three times; 0 only moves the pointer.
    const quint8 button = notches < 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        xcb_test_fake_input(m_conn, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_conn, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
}

void XDisplay::focus(const Window& window)
{
    if (!isConnected())
        return;
    // If the window goes away while it has the focus, the focus falls back to whichever window the
    // pointer is in.
    xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, window.id, XCB_CURRENT_TIME);
    sync();
}

void XDisplay::sync()
{
    // The focus itself is of no interest. The server handles a client's requests in order, so once
    // this reply is here, everything sent before it has been processed; waiting for it also
    // flushes the output buffer.
    if (isConnected())
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

} // namespace ovik::e2e
