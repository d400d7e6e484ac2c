import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// E-mails the minutes to chosen people: the participants with an address and
// the summary recipient (all ticked at first) and addresses typed by hand;
// one e-mail each, and the outcome of each listed.
ColumnLayout {
    id: sheet
    objectName: "emailMinutesSheet"

    property alias page: sheetModel.page
    readonly property EmailMinutesSheetModel model: sheetModel
    signal dismiss()

    EmailMinutesSheetModel { id: sheetModel }

    spacing: 14
    width: Math.max(420, implicitWidth)

    RowLayout {
        Layout.fillWidth: true
        OvikSymbol { symbol: "envelope.fill"; pointSize: Theme.headlineSize; color: Theme.textPrimary }
        Text {
            textFormat: Text.PlainText
            objectName: "sheetTitle"
            text: OvikLanguage.pick("회의록 보내기", "Email the minutes")
            color: Theme.textPrimary
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        DesktopButton {
            objectName: "closeButton"
            text: OvikLanguage.pick("닫기", "Close")
            onClicked: sheet.dismiss()
        }
    }

    ColumnLayout {
        objectName: "options"
        Layout.fillWidth: true
        visible: sheetModel.options.length > 0
        spacing: 8
        Repeater {
            model: sheetModel.options
            // The switch at the left (its text, the recipient, puts it
            // there and names it), the name and the address beside it: a
            // long one asks for a bounded width and is cut where the sheet
            // ends, rather than widening the sheet over the page.
            delegate: Switch {
                id: option
                objectName: "optionSwitch"
                required property var modelData
                Layout.fillWidth: true
                text: modelData.name + " " + modelData.email
                checked: modelData.selected
                onToggled: sheetModel.setSelected(modelData.email, checked)
                contentItem: RowLayout {
                    readonly property real gap: option.indicator.width + option.spacing
                    spacing: 8
                    Item { Layout.preferredWidth: parent.gap - parent.spacing }
                    Text {
                        objectName: "optionName"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        // The name shows whole up to its bound; the
                        // address gives way first (it is cut in its middle).
                        Layout.preferredWidth: Math.min(implicitWidth, 160)
                        Layout.minimumWidth: Math.min(implicitWidth, 160)
                        Layout.maximumWidth: implicitWidth
                        text: option.modelData.name
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                    }
                    Text {
                        objectName: "optionEmail"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        Layout.preferredWidth: Math.min(implicitWidth, 260)
                        Layout.maximumWidth: implicitWidth
                        text: option.modelData.email
                        elide: Text.ElideMiddle
                        color: Theme.textSecondary
                        font.pixelSize: Theme.bodySize
                    }
                    Rectangle {
                        objectName: "fallbackBadge"
                        visible: modelData.isFallback
                        implicitWidth: badge.implicitWidth + 12
                        implicitHeight: badge.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            textFormat: Text.PlainText
                            id: badge
                            anchors.centerIn: parent
                            text: OvikLanguage.pick("기본", "fallback")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.caption2Size
                        }
                    }
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "noParticipants"
        visible: sheetModel.options.length === 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: OvikLanguage.pick("이메일이 있는 참가자가 없습니다. 아래에 직접 추가할 수 있습니다.",
                                "No participants have an email yet. You can add one below.")
        color: Theme.textSecondary
        font.pixelSize: Theme.calloutSize
    }

    // The keyboard is here as the box opens, so that an address typed at
    // once is kept.
    TextField {
        objectName: "extraEmails"
        focus: true
        Layout.fillWidth: true
        placeholderText: OvikLanguage.pick("추가 이메일 (comma-separated)", "Extra emails (comma-separated)")
        text: sheetModel.extraEmails
        onTextEdited: sheetModel.extraEmails = text
        onAccepted: if (sheetModel.canSend) sheetModel.send()
    }

    // What the last send did, said in words above the line of each address.
    Text {
        textFormat: Text.PlainText
        objectName: "resultSummary"
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: sheetModel.resultSummary
        color: Theme.textPrimary
        font.pixelSize: Theme.calloutSize
        font.weight: Font.DemiBold
    }

    ColumnLayout {
        objectName: "results"
        visible: sheetModel.results.length > 0
        spacing: 6
        Repeater {
            model: sheetModel.results
            delegate: RowLayout {
                objectName: "resultLine"
                required property var modelData
                spacing: 8
                OvikSymbol {
                    symbol: modelData.success ? "checkmark.circle.fill" : "xmark.circle.fill"
                    pointSize: Theme.captionSize
                    color: modelData.success ? Theme.systemGreen : Theme.systemOrange
                }
                Text { textFormat: Text.PlainText; text: modelData.recipient; color: Theme.textPrimary; font.pixelSize: Theme.captionSize }
                Text {
                    textFormat: Text.PlainText
                    visible: !modelData.success && modelData.errorDescription.length > 0
                    text: modelData.errorDescription
                    color: Theme.textSecondary
                    font.pixelSize: Theme.caption2Size
                    maximumLineCount: 2
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    Layout.maximumWidth: 260
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "sheetError"
        visible: sheetModel.errorMessage.length > 0
        text: sheetModel.errorMessage
        color: Theme.systemOrange
        font.pixelSize: Theme.captionSize
    }

    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        DesktopButton {
            objectName: "cancelButton"
            text: OvikLanguage.pick("취소", "Cancel")
            enabled: !sheetModel.isSending
            onClicked: sheet.dismiss()
        }
        DesktopButton {
            objectName: "sendButton"
            highlighted: true
            enabled: sheetModel.canSend
            // Once every chosen address has them: "Sent", and nothing more
            // to send until another address is chosen.
            text: sheetModel.isSending ? "" : sheetModel.sentToAll ? OvikLanguage.pick("보냈어요", "Sent")
                                                                   : OvikLanguage.pick("보내기", "Send")
            onClicked: sheetModel.send()
            BusyIndicator {
                anchors.centerIn: parent
                width: 18; height: 18
                visible: sheetModel.isSending
                running: visible
            }
        }
    }
}
