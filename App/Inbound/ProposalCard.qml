import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Inbound

// One action proposal with its answers: "Yes" carries it out (once, even when
// the bell and the toast show it together), "No" declines it, "Other…"
// rewrites it from an instruction. Full size in the bell, compact in the toast.
Rectangle {
    id: card
    objectName: "proposalCard"

    property QtObject proposal: null
    property bool compact: false
    property bool revising: false
    property string instruction: ""

    readonly property bool isCalendar: proposal ? proposal.kindRaw === "calendar" : false
    readonly property color tint: isCalendar ? Qt.rgba(76 / 255, 141 / 255, 1, 1) : Qt.rgba(1, 197 / 255, 49 / 255, 1)
    readonly property var payload: {
        if (!proposal)
            return ({})
        try {
            const value = JSON.parse(proposal.payloadJSON)
            return value !== null && typeof value === "object" && !Array.isArray(value) ? value : ({})
        } catch (e) {
            return ({})
        }
    }
    readonly property bool busy: proposal ? (ProposalEngine.acceptingCount, ProposalEngine.isAccepting(proposal)) : false
    readonly property bool failed: proposal ? proposal.stateRaw === "failed" : false
    readonly property string sourceLine: {
        if (!proposal)
            return ""
        const s = proposal.sender
        switch (proposal.sourceRaw) {
        case "gmail": return "📧 " + (s !== "" ? s : OvikLanguage.pick("메일", "Mail"))
        case "slack": return "💬 Slack · " + s
        case "paste": return OvikLanguage.pick("📋 붙여넣은 메시지", "📋 Pasted message")
        default: return s
        }
    }
    readonly property var startDate: isCalendar && typeof payload.start === "string"
                                     ? ProposalEngine.parseDateValue(payload.start) : null
    readonly property var dueDate: !isCalendar && typeof payload.due === "string"
                                   ? ProposalEngine.parseDateValue(payload.due) : null
    readonly property int duration: Number.isInteger(payload.durationMinutes) ? payload.durationMinutes : 60
    readonly property bool hasLocation: typeof payload.location === "string" && payload.location !== ""

    function submitRevision() {
        const text = instruction.trim()
        if (text === "")
            return
        instruction = ""
        ProposalEngine.reviseNow(proposal, text)
        // The row closes when the revision has ended, whatever its outcome.
        if (ProposalEngine.isWorking)
            awaitingRevision = true
        else
            revising = false
    }

    property bool awaitingRevision: false
    Connections {
        target: ProposalEngine
        function onIsWorkingChanged() {
            if (!ProposalEngine.isWorking && card.awaitingRevision) {
                card.awaitingRevision = false
                card.revising = false
            }
        }
    }

    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Qt.rgba(0.08, 0.09, 0.15, 0.97)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.4)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 34; height: 34; radius: 17
                color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.2)
                OvikSymbol {
                    anchors.centerIn: parent
                    symbol: card.isCalendar ? "calendar.badge.plus" : "checklist"
                    pointSize: 15
                    color: card.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Label {
                    textFormat: Text.PlainText
                    objectName: "sourceLine"
                    Layout.fillWidth: true
                    text: card.sourceLine
                    color: Qt.rgba(1, 1, 1, 0.55)
                    elide: Text.ElideRight
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "headline"
                    Layout.fillWidth: true
                    text: card.proposal ? (card.proposal.summary !== "" ? card.proposal.summary : card.proposal.subject) : ""
                    color: "white"
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "question"
            Layout.fillWidth: true
            text: card.proposal ? card.proposal.question : ""
            color: "white"
            wrapMode: Text.Wrap
            font.pixelSize: card.compact ? Theme.calloutSize : Theme.bodySize + 2
        }
        Flow {
            objectName: "chips"
            Layout.fillWidth: true
            spacing: 6
            visible: card.isCalendar || !!card.dueDate
            Repeater {
                model: {
                    const chips = []
                    if (card.isCalendar) {
                        if (!!card.startDate) {
                            chips.push({ symbol: "calendar", text: ProposalEngine.shortDateTime(card.startDate) })
                            chips.push({ symbol: "clock", text: card.duration + OvikLanguage.pick("분", " min") })
                        }
                        if (card.hasLocation)
                            chips.push({ symbol: "mappin", text: card.payload.location })
                    } else if (!!card.dueDate) {
                        chips.push({ symbol: "flag", text: OvikLanguage.pick("마감 ", "Due ")
                                                           + ProposalEngine.shortDateTime(card.dueDate) })
                    }
                    return chips
                }
                delegate: Rectangle {
                    objectName: "chip"
                    required property var modelData
                    readonly property string text: modelData.text
                    implicitWidth: chipRow.implicitWidth + 16
                    implicitHeight: chipRow.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.07)
                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        OvikSymbol { symbol: modelData.symbol; pointSize: Theme.captionSize; color: "white" }
                        Label {
                            textFormat: Text.PlainText
                            text: modelData.text
                            color: "white"
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }
        RowLayout {
            objectName: "failureNote"
            Layout.fillWidth: true
            visible: card.failed && card.proposal.note !== null && card.proposal.note !== undefined
            spacing: 4
            OvikSymbol { symbol: "exclamationmark.triangle.fill"; pointSize: Theme.captionSize; color: "orange" }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: parent.visible ? card.proposal.note : ""
                color: "orange"
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
            }
        }
        RowLayout {
            objectName: "reviseRow"
            Layout.fillWidth: true
            visible: card.revising
            spacing: 8
            TextField {
                objectName: "instructionField"
                Layout.fillWidth: true
                text: card.instruction
                placeholderText: OvikLanguage.pick("어떻게 바꿀까요? 예: 30분 전으로, 제목은 'IR 리허설'",
                                                   "How should it change? e.g. 30 min earlier")
                onTextChanged: card.instruction = text
                onAccepted: card.submitRevision()
            }
            Button {
                objectName: "applyButton"
                text: OvikLanguage.pick("적용", "Apply")
                enabled: card.instruction.replace(/^[ \t]+|[ \t]+$/g, "") !== "" && !card.busy
                onClicked: card.submitRevision()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            OvikPressStyle {
                objectName: "yesButton"
                enabled: !card.busy
                leftPadding: 14; rightPadding: 14; topPadding: 7; bottomPadding: 7
                background: Rectangle { radius: height / 2; color: card.tint }
                contentItem: RowLayout {
                    spacing: 4
                    OvikSymbol { symbol: "checkmark"; pointSize: Theme.calloutSize; color: "black" }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "yesLabel"
                        text: card.failed ? OvikLanguage.pick("다시 시도", "Retry") : OvikLanguage.pick("네", "Yes")
                        color: "black"
                        font.pixelSize: Theme.calloutSize
                        font.bold: true
                    }
                }
                onClicked: ProposalEngine.acceptNow(card.proposal)
            }
            OvikPressStyle {
                objectName: "noButton"
                leftPadding: 14; rightPadding: 14; topPadding: 7; bottomPadding: 7
                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.08) }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("아니요", "No")
                    color: "white"
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
                onClicked: ProposalEngine.declineNow(card.proposal)
            }
            OvikPressStyle {
                objectName: "otherButton"
                leftPadding: 14; rightPadding: 14; topPadding: 7; bottomPadding: 7
                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, card.revising ? 0.14 : 0.08) }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("기타…", "Other…")
                    color: "white"
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
                onClicked: card.revising = !card.revising
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                objectName: "cardSpinner"
                implicitWidth: 18; implicitHeight: 18
                running: visible
                visible: card.busy || (ProposalEngine.isWorking && card.revising)
            }
        }
    }
}
