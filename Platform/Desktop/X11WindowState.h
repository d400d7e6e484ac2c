#pragma once

#include <QByteArray>
#include <QList>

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

// The atom names in the window's _NET_WM_STATE.
QList<QByteArray> netWmState(uint32_t window, const QByteArray& display = {});

// Whether the window asks for keyboard input (the input field of WM_HINTS);
// absent when it sets no input hint.
std::optional<bool> inputHint(uint32_t window, const QByteArray& display = {});

} // namespace ovik::X11WindowState
