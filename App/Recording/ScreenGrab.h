#pragma once

#include "App/Shared/ScreenCaptureConsent.h"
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

// The user's yes to pictures the program takes by itself and whether the
// display can be captured at all (ScreenCaptureConsent, shared with the
// permission settings): the setting's key, the yes, recording the press or
// its withdrawal, and the display.
inline constexpr const char* screenCaptureAllowedKey = ScreenCaptureConsent::settingKey;
bool userAllowsCapture();
void setUserAllowsCapture(bool allowed);
bool displayCanCapture();

// Whether the program may capture the screen by itself. X11 has no capture
// permission and no prompt, so the machine's answer is no consent: true only
// when the user allowed it and the display answers.
bool preflightAccess();
// Asks for the permission; on X11 there is nobody to ask and the user's
// press is the answer, so this is the preflight's answer.
bool requestAccess();

// The JPEG of the whole screen (longest side at most `maxDimension`), or
// nothing when no display answers or the capture fails. Only for a picture
// the user asked for by hand (a chat about the screen): the press that asked
// is the consent, so it needs no standing permission.
QCoro::Task<std::optional<JpegThumbnail>> captureScreen(double maxDimension);

// The JPEG of the frontmost meeting window, else of the whole screen; nothing
// without the user's standing permission (it never asks).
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
