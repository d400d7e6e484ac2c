import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Memory

// The home window's Wiki section: the biography page OVIK writes from the
// user's memories and meetings, with its generate button, the empty state
// and the last error.
Item {
    id: page
    objectName: "userWikiView"
    property alias controller: wiki

    UserWikiController { id: wiki }
    Component.onCompleted: wiki.loadKept()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        // The title takes the room the button leaves: a long name wraps
        // onto a second line and is cut there.
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 5
                Text {
                    textFormat: Text.PlainText
                    objectName: "wikiTitle"
                    Layout.fillWidth: true
                    text: wiki.ownerName + OvikLanguage.pick(" 위키", "'s Wiki")
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: Theme.titleSize
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: OvikLanguage.pick("OVIK가 기록한 당신의 이야기", "Your story, as OVIK remembers it")
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.pixelSize: Theme.calloutSize
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "wikiGeneratedLine"
                    Layout.fillWidth: true
                    visible: wiki.generatedLine !== ""
                    text: wiki.generatedLine
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.38)
                    font.pixelSize: Theme.captionSize
                }
            }
            OvikPressStyle {
                objectName: "wikiGenerateButton"
                Layout.alignment: Qt.AlignTop
                enabled: !wiki.isGenerating
                onClicked: wiki.generate()
                leftPadding: 13; rightPadding: 13; topPadding: 8; bottomPadding: 8
                background: Rectangle { radius: 12; color: OvikSkins.current.mid }
                contentItem: RowLayout {
                    spacing: 6
                    OvikSymbol { symbol: "sparkles"; pointSize: 14; color: Theme.textOn(OvikSkins.current.mid) }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "wikiGenerateLabel"
                        text: wiki.markdown === "" ? OvikLanguage.pick("생성", "Generate")
                                                   : OvikLanguage.pick("다시 생성", "Regenerate")
                        color: Theme.textOn(OvikSkins.current.mid)
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        ScrollView {
            objectName: "wikiPage"
            visible: wiki.hasPage
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextEdit {
                objectName: "wikiText"
                width: Math.min(760, page.width - 48)
                topPadding: 8
                bottomPadding: 8
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                textFormat: TextEdit.RichText
                text: wiki.richText
                color: Qt.rgba(1, 1, 1, 0.88)
                font.pixelSize: Theme.bodySize
            }
        }

        ColumnLayout {
            objectName: "wikiEmptyState"
            visible: !wiki.hasPage
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16
            Item { Layout.fillHeight: true }
            OvikFace {
                objectName: "wikiFace"
                Layout.alignment: Qt.AlignHCenter
                mood: wiki.isGenerating ? "thinking" : "idle"
                size: 118
                halo: true
            }
            Text {
                textFormat: Text.PlainText
                objectName: "wikiEmptyText"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 520
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: wiki.isGenerating
                      ? OvikLanguage.pick("당신의 이야기를 엮는 중이에요…", "Weaving your story together…")
                      : OvikLanguage.pick("아직 위키가 없어요. OVIK가 당신에 대해 알게 된 것들로 첫 페이지를 만들어볼까요?",
                                          "No wiki yet. Want OVIK to write the first page from what it knows about you?")
                color: Qt.rgba(1, 1, 1, 0.84)
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
            }
            OvikPressStyle {
                objectName: "wikiEmptyGenerateButton"
                Layout.alignment: Qt.AlignHCenter
                enabled: !wiki.isGenerating
                onClicked: wiki.generate()
                leftPadding: 16; rightPadding: 16; topPadding: 9; bottomPadding: 9
                background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.1) }
                contentItem: RowLayout {
                    spacing: 6
                    OvikSymbol { symbol: "book.closed.fill"; pointSize: 14 }
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("생성", "Generate")
                        color: "white"
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.Bold
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }

        Rectangle {
            objectName: "wikiError"
            visible: wiki.errorText !== ""
            Layout.fillWidth: true
            implicitHeight: wikiErrorText.implicitHeight + 16
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.06)
            Text {
                textFormat: Text.PlainText
                id: wikiErrorText
                objectName: "wikiErrorText"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                wrapMode: Text.Wrap
                text: wiki.errorText
                color: Theme.systemOrange
                font.pixelSize: Theme.captionSize
            }
        }
    }
}
