import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Companion

// One skill: its badge (the symbol when awake, a lock when not), name, stars
// and use count, what it does, whether it is awake or what it needs, and a
// "Try it" button for awake skills with an example request.
Rectangle {
    id: card

    property var skill: ({})
    property bool offersTry: true
    signal tryRequested()

    readonly property bool awake: skill.awake === true
    readonly property color tint: skill.tint || "white"

    implicitHeight: body.implicitHeight + 28
    radius: 16
    color: Qt.rgba(1, 1, 1, awake ? 0.06 : 0.03)
    border.width: 1
    border.color: awake ? CompanionStyle.withAlpha(tint, 0.3) : Qt.rgba(1, 1, 1, 0.06)

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: CompanionStyle.withAlpha(card.tint, card.awake ? 0.25 : 0.08)
                OvikSymbol {
                    objectName: "skillSymbol"
                    anchors.centerIn: parent
                    symbol: card.awake ? card.skill.symbol : "lock.fill"
                    pointSize: 16
                    color: card.awake ? card.tint : Qt.rgba(1, 1, 1, 0.4)
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    objectName: "skillName"
                    text: card.skill.name || ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    color: "white"
                }
                Row {
                    spacing: 3
                    Repeater {
                        model: 5
                        delegate: OvikSymbol {
                            required property int index
                            objectName: "star" + index
                            symbol: index < card.skill.stars ? "star.fill" : "star"
                            pointSize: 9
                            color: index < card.skill.stars ? card.tint : Qt.rgba(1, 1, 1, 0.2)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "usesText"
                        visible: card.skill.uses > 0
                        text: card.skill.usesText || ""
                        leftPadding: 3
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.caption2Size
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: card.skill.blurb || ""
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Qt.rgba(1, 1, 1, 0.65)
        }

        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "statusLine"
                text: card.skill.statusLine || ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
                color: card.awake ? Theme.systemGreen : Theme.systemOrange
            }
            Item { Layout.fillWidth: true }
            OvikPressStyle {
                objectName: "tryButton"
                visible: card.skill.canTry === true && card.offersTry
                onClicked: card.tryRequested()
                background: Rectangle {
                    radius: height / 2
                    color: CompanionStyle.withAlpha(card.tint, 0.22)
                }
                contentItem: Row {
                    spacing: 4
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    OvikSymbol {
                        symbol: "play.fill"
                        pointSize: Theme.captionSize
                        color: card.tint
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("써보기", "Try it")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.bold: true
                        color: card.tint
                    }
                }
            }
        }
    }
}
