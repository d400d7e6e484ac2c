import QtQuick
import Ovik
import QtQuick.Controls

// The main window. Its content is the root view, built anew whenever the
// language changes; the chat window is the program's second window.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    // Sized from the screen's available area: the sidebar, the section and
    // the right rail side by side where the screen allows.
    readonly property rect availableArea: MainWindowSize.primaryAvailable()
    readonly property size minimumSize: MainWindowSize.minimumSize(availableArea)
    width: MainWindowSize.defaultSize(availableArea).width
    height: MainWindowSize.defaultSize(availableArea).height
    minimumWidth: minimumSize.width
    minimumHeight: minimumSize.height
    visible: true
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
        objectName: "floatingOrbLoader"
        readonly property string view: "Home/FloatingOrbView.qml"
        active: AppServices.floating !== null && AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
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
