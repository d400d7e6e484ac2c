import QtQuick
import Ovik
import Ovik.Onboarding

// The egg: resting (it bobs), compressing, cracking (it rocks) or bursting
// (it swells and fades behind a white flash).
Item {
    id: egg
    property string phase: ""   // "", compress, crack, burst
    property color tint: Theme.ovikOrange

    property int shakeTick: 0
    readonly property bool resting: phase === ""

    implicitWidth: 170
    implicitHeight: 210

    // The whole stack's look by phase.
    readonly property real phaseScale: phase === "compress" ? 0.94 : (phase === "burst" ? 1.25 : 1)
    readonly property real phaseOpacity: phase === "burst" ? 0 : 1
    readonly property real phaseRotation: phase === "crack" ? (shakeTick % 2 === 0 ? -5 : 5) : 0
    readonly property real phaseOffsetX: phase === "crack" ? (shakeTick % 2 === 0 ? -6 : 6) : 0

    Item {
        id: stack
        objectName: "eggStack"
        width: egg.width
        height: egg.height
        scale: egg.phaseScale
        opacity: egg.phaseOpacity
        rotation: egg.phaseRotation
        x: egg.phaseOffsetX
        y: bobOffset

        property real bobOffset: 0
        Behavior on scale { SpringAnimation { spring: 6; damping: 1; epsilon: 0.002 } }
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Behavior on rotation { NumberAnimation { duration: 70 } }
        Behavior on x { NumberAnimation { duration: 70 } }

        SequentialAnimation on bobOffset {
            running: egg.resting && egg.visible
            loops: Animation.Infinite
            NumberAnimation { from: 6; to: -6; duration: 2200; easing.type: Easing.InOutQuad }
            NumberAnimation { from: -6; to: 6; duration: 2200; easing.type: Easing.InOutQuad }
        }

        // The ground shadow.
        Rectangle {
            objectName: "groundShadow"
            width: 150
            height: 26
            radius: 13
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 + 110 - height / 2
            color: Qt.rgba(egg.tint.r, egg.tint.g, egg.tint.b, egg.resting ? 0.25 : 0.45)
        }
        // The egg's own glow.
        Rectangle {
            anchors.centerIn: eggBody
            width: eggBody.width + (egg.resting ? 18 : 40)
            height: eggBody.height + (egg.resting ? 18 : 40)
            radius: width / 2
            color: Qt.rgba(egg.tint.r, egg.tint.g, egg.tint.b, egg.resting ? 0.12 : 0.3)
        }
        HatchEggPainter {
            id: eggBody
            objectName: "eggBody"
            anchors.fill: parent
            tint: egg.tint
            phase: egg.phase
        }
        // The flash of the burst.
        Rectangle {
            objectName: "flash"
            visible: egg.phase === "burst"
            anchors.centerIn: parent
            width: egg.width * 0.6
            height: width
            radius: width / 2
            scale: 2.2
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }

    // The rocking of the crack: one tick every 0.07 s.
    Timer {
        interval: 70
        repeat: true
        running: egg.phase === "crack" && egg.visible
        onTriggered: egg.shakeTick += 1
    }
}
