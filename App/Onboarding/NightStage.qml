import QtQuick
import Ovik.Onboarding

// The night behind the story: a glow of the scene colour in the middle and
// motes rising through it, redrawn up to 30 times a second.
Item {
    id: stage
    property color accent: "#FF7A1A"

    Behavior on accent { ColorAnimation { duration: 1200; easing.type: Easing.InOutQuad } }

    Canvas {
        objectName: "nightGlow"
        anchors.fill: parent
        property color accent: stage.accent
        onAccentChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const cx = width / 2, cy = height / 2
            const g = ctx.createRadialGradient(cx, cy, 40, cx, cy, 520)
            g.addColorStop(0, Qt.rgba(accent.r, accent.g, accent.b, 0.18))
            g.addColorStop(1, Qt.rgba(accent.r, accent.g, accent.b, 0))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }
    NightMotesPainter {
        id: motes
        objectName: "nightMotes"
        anchors.fill: parent
        accent: stage.accent
        seconds: HatchStageMath.referenceSeconds(Date.now())
    }
    Timer {
        interval: 33
        repeat: true
        running: stage.visible
        onTriggered: motes.seconds = HatchStageMath.referenceSeconds(Date.now())
    }
}
