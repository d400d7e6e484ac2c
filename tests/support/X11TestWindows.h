#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace ovik::test {

// Real top-level windows on the test X server ($DISPLAY), painted in one
// colour each, for tests of window lists and screen capture. Everything it
// made is destroyed with it, and the window-manager lists it set on the root
// window are removed.
class X11TestWindows {
public:
    struct Options {
        QRect rect;
        quint32 rgb = 0x808080;               // background, 0xRRGGBB
        std::optional<QByteArray> name;       // _NET_WM_NAME (UTF-8); none sets no name
        QByteArray wmClass;                   // "instance\0class\0"; empty sets none
        std::optional<QByteArray> windowType; // e.g. "_NET_WM_WINDOW_TYPE_DOCK"
        bool map = true;
    };

    X11TestWindows();
    ~X11TestWindows();
    X11TestWindows(const X11TestWindows&) = delete;
    X11TestWindows& operator=(const X11TestWindows&) = delete;

    bool ok() const;
    uint32_t create(const Options& options);
    void destroy(uint32_t window);
    void unmap(uint32_t window);
    // Puts the window on top of its siblings.
    void raise(uint32_t window);
    // Sets _NET_CLIENT_LIST_STACKING (bottom to top) and _NET_CLIENT_LIST on
    // the root window, as a window manager keeps them.
    void setClientLists(const QList<uint32_t>& bottomToTop);
    void clearClientLists();
    // Makes `owner` (one of ours, or none: 0) the owner of the selection
    // `name`, as a compositing manager takes _NET_WM_CM_S0.
    void setSelectionOwner(const char* name, uint32_t owner);
    // Waits until the server has handled everything sent so far.
    void sync();

private:
    uint32_t atom(const char* name);

    xcb_connection_t* m_c = nullptr;
    uint32_t m_root = 0;
    QList<uint32_t> m_windows;
    bool m_setLists = false;
};

} // namespace ovik::test
