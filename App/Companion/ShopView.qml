import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion

// The skin shop: coins earned by work are spent here. One card per skin
// (buy and wear with one tap), and a table of how coins are earned.
Rectangle {
    id: view

    readonly property alias controller: shop

    color: Theme.ovikInk

    ShopController { id: shop }

    ScrollView {
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: parent.width - 48
            x: 24
            spacing: 20

            Item { Layout.preferredHeight: 4 }

            // Header.
            RowLayout {
                spacing: 16
                Layout.fillWidth: true
                OvikFace {
                    objectName: "headerFace"
                    mood: "happy"
                    size: 90
                    halo: true
                    alive: true
                    interactive: true
                }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "shopTitle"
                        text: OvikLanguage.pick("상점", "Shop")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title2Size
                        font.bold: true
                        color: "white"
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: OvikLanguage.pick("코인은 일을 해야 생겨요 — 회의를 요약하고, 리포트를 받고, 할 일을 끝내면.",
                                                "Coins come from work — summarize meetings, get reports, finish to-dos.")
                        wrapMode: Text.WordWrap
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                    LevelStrip {}
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "coatsHeading"
                text: OvikLanguage.pick("코트", "Coats")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.bold: true
                color: "white"
            }

            GridLayout {
                objectName: "cardGrid"
                Layout.fillWidth: true
                columns: CompanionStyle.columns(column.width, 170, 14)
                columnSpacing: 14
                rowSpacing: 14
                Repeater {
                    model: OvikSkins.all
                    delegate: ShopSkinCard {
                        required property var modelData
                        objectName: "shopCard_" + modelData.id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 170
                        skin: modelData
                        price: CompanionProgress.priceOf(modelData.id)
                        owned: (CompanionProgress.ownedSkinIds, CompanionProgress.owns(modelData.id))
                        wearing: shop.wearing === modelData.id
                        short_: shop.shortIds.indexOf(modelData.id) >= 0
                        badge: (shop.wearing, shop.shortIds, CompanionProgress.ownedSkinIds, shop.badge(modelData.id))
                        onClicked: shop.tap(modelData.id)
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "earnHeading"
                text: OvikLanguage.pick("코인 버는 법", "How coins are earned")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.bold: true
                color: "white"
            }

            ColumnLayout {
                objectName: "earnTable"
                Layout.fillWidth: true
                Layout.bottomMargin: 24
                spacing: 6
                Repeater {
                    model: shop.earnRows
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "earnRow_" + modelData.raw
                        Layout.fillWidth: true
                        implicitHeight: row.implicitHeight + 16
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.04)
                        RowLayout {
                            id: row
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            Text {
                                textFormat: Text.PlainText
                                objectName: "earnLabel"
                                text: modelData.label
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.calloutSize
                                color: "white"
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.xpText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Qt.rgba(1, 1, 1, 0.5)
                            }
                            Item {
                                Layout.preferredWidth: 60
                                implicitHeight: coinsRow.implicitHeight
                                Row {
                                    id: coinsRow
                                    anchors.right: parent.right
                                    spacing: 3
                                    CoinGlyph {
                                        pointSize: Theme.captionSize
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.coinsText
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.captionSize
                                        font.bold: true
                                        color: CompanionStyle.coinGold
                                    }
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "countText"
                                Layout.preferredWidth: 40
                                horizontalAlignment: Text.AlignRight
                                text: modelData.countText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.caption2Size
                                color: Theme.textTertiary
                            }
                        }
                    }
                }
            }
        }
    }
}
