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

    readonly property string fontFamily: "Noto Sans CJK KR"
    readonly property int titleSize: 28
    readonly property int bodySize: 14
    readonly property int calloutSize: 15
    readonly property int captionSize: 12
    readonly property int caption2Size: 11
}
