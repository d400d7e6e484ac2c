import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Notch
import Ovik.Focus
import Ovik.Relay
import Ovik.Recording

// The notch's dashboard: the companion and "OVIK" with today's vitals, the
// record button, the SOLM toggle and the open-app button; the briefing and
// the recent chat turns beside the to-do column; the AI usage meter and the
// relay's state. It keeps nothing but the usage figures, loaded anew each
// time it appears.
Item {
    id: dashboard
    objectName: "notchDashboard"

    property NotchAgent agent
    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    readonly property var ringScore: VitalsEngine.ringScore
    readonly property bool hasScore: ringScore !== undefined && ringScore !== null
    // The relay line; recomputed every second so the time since keeps counting.
    property double tick: 0
    Timer { interval: 1000; repeat: true; running: true; onTriggered: dashboard.tick++ }
    readonly property var relayError: RelaySync.lastError
    readonly property string relayLine: (tick, NotchDashboardText.relayText(RelaySync.lastError, RelaySync.lastSyncAt))

    AIUsageModel { id: usage }
    Component.onCompleted: usage.refresh()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.bottomMargin: 14
        spacing: 0

        RowLayout {
            objectName: "dashboardTopRow"
            Layout.fillWidth: true
            Layout.topMargin: 10; Layout.bottomMargin: 10
            spacing: 10
            Item {
                Layout.preferredWidth: 24; Layout.preferredHeight: 24
                NamedView {
                    anchors.centerIn: parent
                    viewPath: "Companion/OvikFace.qml"
                    properties: ({ mood: "idle", size: 22, alive: true, followsPointer: false, interactive: false,
                                   activities: false, halo: false })
                }
            }
            Text {
                textFormat: Text.PlainText
                text: "OVIK"
                color: "white"
                font.family: Theme.fontFamily; font.pixelSize: Theme.subheadlineSize; font.bold: true
            }
            Item { Layout.fillWidth: true }

            // Vitals pill.
            Rectangle {
                objectName: "vitalsPill"
                implicitWidth: vitalsRow.implicitWidth + 18
                implicitHeight: vitalsRow.implicitHeight + 10
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.10)
                ToolTip.visible: vitalsHover.hovered
                ToolTip.text: (dashboard.ringScore, NotchDashboardText.vitalsTooltip())
                HoverHandler { id: vitalsHover }
                Row {
                    id: vitalsRow
                    anchors.centerIn: parent
                    spacing: 5
                    NamedView {
                        width: 16; height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        viewPath: "Focus/FocusRing.qml"
                        properties: ({ score: dashboard.ringScore, isLive: (dashboard.ringScore, NotchDashboardText.ringIsLive()),
                                       lineWidth: 3, trackOpacity: 0.16, width: 16, height: 16 })
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "vitalsScore"
                        anchors.verticalCenter: parent.verticalCenter
                        text: dashboard.hasScore ? String(dashboard.ringScore) : "—"
                        color: dashboard.hasScore ? "white" : Theme.textTertiary
                        font.family: Theme.fontFamily; font.pixelSize: 11; font.bold: true
                    }
                }
            }

            // Record.
            OvikPressStyle {
                objectName: "dashboardRecord"
                ToolTip.visible: hovered
                ToolTip.text: dashboard.pick("녹음 시작 — 실시간 기록, 화자 분리", "Start recording — live transcript, speakers separated")
                onClicked: RecordingHub.start()
                contentItem: Rectangle {
                    implicitWidth: recRow.implicitWidth + 24
                    implicitHeight: recRow.implicitHeight + 12
                    radius: height / 2
                    color: Theme.recordFill
                    Row {
                        id: recRow
                        anchors.centerIn: parent
                        spacing: 6
                        OvikSymbol { anchors.verticalCenter: parent.verticalCenter; symbol: "mic.fill"; pointSize: Theme.captionSize; color: "white" }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: dashboard.pick("녹음", "Record")
                            color: "white"
                            font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
                        }
                    }
                }
            }

            // SOLM toggle.
            OvikPressStyle {
                id: solmToggle
                objectName: "solmToggle"
                readonly property bool active: SolmEngine.isActive
                // The accent blue while active, its label in whichever of
                // white and ink reads on it.
                readonly property color fill: active ? Theme.fillForText(Theme.ovikSky) : Qt.rgba(1, 1, 1, 0.12)
                readonly property color ink: active ? Theme.textOn(fill) : "white"
                ToolTip.visible: hovered
                ToolTip.text: active ? dashboard.pick("포커스 모드를 끝내고 리포트 받기", "End focus mode and get the report")
                                     : dashboard.pick("포커스 모드 시작 — 방해는 OVIK가 막아요", "Start focus mode — OVIK guards interruptions")
                onClicked: active ? SolmEngine.stop() : SolmEngine.start()
                contentItem: Rectangle {
                    implicitWidth: solmRow.implicitWidth + 24
                    implicitHeight: solmRow.implicitHeight + 12
                    radius: height / 2
                    color: solmToggle.fill
                    Row {
                        id: solmRow
                        anchors.centerIn: parent
                        spacing: 6
                        OvikSymbol { anchors.verticalCenter: parent.verticalCenter; symbol: solmToggle.active ? "moon.stars.fill" : "moon.stars"; pointSize: Theme.captionSize; color: solmToggle.ink }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "solmLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: solmToggle.active ? dashboard.pick("SOLM 종료", "End SOLM") : "SOLM"
                            color: solmToggle.ink
                            font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
                        }
                    }
                }
            }

            // Open the app.
            OvikPressStyle {
                objectName: "dashboardOpenApp"
                ToolTip.visible: hovered
                ToolTip.text: dashboard.pick("OVIK 앱 열기", "Open the OVIK app")
                onClicked: if (dashboard.agent) dashboard.agent.openApp()
                contentItem: Rectangle {
                    implicitWidth: 26; implicitHeight: 26
                    radius: 13
                    color: Qt.rgba(1, 1, 1, 0.12)
                    OvikSymbol { anchors.centerIn: parent; symbol: "arrow.up.forward.app"; pointSize: 12; color: "white" }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            ChatLogColumn {
                Layout.fillWidth: true
                Layout.fillHeight: true
                agent: dashboard.agent
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Qt.rgba(1, 1, 1, 0.08) }
            NamedView {
                objectName: "todoColumn"
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                viewPath: "Todos/TodoColumn.qml"
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 12
            AIUsageMeter {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 520
                items: usage.items
                status: usage.status
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "relayState"
                Layout.alignment: Qt.AlignTop
                Layout.maximumWidth: 260
                visible: dashboard.relayLine.length > 0
                spacing: 4
                ToolTip.visible: relayHover.hovered && dashboard.relayError !== undefined && dashboard.relayError !== null
                ToolTip.text: dashboard.relayError !== undefined && dashboard.relayError !== null ? String(dashboard.relayError) : ""
                HoverHandler { id: relayHover }
                readonly property bool failing: dashboard.relayError !== undefined && dashboard.relayError !== null
                OvikSymbol {
                    symbol: parent.failing ? "exclamationmark.arrow.triangle.2.circlepath" : "arrow.triangle.2.circlepath"
                    pointSize: Theme.caption2Size
                    color: parent.failing ? Theme.systemOrange : Theme.textTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "relayText"
                    width: Math.min(implicitWidth, 240)
                    text: dashboard.relayLine
                    color: parent.failing ? Theme.systemOrange : Theme.textTertiary
                    font.family: Theme.fontFamily; font.pixelSize: Theme.caption2Size
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
