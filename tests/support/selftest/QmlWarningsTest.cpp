// The matcher the end-to-end cases run over the program's standard error:
// each form of QML warning the engine prints is found, and the program's
// ordinary log lines are not.
#include "QmlWarnings.h"

#include <gtest/gtest.h>

using namespace ovik::test;

namespace {

struct Line {
    const char* text;
    bool warning;
};

const Line kLines[] = {
    // Bindings whose value the property cannot take.
    {"qrc:/qt/qml/Ovik/Settings/SettingsPermissionsSection.qml:87:5: Unable to assign [undefined] to bool", true},
    {"qrc:/qt/qml/Ovik/Settings/SettingsPermissionsSection.qml:107: Unable to assign [undefined] to QString", true},
    {"file:///home/me/App/Row.qml:12:9: Unable to assign QString to int", true},
    {"qrc:/qt/qml/Ovik/Library/Row.qml:40: Error: Cannot assign [undefined] to double", true},
    // Binding loops, with and without the object's type, and for an object
    // made outside any document.
    {"qrc:/qt/qml/Ovik/Home/HomeView.qml:52:9: QML Text: Binding loop detected for property \"width\"", true},
    {"qrc:/qt/qml/Ovik/Home/HomeView.qml:52:9: Binding loop detected for property \"implicitHeight\"", true},
    {"<Unknown File>: QML QQuickLayoutAttached: Binding loop detected for property \"preferredWidth\"", true},
    // Script errors, in documents and in script files.
    {"qrc:/qt/qml/Ovik/Chat/ChatView.qml:210: TypeError: Cannot read property 'text' of undefined", true},
    {"qrc:/qt/qml/Ovik/Chat/ChatView.qml:210: TypeError: Cannot read property 'length' of null", true},
    {"qrc:/qt/qml/Ovik/Notch/Notch.qml:33: TypeError: Property 'open' of object QObject(0x55d0) is not a function",
     true},
    {"qrc:/qt/qml/Ovik/Look/Motion.js:8: ReferenceError: spring is not defined", true},
    {"qrc:/qt/qml/Ovik/Onboarding/Scene.qml:14: ReferenceError: x is not defined", true},
    // Behind a prefix a message pattern adds.
    {"[W] qrc:/qt/qml/Ovik/Home/HomeView.qml:3: ReferenceError: theme is not defined", true},

    // The program's own lines, even where they name these words.
    {"[OvikVoice] started for account default", false},
    {"[OvikVoice] rendering: Qt Quick's software renderer (OpenGL is llvmpipe)", false},
    {"qml: Unable to assign the hotkey: it is taken", false},
    {"qml: TypeError: shown by a chat message", false},
    {"[OvikVoice] chat: the model's answer mentions ReferenceError: x is not defined", false},
    {"[OvikVoice] layout: Binding loop detected for property width is what the note says", false},
    {"QFont::setPointSizeF: Point size <= 0 (0.000000), must be greater than 0", false},
    {"qt.qpa.xcb: X server does not support XInput 2", false},
    {"", false},
};

} // namespace

TEST(QmlWarnings, EachFormIsFoundAndOrdinaryLinesAreNot)
{
    for (const Line& line : kLines)
        EXPECT_EQ(isQmlWarning(QString::fromUtf8(line.text)), line.warning) << line.text;
}

TEST(QmlWarnings, ALogGivesItsWarningLinesInOrder)
{
    const QString log = QStringLiteral(
        "[OvikVoice] started for account default\n"
        "qrc:/qt/qml/Ovik/Settings/SettingsPermissionsSection.qml:95:17: Unable to assign [undefined] to bool\n"
        "[OvikVoice] settings: opened\n"
        "qrc:/qt/qml/Ovik/Chat/ChatView.qml:210: TypeError: Cannot read property 'text' of undefined\n");
    EXPECT_EQ(qmlWarnings(log),
              (QStringList{QStringLiteral("qrc:/qt/qml/Ovik/Settings/SettingsPermissionsSection.qml:95:17: "
                                          "Unable to assign [undefined] to bool"),
                           QStringLiteral("qrc:/qt/qml/Ovik/Chat/ChatView.qml:210: TypeError: Cannot read "
                                          "property 'text' of undefined")}));
    EXPECT_TRUE(qmlWarnings(QStringLiteral("[OvikVoice] started for account default\n")).isEmpty());
}
