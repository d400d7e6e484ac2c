import QtQuick
import QtQuick.Controls
import Ovik
import Ovik.Connectors

// A window of its own for the connectors screen, opened by the URL command
// "connectors" until the settings window holds the screen. Each opening
// builds a new screen with a new hub.
ApplicationWindow {
    id: window
    objectName: "connectorsWindow"
    width: 560
    // Never taller than the screen's free area.
    height: Screen.desktopAvailableHeight > 0 ? Math.min(760, Screen.desktopAvailableHeight) : 760
    visible: false
    title: OvikLanguage.pick("커넥터", "Connectors")
    color: ConnectorStyle.screenBackground
    font.family: Theme.fontFamily

    Loader {
        id: screen
        anchors.fill: parent
        active: false
        sourceComponent: ConnectorsView {}
        onLoaded: item.focusSync()
    }

    onClosing: screen.active = false
    // Its frame, too, stays inside the screen.
    Component.onCompleted: MainWindowPlacement.keepInside(window)

    function openScreen() {
        screen.active = false
        screen.active = true
        window.show()
        window.raise()
        window.requestActivate()
    }

    Connections {
        target: AppServices
        function onNotificationPosted(name) {
            if (name === "ovik.openConnectors")
                window.openScreen()
        }
    }
}
