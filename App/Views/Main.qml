import QtQuick
import Ovik
import QtQuick.Controls

// The main window. Its content is the root view, built anew whenever the
// language changes; the chat window is the program's second window.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    // Sized from the screen's available area (the sidebar, the section and
    // the right rail side by side where the screen allows) or restored as it
    // was left; placed with its frame inside the screen and below the
    // notch's bars, then shown.
    readonly property rect availableArea: MainWindowSize.primaryAvailable()
    width: MainWindowSize.defaultSize(availableArea).width
    height: MainWindowSize.defaultSize(availableArea).height
    visible: false
    readonly property int notchClearance: AppServices.notchWindow !== null ? AppServices.notchWindow.state.barClearance : 0
    onNotchClearanceChanged: MainWindowPlacement.setNotchClearance(notchClearance)
    Component.onCompleted: MainWindowPlacement.show(mainWindow, notchClearance)
    title: "OVIK"
    color: Theme.background
    font.family: Theme.fontFamily

    readonly property ChatWindow chatWindow: ChatWindow {
        transientParent: null
    }

    function openChatWindow() {
        chatWindow.open()
    }

    function bringForward() {
        mainWindow.show()
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    Repeater {
        id: content
        objectName: "rootContent"
        model: [OvikLanguage.generation]
        delegate: RootView {
            width: mainWindow.contentItem.width
            height: mainWindow.contentItem.height
        }
    }

    // The recording feature's participants window, once that feature is
    // part of the program; it opens itself when the hub asks for it.
    Loader {
        objectName: "participantsWindowLoader"
        readonly property string view: "Recording/ParticipantsWindow.qml"
        active: AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }

    // The floating orb while the hub holds its controller.
    Loader {
        id: floatingOrb
        objectName: "floatingOrbLoader"
        readonly property string view: "Home/FloatingOrbView.qml"
        active: AppServices.floating !== null && AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }
    // The orb holds the keyboard only during the tour; then it is ours again.
    Connections {
        target: floatingOrb.item
        ignoreUnknownSignals: true
        function onKeyboardReturned() { mainWindow.requestActivate() }
    }

    // The notch panel while the hub holds its controller.
    Loader {
        objectName: "notchWindowLoader"
        readonly property string view: "Notch/NotchWindow.qml"
        active: AppServices.notchWindow !== null && AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }

    // The connectors screen's window, once that feature is part of the
    // program; it opens itself on "ovik.openConnectors".
    Loader {
        objectName: "connectorsWindowLoader"
        readonly property string view: "Connectors/ConnectorsWindow.qml"
        active: AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }

    // The SOLM report, once the focus feature is part of the program; it
    // follows the SOLM engine's showReport.
    Loader {
        objectName: "solmReportWindowLoader"
        readonly property string view: "Focus/SolmReportWindow.qml"
        active: AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }

    // Ctrl+Q quits as a signal does: a running recording is stopped and
    // saved first (the orderly quit holds the application's quit).
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Shortcut {
        objectName: "chatShortcut"
        sequence: "Ctrl+Shift+J"
        context: Qt.ApplicationShortcut
        onActivated: mainWindow.openChatWindow()
    }

    Connections {
        target: AppServices
        function onNotificationPosted(name) {
            if (name === "ovik.openChatWindow")
                mainWindow.openChatWindow()
            else if (name === "ovik.bringToFront")
                mainWindow.bringForward()
        }
    }
}
