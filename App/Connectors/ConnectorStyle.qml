pragma Singleton
import QtQuick

// The two colours the connectors screen and its cards share.
QtObject {
    // Calls to action.
    readonly property color accentOrange: Qt.rgba(1.0, 0.478, 0.102, 1)
    // A linked connector, a ticked box, a measuring source.
    readonly property color connectedGreen: Qt.rgba(0.32, 0.86, 0.45, 1)
    readonly property color screenBackground: Qt.rgba(0.03, 0.05, 0.09, 1)
    readonly property color cardMaterial: Qt.rgba(1, 1, 1, 0.07)
}
