import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Ovik
import Ovik.Companion
import Ovik.Home

// The floating orb: the companion over other applications, never taking
// the focus at rest. At rest its face (a click asks for the chat window, a
// drag moves it) with two controls that slide out on hover; during the
// guided tour the face beside a speech bubble with the current step. The
// tour is the one time the orb takes the keyboard: its window accepts the
// focus, the bubble's step button holds it (Tab moves between Skip and the
// step button, Space or Return presses, Escape skips), and when the tour
// ends the keyboard goes back to the window that had it (`keyboardReturned`).
// Only what it draws takes the pointer or shows.
Window {
    id: orb
    objectName: "floatingOrb"

    property FloatingCompanionController controller: AppServices.floating
    readonly property bool busy: controller !== null && controller.recorderBusy
    readonly property bool touring: TourDirector.isActive && TourDirector.currentStep.title !== undefined
    signal keyboardReturned()
    // The pointer is over the face or the controls; it may cross the gap
    // between them (which is not part of the window's shape) without the
    // controls sliding away.
    readonly property bool pointerIn: faceMouse.containsMouse || recordControl.hovered || chatControl.hovered
    property bool hovering: false
    onPointerInChanged: {
        if (pointerIn) {
            hoverOff.stop()
            hovering = true
        } else {
            hoverOff.restart()
        }
    }
    Timer { id: hoverOff; interval: 400; onTriggered: orb.hovering = false }

    title: "OVIK Orb"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: 220
    height: 130

    Component.onCompleted: {
        if (controller)
            controller.attachWindow(orb)
        if (touring)
            onTouringChanged()
    }

    // The shapes the window shows, in its own coordinates. With a
    // compositor the face's whole square (its soft halo included) and plain
    // rectangles around the bubble and the controls; without one the clear
    // pixels would show black, so the window keeps only what is drawn
    // opaque: the face's body with its horn and fins, the rounded bubble
    // with its tail, the capsule of the controls.
    function shapeOf(item, kind, radius) {
        const r = item.mapToItem(null, 0, 0, item.width, item.height)
        return {kind: kind, x: r.x, y: r.y, width: r.width, height: r.height, radius: radius || 0}
    }
    function faceShapes() {
        const c = face.mapToItem(null, face.width / 2, face.height / 2)
        const u = face.faceSize / 100
        // Body 34u round, with room for its bob and squish; the horn above
        // right; the fins at 38u each side, with room for their swing.
        return [
            {kind: "ellipse", x: c.x - 36 * u, y: c.y - 36 * u, width: 72 * u, height: 72 * u},
            {kind: "rect", x: c.x + 13 * u, y: c.y - 50 * u, width: 16 * u, height: 22 * u},
            {kind: "ellipse", x: c.x - 48 * u, y: c.y + 3 * u, width: 20 * u, height: 18 * u},
            {kind: "ellipse", x: c.x + 28 * u, y: c.y + 3 * u, width: 20 * u, height: 18 * u}
        ]
    }
    function bubbleShapes() {
        const r = bubble.mapToItem(null, 0, 0, bubble.width, bubble.height)
        const tailTop = r.y + (r.height - 20) / 2
        return [
            {kind: "rounded", x: r.x, y: r.y, width: r.width, height: r.height, radius: 18},
            {kind: "polygon", points: [r.x + 1, tailTop, r.x - 11, tailTop + 10, r.x + 1, tailTop + 20]}
        ]
    }
    function updateMask() {
        if (!controller)
            return
        const cut = !controller.blended
        let shapes = cut ? faceShapes() : [shapeOf(face, "ellipse")]
        if (orb.touring)
            shapes = shapes.concat(cut ? bubbleShapes()
                                       : [shapeOf(bubble, "rect"),
                                          {kind: "rect", x: bubble.mapToItem(null, 0, 0).x - 12, y: 0, width: 12, height: orb.height}])
        else if (controls.visible)
            shapes.push(shapeOf(controls, cut ? "rounded" : "rect", controls.height / 2))
        controller.setVisibleShapes(shapes)
    }
    Connections {
        target: orb.controller
        function onBlendedChanged() { maskLater.restart() }
    }
    Timer {
        id: maskLater
        interval: 0
        onTriggered: orb.updateMask()
    }
    onWidthChanged: maskLater.restart()
    onHeightChanged: maskLater.restart()
    onTouringChanged: {
        maskLater.restart()
        if (touring) {
            flags = flags & ~Qt.WindowDoesNotAcceptFocus
            takeKeyboard.restart()
        } else {
            takeKeyboard.stop()
            const had = orb.active
            flags = flags | Qt.WindowDoesNotAcceptFocus
            if (had)
                orb.keyboardReturned()
        }
    }
    // Once the window has taken its tour shape.
    Timer {
        id: takeKeyboard
        interval: 0
        onTriggered: {
            orb.requestActivate()
            bubbleContent.takeFocus()
        }
    }

    Item {
        id: content
        anchors.fill: parent


        RowLayout {
            id: layout
            anchors.fill: parent
            anchors.leftMargin: orb.touring ? 12 : 0
            anchors.rightMargin: orb.touring ? 12 : 22
            anchors.topMargin: orb.touring ? 12 : 0
            anchors.bottomMargin: orb.touring ? 12 : 0
            spacing: orb.touring ? 6 : 10
            layoutDirection: Qt.LeftToRight

            Item { Layout.fillWidth: !orb.touring; visible: !orb.touring }

            // Hover controls: record or stop, and chat.
            Rectangle {
                id: controls
                objectName: "orbControls"
                visible: !orb.touring && orb.hovering
                onVisibleChanged: maskLater.restart()
                onXChanged: maskLater.restart()
                onWidthChanged: maskLater.restart()
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: controlRow.implicitWidth + 12
                implicitHeight: 36
                radius: height / 2
                color: Qt.rgba(0.1, 0.11, 0.16, 0.95)
                Row {
                    id: controlRow
                    anchors.centerIn: parent
                    spacing: 6
                    OvikPressStyle {
                        id: recordControl
                        objectName: "orbRecordButton"
                        width: 30; height: 30
                        onClicked: orb.controller.toggleRecording()
                        Accessible.name: orb.tipText("record")
                        contentItem: Item {
                            OvikSymbol {
                                anchors.centerIn: parent
                                symbol: orb.busy ? "stop.fill" : "waveform"
                                pointSize: 13
                                color: orb.busy ? Theme.ovikCoral : "white"
                            }
                        }
                    }
                    OvikPressStyle {
                        id: chatControl
                        objectName: "orbChatButton"
                        width: 30; height: 30
                        onClicked: orb.controller.openChat()
                        Accessible.name: orb.tipText("chat")
                        contentItem: Item {
                            OvikSymbol { anchors.centerIn: parent; symbol: "keyboard"; pointSize: 13 }
                        }
                    }
                }
            }

            // The face: a click asks for the chat window; a drag moves the orb.
            Item {
                id: face
                objectName: "orbFace"
                readonly property real faceSize: orb.touring ? 64 : 58
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: faceSize * 1.6
                Layout.preferredHeight: faceSize * 1.6
                onXChanged: maskLater.restart()
                onYChanged: maskLater.restart()
                onWidthChanged: maskLater.restart()
                OvikFace {
                    anchors.centerIn: parent
                    size: face.faceSize
                    mood: orb.busy ? "listening" : (TourDirector.isActive ? "happy" : "idle")
                    halo: true
                    alive: true
                    followsPointer: true
                    interactive: false
                    activities: false
                }
                MouseArea {
                    id: faceMouse
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    property point pressedAt
                    property bool dragging: false
                    property bool manual: false
                    // A right press while the menu shows closes it (where
                    // the menu could not hold the pointer to see it itself).
                    property bool menuWasOpen: false
                    onPressed: (mouse) => {
                        pressedAt = Qt.point(mouse.x, mouse.y)
                        dragging = false
                        manual = false
                        menuWasOpen = orbMenu.visible
                    }
                    onPositionChanged: (mouse) => {
                        if (!(mouse.buttons & Qt.LeftButton) || !orb.controller || !orb.controller.draggable)
                            return
                        const dx = mouse.x - pressedAt.x, dy = mouse.y - pressedAt.y
                        if (!dragging && Math.abs(dx) + Math.abs(dy) > 3) {
                            dragging = true
                            manual = !orb.controller.startSystemMove()
                        }
                        if (dragging && manual)
                            orb.controller.dragBy(dx, dy)
                    }
                    onReleased: (mouse) => {
                        if (mouse.button === Qt.LeftButton && !dragging)
                            orb.controller.openChat()
                        else if (mouse.button === Qt.RightButton && menuWasOpen) {
                            orbMenu.close()
                        } else if (mouse.button === Qt.RightButton) {
                            const at = Qt.point(orb.x + mouse.x + face.mapToItem(null, 0, 0).x,
                                                orb.y + mouse.y + face.mapToItem(null, 0, 0).y)
                            const origin = orb.controller.menuOrigin(at.x, at.y, orbMenu.width, orbMenu.height)
                            orbMenu.openAt(origin.x, origin.y)
                        }
                        dragging = false
                    }
                    onCanceled: dragging = false
                    hoverEnabled: true
                    Accessible.name: orb.tipText("face")
                }
            }

            // The tour's bubble.
            SpeechBubble {
                id: bubble
                objectName: "tourBubble"
                visible: orb.touring
                // 500 wide where the panel has room for it.
                Layout.fillWidth: true
                Layout.maximumWidth: 500
                Layout.alignment: Qt.AlignVCenter
                onVisibleChanged: maskLater.restart()
                onXChanged: maskLater.restart()
                onYChanged: maskLater.restart()
                onWidthChanged: maskLater.restart()
                onHeightChanged: maskLater.restart()
                TourBubbleContent { id: bubbleContent; width: parent ? parent.width : 468 }
            }
        }
    }

    // The tooltips of the face and the two controls, in a window of their
    // own (the orb's window is cut to what it draws). None during the tour
    // or a drag.
    function tipText(control) {
        // The texts follow the language (and the recorder, through busy).
        if (OvikLanguage.generation < 0 || !controller)
            return ""
        return controller.tooltipText(control, orb.busy)
    }
    readonly property Item tipAnchor: orb.touring ? null
                                      : recordControl.hovered ? recordControl
                                      : chatControl.hovered ? chatControl
                                      : faceMouse.containsMouse && !faceMouse.pressed ? face : null
    OrbTooltip {
        host: orb
        controller: orb.controller
        anchorItem: orb.tipAnchor
        text: orb.tipAnchor === recordControl ? orb.tipText("record")
              : orb.tipAnchor === chatControl ? orb.tipText("chat")
              : orb.tipAnchor === face ? orb.tipText("face") : ""
    }

    // The context menu, in a window of its own (a menu inside the orb's
    // small window would be cut off).
    OrbMenu {
        id: orbMenu
        busy: orb.busy
        Component.onCompleted: if (orb.controller) orb.controller.attachMenu(orbMenu)
        onOpenChatChosen: orb.controller.openChat()
        onRecordingChosen: orb.controller.toggleRecording()
        onHideChosen: orb.controller.hide()
    }
}
