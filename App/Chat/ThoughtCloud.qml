import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Chat

// The assistant's visible thinking as a lavender thought balloon: a header
// that folds and unfolds it and, while it is live (the reply has no text
// yet), the last four lines of the thinking; unfolded, all of it.
Item {
    id: cloud
    objectName: "thoughtCloud"

    property string text
    property bool live: false
    property bool expanded: false
    property bool pulse: false
    signal toggled()

    readonly property string tail: ChatViewSupport.thoughtTail(text)
    readonly property string shownText: live && !expanded ? tail : (expanded ? text.trim() : "")
    readonly property string headerText: live ? OvikLanguage.pick("생각하는 중…", "Thinking…")
                                         : OvikLanguage.pick("생각 과정 ", "") + (expanded ? OvikLanguage.pick("접기", "Hide thinking")
                                                                                             : OvikLanguage.pick("보기", "Show thinking"))

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 20

    // The balloon and its two puffs, behind the content.
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(0.725, 0.608, 1.0, 0.1)
        border.color: Qt.rgba(0.725, 0.608, 1.0, 0.28)
        border.width: 1
    }
    Rectangle {
        width: 10; height: 10; radius: 5
        x: -4; y: cloud.height - height + 8
        color: Qt.rgba(0.725, 0.608, 1.0, 0.18)
    }
    Rectangle {
        width: 6; height: 6; radius: 3
        x: -10; y: cloud.height - height + 14
        color: Qt.rgba(0.725, 0.608, 1.0, 0.14)
    }

    ColumnLayout {
        id: column
        x: 14; y: 10
        spacing: 6

        OvikPressStyle {
            objectName: "thoughtHeader"
            onClicked: cloud.toggled()
            contentItem: RowLayout {
                spacing: 6
                OvikSymbol {
                    objectName: "thoughtIcon"
                    symbol: "cloud.fill"
                    pointSize: 12
                    color: Theme.ovikLavender
                    opacity: 0.6
                    SequentialAnimation on opacity {
                        running: cloud.pulse
                        loops: Animation.Infinite
                        NumberAnimation { to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 0.6; duration: 900; easing.type: Easing.InOutQuad }
                    }
                    Binding on opacity {
                        when: !cloud.pulse
                        value: 0.6
                        restoreMode: Binding.RestoreNone
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "thoughtHeaderLabel"
                    text: cloud.headerText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
                OvikSymbol {
                    objectName: "thoughtChevron"
                    visible: !cloud.live
                    symbol: cloud.expanded ? "chevron.up" : "chevron.down"
                    pointSize: 10
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
            }
        }
        TextEdit {
            objectName: "thoughtText"
            visible: cloud.shownText.length > 0
            opacity: visible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Layout.maximumWidth: 460
            Layout.preferredWidth: Math.min(460, implicitWidth)
            text: cloud.shownText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Qt.rgba(1, 1, 1, cloud.live ? 0.62 : 0.72)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            font.italic: true
        }
    }

    // Breathing: a cloud that comes on screen live breathes until it is no
    // longer live; one that comes on screen finished never does.
    Component.onCompleted: pulse = live
    onLiveChanged: if (!live) pulse = false
}
