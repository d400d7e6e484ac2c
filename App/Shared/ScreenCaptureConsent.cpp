/*
 * Combines the user's stored yes with the display's ability to capture, and announces changes of
 * the yes. setUserAllows writes the setting first and then has the watch emit `changed`, so a
 * receiver that asks granted() reads the new value.
 */
#include "App/Shared/ScreenCaptureConsent.h"

#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Platform/Desktop/X11Screen.h"

#include <QCoreApplication>

namespace ovik::ScreenCaptureConsent {

bool userAllows()
{
    return UserDefaults::standard().boolean(QLatin1String(settingKey)).value_or(false);
}

void setUserAllows(bool allowed)
{
    // Pressing again without a change writes nothing and emits nothing.
    if (userAllows() == allowed)
        return;
    UserDefaults::standard().setBool(QLatin1String(settingKey), allowed);
    trace(allowed ? QStringLiteral("permission: screen capture allowed")
                  : QStringLiteral("permission: screen capture turned off"));
    // Delivered on the watch's (the GUI) thread whichever thread pressed.
    QMetaObject::invokeMethod(&ScreenCaptureConsentWatch::shared(), &ScreenCaptureConsentWatch::changed,
                              Qt::AutoConnection);
}

bool displayCanCapture()
{
    return X11Screen::displayAnswers();
}

bool granted()
{
    return userAllows() && displayCanCapture();
}

} // namespace ovik::ScreenCaptureConsent

namespace ovik {

ScreenCaptureConsentWatch& ScreenCaptureConsentWatch::shared()
{
    static ScreenCaptureConsentWatch* watch = [] {
        auto* made = new ScreenCaptureConsentWatch();
        // The first call may come from a worker thread, and the object would then belong to that
        // thread. Only its current thread may move it, so this happens right at creation.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *watch;
}

} // namespace ovik
