#pragma once

#include "App/Shared/Thumbnail.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovik::X11Screen {
struct Window;
}

// Pictures of the screen and of the meeting window, scaled down to JPEG for a
// language model. Each capture goes through a temporary PNG in the temporary
// folder, private to the user and removed before the call returns; the
// pictures are taken and converted off the GUI thread.
namespace ovik::ScreenGrab {

// Set just before the program asks for permission to capture the screen, so
// that it asks at most once per run; shared with the day log's screenshots.
// GUI thread only.
bool screenCaptureAccessRequested();
void setScreenCaptureAccessRequested(bool requested);

// Whether the screen can be captured without asking. X11 has no capture
// permission: true whenever an X display answers (false on a session
// without one, such as pure Wayland).
bool preflightAccess();
// Asks for the permission; on X11 there is nobody to ask, so the answer is
// the preflight's.
bool requestAccess();

// The JPEG of the whole screen (longest side at most `maxDimension`), or
// nothing without permission or when the capture fails. Without permission
// it asks once per run.
QCoro::Task<std::optional<JpegThumbnail>> captureScreen(double maxDimension);

// The JPEG of the frontmost meeting window, else of the whole screen; nothing
// without permission (it never asks).
QCoro::Task<std::optional<JpegThumbnail>> captureMeetingWindow(double maxDimension);

// Whether a window qualifies as a meeting window: an ordinary window (layer
// 0) with a non-empty name holding "meet", "zoom", "webex", "huddle" or "화상"
// (ignoring case), wider than 500 and taller than 350.
bool isMeetingWindow(const X11Screen::Window& window);
// The first qualifying window of a front-to-back list.
std::optional<uint32_t> findMeetingWindow(const QList<X11Screen::Window>& frontToBack);
// The same over the windows now on screen.
std::optional<uint32_t> findMeetingWindow();

// The capture tool: writes a PNG of the whole screen, or of the screen area
// of `window`, to `pngPath`, which it creates readable by the user only (an
// existing file is not replaced). Returns whether a picture was written.
// Blocking; runs on any thread.
bool writeCapture(const QString& pngPath, std::optional<uint32_t> window);

// Deletes a file, ignoring any error.
void removeFile(const QString& path);

// The path of a new temporary PNG: `prefix` ("ovik-screen-", "ovik-meet-"),
// an upper-case UUID and ".png" in the temporary folder.
QString temporaryPngPath(const QString& prefix);

} // namespace ovik::ScreenGrab
