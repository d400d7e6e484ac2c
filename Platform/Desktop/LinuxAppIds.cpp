/*
 * Turns a Linux program name or window class into an application id through a fixed table that is
 * built on first use and only read afterwards.
 */
#include "Platform/Desktop/LinuxAppIds.h"

#include <QHash>

namespace ovik::LinuxAppIds {

namespace {

// Keys must be in lower case, because applicationID lowers the name before the lookup, and must
// hold no dot, because such names are returned before the table is reached. Several keys may share
// an id: "chromium" and "google-chrome" both give com.google.Chrome.
const QHash<QString, QString>& table()
{
    // Program names first, then the other spellings the same clients use
    // for their program or their window class.
    static const QHash<QString, QString> ids = {
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("chromium"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("msedge"), QStringLiteral("com.microsoft.edgemac")},

        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("chromium-browser"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
    };
    return ids;
}

} // namespace

std::optional<QString> applicationID(const QString& linuxName)
{
    if (linuxName.isEmpty())
        return std::nullopt;
    // Tested before the table, with the letter case kept: "us.zoom.Zoom" comes back as it is and
    // does not become the us.zoom.xos that "zoom" gives.
    if (linuxName.contains(QLatin1Char('.')))
        return linuxName;
    const auto it = table().constFind(linuxName.toLower());
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace ovik::LinuxAppIds
