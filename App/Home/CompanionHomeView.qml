import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Home

// The main window's content: the sidebar, then the section shown (the
// companion stage, the library, the skills board, the shop, and the pages
// of other areas once they are part of the program). Above the section the
// start-up notice and the recording error; on first showing, the guided tour.
Rectangle {
    id: home
    objectName: "companionHomeView"

    readonly property alias controller: ctl
    readonly property color background: Qt.rgba(0.03, 0.05, 0.09, 1)

    color: background

    HomeController {
        id: ctl
        homeWindow: home.Window.window
    }

    Component.onCompleted: {
        ctl.startTourIfNeeded()
        AppServices.homeAppeared()
    }
    // Each time the window comes on screen again (the storage janitor).
    Connections {
        target: home.Window.window
        function onVisibleChanged() {
            if (home.Window.window.visible)
                AppServices.homeAppeared()
        }
    }

    // The conversation of the home section, from the chat assistant when it
    // is part of the program: the chat thread, the stage's composer, the
    // sidebar's conversations and "New chat", and a skill's "Try it".
    Loader {
        id: chatHost
        objectName: "homeChatHost"
        readonly property string view: "Chat/HomeChatHost.qml"
        active: AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
        onLoaded: item.controller = ctl
    }
    readonly property bool offersChat: chatHost.status === Loader.Ready

    // A text sent from the stage's composer (or a skill's "Try it") opens
    // its conversation in the thread, which replaces the composer: the
    // thread's input takes the keyboard, so that typing goes on there.
    property bool threadTakesKeyboard: false
    function startConversation(text) {
        threadTakesKeyboard = true
        chatHost.item.startConversation(text)
    }
    // "New chat": the fresh conversation's input takes the keyboard, whether
    // the thread comes on screen for it or is there already.
    function startNewChat() {
        threadTakesKeyboard = true
        chatHost.item.startNewChat()
        if (threadTakesKeyboard && content.item && content.item.item
                && typeof content.item.item.takeKeyboard === "function") {
            threadTakesKeyboard = false
            content.item.item.takeKeyboard()
        }
    }

    Shortcut {
        objectName: "newRecordingShortcut"
        sequence: "Ctrl+N"
        context: Qt.WindowShortcut
        onActivated: ctl.startNewRecording()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        HomeSidebar {
            id: sidebar
            objectName: "homeSidebar"
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            controller: ctl
            onNewProjectRequested: (conversationId) => projectDialog.ask(conversationId)
            onSettingsRequested: settingsSheet.open()
            offersChat: home.offersChat
            onNewChatRequested: home.startNewChat()
            onConversationChosen: (conversationId) => chatHost.item.openConversation(conversationId)
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The toolbar, as a header row.
            RowLayout {
                id: toolbar
                objectName: "homeToolbar"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                Layout.rightMargin: 14
                spacing: 8
                Item { Layout.fillWidth: true }
                // The inbound area's bell, loaded by name.
                Loader {
                    objectName: "bellSlot"
                    readonly property string view: "Inbound/NotificationBell.qml"
                    active: AppServices.hasView(view)
                    source: active ? AppServices.viewUrl(view) : ""
                }
                // Folds and brings back the right rail.
                OvikPressStyle {
                    objectName: "rightRailToggle"
                    readonly property string title: OvikLanguage.pick("오른쪽 레일", "Right rail")
                    visible: railSlot.offered
                    onClicked: ctl.toggleRightRail()
                    leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(1, 1, 1, ctl.showRightRail ? 0.14 : 0.06)
                    }
                    contentItem: OvikSymbol { symbol: "sidebar.right"; pointSize: 14 }
                    Accessible.name: title
                    ToolTip.visible: hovered
                    ToolTip.text: title
                }
                OvikPressStyle {
                    objectName: "newRecordingButton"
                    onClicked: ctl.startNewRecording()
                    leftPadding: 12; rightPadding: 12; topPadding: 6; bottomPadding: 6
                    background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.08) }
                    contentItem: RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: "mic.badge.plus"; pointSize: 14 }
                        Text {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("새 녹음", "New Recording")
                            color: "white"
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.DemiBold
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: OvikLanguage.pick("새 녹음", "New Recording") + " (Ctrl+N)"
                }
            }

            // The banners, between the toolbar and the section: they push
            // the section down while they show, never cover its controls.
            ColumnLayout {
                objectName: "bannerColumn"
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: noticeBanner.shown || errorBanner.shown ? 4 : 0
                Layout.bottomMargin: noticeBanner.shown || errorBanner.shown ? 8 : 0
                spacing: noticeBanner.shown && errorBanner.shown ? 8 : 0

                HomeBanner {
                    id: noticeBanner
                    objectName: "noticeBanner"
                    Layout.fillWidth: true
                    // The start-up notice shows at the notch when there is a panel.
                    readonly property string bootNotice: AppServices.notchWindow === null ? AppServices.bootNotice : ""
                    message: [bootNotice, AppServices.keyStoreNotice].filter(t => t.length > 0).join("\n")
                    textColor: Theme.warning
                    maximumLineCount: 4
                    shown: false
                    onClosed: shown = false
                    // The start-up notice for 10 s, the missing-key notice for 8 s.
                    function showFor() {
                        if (message.length === 0) {
                            shown = false
                            return
                        }
                        shown = true
                        noticeTimer.interval = bootNotice.length > 0
                                               && bootNotice !== AppServices.startupNotice ? 8000 : 10000
                        noticeTimer.restart()
                    }
                    Timer { id: noticeTimer; onTriggered: noticeBanner.shown = false }
                    Component.onCompleted: {
                        // A key given in the first-run story since start-up.
                        AppServices.recheckMissingKeyNotice()
                        showFor()
                    }
                    Connections {
                        target: AppServices
                        function onBootNoticeChanged() { noticeBanner.showFor() }
                        function onKeysKeptChanged() { noticeBanner.showFor() }
                    }
                }

                HomeBanner {
                    id: errorBanner
                    objectName: "errorBanner"
                    Layout.fillWidth: true
                    message: ctl.errorMessage
                    shown: message.length > 0
                    onClosed: ctl.closeError()
                    // A message about the microphone offers the permission coach.
                    actionTitle: message.includes("마이크") || message.toLowerCase().includes("microphone")
                                 ? OvikLanguage.pick("설정 열기", "Open Settings") : ""
                    onActionTriggered: MacPermissionCoach.guideRaw("microphone")
                }
            }

            Loader {
                id: content
                objectName: "sectionContent"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // A page wider than its column stays inside it.
                clip: true
                readonly property string mode: ctl.mode
                sourceComponent: {
                    switch (mode) {
                    case "home": return ctl.activeConversationId !== "" && home.offersChat ? threadComponent : stageComponent
                    case "library": return libraryComponent
                    default: return otherComponent
                    }
                }
            }
        }

        // The right rail: a divider and the to-do rail, exactly 300 wide,
        // sliding in from the trailing edge with a fade. The content column
        // gives up the room it takes, so the rail never lies over it.
        Item {
            id: railColumn
            objectName: "rightRailColumn"
            readonly property real fullWidth: 1 + 300
            Layout.fillHeight: true
            Layout.preferredWidth: fullWidth * railMotion.value
            Layout.minimumWidth: Layout.preferredWidth
            Layout.maximumWidth: Layout.preferredWidth
            visible: railSlot.offered && railMotion.value > 0.001
            clip: true

            SpringValue {
                id: railMotion
                target: railSlot.offered && ctl.showRightRail ? 1 : 0
                response: 0.25
                dampingFraction: 1.0
            }

            Row {
                objectName: "rightRailSlide"
                x: railColumn.width - railColumn.fullWidth
                height: parent.height
                opacity: railMotion.value
                Rectangle {
                    width: 1
                    height: parent.height
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                // The to-dos area's rail, loaded by name.
                Loader {
                    id: railSlot
                    objectName: "rightRailSlot"
                    readonly property string view: "Todos/CompanionTodoRail.qml"
                    readonly property bool offered: AppServices.hasView(view)
                    width: 300
                    height: parent.height
                    // Folded away, the rail goes (with its quick-add text).
                    active: offered && railColumn.visible
                    source: active ? AppServices.viewUrl(view) : ""
                }
            }
        }
    }

    Component {
        id: stageComponent
        CompanionStage {
            controller: ctl
            offersChat: home.offersChat
            onConversationRequested: (text) => home.startConversation(text)
        }
    }
    Component {
        id: threadComponent
        Loader {
            source: chatHost.item ? chatHost.item.threadUrl : ""
            onLoaded: {
                item.chat = Qt.binding(() => chatHost.item.chat)
                item.back.connect(() => chatHost.item.leaveConversation())
                if (home.threadTakesKeyboard) {
                    home.threadTakesKeyboard = false
                    item.takeKeyboard()
                }
            }
        }
    }
    Component {
        id: libraryComponent
        CompanionLibraryView { controller: ctl }
    }
    // The page of a section that another area draws, loaded by name.
    Component {
        id: otherComponent
        Loader {
            readonly property string view: ({
                skills: "Companion/SkillsView.qml",
                shop: "Companion/ShopView.qml",
                memory: "Memory/MemorySection.qml",
                day: "DayLog/DayLogView.qml",
                wiki: "Memory/UserWikiView.qml",
                condition: "Focus/VitalsView.qml",
                tasks: "Todos/CompanionTodoRail.qml"
            })[ctl.mode] || ""
            active: view !== "" && AppServices.hasView(view)
            source: active ? AppServices.viewUrl(view) : ""
            onLoaded: {
                item.objectName = ctl.mode + "Page"
                // The skills board's "Try it" sends the skill's text as a new chat.
                if (item.hasOwnProperty("offersTry"))
                    item.offersTry = home.offersChat
                if (item.tryPrompt !== undefined && home.offersChat)
                    item.tryPrompt.connect((prompt) => home.startConversation(prompt))
            }
        }
    }

    // ---- sheets and dialogs ------------------------------------------------
    Popup {
        id: skinsSheet
        objectName: "skinsSheet"
        readonly property string view: "Companion/SkinsView.qml"
        modal: true
        visible: ctl.showSkins
        anchors.centerIn: parent
        width: Math.max(520, Math.min(home.width - 80, 720))
        height: Math.max(520, Math.min(home.height - 80, 640))
        padding: 0
        // Holds the keyboard, so that Escape closes it as its close button does.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: ctl.showSkins = false
        background: Rectangle { color: Theme.ovikInk; radius: 14 }
        contentItem: Item {
            Loader {
                anchors.fill: parent
                active: skinsSheet.visible && AppServices.hasView(skinsSheet.view)
                source: active ? AppServices.viewUrl(skinsSheet.view) : ""
            }
            OvikPressStyle {
                objectName: "skinsSheetClose"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 12
                anchors.rightMargin: 18
                Accessible.name: OvikLanguage.pick("닫기", "Close")
                onClicked: skinsSheet.close()
                contentItem: OvikSymbol { symbol: "xmark.circle.fill"; pointSize: 18; color: Theme.textSecondary }
            }
        }
    }

    // The settings sheet, a fresh form each time it opens; another screen
    // may ask for it open at the API keys ("ovik.openSettings.apiKeys", a
    // meeting page whose key was refused). Closing it gives the keyboard
    // back to the control that opened it, with its ring when it had one (the
    // sheet was opened from the keyboard).
    Popup {
        id: settingsSheet
        objectName: "settingsSheet"
        readonly property string view: "Settings/SettingsView.qml"
        // The part to show once the form is there ("apiKeys"), or none,
        // and for the keys the field to put the keyboard in ("openAI",
        // "anthropic"; none: the first).
        property string section: ""
        property string keyField: ""
        property Item opener: null
        property bool openerRinged: false
        onAboutToShow: {
            opener = home.Window.activeFocusItem
            openerRinged = opener !== null && opener.visualFocus === true
        }
        function giveTheKeyboardBack() {
            if (opener && openerRinged && opener.visible && opener.enabled) {
                opener.forceActiveFocus(Qt.TabFocusReason)
                // Already back on it, as from a popup: the reason decides
                // the ring.
                if (opener.activeFocus && opener.focusReason !== undefined)
                    opener.focusReason = Qt.TabFocusReason
            }
            opener = null
            openerRinged = false
        }
        function showSection() {
            if (section === "apiKeys" && opened && settingsForm.item) {
                section = ""
                settingsForm.item.showApiKeys(keyField)
                keyField = ""
            }
        }
        modal: true
        focus: true
        // While a key field of the form holds typed text that would not be
        // kept, Escape and a click outside ask the form first, which keeps
        // the sheet open and shows why.
        readonly property bool holdsUnkeptKey: settingsForm.item !== null && settingsForm.item.holdsUnkeptKey === true
        closePolicy: holdsUnkeptKey ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        // The overlay hears presses inside the sheet too (a click on "Done"
        // or on another field): only a press outside it is a click outside.
        Overlay.onPressed: if (holdsUnkeptKey && !pointerInSheet.hovered && settingsForm.item) settingsForm.item.leave()
        // However it closes, what the key fields hold is kept first.
        onAboutToHide: if (settingsForm.item && typeof settingsForm.item.leave === "function") settingsForm.item.leave()
        anchors.centerIn: parent
        width: Math.max(440, Math.min(home.width - 80, 640))
        height: Math.max(400, Math.min(home.height - 60, 760))
        padding: 0
        background: Rectangle { color: Theme.ovikInk; radius: 14 }
        onOpened: showSection()
        onClosed: {
            section = ""
            keyField = ""
            // After the popup's own return of the focus, which says it came
            // from a popup and so draws no ring.
            Qt.callLater(giveTheKeyboardBack)
        }
        contentItem: Loader {
            id: settingsForm
            HoverHandler { id: pointerInSheet }
            active: settingsSheet.visible && AppServices.hasView(settingsSheet.view)
            source: active ? AppServices.viewUrl(settingsSheet.view) : ""
            onLoaded: {
                item.done.connect(settingsSheet.close)
                settingsSheet.showSection()
            }
        }
    }
    Connections {
        target: AppServices
        function onNotificationPosted(name, userInfo) {
            if (name !== "ovik.openSettings.apiKeys")
                return
            settingsSheet.section = "apiKeys"
            settingsSheet.keyField = userInfo && userInfo.field !== undefined ? String(userInfo.field) : ""
            if (settingsSheet.visible)
                settingsSheet.showSection()
            else
                settingsSheet.open()
        }
    }

    ProjectDialog {
        id: projectDialog
        objectName: "projectDialog"
        anchors.centerIn: parent
        controller: ctl
    }

    // The inbound area's proposal toast, in the top-trailing corner just
    // below the toolbar, so that it never covers the bell or "New Recording".
    Loader {
        objectName: "toastSlot"
        readonly property string view: "Inbound/ProposalToast.qml"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: toolbar.y + toolbar.height + 8
        anchors.rightMargin: 20
        z: 50
        active: AppServices.hasView(view)
        source: active ? AppServices.viewUrl(view) : ""
    }
}
