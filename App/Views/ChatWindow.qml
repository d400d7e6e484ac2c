import QtQuick
import Ovik
import QtQuick.Controls

// The stand-alone chat window ("ovik-chat"). Its content is the chat view of
// the chat assistant, rebuilt whenever the language changes. Escape and
// Ctrl+W close it. With the frame the window manager draws it lies inside
// the screen's free area, and it opens where it was last left.
ApplicationWindow {
    id: chatWindow
    objectName: "ovik-chat"
    width: 520
    // Never taller than the screen's free area; the frame is taken off once
    // the window manager reports it.
    height: Screen.desktopAvailableHeight > 0 ? Math.min(680, Screen.desktopAvailableHeight) : 680
    visible: false
    Component.onCompleted: MainWindowPlacement.keepPlace(chatWindow, "chatWindowGeometry")
    // Read again at every language change, like the content.
    title: OvikLanguage.generation, OvikLanguage.pick("OVIK 채팅", "OVIK Chat")
    color: Theme.background
    font.family: Theme.fontFamily

    readonly property string chatView: "Chat/ChatWindowView.qml"
    readonly property bool hasChat: AppServices.hasView(chatView)

    // Opens the window (or brings it forward) and gives it the focus.
    function open() {
        show()
        raise()
        requestActivate()
    }

    // Escape and Ctrl+W close the window, as its frame's close button does.
    Shortcut {
        objectName: "chatWindowClose"
        sequences: [StandardKey.Close, "Escape"]
        context: Qt.WindowShortcut
        onActivated: chatWindow.close()
    }

    Repeater {
        model: [OvikLanguage.generation]
        delegate: Loader {
            width: chatWindow.contentItem.width
            height: chatWindow.contentItem.height
            // Closing the window unloads the view (the conversation gives its
            // memories); opening it again restores the day's conversation.
            active: chatWindow.hasChat && chatWindow.visible
            // A loader is a focus scope: the view's input gets the keyboard
            // only through it.
            focus: true
            source: chatWindow.hasChat ? AppServices.viewUrl(chatWindow.chatView) : ""
        }
    }
}
