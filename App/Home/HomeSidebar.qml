import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Home

// The home window's left column: the brand row, the sections, the device
// presence strip (once the relay is part of the program), the stored
// conversations grouped by project, and the account chip. Each section row
// reports where it lies, so that the guided tour can point at it. A
// conversation row's menu (project, delete) opens with the right button, the
// Menu key or Shift+F10.
Rectangle {
    id: sidebar

    property HomeController controller

    color: Qt.rgba(0, 0, 0, 0.2)

    // Set where, at the usual paddings and gaps, the first chat would not
    // show whole at rest (the window's default size on a 1366 x 768 screen
    // with the device strip's chip and a sync notice, and its minimum size):
    // the section rows and the gaps around the column's parts come closer,
    // the texts keep their sizes.
    readonly property bool compact: {
        if (conversations.count === 0)
            return false
        const rows = sectionRepeater.count
        const sections = rows * (sectionList.rowContentHeight + 18) + Math.max(0, rows - 1) * 4
        // The brand row, the account chip and the settings button, with the
        // column's gaps between its parts.
        const around = 18 + brandRow.implicitHeight + accountChip.implicitHeight + 6
                       + (settingsButton.visible ? 3 * 16 + settingsButton.implicitHeight + 16 : 2 * 16)
        const firstChat = sections + (presenceLoader.visible ? presenceLoader.implicitHeight : 0)
                          + chatsHeader.implicitHeight + conversations.groupNameHeight + 5 + conversations.rowHeight
                          + upperScroll.gaps * 8
        return around + firstChat > height
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: sidebar.compact ? 8 : 16

        // Brand row.
        RowLayout {
            id: brandRow
            Layout.topMargin: sidebar.compact ? 10 : 18
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 10
            Item {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                OvikFace {
                    anchors.centerIn: parent
                    size: 24
                    mood: "idle"
                    alive: false
                }
            }
            Text {
                textFormat: Text.PlainText
                text: "OVIK"
                color: "white"
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Black
            }
            Item { Layout.fillWidth: true }
        }

        // Everything between the brand row and the account chip. Where the
        // sections, the device strip and the chats' room for three rows fit
        // (with 16 between them, or else 8), the chats' list fills what is
        // left and scrolls by itself. In a shorter window (1366 x 768 with
        // the device strip's chip and a sync notice, the smallest window)
        // the parts stand 8 apart, the list holds all its rows and this
        // part scrolls as one: at rest the first chat shows whole, and a
        // scroll bar, drawn while there is more, says that more follow.
        Flickable {
            id: upperScroll
            objectName: "sidebarScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: upper.height
            readonly property bool overflows: contentHeight > height + 0.5
            ScrollBar.vertical: ScrollBar {
                objectName: "sidebarScrollBar"
                policy: upperScroll.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // The parts' own heights, without the gaps between them.
            readonly property real partsHeight: sectionList.implicitHeight
                                                + (presenceLoader.visible ? presenceLoader.implicitHeight : 0)
                                                + chatsHeader.implicitHeight + conversations.roomWanted
            readonly property int gaps: presenceLoader.visible ? 3 : 2
            readonly property bool roomy: partsHeight + gaps * 16 <= height
            readonly property bool chatsHaveTheirRoom: partsHeight + gaps * 8 <= height

            ColumnLayout {
                id: upper
                width: upperScroll.width
                height: Math.max(upperScroll.height, implicitHeight)
                spacing: upperScroll.roomy ? 16 : 8

                // Sections.
                ColumnLayout {
                    id: sectionList
                    objectName: "sectionList"
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    spacing: sidebar.compact ? 2 : 4
                    // A section row's content (its symbol and title), the
                    // same at every padding.
                    property real rowContentHeight: 22
                    Repeater {
                        id: sectionRepeater
                        model: sidebar.controller ? sidebar.controller.sidebarSections : []
                        delegate: OvikPressStyle {
                            id: row
                            required property var modelData
                            required property int index
                            readonly property bool current: sidebar.controller.mode === modelData.id
                            readonly property bool focused: sidebar.controller.tourFocus === modelData.id
                            objectName: "sectionRow_" + modelData.id
                            Layout.fillWidth: true
                            leftPadding: 12; rightPadding: 12
                            topPadding: sidebar.compact ? 5 : 9; bottomPadding: topPadding
                            onClicked: sidebar.controller.selectSection(modelData.id)
                            background: Rectangle {
                                radius: 12
                                color: row.current ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                                Rectangle {
                                    objectName: "tourOutline"
                                    anchors.fill: parent
                                    radius: 10
                                    color: "transparent"
                                    border.width: 2
                                    border.color: OvikSkins.current.mid
                                    opacity: row.focused ? 1 : 0
                                    visible: opacity > 0
                                    Behavior on opacity { NumberAnimation { duration: 200 } }
                                }
                            }
                            contentItem: RowLayout {
                                spacing: 10
                                onImplicitHeightChanged: if (row.index === 0 && implicitHeight > 0)
                                                             sectionList.rowContentHeight = implicitHeight
                                Item {
                                    Layout.preferredWidth: 18
                                    Layout.preferredHeight: 18
                                    OvikSymbol {
                                        anchors.centerIn: parent
                                        symbol: row.modelData.symbol
                                        pointSize: 15
                                        color: row.current ? "white" : Qt.rgba(1, 1, 1, 0.68)
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    color: row.current ? "white" : Qt.rgba(1, 1, 1, 0.68)
                                    font.pixelSize: Theme.calloutSize
                                    font.weight: Font.DemiBold
                                }
                            }

                            // Where the row lies in the window.
                            function report() {
                                if (!row.Window.window || width <= 0)
                                    return
                                const frame = row.mapToItem(null, 0, 0, width, height)
                                sidebar.controller.setSidebarFrame(modelData.id, Qt.rect(frame.x, frame.y, frame.width, frame.height))
                            }
                            onXChanged: report()
                            onYChanged: report()
                            onWidthChanged: report()
                            onHeightChanged: report()
                            Component.onCompleted: Qt.callLater(report)
                            Connections {
                                target: sidebar
                                function onWidthChanged() { row.report() }
                                function onHeightChanged() { row.report() }
                            }
                            Connections {
                                target: upperScroll
                                function onContentYChanged() { row.report() }
                            }
                        }
                    }
                }

                // The devices running OVIK, once the relay is part of the program.
                Loader {
                    id: presenceLoader
                    objectName: "presenceLoader"
                    readonly property string view: "Relay/DevicePresenceBar.qml"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    active: AppServices.hasView(view)
                    visible: active
                    source: active ? AppServices.viewUrl(view) : ""
                }

                // Chats. Placed by anchors: in Korean, on a window resized as it
                // first shows, a row layout here kept both of its parts at its left
                // edge, one over the other.
                Item {
                    id: chatsHeader
                    objectName: "chatsHeader"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    implicitHeight: Math.max(chatsLabel.implicitHeight, newChatButton.implicitHeight)
                    Text {
                        textFormat: Text.PlainText
                        id: chatsLabel
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: OvikLanguage.pick("채팅", "Chats")
                        color: Qt.rgba(1, 1, 1, 0.45)
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.Bold
                    }
                    OvikPressStyle {
                        id: newChatButton
                        objectName: "newChatButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: sidebar.offersChat
                        onClicked: sidebar.newChatRequested()
                        contentItem: Item {
                            implicitWidth: plusSymbol.implicitWidth + 4 + newChatText.implicitWidth
                            implicitHeight: Math.max(plusSymbol.implicitHeight, newChatText.implicitHeight)
                            OvikSymbol {
                                id: plusSymbol
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "plus"; pointSize: 11; color: chatSkin.skin.hi
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: newChatText
                                anchors.left: plusSymbol.right
                                anchors.leftMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                text: OvikLanguage.pick("새 채팅", "New chat")
                                color: chatSkin.skin.hi
                                font.pixelSize: Theme.captionSize
                                font.weight: Font.DemiBold
                            }
                        }
                        // Only to know the worn skin's colours.
                        OvikFace { id: chatSkin; visible: false; alive: false; size: 1 }
                    }
                }

                ListView {
                    id: conversations
                    objectName: "conversationList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // Room for up to three conversations under their group's
                    // name, measured on the first group's name and its first
                    // row (Korean rows are taller than English ones). Where
                    // the column cannot give it, the list holds every row
                    // and the column scrolls instead of hiding all but one
                    // of them.
                    property real groupNameHeight: 13
                    property real rowHeight: 46
                    readonly property real roomForThree: groupNameHeight + 5 + 3 * rowHeight + 2 * 5
                    readonly property real roomWanted: count > 0 ? Math.ceil(Math.min(contentHeight, roomForThree)) : 0
                    Layout.minimumHeight: upperScroll.chatsHaveTheirRoom ? roomWanted : Math.ceil(contentHeight)
                    Layout.preferredHeight: Layout.minimumHeight
                    clip: true
                    spacing: 12
                    model: sidebar.controller ? sidebar.controller.conversationGroups : []
                    ScrollBar.vertical: ScrollBar {
                        objectName: "conversationScrollBar"
                        policy: conversations.contentHeight > conversations.height + 0.5 ? ScrollBar.AlwaysOn
                                                                                       : ScrollBar.AlwaysOff
                    }
                    delegate: ColumnLayout {
                        id: group
                        required property var modelData
                        required property int index
                        width: conversations.width
                        spacing: 5
                        Text {
                            textFormat: Text.PlainText
                            objectName: "groupName"
                            onHeightChanged: if (group.index === 0 && height > 0) conversations.groupNameHeight = height
                            Layout.leftMargin: 16
                            text: group.modelData.name
                            color: Qt.rgba(1, 1, 1, 0.35)
                            font.pixelSize: Theme.caption2Size
                            font.weight: Font.Bold
                        }
                        Repeater {
                            model: group.modelData.conversations
                            delegate: OvikPressStyle {
                                id: conversationRow
                                required property var modelData
                                required property int index
                                objectName: "conversationRow"
                                onHeightChanged: if (group.index === 0 && index === 0 && height > 0) conversations.rowHeight = height
                                Layout.fillWidth: true
                                Layout.leftMargin: 10
                                Layout.rightMargin: 10
                                leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                                // Opens the conversation when the chat assistant is part of
                                // the program; otherwise a click offers the row's menu.
                                onClicked: sidebar.offersChat ? sidebar.conversationChosen(conversationRow.modelData.id)
                                                              : rowMenu.popup()
                                background: Rectangle {
                                    radius: 11
                                    color: sidebar.controller.activeConversationId === conversationRow.modelData.id
                                           ? Qt.rgba(1, 1, 1, 0.11) : Qt.rgba(1, 1, 1, 0.035)
                                }
                                contentItem: ColumnLayout {
                                    spacing: 3
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: conversationRow.modelData.title
                                        color: "white"
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: Theme.captionSize
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: conversationRow.modelData.meta
                                        color: Qt.rgba(1, 1, 1, 0.38)
                                        font.pixelSize: Theme.caption2Size
                                    }
                                }
                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: rowMenu.popup()
                                }
                                // The Menu key and Shift+F10 open the same menu, below
                                // the row's title, with the keyboard in it.
                                function openMenuFromKeyboard() {
                                    rowMenu.popup(conversationRow, conversationRow.leftPadding,
                                                  Math.min(conversationRow.height, conversationRow.topPadding + 20))
                                }
                                Keys.onMenuPressed: openMenuFromKeyboard()
                                Keys.onPressed: (event) => {
                                    event.accepted = event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)
                                    if (event.accepted)
                                        openMenuFromKeyboard()
                                }
                                Menu {
                                    id: rowMenu
                                    objectName: "conversationMenu"
                                    Menu {
                                        id: projectMenu
                                        objectName: "assignProjectMenu"
                                        title: OvikLanguage.pick("프로젝트 지정", "Assign project")
                                        Instantiator {
                                            model: sidebar.controller.knownProjectNames
                                            delegate: MenuItem {
                                                required property string modelData
                                                text: modelData
                                                onTriggered: sidebar.controller.assignProject(modelData, conversationRow.modelData.id)
                                            }
                                            onObjectAdded: (index, object) => projectMenu.insertItem(index, object)
                                            onObjectRemoved: (index, object) => projectMenu.removeItem(object)
                                        }
                                        MenuSeparator {}
                                        MenuItem {
                                            text: OvikLanguage.pick("새 프로젝트…", "New project…")
                                            onTriggered: sidebar.newProjectRequested(conversationRow.modelData.id)
                                        }
                                    }
                                    // Deletes at once, without a confirmation; it looks
                                    // destructive.
                                    DestructiveMenuItem {
                                        objectName: "deleteConversationItem"
                                        text: OvikLanguage.pick("삭제", "Delete")
                                        onTriggered: sidebar.controller.deleteConversation(conversationRow.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The account chip.
        AccountChip {
            id: accountChip
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 6
        }

        // The settings button, once the settings window is part of the program.
        OvikPressStyle {
            id: settingsButton
            objectName: "settingsButton"
            visible: AppServices.hasView("Settings/SettingsView.qml")
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            leftPadding: 12; rightPadding: 12; topPadding: 9; bottomPadding: 9
            Accessible.name: OvikLanguage.pick("설정", "Settings")
            onClicked: sidebar.settingsRequested()
            background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.06) }
            contentItem: RowLayout {
                spacing: 10
                OvikSymbol { symbol: "gearshape"; pointSize: 15 }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: OvikLanguage.pick("설정", "Settings")
                    color: "white"
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    signal newProjectRequested(string conversationId)
    signal settingsRequested()
    property bool offersChat: false
    signal newChatRequested()
    signal conversationChosen(string conversationId)
}
