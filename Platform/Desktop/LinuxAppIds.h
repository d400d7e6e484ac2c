#pragma once

#include <QString>

#include <optional>

// Linux names of the meeting clients and browsers, as the sound server (the
// application id, else the program's name) and the window system (WM_CLASS)
// give them, mapped onto the reverse-domain application ids that the meeting
// detector's tables are written in.
namespace ovik::LinuxAppIds {

// The application id for `linuxName`: a name holding a dot (a Flatpak id such
// as "us.zoom.Zoom", or an id the application sets itself) is returned
// unchanged; a known program or window class ("zoom", "chromium",
// "teams-for-linux" …, in any letter case) gives its id; any other name
// gives nothing.
std::optional<QString> applicationID(const QString& linuxName);

} // namespace ovik::LinuxAppIds
