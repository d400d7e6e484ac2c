import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Onboarding

// The parcel has arrived: the sleeping egg, "Open the box" and, when other
// accounts exist, the menu that logs into one of them instead.
Item {
    id: arrival
    objectName: "arrivalScene"
    property HatchOnboardingController story

    readonly property var otherAccounts: story ? story.otherAccounts() : []

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 720)
        spacing: 28

        Text {
            textFormat: Text.PlainText
            objectName: "deliveredBadge"
            Layout.alignment: Qt.AlignHCenter
            text: OvikLanguage.pick("배송 완료", "DELIVERED")
            color: Theme.ovikOrange
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            font.weight: Font.Black
            font.letterSpacing: 3
        }
        Text {
            textFormat: Text.PlainText
            objectName: "arrivalTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: OvikLanguage.pick("당신에게 컴패니언 하나가 배정됐어요", "A companion has been assigned to you")
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 34
            font.weight: Font.Bold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "arrivalLine"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: OvikLanguage.pick("아직 잠들어 있어요. 깨우기 전에, 어떤 아이가 될지 세 가지만 알려주세요.",
                                    "It's still asleep. Before we wake it, tell me three things about who it should become.")
            color: Qt.rgba(1, 1, 1, 0.65)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title3Size
        }
        CoreEggView {
            objectName: "restingEgg"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 170
            Layout.preferredHeight: 210
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            phase: ""
            tint: Theme.ovikOrange
        }
        CapsuleButton {
            objectName: "openBoxButton"
            Layout.alignment: Qt.AlignHCenter
            label: OvikLanguage.pick("상자 열기", "Open the box")
            fill: Theme.ovikOrange
            horizontal: 30
            vertical: 13
            glow: 12
            onClicked: arrival.story.openBox()
        }
        Button {
            id: accountMenuButton
            objectName: "accountMenuButton"
            Layout.alignment: Qt.AlignHCenter
            visible: arrival.otherAccounts.length > 0
            flat: true
            text: OvikLanguage.pick("이미 계정이 있어요 — 로그인", "Already have an account — log in")
            contentItem: Text {
                textFormat: Text.PlainText
                text: accountMenuButton.text
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
            }
            background: Item {}
            onClicked: accountMenu.popup()
            Menu {
                id: accountMenu
                objectName: "accountMenu"
                Instantiator {
                    model: arrival.otherAccounts
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: arrival.story.switchAccount(modelData.id)
                    }
                    onObjectAdded: (index, object) => accountMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => accountMenu.removeItem(object)
                }
            }
        }
    }
}
