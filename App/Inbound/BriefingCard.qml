import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Inbound
import Ovik.Companion

// The daily briefing: what to do today, what to ask others for and what got
// done, with the button that asks for a fresh one. Everything it shows comes
// from the ambient service, so it follows runs started anywhere.
Rectangle {
    id: card
    objectName: "briefingCard"

    property bool compact: false
    readonly property var briefing: AmbientOps.briefing
    readonly property bool hasBriefing: briefing !== undefined && briefing !== null
    readonly property int rowLimit: compact ? 4 : 6
    readonly property color skin: OvikSkins.current.mid
    // "reading", "empty" or "shown".
    readonly property string bodyState: AmbientOps.isBriefing ? "reading" : (hasBriefing ? "shown" : "empty")

    implicitHeight: column.implicitHeight + 2 * (compact ? 10 : 14)
    radius: 14
    color: Qt.rgba(1, 1, 1, 0.05)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.compact ? 10 : 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                implicitWidth: 24; implicitHeight: 24
                OvikFace { anchors.centerIn: parent; size: 22; mood: AmbientOps.isBriefing ? "thinking" : "idle" }
            }
            Label {
                textFormat: Text.PlainText
                text: OvikLanguage.pick("오늘", "Today")
                color: "white"
                font.pixelSize: Theme.subheadlineSize
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                objectName: "briefingTime"
                visible: card.hasBriefing
                text: card.hasBriefing ? OvikLanguage.formatTime(card.briefing.generatedAt) : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.caption2Size
            }
            OvikPressStyle {
                id: briefButton
                objectName: "briefButton"
                enabled: !AmbientOps.isBriefing
                opacity: enabled ? 1 : 0.5
                leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5
                // The skin's colour under the label, deepened where neither
                // white nor ink would read on it; the label takes whichever
                // stands out.
                readonly property color fill: Theme.fillForText(card.skin)
                readonly property color ink: Theme.textOn(fill)
                background: Rectangle { radius: height / 2; color: parent.fill }
                contentItem: RowLayout {
                    spacing: 4
                    OvikSymbol { symbol: "sparkles"; pointSize: Theme.captionSize; color: briefButton.ink }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "briefButtonLabel"
                        text: card.hasBriefing ? OvikLanguage.pick("새로고침", "Refresh") : OvikLanguage.pick("브리핑 받기", "Brief me")
                        color: briefButton.ink
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: AmbientOps.briefNow()
            }
        }

        RowLayout {
            objectName: "readingRow"
            visible: card.bodyState === "reading"
            spacing: 8
            Item {
                implicitWidth: 20; implicitHeight: 20
                OvikFace { anchors.centerIn: parent; size: 18; mood: "working" }
            }
            Label {
                textFormat: Text.PlainText
                text: OvikLanguage.pick("하루를 살펴보고 있어요…", "Reading your day…")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyText"
            visible: card.bodyState === "empty"
            Layout.fillWidth: true
            text: OvikLanguage.pick("캘린더, 남은 할 일, 오늘의 세션 — 한 번만 누르면 하루를 정리해 드릴게요.",
                                    "Calendar, open quests, today's sessions — one tap and I'll lay out your day.")
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
        }
        ColumnLayout {
            objectName: "sections"
            visible: card.bodyState === "shown"
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.hasBriefing ? [
                    { key: "today", title: OvikLanguage.pick("할 일", "Do"), symbol: "flag.fill", color: card.skin, always: true },
                    { key: "asks", title: OvikLanguage.pick("부탁할 일", "Ask"), symbol: "person.2.fill", color: Theme.systemBlue, always: false },
                    { key: "done", title: OvikLanguage.pick("끝난 일", "Done"), symbol: "checkmark.seal.fill", color: Theme.systemGreen, always: false }
                ] : []
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    readonly property var items: card.briefing[modelData.key] || []
                    objectName: "section_" + modelData.key
                    visible: modelData.always || items.length > 0
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        spacing: 4
                        OvikSymbol { symbol: section.modelData.symbol; pointSize: Theme.caption2Size; color: section.modelData.color }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "sectionTitle"
                            text: section.modelData.title
                            color: section.modelData.color
                            font.pixelSize: Theme.caption2Size
                            font.bold: true
                        }
                    }
                    Repeater {
                        model: section.items.slice(0, card.rowLimit)
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "briefingRow"
                            Layout.fillWidth: true
                            spacing: 6
                            Label {
                                textFormat: Text.PlainText
                                Layout.alignment: Qt.AlignTop
                                text: "•"
                                color: Qt.rgba(section.modelData.color.r, section.modelData.color.g, section.modelData.color.b, 0.8)
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "briefingItem"
                                Layout.fillWidth: true
                                text: modelData
                                color: Qt.rgba(1, 1, 1, 0.9)
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.captionSize
                            }
                        }
                    }
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "briefingError"
            visible: AmbientOps.lastError !== ""
            Layout.fillWidth: true
            text: AmbientOps.lastError
            color: "orange"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.caption2Size
        }
    }
}
