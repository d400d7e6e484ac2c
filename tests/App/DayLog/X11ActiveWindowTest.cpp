// The X11 layer of the day log on the test Xvfb: real windows, the root's
// _NET_ACTIVE_WINDOW set as a window manager sets it, and desktop entries in
// a temporary data folder.
#include "Platform/Desktop/X11ActiveWindow.h"

#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "X11TestWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ovik;
using namespace ovik::test;

namespace {

// Names `window` as the active one on the root, as an EWMH window manager does.
void setActive(quint32 window)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    free(atom);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

void setPid(quint32 window, quint32 pid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    free(atom);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

TEST(DayLogX11, ActiveWindowClassPidAndChanges)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const quint32 editor = windows.create({QRect(10, 10, 100, 100), 0xff0000, QByteArray("secret title"),
                                           QByteArray("ovik-editor\0OvikEditor\0", 23), std::nullopt, true});
    const quint32 bare = windows.create({QRect(200, 10, 100, 100), 0x00ff00, std::nullopt, {}, std::nullopt, true});
    setPid(editor, quint32(::getpid()));
    windows.sync();

    X11ActiveWindow active;
    ASSERT_TRUE(active.start());
    QSignalSpy changed(&active, &X11ActiveWindow::activeWindowChanged);

    setActive(editor);
    EXPECT_TRUE(changed.wait(5000));
    std::optional<X11ActiveWindow::Window> window = active.activeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->id, editor);
    EXPECT_EQ(window->windowClass, "OvikEditor");
    EXPECT_EQ(window->pid, ::getpid());

    setActive(bare);
    EXPECT_TRUE(changed.wait(5000));
    window = active.activeWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowClass.isEmpty());
    EXPECT_FALSE(window->pid);

    setActive(0);  // none
    EXPECT_TRUE(changed.wait(5000));
    EXPECT_FALSE(active.activeWindow());

    const std::optional<double> idle = active.idleSeconds();
    ASSERT_TRUE(idle);
    EXPECT_GE(*idle, 0);
}

TEST(DayLogX11, NoDisplayGivesNothing)
{
    ScopedEnvironment env;
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    X11ActiveWindow active;
    EXPECT_FALSE(active.start());
    EXPECT_FALSE(active.activeWindow());
    EXPECT_FALSE(active.idleSeconds());
}

TEST(DayLogX11, DesktopEntryNamesAndProcessNames)
{
    TempHome home;
    ScopedEnvironment env;
    env.set("XDG_DATA_DIRS", (home.root() + "/system").toUtf8());
    home.writeFile(".local/share/applications/org.example.Editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Editor\nName[ko]=편집기\nStartupWMClass=OvikEditor\n"
                   "[Desktop Action new]\nName=New window\n");
    home.writeFile(".local/share/applications/gimp.desktop", "[Desktop Entry]\nName=GNU Image Manipulation Program\n");
    // A name holding control characters is no name; another language's may do.
    home.writeFile(".local/share/applications/term.desktop", "[Desktop Entry]\nName=Term\x1b[2J\nName[de]=Terminal\n");
    home.writeFile(".local/share/applications/bell.desktop", "[Desktop Entry]\nName=Be\x07ll\nName[ko]=벨\x7f\n");
    // A carriage return is a character of its line, wherever it stands:
    // "[Desk\rtop Entry]" is another group.
    home.writeFile(".local/share/applications/stray.desktop", "[Desk\rtop Entry]\r\nName=Stray\r\n");
    home.writeFile(".local/share/applications/crlf.desktop", "[Desktop Entry]\r\nName=Windows Editor\r\n");
    env.set("XDG_DATA_HOME", (home.home() + "/.local/share").toUtf8());

    struct Case {
        const char* windowClass;
        const char* language;
        std::optional<QString> name;
    } cases[] = {
        {"OvikEditor", "ko_KR", QString::fromUtf8("편집기")},
        {"ovikeditor", "en_US", QString("Editor")},
        {"Gimp", "de_DE", QString("GNU Image Manipulation Program")},
        {"Editor", "en", QString("Editor")},  // the file name's last part
        {"xterm", "en", std::nullopt},
        {"term", "en", std::nullopt},
        {"term", "de_DE", QString("Terminal")},
        {"bell", "ko", std::nullopt},
        {"stray", "en", std::nullopt},
        {"crlf", "en", QString("Windows Editor")},
        {"", "en", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopEntryName(c.windowClass, c.language), c.name) << c.windowClass;

    EXPECT_EQ(processName(::getpid()), QCoreApplication::applicationFilePath().section('/', -1).left(15));
    EXPECT_FALSE(processName(0));
    EXPECT_FALSE(processName(999999999));
}

} // namespace
