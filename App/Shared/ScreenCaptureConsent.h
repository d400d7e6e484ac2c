#pragma once

#include <QObject>

// The user's yes to the pictures of the screen that the program takes by
// itself (the roster of a call, participants read from the screen, the day
// log's snapshots). X11 has no capture permission and no prompt, so a display
// that answers is no consent: the yes comes from the user's press ("Wake" on
// the eyes card, "Allow" in the permission settings) and is kept as a global
// setting, absent = not allowed. Any thread.
namespace ovik::ScreenCaptureConsent {

inline constexpr const char* settingKey = "screenCaptureAllowed";

// Whether the user said yes (only a true value of the setting counts).
bool userAllows();
// Records the press, or its withdrawal, with a trace line when it changes.
void setUserAllows(bool allowed);
// Whether this machine can capture the screen at all: an X display answers
// (false on a session without one, such as pure Wayland).
bool displayCanCapture();
// Both: the program may take a picture of the screen by itself.
bool granted();

} // namespace ovik::ScreenCaptureConsent

namespace ovik {

// Tells the parts that show whether screen capture is allowed (the day
// log's permission line) that the user's yes was given or taken back.
// `changed` is emitted by ScreenCaptureConsent::setUserAllows when the
// setting changes; the object lives on the GUI thread.
class ScreenCaptureConsentWatch : public QObject {
    Q_OBJECT

public:
    static ScreenCaptureConsentWatch& shared();

signals:
    void changed();

private:
    ScreenCaptureConsentWatch() = default;
};

} // namespace ovik
