// The notch window's answer to the chat: the titled windows go while the
// chat is open and come back whichever way it ends (the window manager
// closing the panel too, which leaves the panel in place); frameless ones
// stay. A click on a field of the dashboard gives the panel the keyboard
// until the dashboard closes.
#include "NotchTestSupport.h"

#include "App/Notch/NotchWindowController.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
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
        {"the window manager closing the panel", [&panel] { EXPECT_FALSE(panel.close()); }},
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
        EXPECT_TRUE(panel.isVisible()) << path.name;
        EXPECT_NE(agent->mode().kind, Kind::chat) << path.name;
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

TEST_F(NotchTest, AClickOnAFieldTakesTheKeyboardUntilTheDashboardCloses)
{
    NotchWindowController controller(*hub, *agent);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
Window {
    width: 400; height: 200
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    Rectangle { x: 10; y: 10; width: 100; height: 30; color: "gray" }
    TextInput { x: 200; y: 10; width: 150; height: 30 }
    TextInput { x: 200; y: 100; width: 150; height: 30; readOnly: true; text: "read only" }
    // As on the panel: a drop area over everything, taking no presses.
    DropArea { anchors.fill: parent }
})",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* panel = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    controller.attachWindow(panel);
    panel->show();
    agent->setMode(Mode::of(Kind::dashboard));
    ASSERT_FALSE(controller.takesKeyboard());

    const struct {
        const char* what;
        QPoint at;
        bool takes;
    } clicks[] = {
        {"a label", {50, 25}, false},
        {"read-only text", {250, 115}, false},
        {"the empty panel", {50, 150}, false},
        {"a field", {250, 25}, true},
    };
    for (const auto& click : clicks) {
        QTest::mouseClick(panel, Qt::LeftButton, {}, click.at);
        EXPECT_EQ(controller.takesKeyboard(), click.takes) << click.what;
    }

    // The dashboard asked to stay keeps it; its close gives it back.
    agent->setMode(Mode::of(Kind::dashboard));
    EXPECT_TRUE(controller.takesKeyboard());
    agent->setMode(Mode::of(Kind::idle));
    EXPECT_FALSE(controller.takesKeyboard());

    // A notice in place of the dashboard gives it back too.
    agent->setMode(Mode::of(Kind::dashboard));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(250, 25));
    EXPECT_TRUE(controller.takesKeyboard());
    agent->setMode(Mode::notice("n"), 6);
    EXPECT_FALSE(controller.takesKeyboard());
}

} // namespace
} // namespace ovik::test
