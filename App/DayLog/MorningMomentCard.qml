import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// The card that opens the user's day: the greeting with one hint under it,
// today's focus ring at the right (pressed, it runs the host's action), and
// under a thin divider up to four status lines (sleep, stress, this week's
// SOLM time, open to-dos). The host hands in the finished content and the
// colours of its scores; the card keeps nothing.
Rectangle {
    id: card
    objectName: "morningMomentCard"

    // {greeting, hint, ring: {score, number, live}, lines: [{symbol, text,
    // tint, tintValue}]}
    property var content: ({})
    property color accent: Qt.rgba(0.32, 0.91, 0.90, 1)
    // The host's palette of scores: an object with scoreColor(value) and
    // stressColor(value) (the vitals screen's style); none draws them muted.
    property QtObject scorePalette: null
    // Whether the ring opens something; when false it cannot be pressed.
    property bool opensCondition: false
    signal openCondition()

    readonly property string ringView: "Focus/FocusRing.qml"

    function tint(line) {
        switch (line.tint) {
        case "score": return card.scorePalette ? card.scorePalette.scoreColor(line.tintValue) : Qt.rgba(1, 1, 1, 0.6)
        case "stress": return card.scorePalette ? card.scorePalette.stressColor(line.tintValue) : Qt.rgba(1, 1, 1, 0.6)
        case "accent": return card.accent
        default: return Qt.rgba(1, 1, 1, 0.6)
        }
    }

    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.055)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.06)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Label {
                    textFormat: Text.PlainText
                    objectName: "morningGreeting"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: card.content.greeting || ""
                    font.pixelSize: Theme.headlineSize
                    font.bold: true
                    color: "white"
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "morningHint"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: card.content.hint || ""
                    font.pixelSize: Theme.captionSize
                    color: Qt.rgba(1, 1, 1, 0.62)
                }
            }
            OvikPressStyle {
                objectName: "morningRing"
                Layout.alignment: Qt.AlignTop
                enabled: card.opensCondition
                padding: 0
                onClicked: card.openCondition()
                background: null
                contentItem: Item {
                    implicitWidth: 46
                    implicitHeight: 46
                    Loader {
                        anchors.fill: parent
                        active: AppServices.hasView(card.ringView)
                        source: active ? AppServices.viewUrl(card.ringView) : ""
                        onLoaded: {
                            item.lineWidth = 5
                            item.trackOpacity = 0.1
                            item.score = Qt.binding(() => card.content.ring ? card.content.ring.score : null)
                            item.isLive = Qt.binding(() => card.content.ring ? card.content.ring.live === true : false)
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "morningRingNumber"
                        anchors.centerIn: parent
                        text: card.content.ring ? card.content.ring.number : "—"
                        font.pixelSize: 15
                        font.bold: true
                        color: "white"
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.07)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 7
            Repeater {
                model: card.content.lines || []
                delegate: RowLayout {
                    required property var modelData
                    objectName: "morningLine"
                    Layout.fillWidth: true
                    spacing: 8
                    Item {
                        implicitWidth: 15
                        implicitHeight: 15
                        OvikSymbol {
                            anchors.centerIn: parent
                            symbol: modelData.symbol
                            pointSize: 11
                            color: card.tint(modelData)
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "morningLineText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData.text
                        font.pixelSize: Theme.captionSize
                        color: Qt.rgba(1, 1, 1, 0.8)
                    }
                }
            }
        }
    }
}
