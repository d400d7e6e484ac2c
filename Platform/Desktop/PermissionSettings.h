#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The desktop's own settings programs for what the program needs the user
// to allow (a microphone, assistive technologies), and whether the
// accessibility bus is there. Linux desktops have no privacy panes: the
// closest place is the desktop's sound or accessibility settings.
namespace ovik::PermissionSettings {

enum class Pane {
    sound,
    accessibility,
};

// Finds a program on PATH; empty when there is none.
using ProgramFinder = std::function<QString(const QString& program)>;

// The command (program first, then its arguments) that opens `pane` on the
// desktop named by `currentDesktop` (XDG_CURRENT_DESKTOP: a colon-separated
// list, compared without regard to case): GNOME's gnome-control-center,
// KDE's systemsettings (or systemsettings5), and pavucontrol for sound on
// any desktop whose own program is missing. Empty when none is on PATH.
QStringList command(Pane pane, const QString& currentDesktop, const ProgramFinder& find = {});
// The same for this session's desktop and PATH.
QStringList command(Pane pane);

// Starts `command` detached, its arguments as a list; false for an empty
// command or when the program could not be started.
bool open(const QStringList& command);

// Whether the AT-SPI accessibility bus (org.a11y.Bus) is on the user's
// session bus. Never starts it.
bool accessibilityBusAnswers();

} // namespace ovik::PermissionSettings
