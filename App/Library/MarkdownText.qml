import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Markdown written by language models as a column of blocks: headings,
// paragraphs, bullet and numbered lists, quotes, code and dividers. Inline
// spans come as escaped rich text; only web and mail links open.
ColumnLayout {
    id: root
    objectName: "markdownText"

    property string markdown
    property font font: Qt.font({family: Theme.fontFamily, pixelSize: Theme.bodySize})
    property color tint: Theme.ovikOrange
    readonly property var blocks: OvikMarkdown.blocks(markdown)

    spacing: 6

    component InlineText: TextEdit {
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: Theme.textPrimary
        font: root.font
        onLinkActivated: (link) => OvikMarkdown.openLink(link)
        HoverHandler {
            cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    Repeater {
        model: root.blocks
        delegate: Loader {
            id: blockLoader
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Layout.topMargin: modelData.kind === "heading" && index > 0 ? 6
                            : (modelData.kind === "divider" ? 4 : 0)
            Layout.bottomMargin: modelData.kind === "divider" ? 4 : 0
            sourceComponent: {
                switch (modelData.kind) {
                case "heading": return headingBlock
                case "bullets": return listBlock
                case "numbered": return listBlock
                case "quote": return quoteBlock
                case "code": return codeBlock
                case "divider": return dividerBlock
                default: return paragraphBlock
                }
            }
            property var block: modelData
        }
    }

    Component {
        id: headingBlock
        InlineText {
            objectName: "markdownHeading"
            text: parent.block.text
            font: Qt.font({family: Theme.fontFamily,
                           pixelSize: parent.block.level === 1 ? Theme.title3Size
                                    : (parent.block.level === 2 ? Theme.headlineSize : Theme.subheadlineSize),
                           weight: parent.block.level === 3 ? Font.DemiBold : Font.Bold})
        }
    }
    Component {
        id: paragraphBlock
        InlineText {
            objectName: "markdownParagraph"
            text: parent.block.text
        }
    }
    Component {
        id: listBlock
        ColumnLayout {
            objectName: parent.block.kind === "numbered" ? "markdownNumbered" : "markdownBullets"
            readonly property var block: parent.block
            spacing: 4
            Repeater {
                model: parent.block.items
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 8
                    Item {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: block.kind === "numbered" ? Math.max(18, numeral.implicitWidth) : 5
                        implicitHeight: itemText.font.pixelSize * 1.3
                        Rectangle {
                            visible: block.kind === "bullets"
                            width: 5
                            height: 5
                            radius: 2.5
                            anchors.verticalCenter: parent.verticalCenter
                            color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.85)
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: numeral
                            objectName: "markdownNumeral"
                            visible: block.kind === "numbered"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: (block.start + index) + "."
                            color: root.tint
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.DemiBold
                        }
                    }
                    InlineText {
                        id: itemText
                        objectName: "markdownItem"
                        Layout.fillWidth: true
                        text: modelData
                    }
                }
            }
        }
    }
    Component {
        id: quoteBlock
        RowLayout {
            objectName: "markdownQuote"
            spacing: 10
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 3
                radius: 2
                color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.6)
            }
            InlineText {
                Layout.fillWidth: true
                text: parent.parent.block.text
                color: Theme.textSecondary
            }
        }
    }
    Component {
        id: codeBlock
        CodeBlock {
            label: parent.block.label
            code: parent.block.code
        }
    }
    Component {
        id: dividerBlock
        Rectangle {
            objectName: "markdownDivider"
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }
    }
}
