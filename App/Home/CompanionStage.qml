import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Home

// The home section: the companion's face (a tap records, or opens the
// recording under way), the greeting with the remark of the day, the
// record button, the counters with the skins button, and the three newest
// recordings.
Item {
    id: stage
    objectName: "companionStage"

    property HomeController controller
    property bool offersChat: false
    signal conversationRequested(string text)
    readonly property bool busy: controller ? controller.recorderBusy : false
    // Re-read every minute, so the greeting follows the hour.
    property string greeting: controller ? controller.greetingNow() : ""
    Timer {
        interval: 60000
        running: true
        repeat: true
        onTriggered: stage.greeting = stage.controller.greetingNow()
    }

    // A short window: the face grows smaller, and what still does not fit
    // scrolls instead of running under the window's edge.
    readonly property bool compact: height < 720

    Flickable {
        id: scroller
        objectName: "stageScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    ColumnLayout {
        id: column
        x: 24
        width: scroller.width - 48
        height: scroller.contentHeight
        spacing: stage.compact ? 12 : 20

        Item { Layout.fillHeight: true; Layout.minimumHeight: stage.compact ? 8 : 24 }

        // The face: the big record control.
        OvikPressStyle {
            id: faceButton
            objectName: "faceButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: stage.compact ? 160 : 210
            Layout.preferredHeight: stage.compact ? 160 : 210
            onClicked: stage.controller.recordOrOpen()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: OvikLanguage.pick("OVIK를 누르면 바로 녹음이 시작돼요", "Tap OVIK and recording starts right away")
            contentItem: Item {
                OvikFace {
                    id: heroFace
                    objectName: "heroFace"
                    anchors.centerIn: parent
                    size: stage.compact ? 136 : 180
                    mood: stage.busy ? "listening" : "idle"
                    halo: true
                    alive: true
                    followsPointer: true
                    interactive: false
                    activities: true
                }
                Rectangle {
                    objectName: "activityBadge"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: -14
                    visible: heroFace.activityLabel.length > 0
                    width: badgeText.implicitWidth + 20
                    height: badgeText.implicitHeight + 10
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: heroFace.activityLabel
                        color: Qt.rgba(1, 1, 1, 0.75)
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        // Greeting and remark.
        Rectangle {
            objectName: "greetingCard"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: stage.width - 48
            implicitWidth: greetingColumn.implicitWidth + 48
            implicitHeight: greetingColumn.implicitHeight + 36
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.08)
            ColumnLayout {
                id: greetingColumn
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    objectName: "greetingLine"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: stage.greeting
                    color: "white"
                    font.pixelSize: Theme.title2Size
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "remarkLine"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    // The memory area's remark of the day, when it is built in.
                    text: remarkSource.item && remarkSource.item.text !== ""
                          ? remarkSource.item.text
                          : OvikLanguage.pick("오늘도 당신의 기억을 지키고 있어요.", "I'm keeping your memories safe today too.")
                    Loader {
                        id: remarkSource
                        readonly property string view: "Memory/MemoryRemark.qml"
                        active: AppServices.hasView(view)
                        source: active ? AppServices.viewUrl(view) : ""
                        onLoaded: item.memoryCount = Qt.binding(() => stage.controller ? stage.controller.factCount : 0)
                    }
                    color: Qt.rgba(1, 1, 1, 0.72)
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Medium
                }
            }
        }

        // The record button.
        OvikPressStyle {
            id: recordButton
            objectName: "recordButton"
            Layout.alignment: Qt.AlignHCenter
            leftPadding: 26; rightPadding: 26; topPadding: 13; bottomPadding: 13
            onClicked: stage.controller.recordOrOpen()
            background: Rectangle {
                radius: height / 2
                color: stage.busy ? OvikSkins.current.hi : Theme.recordFill
            }
            contentItem: RowLayout {
                spacing: 8
                OvikSymbol { symbol: stage.busy ? "waveform" : "mic.fill"; pointSize: 16 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "recordButtonText"
                    text: stage.busy ? OvikLanguage.pick("녹음 중 — 열기", "Recording — open it")
                                     : OvikLanguage.pick("녹음 시작", "Start recording")
                    color: Theme.textOn(stage.busy ? OvikSkins.current.hi : Theme.recordFill)
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Bold
                }
            }
        }

        // Counters and the wardrobe.
        RowLayout {
            objectName: "statsRow"
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            // Each count is asked of the store once per change, for both
            // languages' texts.
            StatPill {
                objectName: "daysPill"
                readonly property int days: stage.controller.daysTogether
                symbol: "calendar.badge.clock"
                text: OvikLanguage.pick("함께한 지 D+" + days + "일", "D+" + days + " together")
            }
            StatPill {
                objectName: "memoriesPill"
                readonly property int memories: stage.controller.factCount
                symbol: "brain.head.profile"
                text: OvikLanguage.pick("기억 " + memories + "개", memories + " memories")
            }
            StatPill {
                objectName: "sessionsPill"
                readonly property int sessions: stage.controller.sessionCount
                symbol: "waveform"
                text: OvikLanguage.pick("세션 " + sessions + "개", sessions + " sessions")
            }
            OvikPressStyle {
                objectName: "skinsButton"
                onClicked: stage.controller.showSkins = true
                contentItem: StatPill { symbol: "sparkles"; text: OvikLanguage.pick("스킨", "Skins") }
            }
        }

        // The three newest recordings.
        RowLayout {
            objectName: "recentStrip"
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Repeater {
                model: stage.controller ? stage.controller.recentSessions : []
                delegate: OvikPressStyle {
                    id: card
                    required property var modelData
                    objectName: "recentCard"
                    onClicked: stage.controller.openSession(modelData)
                    padding: 12
                    background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.065) }
                    contentItem: ColumnLayout {
                        width: 146
                        spacing: 5
                        Text {
                            textFormat: Text.PlainText
                            Layout.preferredWidth: 146
                            text: card.modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: "white"
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.Bold
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.preferredWidth: 146
                            objectName: "recentCardDate"
                            text: stage.controller ? stage.controller.cardDate(card.modelData.createdAt) : ""
                            elide: Text.ElideRight
                            color: Theme.textTertiary
                            font.pixelSize: Theme.caption2Size
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: stage.compact ? 8 : 18 }

        // The composer: a sent text opens a new conversation (when the chat
        // assistant is part of the program).
        CompanionDraftComposer {
            visible: stage.offersChat
            Layout.fillWidth: true
            Layout.leftMargin: 34 - 24
            Layout.rightMargin: 34 - 24
            Layout.bottomMargin: stage.compact ? 12 : 22
            placeholder: OvikLanguage.pick("OVIK에게 말 걸기…", "Talk to OVIK…")
            onSent: (text) => stage.conversationRequested(text)
        }
    }
    }
}
