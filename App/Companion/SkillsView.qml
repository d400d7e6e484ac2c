import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion

// What the companion can do: ten skills that wake as keys, permissions and
// connections arrive, and grow with use.
Rectangle {
    id: view

    // A skill's example request, when its "Try it" is pressed.
    signal tryPrompt(string prompt)
    // Whether anything answers tryPrompt; without it no card offers "Try it".
    property bool offersTry: true

    readonly property alias board: board

    color: Theme.ovikInk

    SkillsBoard { id: board }

    // Each time the board comes on screen, ask for the connected accounts
    // again and re-test keys and permissions.
    onVisibleChanged: if (visible) board.refresh()
    Component.onCompleted: board.refresh()

    ScrollView {
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: parent.width - 48
            x: 24
            spacing: 18

            Item { Layout.preferredHeight: 6 }

            RowLayout {
                spacing: 16
                Layout.fillWidth: true
                OvikFace {
                    mood: "happy"
                    size: 64
                    halo: false
                    alive: true
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("스킬", "Skills")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title2Size
                        font.bold: true
                        color: "white"
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "levelLine"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Lv." + CompanionProgress.level
                              + OvikLanguage.pick(" · 쓸수록 자라요. 잠긴 스킬은 키나 연결 하나로 깨어나요.",
                                                  " · Grows with use. Locked skills wake with one key or connection.")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                    LevelStrip {}
                }
            }

            GridLayout {
                objectName: "skillGrid"
                Layout.fillWidth: true
                Layout.bottomMargin: 24
                columns: CompanionStyle.columns(column.width, 260, 12)
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: board.skills
                    delegate: SkillCard {
                        required property var modelData
                        objectName: "skillCard_" + modelData.id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 260
                        Layout.alignment: Qt.AlignTop
                        skill: modelData
                        offersTry: view.offersTry
                        onTryRequested: if (modelData.canTry) view.tryPrompt(modelData.tryPrompt)
                    }
                }
            }
        }
    }
}
