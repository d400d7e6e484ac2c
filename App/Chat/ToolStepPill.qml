import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Chat

// One tool step of an assistant turn as a small capsule: its status (a
// spinner while running, a green check when done, an orange cross when
// failed), the tool's symbol and the step text on one line.
Rectangle {
    id: pill
    objectName: "toolPill"

    property var part: ({})
    readonly property string icon: ChatViewSupport.toolIcon(part.toolName || "")
    readonly property string status: part.toolStatus || ""
    readonly property string label: part.text !== undefined && part.text !== null ? part.text
                                    : (part.toolName || "")

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.06)

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 7

        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            BusyIndicator {
                objectName: "pillSpinner"
                anchors.centerIn: parent
                width: 14; height: 14
                running: visible
                visible: pill.status === "running"
            }
            OvikSymbol {
                objectName: "pillStatus"
                anchors.centerIn: parent
                visible: pill.status !== "running"
                pointSize: 12
                symbol: pill.status === "done" ? "checkmark.circle.fill"
                      : (pill.status === "failed" ? "xmark.circle.fill" : pill.icon)
                color: pill.status === "done" ? Theme.systemGreen
                     : (pill.status === "failed" ? Theme.systemOrange : "white")
            }
        }
        OvikSymbol {
            objectName: "pillIcon"
            symbol: pill.icon
            pointSize: 12
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "pillText"
            text: pill.label
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            font.weight: Font.Medium
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: 420
        }
    }
}
