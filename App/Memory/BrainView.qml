import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Memory

// The memory brain screen: the user's memories and summarised meetings as
// a living graph of thoughts on a night sky, with kind filter chips, a
// re-layout and a weave button, an error banner and the detail panel of the
// selected thought. Pan by dragging, zoom by pinching or Ctrl+wheel.
Item {
    id: view
    objectName: "brainView"

    // The text the home window's memory search field holds.
    property string searchQuery: ""
    readonly property alias controller: brain
    readonly property color insightViolet: Qt.rgba(155 / 255, 123 / 255, 1, 1)
    property real offsetX: 0
    property real offsetY: 0

    BrainController {
        id: brain
        searchQuery: view.searchQuery
        active: view.visible && brain.hasNodes
    }

    Component.onCompleted: brain.appear()
    onWidthChanged: brain.setCanvasSize(width, height)
    onHeightChanged: brain.setCanvasSize(width, height)

    // The night sky and its soft glow.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.05, 0.06, 0.11, 1)
    }
    Rectangle {
        readonly property real glowRadius: 0.6 * Math.min(view.width, view.height)
        anchors.centerIn: parent
        width: 2 * glowRadius
        height: width
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.05) }
            GradientStop { position: 1; color: "transparent" }
        }
        opacity: 0.6
    }

    // The empty state.
    ColumnLayout {
        objectName: "brainEmptyState"
        anchors.centerIn: parent
        width: parent.width
        visible: !brain.hasNodes
        spacing: 14
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Repeater {
                model: ["user", "preference", "project", "fact", "insight", "session"]
                ThoughtShapeIcon { kind: modelData; size: 34; face: true }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "brainEmptyText"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: OvikLanguage.pick("아직 생각이 하나도 없어요 — 녹음하고, 대화하고, 연결해 보세요. 배운 것들이 여기서 살아가요.",
                                    "No thoughts yet — record, chat, connect. What OVIK learns lives here.")
            color: Qt.rgba(1, 1, 1, 0.55)
            font.pixelSize: Theme.calloutSize
        }
        OvikPressStyle {
            objectName: "brainRefreshButton"
            Layout.alignment: Qt.AlignHCenter
            onClicked: brain.appear()
            contentItem: RowLayout {
                spacing: 6
                OvikSymbol { symbol: "arrow.clockwise"; pointSize: 12; color: Theme.ovikOrange }
                Text {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("새로고침", "Refresh")
                    color: Theme.ovikOrange
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // The graph, panned and zoomed about its centre.
    Item {
        id: layer
        anchors.fill: parent
        visible: brain.hasNodes
        clip: true

        BrainCanvas {
            id: canvas
            objectName: "brainCanvas"
            width: view.width
            height: view.height
            frame: brain.frame
            transformOrigin: Item.Center
            scale: brain.zoom * pinch.activeScale
            x: view.offsetX + drag.translation.x
            y: view.offsetY + drag.translation.y

            TapHandler {
                onTapped: (point) => brain.tapAt(point.position.x, point.position.y)
            }
        }
        DragHandler {
            id: drag
            target: null
            dragThreshold: 6
            onActiveChanged: {
                if (!active) {
                    view.offsetX += translation.x
                    view.offsetY += translation.y
                }
            }
        }
        PinchHandler {
            id: pinch
            target: null
            onActiveChanged: if (!active) brain.zoom = brain.clampZoom(brain.zoom * activeScale)
        }
        WheelHandler {
            acceptedModifiers: Qt.ControlModifier
            target: null
            onWheel: (event) => brain.zoom = brain.clampZoom(brain.zoom * Math.pow(1.0015, event.angleDelta.y))
        }
    }

    // The header: kind chips and link count, then the controls.
    RowLayout {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 10

        RowLayout {
            objectName: "kindFilters"
            Layout.alignment: Qt.AlignTop
            spacing: 6
            Repeater {
                model: brain.chips
                OvikPressStyle {
                    objectName: "chip_" + modelData.kind
                    property bool hiddenKind: modelData.hidden
                    property string chipText: modelData.text
                    onClicked: brain.toggleKind(modelData.kind)
                    leftPadding: 9; rightPadding: 9; topPadding: 5; bottomPadding: 5
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, modelData.hidden ? 0.08 : 0.22)
                    }
                    contentItem: RowLayout {
                        spacing: 5
                        opacity: modelData.hidden ? 0.4 : 0.95
                        ThoughtShapeIcon { kind: modelData.kind; size: 12 }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.text
                            color: "white"
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "linkCount"
                Layout.leftMargin: 4
                text: brain.linkCountText
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: Theme.caption2Size
            }
        }
        Item { Layout.fillWidth: true }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                OvikPressStyle {
                    objectName: "relayoutButton"
                    padding: 8
                    onClicked: brain.relayout()
                    ToolTip.visible: hovered
                    ToolTip.text: OvikLanguage.pick("다시 정리", "Re-layout")
                    background: Rectangle { radius: width / 2; color: Qt.rgba(1, 1, 1, 0.08) }
                    contentItem: OvikSymbol { symbol: "arrow.clockwise"; pointSize: 14 }
                }
                OvikPressStyle {
                    id: weaveButton
                    objectName: "weaveButton"
                    enabled: !brain.isWeaving
                    leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                    onClicked: brain.weave()
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(view.insightViolet.r, view.insightViolet.g, view.insightViolet.b,
                                       brain.isWeaving ? 0.5 : 0.9)
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: "sparkles"; pointSize: 12; color: Theme.textOn(view.insightViolet) }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "weaveLabel"
                            text: brain.weaveLabel
                            color: Theme.textOn(view.insightViolet)
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.DemiBold
                        }
                    }
                    SequentialAnimation on opacity {
                        running: brain.isWeaving
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.5; duration: 700; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
                        onRunningChanged: if (!running) weaveButton.opacity = 1
                    }
                }
            }
            Rectangle {
                objectName: "errorBanner"
                Layout.alignment: Qt.AlignRight
                visible: opacity > 0
                opacity: brain.lastError !== "" ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                implicitWidth: errorText.implicitWidth + 20
                implicitHeight: errorText.implicitHeight + 12
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                Text {
                    textFormat: Text.PlainText
                    id: errorText
                    objectName: "errorText"
                    anchors.centerIn: parent
                    text: brain.lastError
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: Theme.caption2Size
                }
            }
        }
    }

    // The detail panel of the selected thought, at the trailing edge.
    MemoryDetailPanel {
        objectName: "detailPanel"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        controller: brain
        visible: brain.detail.id !== undefined
    }
}
