import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Focus

// The end-of-session report of a SOLM period: its summary, then one card per
// item that needs the user, then what OVIK handled. Reads the engine live.
Item {
    id: view
    objectName: "solmReportView"

    property var solm: SolmEngine
    property var vitals: VitalsEngine
    property int index: 0
    signal dismissed()

    implicitWidth: 560
    implicitHeight: 560

    readonly property var attention: solm ? solm.attention : []
    readonly property var handled: solm ? solm.handled : []
    readonly property bool showsCard: attention.length > 0 && index < attention.length
    readonly property var item: showsCard ? attention[index] : null

    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    function handledLine(n) {
        if (OvikLanguage.isKorean)
            return "· OVIK가 흡수한 방해 " + n + "건"
        return n === 1 ? "· OVIK absorbed 1 interruption" : "· OVIK absorbed " + n + " interruptions"
    }
    function attentionLine(n) {
        if (OvikLanguage.isKorean)
            return "· 당신 판단이 필요한 것 " + n + "건"
        return n === 1 ? "· 1 item needs your call" : "· " + n + " items need your call"
    }
    function startLine(date) {
        const time = OvikLanguage.formatTime(date)
        return OvikLanguage.isKorean ? time + "부터 몰입 중" : "In focus since " + time
    }

    function approve(choiceId) {
        if (view.item)
            solm.approve(view.item.id, choiceId)
    }
    function lookLater() { view.index = view.index + 1 }
    function viewHandled() { view.index = view.attention.length }
    function close() {
        solm.showReport = false
        view.dismissed()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        // Header.
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            RowLayout {
                spacing: 8
                OvikSymbol { symbol: "moon.stars.fill"; pointSize: 22; color: VitalsStyle.blue }
                Label {
                    textFormat: Text.PlainText
                    objectName: "reportTitle"
                    text: view.pick("SOLM 리포트", "SOLM Report")
                    font.pixelSize: Theme.title2Size; font.bold: true; color: Theme.textPrimary
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "startLine"
                visible: solm && solm.startedAt !== undefined && solm.startedAt !== null
                text: visible ? view.startLine(solm.startedAt) : ""
                font.pixelSize: Theme.subheadlineSize; color: Theme.textSecondary
            }
            RowLayout {
                spacing: 6
                OvikSymbol { symbol: "hourglass"; pointSize: Theme.captionSize; color: VitalsStyle.blue }
                Label {
                    textFormat: Text.PlainText
                    objectName: "minutesLine"
                    text: "SOLM " + VitalsEngine.minutesText(Math.max(1, solm ? solm.lastSessionMinutes : 0))
                    font.pixelSize: Theme.subheadlineSize; font.weight: Font.DemiBold; color: Theme.textPrimary
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "handledLine"
                    text: view.handledLine(view.handled.length)
                    font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "attentionLine"
                    visible: view.attention.length > 0
                    text: view.attentionLine(view.attention.length)
                    font.pixelSize: Theme.captionSize; color: Qt.rgba(1.0, 0.58, 0.0, 0.9)
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "sourceNote"
                visible: solm && solm.sourceNote !== undefined && solm.sourceNote.length > 0
                text: visible ? solm.sourceNote : ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize; color: Theme.textSecondary
            }
            RowLayout {
                objectName: "readinessRow"
                visible: vitals && vitals.ringScore !== undefined && vitals.ringScore !== null
                spacing: 6
                FocusRing {
                    Layout.preferredWidth: 13; Layout.preferredHeight: 13
                    score: parent.visible ? vitals.ringScore : null
                    isLive: false; lineWidth: 2.5; trackOpacity: 0.15
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "readinessLine"
                    text: parent.visible ? view.pick("몰입 준비도 ", "Readiness ") + vitals.ringScore + " · " + vitals.ringLabel : ""
                    font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                }
                Label {
                    textFormat: Text.PlainText
                    readonly property var window: parent.visible ? vitals.nextWindowLabel() : null
                    visible: window !== null && window !== undefined
                    text: visible ? view.pick("· 다음 골든타임 ", "· Next golden hour ") + window : ""
                    font.pixelSize: Theme.captionSize; color: Theme.textSecondary; opacity: 0.7
                }
            }
        }

        // The card of the item at `index`.
        Rectangle {
            objectName: "attentionCard"
            visible: view.showsCard
            Layout.fillWidth: true
            Layout.preferredHeight: card.implicitHeight + 32
            radius: 14
            color: Qt.rgba(1.0, 0.58, 0.0, 0.06)
            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        textFormat: Text.PlainText
                        text: view.pick("당신 답이 필요해요", "Needs your response")
                        font.pixelSize: Theme.headlineSize; color: Qt.rgba(1.0, 0.58, 0.0, 1)
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "counter"
                        text: (view.index + 1) + " / " + view.attention.length
                        font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "cardTitle"
                    Layout.fillWidth: true
                    text: view.item ? view.item.title : ""
                    font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold; color: Theme.textPrimary
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "cardContext"
                    Layout.fillWidth: true
                    visible: view.item !== null && view.item.context !== ""
                    text: view.item ? view.item.context : ""
                    font.pixelSize: Theme.calloutSize; color: Theme.textSecondary
                    wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        objectName: "choices"
                        model: view.item ? view.item.choices : []
                        delegate: OvikPressStyle {
                            id: choiceButton
                            required property var modelData
                            objectName: "choice_" + modelData.label
                            Layout.fillWidth: true
                            readonly property bool planned: modelData.executionPlan !== undefined && modelData.executionPlan !== null
                            onClicked: view.approve(modelData.id)
                            background: Rectangle {
                                radius: 12
                                color: choiceButton.modelData.isRecommended ? Qt.rgba(0.13, 0.55, 0.95, 0.12)
                                                                             : Qt.rgba(1, 1, 1, 0.08)
                            }
                            contentItem: RowLayout {
                                spacing: 10
                                OvikSymbol {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 18
                                    symbol: choiceButton.planned ? "sparkles" : "hand.point.up.left"
                                    color: choiceButton.planned ? VitalsStyle.blue : Theme.textSecondary
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    RowLayout {
                                        spacing: 6
                                        Label {
                                            textFormat: Text.PlainText
                                            text: choiceButton.modelData.label
                                            font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold
                                            color: Theme.textPrimary
                                        }
                                        Rectangle {
                                            objectName: "recommendedBadge"
                                            visible: choiceButton.modelData.isRecommended
                                            implicitWidth: badge.implicitWidth + 12
                                            implicitHeight: badge.implicitHeight + 2
                                            radius: height / 2
                                            color: VitalsStyle.blue
                                            Label {
                                                textFormat: Text.PlainText
                                                id: badge
                                                anchors.centerIn: parent
                                                text: view.pick("추천", "Recommended")
                                                font.pixelSize: Theme.caption2Size; font.bold: true; color: "white"
                                            }
                                        }
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: choiceButton.modelData.explanation
                                        font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                            padding: 12
                        }
                    }
                    OvikPressStyle {
                        objectName: "lookLater"
                        Layout.alignment: Qt.AlignHCenter
                        onClicked: view.lookLater()
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: view.pick("나중에 볼게요", "I'll look later")
                            font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                        }
                    }
                }
            }
        }

        // The cleared state.
        ColumnLayout {
            objectName: "clearedState"
            visible: !view.showsCard
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: handledPanel.implicitHeight + 28
                radius: 12
                color: Qt.rgba(0.2, 0.78, 0.35, 0.08)
                ColumnLayout {
                    id: handledPanel
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 6
                    RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: "checkmark.seal.fill"; pointSize: Theme.headlineSize; color: Theme.systemGreen }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "handledTitle"
                            text: view.pick("OVIK가 처리한 것 (", "OVIK handled (") + view.handled.length + ")"
                            font.pixelSize: Theme.headlineSize; color: Theme.systemGreen
                        }
                    }
                    Repeater {
                        model: view.handled
                        delegate: RowLayout {
                            required property var modelData
                            spacing: 8
                            OvikSymbol { Layout.alignment: Qt.AlignTop; symbol: "checkmark"; pointSize: Theme.captionSize; color: Theme.systemGreen }
                            ColumnLayout {
                                spacing: 1
                                Label { textFormat: Text.PlainText; text: modelData.summary; font.pixelSize: Theme.calloutSize; color: Theme.textPrimary }
                                Label { textFormat: Text.PlainText; text: modelData.action; font.pixelSize: Theme.captionSize; color: Theme.textSecondary }
                            }
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "nothingHandled"
                        visible: view.handled.length === 0
                        text: view.pick("자동으로 처리할 건 없었어요.", "Nothing needed auto-handling.")
                        font.pixelSize: Theme.calloutSize; color: Theme.textSecondary
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 6
                OvikSymbol { Layout.alignment: Qt.AlignHCenter; symbol: "sparkles"; pointSize: Theme.titleSize; color: VitalsStyle.blue }
                Label {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    objectName: "clearedTitle"
                    text: view.pick("답이 필요한 건 다 정리됐어요.", "Everything that needed a response is cleared.")
                    font.pixelSize: Theme.headlineSize; color: Theme.textPrimary
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: view.pick("흐름 좋아요. 이어서 몰입하세요.", "Good flow. Feel free to get back to focusing.")
                    font.pixelSize: Theme.calloutSize; color: Theme.textSecondary
                }
            }
        }

        Item { Layout.fillHeight: true }

        // Footer.
        RowLayout {
            Layout.fillWidth: true
            OvikPressStyle {
                objectName: "viewHandled"
                visible: view.showsCard
                onClicked: view.viewHandled()
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: view.pick("처리된 것 보기", "View handled items")
                    font.pixelSize: Theme.captionSize; color: Theme.textSecondary
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "closeButton"
                highlighted: true
                text: view.pick("닫기", "Close")
                onClicked: view.close()
            }
        }
    }
}
