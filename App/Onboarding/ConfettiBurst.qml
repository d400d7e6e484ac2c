import QtQuick
import Ovik.Onboarding

// A burst of confetti from `start` (ms since the epoch), drawn up to 60
// times a second for 2.6 seconds; it takes no clicks.
Item {
    id: burst
    property real start: 0
    property color tint: "white"
    property color secondary: "white"

    enabled: false

    ConfettiPainter {
        id: painter
        objectName: "confettiPainter"
        anchors.fill: parent
        tint: burst.tint
        secondary: burst.secondary
        elapsed: (Date.now() - burst.start) / 1000
    }
    Timer {
        interval: 16
        repeat: true
        running: burst.visible && painter.drawing
        onTriggered: painter.elapsed = (Date.now() - burst.start) / 1000
    }
    onStartChanged: painter.elapsed = (Date.now() - burst.start) / 1000
}
