import QtQuick
import Ovik
import QtQuick.Controls
import QtQuick.Layouts

// Who is logged in, with a menu to log in as another account or to start
// fresh in a new empty one. Every choice relaunches the program.
Item {
    id: chip
    objectName: "accountChip"
    implicitWidth: chipButton.implicitWidth
    implicitHeight: chipButton.implicitHeight

    property AccountSwitcher switcher: AccountSwitcher {}
    property alias menu: accountMenu
    property alias confirmation: logoutDialog
    property bool confirmLogout: false

    onConfirmLogoutChanged: confirmLogout ? logoutDialog.open() : logoutDialog.close()

    AbstractButton {
        id: chipButton
        objectName: "chipButton"
        // A long name gives way inside the place the chip is given.
        width: Math.min(implicitWidth, chip.width)
        padding: 0
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        onClicked: {
            chip.switcher.reload()
            accountMenu.popup(chipButton, 0, chipButton.height)
        }
        // Return and Enter open the menu as Space does while the chip has
        // the keyboard (Tab gives it; a click does not).
        function pressFromKeyboard(event) {
            event.accepted = enabled
            if (enabled)
                clicked()
        }
        Keys.onReturnPressed: (event) => pressFromKeyboard(event)
        Keys.onEnterPressed: (event) => pressFromKeyboard(event)

        background: Rectangle {
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.05)
        }

        contentItem: RowLayout {
            spacing: 8

            Rectangle {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 12
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25)

                Text {
                    textFormat: Text.PlainText
                    objectName: "avatarLetter"
                    anchors.centerIn: parent
                    text: chip.switcher.avatarLetter
                    color: Theme.textPrimary
                    font.pixelSize: Theme.captionSize
                    font.bold: true
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "currentName"
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                elide: Text.ElideRight
                text: chip.switcher.currentName
                color: Theme.textPrimary
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
            }

            OvikSymbol {
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                symbol: "chevron.up.chevron.down"
                pointSize: 10
                color: Theme.textSecondary
            }
        }
    }

    Menu {
        id: accountMenu
        objectName: "accountMenu"

        MenuItem {
            objectName: "loggedInHeader"
            text: OvikLanguage.pick("로그인된 계정", "Logged in as")
            enabled: false
        }
        MenuItem {
            objectName: "currentAccountRow"
            text: chip.switcher.currentName
            icon.source: SymbolIcons.url("person.crop.circle.fill")
            enabled: false
        }

        MenuItem {
            objectName: "logInAsHeader"
            text: OvikLanguage.pick("다른 계정으로 로그인", "Log in as")
            enabled: false
            visible: chip.switcher.showsLogInAs
            height: visible ? implicitHeight : 0
        }
        Instantiator {
            model: chip.switcher.showsLogInAs ? chip.switcher.otherAccounts : []
            delegate: MenuItem {
                objectName: "otherAccount"
                required property var modelData
                text: modelData.displayName
                icon.source: SymbolIcons.url("person")
                onTriggered: chip.switcher.switchTo(modelData.id)
            }
            onObjectAdded: (index, object) => accountMenu.insertItem(3 + index, object)
            onObjectRemoved: (index, object) => accountMenu.removeItem(object)
        }

        MenuSeparator {}

        MenuItem {
            objectName: "logoutItem"
            text: OvikLanguage.pick("로그아웃 (새 시작)", "Log out (fresh start)")
            icon.source: SymbolIcons.url("rectangle.portrait.and.arrow.right")
            onTriggered: chip.confirmLogout = true
        }
    }

    ConfirmDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: OvikLanguage.pick("로그아웃할까요?", "Log out?")
        messageName: "logoutMessage"
        message: OvikLanguage.pick(
            "이 계정의 녹음·기억·컴패니언은 그대로 남고, 새 빈 계정으로 첫 만남부터 다시 시작해요. 여기 메뉴에서 언제든 다시 로그인할 수 있어요.",
            "This account's recordings, memory and companion stay put. You start a new empty account from the first meeting, and can log back in from this menu anytime.")
        confirmName: "logoutConfirm"
        confirmText: OvikLanguage.pick("로그아웃하고 새로 시작", "Log out and start fresh")
        cancelName: "logoutCancel"
        onClosed: chip.confirmLogout = false
        onAccepted: chip.switcher.logOutAndStartFresh()
    }
}
