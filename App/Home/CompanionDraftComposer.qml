import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion

// The stage's bar for talking to the companion: keeps its own draft and
// hands the trimmed text over (`sent`), emptying itself first; a blank draft
// sends nothing and stays.
RowLayout {
    id: composer
    objectName: "draftComposer"

    property string placeholder
    property alias draft: field.text
    signal sent(string text)

    readonly property string trimmedDraft: draft.trim()

    function send() {
        const text = trimmedDraft
        if (text.length === 0)
            return
        draft = ""
        composer.sent(text)
    }

    spacing: 10

    // Only to know the worn skin's colours.
    OvikFace { id: skinSource; visible: false; alive: false; size: 1 }

    // The field grows with the draft from one line to four, then scrolls.
    Rectangle {
        id: box
        objectName: "composerBox"
        readonly property int maximumLines: 4
        // The height of one laid-out line of the field (its font's fallbacks
        // included).
        readonly property real lineHeight: field.contentHeight / Math.max(1, field.lineCount)
        readonly property real maximumFieldHeight: Math.ceil(lineHeight * maximumLines)
        Layout.fillWidth: true
        implicitHeight: Math.min(field.implicitHeight, maximumFieldHeight) + 26
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.09)
        ScrollView {
            id: scroller
            objectName: "composerScroll"
            anchors.fill: parent
            anchors.leftMargin: 16; anchors.rightMargin: 16
            anchors.topMargin: 13; anchors.bottomMargin: 13
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                id: field
                objectName: "composerField"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                color: "white"
                placeholderText: composer.placeholder
                placeholderTextColor: Theme.textTertiary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    composer.send()
                }
            }
        }
    }
    OvikPressStyle {
        objectName: "composerSend"
        enabled: composer.trimmedDraft.length > 0
        onClicked: composer.send()
        Accessible.name: OvikLanguage.pick("보내기", "Send")
        contentItem: OvikSymbol {
            symbol: "arrow.up.circle.fill"
            pointSize: 30
            color: composer.trimmedDraft.length > 0 ? skinSource.skin.hi : Qt.rgba(1, 1, 1, 0.24)
        }
    }
    Shortcut {
        sequence: "Ctrl+Return"
        enabled: field.activeFocus
        onActivated: composer.send()
    }
}
