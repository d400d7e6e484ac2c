pragma Singleton
import QtQuick

// Shared colours and font roles of every view.
QtObject {
    readonly property color background: "#101014"
    readonly property color surface: "#1a1a21"
    readonly property color textPrimary: "#ffffff"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.6)
    readonly property color textTertiary: Qt.rgba(1, 1, 1, 0.4)
    readonly property color accent: "#ff7a45"
    readonly property color warning: "#ffb347"

    // Colours shared with the companion's skins: its red and blue, its
    // accent, and the palette that gives every person's name one colour
    // (blue, orange, green, purple, pink, teal, indigo, mint).
    readonly property color ovikCoral: Qt.rgba(0.95, 0.26, 0.21, 1)
    readonly property color ovikSky: Qt.rgba(0.13, 0.55, 0.95, 1)
    readonly property color ovikOrange: Qt.rgba(1.0, 0.478, 0.102, 1)
    readonly property var ovikNameColors: ["#0a84ff", "#ff9f0a", "#30d158", "#bf5af2",
                                           "#ff375f", "#40c8e0", "#5e5ce6", "#66d4cf"]
    // System colours the views name.
    readonly property color systemOrange: "#ff9f0a"
    readonly property color systemGreen: "#30d158"

    readonly property string fontFamily: "Noto Sans CJK KR"
    readonly property int titleSize: 28
    readonly property int title2Size: 22
    readonly property int title3Size: 19
    readonly property int headlineSize: 15
    readonly property int bodySize: 14
    readonly property int calloutSize: 15
    readonly property int captionSize: 12
    readonly property int caption2Size: 11
}
