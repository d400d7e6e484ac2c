import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Fenced code: a header with the language (or "code") and a copy button,
// then the code unwrapped in a sideways scroller.
Rectangle {
    id: box
    objectName: "codeBlock"

    property string label: "code"
    property string code
    property bool copied: false

    implicitHeight: column.implicitHeight
    radius: 10
    color: Qt.rgba(0, 0, 0, 0.35)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)
    clip: true

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 12
            color: Qt.rgba(1, 1, 1, 0.04)
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                Text {
                    textFormat: Text.PlainText
                    objectName: "codeLabel"
                    text: box.label
                    color: Theme.textSecondary
                    font.family: "monospace"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                OvikPressStyle {
                    objectName: "codeCopyButton"
                    onClicked: {
                        if (!OvikClipboard.copy(box.code))
                            return
                        box.copied = true
                        Qt.createQmlObject("import QtQuick; Timer { interval: 1400; running: true; repeat: false }",
                                           box).triggered.connect(function() { box.copied = false })
                    }
                    contentItem: RowLayout {
                        spacing: 4
                        OvikSymbol {
                            symbol: box.copied ? "checkmark" : "doc.on.doc"
                            pointSize: 10
                            color: box.copied ? Theme.systemGreen : Theme.textSecondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "codeCopyTitle"
                            text: box.copied ? OvikLanguage.pick("복사했어요", "Copied") : OvikLanguage.pick("복사", "Copy")
                            color: box.copied ? Theme.systemGreen : Theme.textSecondary
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }

        Flickable {
            Layout.fillWidth: true
            implicitHeight: codeText.implicitHeight + 20
            contentWidth: codeText.implicitWidth + 20
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            TextEdit {
                id: codeText
                objectName: "codeText"
                x: 10
                y: 10
                text: box.code
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                color: Theme.textPrimary
                font.family: "monospace"
                font.pixelSize: Theme.calloutSize
            }
        }
    }
}
