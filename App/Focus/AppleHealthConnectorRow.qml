import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Focus

// The connectors screen's Apple Health card: whether the phone's health data
// reaches this desktop, what kinds arrived and when, and "Sync now" (a relay
// pass, then a forced vitals refresh). Refreshes the vitals when shown.
Rectangle {
    id: card
    objectName: "appleHealthCard"

    property var vitals: VitalsEngine
    property bool isWorking: false
    property int tick: 0
    readonly property var model: {
        card.tick
        vitals.revision
        return vitals.healthCard()
    }
    readonly property color connectedGreen: Qt.rgba(0.32, 0.86, 0.45, 1)
    readonly property color statusColor: model.connected ? connectedGreen : Theme.textSecondary
    readonly property color resultColor: model.resultText.indexOf("필요") >= 0 || model.resultText.indexOf("실패") >= 0
                                         ? Theme.systemOrange : Theme.textSecondary

    Component.onCompleted: vitals.refreshNow(false)
    Timer { interval: 30000; repeat: true; running: card.visible; onTriggered: card.tick++ }
    Connections {
        target: card.vitals
        function onSyncFinished() { card.isWorking = false }
    }

    implicitHeight: line.implicitHeight + 24
    radius: 14
    color: Qt.rgba(1, 1, 1, 0.05)

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        OvikSymbol { Layout.alignment: Qt.AlignTop; symbol: "heart.text.square.fill"; pointSize: 20; color: card.statusColor }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { textFormat: Text.PlainText; text: OvikLanguage.pick("Apple 건강", "Apple Health"); color: "white"; font.weight: Font.DemiBold; font.pixelSize: Theme.bodySize }
            Label { textFormat: Text.PlainText; objectName: "healthStatus"; text: card.model.status; color: card.statusColor; font.pixelSize: Theme.captionSize }
            Label {
                textFormat: Text.PlainText
                objectName: "metricLine"
                Layout.fillWidth: true
                text: card.model.metricLine
                color: card.model.metricIsHint ? Theme.textTertiary : Theme.textSecondary
                font.pixelSize: Theme.caption2Size
            }
            Label {
                textFormat: Text.PlainText
                objectName: "arrivalLine"
                Layout.fillWidth: true
                text: card.model.arrivalLine
                color: Theme.textSecondary; opacity: 0.8
                font.pixelSize: Theme.caption2Size; wrapMode: Text.Wrap
            }
            Label {
                textFormat: Text.PlainText
                objectName: "resultLine"
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.model.resultText
                color: card.resultColor
                font.pixelSize: Theme.caption2Size; wrapMode: Text.Wrap; maximumLineCount: 2
            }
        }
        OvikPressStyle {
            objectName: "syncNowButton"
            Layout.alignment: Qt.AlignTop
            enabled: !card.isWorking
            onClicked: {
                card.isWorking = true
                card.vitals.syncAndRefresh()
            }
            contentItem: RowLayout {
                spacing: 4
                BusyIndicator { visible: card.isWorking; running: visible; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                OvikSymbol { visible: !card.isWorking; symbol: "arrow.triangle.2.circlepath"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                Label { textFormat: Text.PlainText; visible: !card.isWorking; text: OvikLanguage.pick("지금 동기화", "Sync now"); font.pixelSize: Theme.captionSize; font.bold: true; color: Theme.textSecondary }
            }
        }
    }
}
