import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Notch

// The notch panel: a transparent, frameless window at the top centre of the
// screen hosting the notch view. Its controller places it, keeps it above
// the other windows and shapes it so that only what it draws takes clicks.
Window {
    id: panel
    objectName: "notchPanel"

    property NotchWindowController controller: AppServices.notchWindow

    title: "OVIK Notch"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    transientParent: null
    width: controller ? controller.state.panelWidth : 980
    height: controller ? controller.state.panelHeight : 680
    visible: controller !== null

    Component.onCompleted: if (controller) controller.attachWindow(panel)

    NotchView {
        anchors.fill: parent
        viewState: panel.controller ? panel.controller.state : null
        dropView: panel.controller ? panel.controller.drop : null
    }
}
