import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Library
import Ovik.Chat

// One chat message of any chat surface. A user turn is a blue bubble at the
// trailing edge; an assistant turn a faint bubble at the leading edge with
// the companion's face (when showFace), its thinking in a thought cloud, its
// tool steps as pills, its text as Markdown and, while nothing has arrived
// yet, a waiting indicator. Images show above the text. The caller keys the
// bubble by the message id, so `thoughtsExpanded` follows the message.
Item {
    id: bubble
    objectName: "chatBubble"

    // {id, role, isPending, parts: [{kind, text, imageUrl, mediaType, toolName, toolStatus,
    //  confirmation, consentId}]}
    property var message: ({id: "", role: "assistant", isPending: false, parts: []})
    property bool compact: false
    property bool showFace: true
    // A function taking the text of one text part, or null to hide the action.
    property var saveNoteHandler: null
    property bool thoughtsExpanded: false

    readonly property bool isUser: message.role === "user"
    readonly property bool pending: message.isPending === true
    readonly property var parts: message.parts || []
    readonly property var thoughts: parts.filter(p => p.kind === "thought" && p.text !== null && p.text !== undefined)
                                         .map(p => p.text)
    readonly property var toolParts: parts.filter(p => p.kind === "tool")
    readonly property var textParts: parts.filter(p => p.kind === "text" && p.text !== null && p.text !== undefined
                                                       && ChatViewSupport.hasVisibleText(p.text))
                                          .map(p => p.text)
    readonly property var images: parts.filter(p => p.kind === "image" && p.imageUrl).map(p => p.imageUrl)
    readonly property bool waiting: pending && textParts.length === 0 && thoughts.length === 0 && toolParts.length === 0

    readonly property real sideMargin: compact ? 0 : 28
    readonly property real farGap: compact ? 40 : 80
    readonly property real faceSlot: !isUser && showFace ? 32 + 8 : 0
    readonly property real columnMax: Math.max(80, width - 2 * sideMargin - farGap - faceSlot - 8)
    readonly property font baseFont: Qt.font({family: Theme.fontFamily,
                                             pixelSize: compact ? Theme.calloutSize : Theme.bodySize})

    implicitWidth: 400
    implicitHeight: Math.max(column.implicitHeight, faceBox.visible ? 32 : 0)
    Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    Item {
        id: faceBox
        objectName: "bubbleFace"
        visible: !bubble.isUser && bubble.showFace
        x: bubble.sideMargin
        width: 32; height: 32
        OvikFace {
            id: face
            anchors.centerIn: parent
            width: 28; height: 28
            size: 28
            mood: bubble.pending ? "thinking" : "idle"
            alive: false
            followsPointer: false
            interactive: false
            activities: false
        }
    }

    ColumnLayout {
        id: column
        spacing: 6
        width: Math.min(implicitWidth, bubble.columnMax)
        x: bubble.isUser ? bubble.width - bubble.sideMargin - width
                         : bubble.sideMargin + bubble.faceSlot

        Repeater {
            model: bubble.images
            delegate: Image {
                objectName: "bubbleImage"
                required property string modelData
                Layout.alignment: bubble.isUser ? Qt.AlignRight : Qt.AlignLeft
                source: modelData
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(260, 180)
                visible: status === Image.Ready
                Layout.maximumWidth: 260
                Layout.maximumHeight: 180
            }
        }

        ThoughtCloud {
            visible: !bubble.isUser && bubble.thoughts.length > 0
            text: bubble.thoughts.join("")
            live: bubble.pending && bubble.textParts.length === 0
            expanded: bubble.thoughtsExpanded
            onToggled: bubble.thoughtsExpanded = !bubble.thoughtsExpanded
        }

        ColumnLayout {
            visible: !bubble.isUser && bubble.toolParts.length > 0
            spacing: 4
            Repeater {
                model: bubble.isUser ? [] : bubble.toolParts
                delegate: ColumnLayout {
                    id: step
                    required property var modelData
                    spacing: 4
                    ToolStepPill {
                        part: step.modelData
                    }
                    ToolConsentCard {
                        visible: !!step.modelData.consentId
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.max(200, bubble.columnMax)
                        confirmation: step.modelData.confirmation || ""
                        consentId: step.modelData.consentId || ""
                    }
                }
            }
        }

        Repeater {
            model: bubble.textParts
            delegate: Rectangle {
                id: textBubble
                objectName: "textBubble"
                required property string modelData
                // A reply that only tells why no answer came has nothing to keep.
                readonly property bool saveShown: !bubble.isUser && !bubble.pending && bubble.saveNoteHandler !== null
                                                  && bubble.message.isFailure !== true
                                                  && bubble.saveNoteHandler !== undefined
                                                  && ChatViewSupport.characterCount(modelData) > 120
                Layout.alignment: bubble.isUser ? Qt.AlignRight : Qt.AlignLeft
                Layout.preferredWidth: Math.min(bubble.columnMax, Math.max(measure.implicitWidth, saveRow.implicitWidth) + 28)
                implicitHeight: inner.implicitHeight + 20
                radius: 16
                color: bubble.isUser ? Qt.rgba(0.13, 0.55, 0.95, 0.88) : Qt.rgba(1, 1, 1, 0.08)

                Text {
                    textFormat: Text.PlainText
                    id: measure
                    visible: false
                    text: textBubble.modelData
                    font: bubble.baseFont
                }

                ColumnLayout {
                    id: inner
                    x: 14; y: 10
                    width: textBubble.width - 28
                    spacing: 8
                    MarkdownText {
                        visible: !bubble.isUser
                        Layout.fillWidth: true
                        markdown: bubble.isUser ? "" : textBubble.modelData
                        font: bubble.baseFont
                        tint: Theme.ovikOrange
                        opacity: 0.9
                    }
                    TextEdit {
                        objectName: "userText"
                        visible: bubble.isUser
                        Layout.fillWidth: true
                        text: bubble.isUser ? textBubble.modelData : ""
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: "white"
                        font: bubble.baseFont
                    }
                    OvikPressStyle {
                        id: saveRow
                        objectName: "saveNoteButton"
                        visible: textBubble.saveShown
                        onClicked: bubble.saveNoteHandler(textBubble.modelData)
                        contentItem: RowLayout {
                            spacing: 4
                            OvikSymbol { symbol: "doc.badge.plus"; pointSize: 12; color: Qt.rgba(1.0, 0.478, 0.102, 0.9) }
                            Text {
                                textFormat: Text.PlainText
                                text: OvikLanguage.pick("노트로 저장", "Save as note")
                                color: Qt.rgba(1.0, 0.478, 0.102, 0.9)
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "waitingIndicator"
            visible: bubble.waiting
            spacing: 6
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            BusyIndicator { implicitWidth: 16; implicitHeight: 16; running: parent.visible }
            Text {
                textFormat: Text.PlainText
                text: OvikLanguage.pick("생각 중…", "Thinking…")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
        }
    }
}
