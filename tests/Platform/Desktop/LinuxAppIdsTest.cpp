/*
 * Runs a table of Linux program names and window classes through LinuxAppIds::applicationID and
 * compares the application ids that come back. Several names may share one id, as chrome, Chromium
 * and google-chrome do.
 */
#include "Platform/Desktop/LinuxAppIds.h"

#include <gtest/gtest.h>

using namespace ovik;

TEST(LinuxAppIdsTest, MapsProgramsAndWindowClassesOntoApplicationIds)
{
    const struct {
        const char* linuxName;
        // Empty for a name that maps to nothing, which is a different answer from an empty id.
        std::optional<QString> id;
    } cases[] = {
        {"zoom", QStringLiteral("us.zoom.xos")},
        {"chrome", QStringLiteral("com.google.Chrome")},
        {"Chromium", QStringLiteral("com.google.Chrome")},
        {"google-chrome", QStringLiteral("com.google.Chrome")},
        {"firefox", QStringLiteral("org.mozilla.firefox")},
        {"firefox-esr", QStringLiteral("org.mozilla.firefox")},
        {"Slack", QStringLiteral("com.tinyspeck.slackmacgap")},
        {"discord", QStringLiteral("com.hnc.Discord")},
        {"teams-for-linux", QStringLiteral("com.microsoft.teams2")},
        {"brave", QStringLiteral("com.brave.Browser")},
        {"msedge", QStringLiteral("com.microsoft.edgemac")},
        // Flatpak ids and ids the applications set themselves pass unchanged.
        {"us.zoom.Zoom", QStringLiteral("us.zoom.Zoom")},
        {"com.google.Chrome", QStringLiteral("com.google.Chrome")},
        {"org.mozilla.firefox", QStringLiteral("org.mozilla.firefox")},
        {"gedit", std::nullopt},
        {"", std::nullopt},
    };
    // A wrong row does not stop the loop, and the printed name tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(LinuxAppIds::applicationID(QString::fromUtf8(c.linuxName)), c.id) << c.linuxName;
}
