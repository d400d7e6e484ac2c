import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Ovik
import Ovik.Notch
import Ovik.Recording
import Ovik.Focus
import Ovik.Todos
import Ovik.Companion

// The notch: a black backdrop hanging from the top centre of the panel,
// sized for the current surface, with the surface's content in it. On a
// screen with a notch the resting and recording surfaces are drawn
// collapsed, as two ears beside the notch; every other surface is drawn
// expanded below it. Hover opens the dashboard from the resting notch and
// images dropped on it open the chat. The view only reads the agent; its
// buttons and taps call the agent's operations.
Item {
    id: view
    objectName: "notchView"

    property NotchViewState viewState
    property NotchDropView dropView
    // What the view shows follows the view state; tests may set it directly.
    property NotchAgent agent: viewState ? viewState.agent : null
    property string surface: viewState ? viewState.surfaceName : "idle"
    property string payload: viewState ? viewState.surfaceText : ""
    property url payloadUrl: viewState ? viewState.surfaceUrl : ""
    property bool collapsed: viewState ? viewState.collapsed : false
    property bool hasNotch: viewState ? viewState.hasNotch : false
    property real notchWidth: viewState ? viewState.notchWidth : 180
    property real notchHeight: viewState ? viewState.notchHeight : 0
    property real frameWidth: viewState ? viewState.frameWidth : 150
    property real frameHeight: viewState ? viewState.frameHeight : 30
    property real earWidth: viewState ? viewState.earWidth : 44
    property string notchStyle: viewState ? viewState.notchStyle : "cozy"
    property point pointerLook: agent ? agent.pointerLook : Qt.point(0, 0)

    // The recorder's start time (for the live timers), when known.
    property var startedAt: RecordingHub.coordinator ? RecordingHub.coordinator.startedAt : undefined
    // What the recording surface says instead of "Listening" about a
    // recording the pass will not transcribe (the recorder's own words).
    property string untranscribedLabel: RecordingHub.coordinator ? RecordingHub.coordinator.untranscribedLabel : ""
    // Tests give the activity directly; otherwise SOLM wins over running to-dos.
    property string activity: SolmEngine.isActive ? "solm" : (TaskEngine.runningCount > 0 ? "working" : "quiet")

    // Eye openness (1 open, 0.1 shut) and the recording indicator's breath.
    property real blinkAmount: 1.0
    property bool breathing: false
    property bool reduceMotion: ReduceMotion.enabled

    readonly property color skinHi: OvikSkins.current.hi
    readonly property color skinMid: OvikSkins.current.mid
    readonly property color accentBlue: Qt.rgba(0.13, 0.55, 0.95, 1)
    readonly property color solmLavender: Qt.rgba(0.725, 0.608, 1, 1)

    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    // Time since `startedAt` as a running timer text ("0:42", "1:02:03").
    property double now: Date.now()
    Timer { interval: 1000; repeat: true; running: view.startedAt !== undefined && view.startedAt !== null; onTriggered: view.now = Date.now() }
    function elapsedText() {
        if (startedAt === undefined || startedAt === null || isNaN(startedAt))
            return ""
        const total = Math.max(0, Math.floor((now - startedAt.getTime()) / 1000))
        const h = Math.floor(total / 3600), m = Math.floor((total % 3600) / 60), s = total % 60
        const pad = n => (n < 10 ? "0" : "") + n
        return h > 0 ? h + ":" + pad(m) + ":" + pad(s) : m + ":" + pad(s)
    }
    readonly property bool hasTimer: startedAt !== undefined && startedAt !== null && !isNaN(startedAt)

    // ---- blinking and breathing ----------------------------------------------
    // The wait between blinks is a timer, not a pause animation: a running
    // animation, even a pause, keeps the window's animation clock ticking
    // and its frames coming at the display's full rate.
    Timer {
        id: blink
        running: true
        repeat: true
        interval: 2500 + Math.random() * 2000
        onTriggered: {
            interval = 2500 + Math.random() * 2000
            if (view.surface === "idle" || view.surface === "menu")
                blinkDown.start()
        }
    }
    SequentialAnimation {
        id: blinkDown
        NumberAnimation { target: view; property: "blinkAmount"; to: 0.1; duration: 80; easing.type: Easing.InQuad }
        PauseAnimation { duration: 110 }
        NumberAnimation { target: view; property: "blinkAmount"; to: 1.0; duration: 120; easing.type: Easing.OutQuad }
    }
    function updateBreathing() {
        const on = surface === "recording" && !reduceMotion
        breathe.running = on
        if (!on) {
            breathe.stop()
            breathing = false
        }
    }
    // Breathing flips once a second (a timer, for the same reason as the
    // blink's wait).
    Timer {
        id: breathe
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: view.breathing = !view.breathing
    }
    onSurfaceChanged: updateBreathing()
    onReduceMotionChanged: updateBreathing()
    Component.onCompleted: updateBreathing()

    // ---- the notch stack -----------------------------------------------------
    Item {
        id: stack
        objectName: "notchStack"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        // The size follows the surface at once: the shape never waits for
        // an animation (the panel's X shape is already the new size).
        width: view.frameWidth
        height: view.frameHeight

        NotchShape {
            id: backdrop
            objectName: "notchBackdrop"
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            // Under a notch the top is flat; without one only the small
            // resting bar is a capsule: a capsule as tall as the chat or the
            // dashboard would cut their corners away.
            topFlat: view.hasNotch || view.surface !== "idle"
            width: view.collapsed ? view.notchWidth : parent.width
            height: view.collapsed ? view.notchHeight : parent.height
        }

        // Collapsed: the face ear, the notch itself (a tap opens the
        // dashboard), the status ear.
        Row {
            id: collapsedRow
            objectName: "collapsedRow"
            visible: view.collapsed
            anchors.horizontalCenter: parent.horizontalCenter
            height: view.notchHeight
            readonly property real earWidth: view.earWidth

            Item {
                objectName: "faceEar"
                width: collapsedRow.earWidth; height: parent.height
                readonly property bool showsFace: !(view.notchStyle === "clean" && view.surface === "idle")
                NamedView {
                    objectName: "earFace"
                    active: parent.showsFace
                    viewPath: "Companion/OvikFace.qml"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    properties: ({
                        mood: view.surface === "recording" ? "listening" : view.surface === "stopping" ? "thinking"
                            : view.activity === "working" ? "working" : view.activity === "solm" ? "solm" : "idle",
                        size: Math.max(view.notchHeight * 0.72, 18),
                        look: view.pointerLook, halo: false, alive: true,
                        followsPointer: false, interactive: false, activities: false
                    })
                    TapHandler { onTapped: if (view.agent) view.agent.openDashboardIfResting() }
                }
            }
            Item {
                objectName: "notchCentre"
                width: view.notchWidth; height: parent.height
                TapHandler { onTapped: if (view.agent) view.agent.openDashboardIfResting() }
            }
            Item {
                objectName: "statusEar"
                width: collapsedRow.earWidth; height: parent.height
                Loader {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: view.surface === "stopping" ? wrappingCapsule
                        : view.surface === "recording" ? recordingCapsule
                        : view.activity === "working" ? workingDot
                        : view.activity === "solm" ? moon : null
                }
            }
        }

        // Expanded: the surface's content below the notch.
        Loader {
            id: expanded
            objectName: "expandedContent"
            visible: !view.collapsed
            anchors.fill: parent
            anchors.topMargin: view.hasNotch ? view.notchHeight : 0
            sourceComponent: {
                switch (view.surface) {
                case "meetingPrompt": case "screenshotPrompt": case "planReady": return promptSurface
                case "notice": return noticeSurface
                case "celebrate": return celebrateSurface
                case "idle": return idleSurface
                case "menu": return menuSurface
                case "recording": case "stopping": return recordingSurface
                case "readingCapture": return readingSurface
                case "chat": return chatHost
                case "dropTarget": return dropTargetSurface
                case "dashboard": return dashboardHost
                }
                return null
            }
        }
    }

    // Escape ends the chat and closes the dashboard, as their close buttons
    // and the pointer leaving do.
    Shortcut {
        objectName: "notchEscape"
        sequences: ["Escape"]
        context: Qt.WindowShortcut
        enabled: view.agent !== null && (view.surface === "chat" || view.surface === "dashboard")
        onActivated: {
            if (view.surface === "chat")
                view.agent.closeChat()
            else
                view.agent.setModeByName("idle")
        }
    }

    // ---- hover and drops -------------------------------------------------------
    HoverHandler {
        id: hover
        onPointChanged: if (hovered && view.viewState) view.viewState.handleHover(point.position.x, point.position.y)
        onHoveredChanged: if (!hovered && view.viewState) view.viewState.pointerLeft()
    }
    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { drag.accepted = view.dropView ? view.dropView.dragMoved(drag.x, drag.y, drag.urls, drag.formats) : false }
        onPositionChanged: (drag) => { drag.accepted = view.dropView ? view.dropView.dragMoved(drag.x, drag.y, drag.urls, drag.formats) : false }
        onExited: if (view.dropView) view.dropView.dragLeft()
        onDropped: (drop) => {
            const data = {}
            for (const format of ["image/png", "image/tiff", "image/jpeg"])
                if (drop.formats.indexOf(format) >= 0)
                    data[format] = drop.getDataAsArrayBuffer(format)
            drop.accepted = view.dropView ? view.dropView.drop(drop.x, drop.y, drop.urls, data) : false
        }
    }

    // ---- pieces ----------------------------------------------------------------
    component MiniEyes: Row {
        id: eyes
        property bool happy: false
        spacing: 6
        Repeater {
            model: 2
            NotchEye {
                required property int index
                anchors.verticalCenter: eyes.verticalCenter
                kind: eyes.happy ? "happy" : "dome"
                width: eyes.happy ? 10 : 8
                height: eyes.happy ? 6 : 11
                openness: eyes.happy ? 1 : view.blinkAmount
            }
        }
    }

    component StopButton: OvikPressStyle {
        id: stopControl
        property real size: 16
        property real iconSize: 8
        objectName: "stopButton"
        onClicked: if (view.agent) view.agent.stopRecording()
        contentItem: Rectangle {
            implicitWidth: stopControl.size; implicitHeight: stopControl.size
            radius: width / 2
            color: Qt.rgba(1, 0, 0, 0.85)
            OvikSymbol { anchors.centerIn: parent; symbol: "stop.fill"; pointSize: stopControl.iconSize; color: "white" }
        }
    }

    Component {
        id: wrappingCapsule
        Rectangle {
            objectName: "wrappingCapsule"
            x: 6
            implicitWidth: wrapText.implicitWidth + 16
            implicitHeight: wrapText.implicitHeight + 6
            width: implicitWidth; height: implicitHeight
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.85)
            Text {
                textFormat: Text.PlainText
                id: wrapText
                anchors.centerIn: parent
                text: view.pick("마무리 중…", "Wrapping up…")
                color: Qt.rgba(1, 1, 1, 0.9)
                font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.DemiBold
            }
        }
    }
    Component {
        id: recordingCapsule
        Rectangle {
            objectName: "recordingCapsule"
            x: 6
            width: pill.implicitWidth + 16; height: pill.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.85)
            RecordingPill { id: pill; anchors.centerIn: parent }
        }
    }
    component RecordingPill: Row {
        spacing: 6
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: "red"; opacity: view.breathing ? 0.45 : 1 }
        Text {
            textFormat: Text.PlainText
            objectName: "earTimer"
            anchors.verticalCenter: parent.verticalCenter
            visible: view.hasTimer
            text: view.elapsedText()
            color: "white"
            font.family: "monospace"; font.pixelSize: 11
        }
        StopButton { anchors.verticalCenter: parent.verticalCenter; size: 16; iconSize: 8 }
    }
    Component {
        id: workingDot
        Item {
            width: 14; height: 6
            Rectangle { objectName: "workingDot"; x: 8; width: 6; height: 6; radius: 3; color: view.skinHi }
        }
    }
    Component {
        id: moon
        Item {
            width: 20; height: 10
            OvikSymbol { objectName: "solmMoon"; x: 8; symbol: "moon.fill"; pointSize: 9; color: view.solmLavender }
        }
    }

    Component {
        id: promptSurface
        NotchPrompt {
            agent: view.agent
            kind: view.surface
            payload: view.payload
            payloadUrl: view.payloadUrl
        }
    }

    Component {
        id: noticeSurface
        RowLayout {
            spacing: 10
            MiniEyes { Layout.leftMargin: 16; happy: false }
            Text {
                textFormat: Text.PlainText
                objectName: "noticeText"
                Layout.fillWidth: true
                Layout.rightMargin: 16
                text: view.payload
                color: Qt.rgba(1, 1, 1, 0.9)
                font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    Component {
        id: celebrateSurface
        RowLayout {
            spacing: 10
            NamedView {
                Layout.leftMargin: 16
                Layout.preferredWidth: 26; Layout.preferredHeight: 26
                viewPath: "Companion/OvikFace.qml"
                properties: ({ mood: "happy", size: 26, look: Qt.point(0, 0), halo: false, alive: true,
                               followsPointer: false, interactive: false, activities: false })
            }
            OvikSymbol {
                symbol: "sparkles"; pointSize: 13; color: view.skinHi
                SequentialAnimation on scale {
                    loops: 2
                    NumberAnimation { to: 1.25; duration: 180; easing.type: Easing.OutQuad }
                    NumberAnimation { to: 1.0; duration: 220; easing.type: Easing.OutBounce }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "celebrateText"
                Layout.fillWidth: true
                Layout.rightMargin: 16
                text: view.pick("완료 — ", "Done — ") + view.payload
                color: Qt.rgba(1, 1, 1, 0.95)
                font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    Component {
        id: idleSurface
        Item {
            objectName: "idleSurface"
            TapHandler { onTapped: if (view.agent) view.agent.openDashboardIfResting() }
            Row {
                id: idleEyes
                objectName: "idleEyes"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                height: 30
                spacing: 12
                // Towards the pointer, 3 points higher at rest.
                property real lookX: view.pointerLook.x * 3
                property real lookY: view.pointerLook.y * 1.8 - 3
                Behavior on lookX { NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
                Behavior on lookY { NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
                transform: Translate { x: idleEyes.lookX; y: idleEyes.lookY }
                Repeater {
                    model: 2
                    NotchEye {
                        required property int index
                        objectName: "idleEye"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: view.activity === "solm" ? "sleep" : "dome"
                        width: view.activity === "solm" ? 11 : view.activity === "working" ? 10 : 9
                        height: view.activity === "solm" ? 5 : view.activity === "working" ? 6 : 13
                        fill: view.activity === "working" ? view.skinHi : "transparent"
                        stroke: view.activity === "solm" ? view.solmLavender : "transparent"
                        lineWidth: 2.6
                        openness: view.activity === "quiet" ? view.blinkAmount : 1
                    }
                }
            }
        }
    }

    Component {
        id: menuSurface
        RowLayout {
            spacing: 10
            MiniEyes { Layout.leftMargin: 16; happy: false }
            Item { Layout.fillWidth: true }
            NotchPill {
                objectName: "menuRecord"
                symbolName: "mic.fill"; title: view.pick("녹음", "Record"); primary: true
                onClicked: {
                    if (view.agent) view.agent.setModeByName("idle")
                    RecordingHub.start()
                }
            }
            NotchPill {
                objectName: "menuOpenApp"
                Layout.rightMargin: 16
                symbolName: "rectangle.on.rectangle"; title: view.pick("앱 열기", "Open app"); primary: false
                onClicked: if (view.agent) view.agent.openApp()
            }
        }
    }

    Component {
        id: recordingSurface
        RowLayout {
            spacing: 12
            MiniEyes { Layout.leftMargin: 16; happy: true; scale: view.breathing ? 1.1 : 1 }
            Text {
                textFormat: Text.PlainText
                objectName: "recordingLabel"
                // The surface is a fixed width and only that width takes the
                // pointer: a long label gives way (cut with an ellipsis; its
                // whole text stays its accessible name, and the record screen
                // says it in full), never the timer or the stop button.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: view.surface === "stopping" ? view.pick("마무리 중…", "Wrapping up…")
                      : view.untranscribedLabel.length > 0 ? view.untranscribedLabel : view.pick("듣고 있어요", "Listening")
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.name: text
                color: view.surface === "stopping" ? Qt.rgba(1, 1, 1, 0.6) : "#34c759"
                opacity: view.surface === "recording" && view.breathing ? 0.85 : 1
                font.family: Theme.fontFamily; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "recordingTimer"
                visible: view.surface === "recording" && view.hasTimer
                text: view.elapsedText()
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: "monospace"; font.pixelSize: Theme.calloutSize
            }
            Item { Layout.fillWidth: true }
            StopButton {
                Layout.rightMargin: 16
                visible: view.surface === "recording"
                size: 30; iconSize: 13
                Accessible.name: view.pick("녹음 정지", "Stop recording")
            }
        }
    }

    Component {
        id: readingSurface
        RowLayout {
            spacing: 12
            BusyIndicator { Layout.leftMargin: 18; implicitWidth: 18; implicitHeight: 18; running: true; palette.dark: "white" }
            Text {
                textFormat: Text.PlainText
                objectName: "readingText"
                text: view.pick("읽고 있어요…", "Reading…")
                color: Qt.rgba(1, 1, 1, 0.9)
                font.family: Theme.fontFamily; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium
            }
            Item { Layout.fillWidth: true }
        }
    }

    Component {
        id: chatHost
        Item {
            NamedView {
                id: chatPanel
                objectName: "notchChatPanel"
                anchors.fill: parent
                anchors.topMargin: view.hasNotch ? 2 : 6
                active: view.agent !== null && view.agent.chat !== null
                viewPath: "Chat/ChatPanel.qml"
                properties: ({ chat: view.agent ? view.agent.chat : null })
            }
            // The panel's close button ends the notch chat.
            Connections {
                target: chatPanel.item
                ignoreUnknownSignals: true
                function onCloseRequested() { if (view.agent) view.agent.closeChat() }
            }
        }
    }

    Component {
        id: dropTargetSurface
        ColumnLayout {
            spacing: 8
            MiniEyes { Layout.topMargin: 6; Layout.alignment: Qt.AlignHCenter; happy: true }
            Item {
                Layout.fillWidth: true; Layout.fillHeight: true
                Layout.leftMargin: 14; Layout.rightMargin: 14; Layout.bottomMargin: 12
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: Qt.rgba(1, 1, 1, 0.5)
                        strokeWidth: 2
                        strokeStyle: ShapePath.DashLine
                        dashPattern: [3, 2]
                        fillColor: "transparent"
                        startX: 13; startY: 1
                        PathLine { x: dropBox.width - 13; y: 1 }
                        PathQuad { x: dropBox.width - 1; y: 13; controlX: dropBox.width - 1; controlY: 1 }
                        PathLine { x: dropBox.width - 1; y: dropBox.height - 13 }
                        PathQuad { x: dropBox.width - 13; y: dropBox.height - 1; controlX: dropBox.width - 1; controlY: dropBox.height - 1 }
                        PathLine { x: 13; y: dropBox.height - 1 }
                        PathQuad { x: 1; y: dropBox.height - 13; controlX: 1; controlY: dropBox.height - 1 }
                        PathLine { x: 1; y: 13 }
                        PathQuad { x: 13; y: 1; controlX: 1; controlY: 1 }
                    }
                }
                Item { id: dropBox; anchors.fill: parent }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    OvikSymbol { anchors.horizontalCenter: parent.horizontalCenter; symbol: "photo.badge.plus"; pointSize: Theme.title2Size; color: Qt.rgba(1, 1, 1, 0.85) }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "dropHint"
                        text: view.pick("여기에 놓아주세요", "Drop the shot here")
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize
                    }
                }
            }
        }
    }

    Component {
        id: dashboardHost
        Item {
            DashboardView {
                anchors.fill: parent
                anchors.topMargin: view.hasNotch ? view.notchHeight + 4 : 8
                agent: view.agent
            }
        }
    }
}
