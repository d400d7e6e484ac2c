import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 1: the account in use, the switch menu and the restart offer.
SettingsSection {
    id: section

    required property var controller
    signal addRequested()

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }

    header: tr("계정", "Account")

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "accountName"
                text: section.controller.currentAccount.displayName || ""
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "defaultBadge"
                visible: section.controller.currentAccount.isDefault === true
                implicitWidth: badgeText.implicitWidth + 14
                implicitHeight: badgeText.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.14)
                Text {
                    textFormat: Text.PlainText
                    id: badgeText
                    anchors.centerIn: parent
                    text: section.tr("기본 계정", "Default account")
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.caption2Size
                    font.weight: Font.DemiBold
                }
            }
        }
        SettingsCaption {
            objectName: "accountEmail"
            visible: text.length > 0
            text: section.controller.currentAccount.email || ""
        }
        SettingsCaption {
            objectName: "accountNotice"
            visible: text.length > 0
            text: section.controller.accountNotice
            color: section.controller.restartNeeded ? Theme.systemOrange : Theme.textSecondary
        }
        SettingsCaption {
            objectName: "accountError"
            visible: text.length > 0
            text: section.controller.accountError
            color: Theme.systemOrange
        }
    }

    Button {
        id: menuButton
        objectName: "switchAccountButton"
        text: section.tr("계정 선택", "Switch account")
        onClicked: accountMenu.popup()
        Menu {
            id: accountMenu
            objectName: "accountMenu"
            Instantiator {
                model: section.controller.accounts
                delegate: MenuItem {
                    required property var modelData
                    objectName: "accountItem_" + modelData.id
                    // The account in use has the check; the one chosen
                    // for the next start says so.
                    text: (modelData.id === section.controller.currentAccount.id ? "✓ " : "") + modelData.displayName
                          + (modelData.startsNext === true ? section.tr(" (다시 시작하면 사용)", " (after restart)") : "")
                    onTriggered: section.controller.switchAccount(modelData.id)
                }
                onObjectAdded: (index, object) => accountMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => accountMenu.removeItem(object)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "addAccountItem"
                text: section.tr("계정 추가…", "Add account…")
                onTriggered: section.addRequested()
            }
            MenuItem {
                objectName: "newUserItem"
                text: section.tr("새 사용자로 시작 (온보딩 체험)", "Start as a new user (onboarding)")
                onTriggered: section.controller.startAsNewUser()
            }
        }
    }

    Button {
        objectName: "restartNowButton"
        visible: section.controller.restartNeeded
        text: section.tr("지금 다시 시작", "Restart now")
        onClicked: section.controller.restartNow()
    }
}
