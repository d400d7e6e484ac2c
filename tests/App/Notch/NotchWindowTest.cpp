// The notch window's answer to the chat: the titled windows go while the
// chat is open and come back whichever way it ends; frameless ones stay.
#include "NotchTestSupport.h"

#include "App/Notch/NotchWindowController.h"

#include <QWindow>

namespace ovik::test {
namespace {

TEST_F(NotchTest, LeavingTheChatByAnyPathShowsTheWindowsItHid)
{
    NotchWindowController controller(*hub, *agent);
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    controller.attachWindow(&panel);
    panel.show();

    struct Path {
        const char* name;
        std::function<void()> leave;
    };
    const QList<Path> paths{
        {"close", [this] { agent->closeChat(); }},
        {"a notice", [this] { agent->setMode(Mode::notice("n"), 6); }},
        {"open app", [this] { agent->openApp(); }},
        {"idle", [this] { agent->setMode(Mode::of(Kind::idle)); }},
    };
    for (const Path& path : paths) {
        QWindow main;
        main.setTitle("OVIK");
        main.show();
        QWindow orb;
        orb.setTitle("OVIK Orb");
        orb.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        orb.show();

        agent->startNewChat();
        EXPECT_FALSE(main.isVisible()) << path.name;
        EXPECT_TRUE(orb.isVisible()) << path.name;
        EXPECT_TRUE(panel.isVisible()) << path.name;
        EXPECT_FALSE(panel.flags() & Qt::WindowDoesNotAcceptFocus) << path.name;
        EXPECT_EQ(controller.hiddenWindowCount(), 1) << path.name;

        // Another chat while one is open hides nothing twice.
        agent->startNewChat();
        EXPECT_EQ(controller.hiddenWindowCount(), 1) << path.name;

        path.leave();
        EXPECT_TRUE(main.isVisible()) << path.name;
        EXPECT_TRUE(panel.flags() & Qt::WindowDoesNotAcceptFocus) << path.name;
        EXPECT_EQ(controller.hiddenWindowCount(), 0) << path.name;
        agent->closeChat();
    }
}

TEST_F(NotchTest, AWindowClosedDuringTheChatIsNotBroughtBack)
{
    NotchWindowController controller(*hub, *agent);
    auto main = std::make_unique<QWindow>();
    main->setTitle("OVIK");
    main->show();
    agent->startNewChat();
    EXPECT_FALSE(main->isVisible());
    main.reset();
    agent->closeChat();
    EXPECT_EQ(controller.hiddenWindowCount(), 0);
}

} // namespace
} // namespace ovik::test
