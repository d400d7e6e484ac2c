/*
 * Creates and rearranges plain windows through an xcb connection of its own. The public methods
 * that change something end in a round trip to the server, so another client that looks afterwards
 * finds the change in place. Window ids and a flag for the root window's lists are kept so that
 * the destructor can undo both. Callers should check ok() before anything else.
 */
#include "X11TestWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ovik::test {

X11TestWindows::X11TestWindows()
{
    // xcb_connect() returns an object even on failure, so the error has to be asked for, and the
    // destructor disconnects in either case. `m_root` then stays 0, which ok() reports as false.
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    // Takes the root of the first screen.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

X11TestWindows::~X11TestWindows()
{
    if (ok()) {
        for (uint32_t w : m_windows)
            xcb_destroy_window(m_c, w);
        if (m_setLists)
            clearClientLists();
        sync();
    }
    xcb_disconnect(m_c);
}

bool X11TestWindows::ok() const
{
    return m_root != 0 && !xcb_connection_has_error(m_c);
}

uint32_t X11TestWindows::atom(const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet. Each call is a round
    // trip, and a failed one yields XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t a = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

uint32_t X11TestWindows::create(const Options& o)
{
    const xcb_window_t w = xcb_generate_id(m_c);
    // The values must follow the bit order of the mask: background pixel first, then
    // override-redirect. The 0 leaves the window open to management by a window manager.
    const uint32_t values[] = {o.rgb, 0};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, int16_t(o.rect.x()), int16_t(o.rect.y()),
                      uint16_t(o.rect.width()), uint16_t(o.rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (o.name)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(o.name->size()), o.name->constData());
    // The explicit size carries the zero bytes inside WM_CLASS, which a C string length would cut
    // off at the first one.
    if (!o.wmClass.isEmpty())
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(o.wmClass.size()), o.wmClass.constData());
    if (o.windowType) {
        const uint32_t type = atom(o.windowType->constData());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (o.map)
        xcb_map_window(m_c, w);
    m_windows.append(w);
    sync();
    return w;
}

void X11TestWindows::destroy(uint32_t window)
{
    xcb_destroy_window(m_c, window);
    // Forgotten here so that the destructor does not destroy the same id again.
    m_windows.removeAll(window);
    sync();
}

void X11TestWindows::unmap(uint32_t window)
{
    xcb_unmap_window(m_c, window);
    sync();
}

void X11TestWindows::raise(uint32_t window)
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

void X11TestWindows::setClientLists(const QList<uint32_t>& bottomToTop)
{
    // With format 32 the length counts window ids, not bytes: three windows pass 3.
    for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"})
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom(name), XCB_ATOM_WINDOW, 32,
                            uint32_t(bottomToTop.size()), bottomToTop.constData());
    m_setLists = true;
    sync();
}

void X11TestWindows::clearClientLists()
{
    xcb_delete_property(m_c, m_root, atom("_NET_CLIENT_LIST_STACKING"));
    xcb_delete_property(m_c, m_root, atom("_NET_CLIENT_LIST"));
    m_setLists = false;
    sync();
}

void X11TestWindows::setSelectionOwner(const char* name, uint32_t owner)
{
    xcb_set_selection_owner(m_c, owner, atom(name), XCB_CURRENT_TIME);
    sync();
}

void X11TestWindows::sync()
{
    // The server handles one connection's requests in order, so a reply to this harmless query
    // proves that the earlier ones are done. The reply itself is not needed.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

} // namespace ovik::test
