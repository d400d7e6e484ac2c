import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Inbound

// A freshly made proposal in front of the user for a short while: the newest
// one younger than 90 seconds, each for at most 15 seconds, as a compact card
// with a close button. Closing it leaves the proposal open in the bell.
Item {
    id: toast
    objectName: "proposalToast"

    readonly property alias controller: ctl
    readonly property QtObject current: ctl.current

    implicitWidth: 380
    implicitHeight: card.implicitHeight
    width: 380
    height: card.implicitHeight
    visible: card.opacity > 0

    InboundLists { id: lists }
    ProposalToastController {
        id: ctl
        proposals: lists.fresh
    }

    ProposalCard {
        id: card
        width: 380
        compact: true
        proposal: ctl.current
        opacity: ctl.current ? 1 : 0
        y: ctl.current ? 0 : -40
        Behavior on opacity { NumberAnimation { duration: 250 } }
        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        OvikPressStyle {
            objectName: "toastCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            padding: 8
            contentItem: OvikSymbol { symbol: "xmark.circle.fill"; pointSize: 14; color: Qt.rgba(1, 1, 1, 0.4) }
            ToolTip.visible: hovered
            ToolTip.text: OvikLanguage.pick("벨에 남겨두기", "Keep in the bell")
            onClicked: ctl.close()
        }
    }
}
