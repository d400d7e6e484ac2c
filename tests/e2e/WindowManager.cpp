/*
 * Runs openbox as a child process for the lifetime of an object and blocks until it has either
 * announced itself on the X root window or exited. All the waiting happens in the constructor,
 * which leaves a running flag or a failure text behind, so a caller reads the outcome right after
 * construction.
 */
#include "WindowManager.h"

#include "Harness.h"
#include "Wait.h"

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ovik::e2e {

namespace {

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root.
bool windowManagerNamed()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool found = false;
    // xcb_connect returns an object even when it fails, so the error state is asked here and the
    // disconnect below runs in both cases.
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (atom) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply && xcb_get_property_value_length(reply) >= 4;
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return found;
}

} // namespace

bool WindowManager::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

WindowManager::WindowManager()
{
    m_process.setProgram(QStringLiteral("openbox"));
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(kWaitTimeoutMs)) {
        m_failure = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return;
    }
    // An openbox that exits early ends the wait at once instead of using up the timeout. The state
    // is then asked again, because a true result does not tell which of the two conditions held.
    m_running = waitFor([this] { return windowManagerNamed() || m_process.state() == QProcess::NotRunning; },
                        kStartTimeoutMs)
                && m_process.state() != QProcess::NotRunning;
    if (!m_running)
        m_failure = QStringLiteral("openbox did not take the screen");
}

WindowManager::~WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace ovik::e2e
