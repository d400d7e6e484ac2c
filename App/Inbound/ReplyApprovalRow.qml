import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Inbound
import Ovik.Companion

// One drafted reply waiting for approval: who it goes to, the original, the
// editable draft, "Skip" and "Approve & send". The send belongs to the
// service and goes on when the row goes away; a reply is sent at most once,
// even when the rail and the column show it together.
Rectangle {
    id: row
    objectName: "replyApprovalRow"

    property QtObject proposal: null
    readonly property bool isMail: proposal ? proposal.sourceRaw === "gmail" : false
    readonly property bool sending: proposal ? (AmbientOps.sendingCount, AmbientOps.isSending(proposal)) : false
    readonly property color skin: OvikSkins.current.mid
    readonly property string title: {
        if (!proposal)
            return ""
        if (isMail)
            return OvikLanguage.pick(proposal.channel + "에게 이메일?", "Email " + proposal.channel + "?")
        const who = proposal.author !== "" ? proposal.author : "Slack"
        return OvikLanguage.pick(who + "에게 답장?", "Reply to " + who + "?")
    }

    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Qt.rgba(skin.r, skin.g, skin.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(skin.r, skin.g, skin.b, 0.35)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            OvikSymbol {
                symbol: row.isMail ? "envelope.fill" : "bubble.left.fill"
                pointSize: Theme.captionSize
                color: row.skin
            }
            Label {
                textFormat: Text.PlainText
                objectName: "replyTitle"
                Layout.fillWidth: true
                text: row.title
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.captionSize
                font.bold: true
            }
            Label {
                textFormat: Text.PlainText
                objectName: "replyAge"
                text: row.proposal ? AmbientOps.ago(row.proposal.createdAt) : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.caption2Size
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "replySubject"
            visible: row.proposal !== null && row.proposal.subject !== null && row.proposal.subject !== undefined
                     && row.proposal.subject !== ""
            text: visible ? row.proposal.subject : ""
            color: "white"
            elide: Text.ElideRight
            Layout.fillWidth: true
            font.pixelSize: Theme.captionSize
            font.weight: Font.DemiBold
        }
        Label {
            textFormat: Text.PlainText
            objectName: "replyOriginal"
            Layout.fillWidth: true
            text: row.proposal ? row.proposal.original : ""
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.caption2Size
        }
        TextArea {
            id: draftEditor
            objectName: "draftEditor"
            Layout.fillWidth: true
            Layout.maximumHeight: 4 * (font.pixelSize * 1.4) + 16
            placeholderText: OvikLanguage.pick("초안", "Draft")
            text: row.proposal ? row.proposal.draft : ""
            wrapMode: TextEdit.Wrap
            color: "white"
            padding: 8
            font.pixelSize: Theme.captionSize
            background: Rectangle { radius: 8; color: Qt.rgba(row.skin.r, row.skin.g, row.skin.b, 0.1) }
            onTextChanged: if (row.proposal && row.proposal.draft !== text) row.proposal.draft = text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            OvikPressStyle {
                objectName: "skipButton"
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("건너뛰기", "Skip")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                onClicked: AmbientOps.skip(row.proposal)
            }
            OvikPressStyle {
                objectName: "approveButton"
                enabled: !row.sending && row.proposal !== null && row.proposal.draft !== ""
                opacity: enabled ? 1 : 0.5
                leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5
                background: Rectangle { radius: height / 2; color: row.skin }
                contentItem: RowLayout {
                    spacing: 4
                    Item {
                        visible: row.sending
                        implicitWidth: 14; implicitHeight: 14
                        OvikFace { anchors.centerIn: parent; mood: "working"; size: 12 }
                    }
                    OvikSymbol {
                        visible: !row.sending
                        symbol: "paperplane.fill"
                        pointSize: 9
                        color: "white"
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("승인하고 보내기", "Approve & send")
                        color: "white"
                        font.pixelSize: Theme.captionSize
                        font.bold: true
                    }
                }
                onClicked: AmbientOps.approve(row.proposal)
            }
        }
    }
}
