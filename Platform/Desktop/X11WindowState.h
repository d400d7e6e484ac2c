#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>

#include <cstdint>
#include <optional>

// The window-manager hints of our own top-level windows that Qt does not set
// itself. Each call opens a connection of its own to `display` ($DISPLAY when
// empty) and flushes before it returns.
namespace ovik::X11WindowState {

// Keeps `window` above the other windows and on every desktop: adds
// _NET_WM_STATE_ABOVE and _NET_WM_STATE_STICKY to its state and puts it on
// all desktops (_NET_WM_DESKTOP 0xFFFFFFFF), as a property (read when the
// window is mapped, and by a desktop without a window manager) and as
// requests to a running window manager. False when no display answers.
bool keepAboveOnAllDesktops(uint32_t window, const QByteArray& display = {});

// Keeps `window` off the task bar and the pager (_NET_WM_STATE_SKIP_TASKBAR
// and _NET_WM_STATE_SKIP_PAGER), as a property and as a request to a
// running window manager. False when no display answers.
bool keepOffTaskbar(uint32_t window, const QByteArray& display = {});

// The atom names in the window's _NET_WM_STATE.
QList<QByteArray> netWmState(uint32_t window, const QByteArray& display = {});

// Whether the window asks for keyboard input (the input field of WM_HINTS);
// absent when it sets no input hint.
std::optional<bool> inputHint(uint32_t window, const QByteArray& display = {});

// Sets the part of `window` that takes the pointer (its X input shape) to
// the union of `rects` (window coordinates); the rest lets clicks through
// to what lies below. `bounding`, when given, is what the window shows (its
// X bounding shape; needed when no compositor blends the transparent rest,
// and it also bounds the input); absent, the whole window shows. False when
// no display answers or it has no shape extension.
bool setInputShape(uint32_t window, const QList<QRect>& rects, const std::optional<QList<QRect>>& bounding,
                   const QByteArray& display = {});
// The rectangles of the window's input shape (window coordinates).
QList<QRect> inputShape(uint32_t window, const QByteArray& display = {});
// The rectangles of the window's bounding shape (window coordinates); the
// whole window when it has none.
QList<QRect> boundingShape(uint32_t window, const QByteArray& display = {});
// Whether a compositing manager runs on the display's screen (someone owns
// _NET_WM_CM_Sn).
bool compositorRunning(const QByteArray& display = {});

// The frame the window manager draws around `window`, as it reports it in
// _NET_FRAME_EXTENTS; absent without a display or before the manager has
// set it (no manager, or the window not yet managed).
std::optional<QMargins> frameExtents(uint32_t window, const QByteArray& display = {});

// The window that has the keyboard focus now; absent without a display, or
// when no window has it (none, or the pointer's root).
std::optional<uint32_t> focusedWindow(const QByteArray& display = {});

// Hands the keyboard focus to `window`: through the window manager when one
// runs (a _NET_ACTIVE_WINDOW request, as a pager makes it), else directly.
// False when no display answers.
bool giveFocus(uint32_t window, const QByteArray& display = {});

} // namespace ovik::X11WindowState
