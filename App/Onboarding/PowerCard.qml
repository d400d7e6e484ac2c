import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Onboarding

// One of the companion's abilities: what it does, whether it is awake, and
// the button (and inputs) that wake it. `unlocked` follows each wake-up.
Rectangle {
    id: card
    property string power: "wiki"
    property color tint: Theme.ovikOrange
    signal unlocked()
    // The keyboard was on one of the card's controls when that control hid
    // itself (the card woke, or its field is no longer needed): the scene
    // hands it on.
    signal keyboardLeft()

    readonly property alias controller: controller
    // The ears' and the eyes' Wake ask for a permission (the microphone,
    // the screen and the day log) by themselves; the brain's keeps a typed
    // key, the wiki's asks for nothing.
    readonly property bool wakeGrants: power === "ears" || power === "eyes"
    // Where the keyboard goes when it comes to this card from the card
    // before: its field while one shows, else its Wake when that grants
    // nothing; null when neither (the keyboard is never put on a press that
    // would grant a permission).
    function keyboardEntry() {
        if (brainBlock.visible)
            return brainField
        if (earsBlock.visible)
            return openAIInput
        if (wakeButton.visible && !wakeGrants)
            return wakeButton
        return null
    }
    readonly property bool awake: controller.status === "awake"

    // The scene goes on: what the card's field holds is kept as its own
    // press keeps it; whether nothing typed is left unkept. A field left
    // unkept takes the keyboard by `showUnkeptKey`, its line saying why.
    function keepTypedKey() { return controller.keepTypedKey() }
    function showUnkeptKey() {
        const field = card.power === "brain" ? brainField : openAIInput
        if (field.visible)
            field.forceActiveFocus(Qt.TabFocusReason)
    }
    // A field left for another control of the story, not for another
    // program's window (which gives the keyboard back as it was).
    function leftInsideTheWindow() { return Window.window !== null && Window.window.active }

    // A hidden control may keep the keyboard, unseen and without its ring;
    // the card notes it and, once the wake-up has an answer, lets it go
    // unless the same button shows again (as "Open Settings").
    property bool keyboardHidden: false
    function controlHidden(control) {
        if (!control.activeFocus)
            return
        keyboardHidden = true
        Qt.callLater(handOnKeyboard)
    }
    function handOnKeyboard() {
        if (!keyboardHidden || controller.status === "waking")
            return
        keyboardHidden = false
        if (wakeButton.visible && wakeButton.activeFocus)
            return
        card.keyboardLeft()
    }
    readonly property string status: controller.status
    onStatusChanged: if (keyboardHidden) Qt.callLater(handOnKeyboard)

    objectName: "powerCard_" + power
    implicitHeight: row.implicitHeight + 32
    radius: 18
    color: Qt.rgba(1, 1, 1, awake ? 0.08 : 0.045)
    border.width: awake ? 1.5 : 0
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.6)

    PowerCardController {
        id: controller
        objectName: "powerController"
        power: card.power
        onUnlocked: card.unlocked()
    }
    Component.onCompleted: controller.refresh()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            radius: 23
            color: card.awake ? Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.25) : Qt.rgba(1, 1, 1, 0.06)
            OvikSymbol {
                objectName: "powerBadge"
                anchors.centerIn: parent
                symbol: card.awake && controller.fullyAwake ? "checkmark" : controller.symbol
                pointSize: 18
                color: card.awake ? card.tint : Qt.rgba(1, 1, 1, 0.75)
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "powerTitle"
                Layout.fillWidth: true
                text: controller.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "powerDetail"
                Layout.fillWidth: true
                text: controller.detail
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.WordWrap
            }
            // The brain's key or invite code.
            ColumnLayout {
                id: brainBlock
                objectName: "brainBlock"
                visible: card.power === "brain" && !card.awake && !controller.hasCredential
                spacing: 4
                TextField {
                    id: brainField
                    objectName: "anthropicField"
                    onVisibleChanged: if (!visible) card.controlHidden(brainField)
                    // Left with something typed: the brain wakes with it,
                    // as its Wake would.
                    onActiveFocusChanged: if (!activeFocus && brainBlock.visible && card.leftInsideTheWindow()
                                                  && text.trim().length > 0) controller.wake()
                    Layout.preferredWidth: 360
                    Layout.maximumWidth: 360
                    echoMode: TextInput.Password
                    placeholderText: OvikLanguage.pick("초대 코드 또는 Anthropic API 키", "Invite code or Anthropic API key")
                    text: controller.anthropicKey
                    onTextEdited: controller.anthropicKey = text
                    // Return wakes the brain with what was typed (as the
                    // card's Wake does; nothing typed, nothing happens) and
                    // goes no further while the field shows; once the card
                    // is awake the field hides and the keyboard goes on to
                    // the scene's next control.
                    function wakeOnReturn(event) {
                        event.accepted = brainBlock.visible
                        if (brainBlock.visible && text.trim().length > 0)
                            controller.wake()
                    }
                    Keys.onReturnPressed: (event) => wakeOnReturn(event)
                    Keys.onEnterPressed: (event) => wakeOnReturn(event)
                }
                Text {
                    objectName: "anthropicKeyRefusal"
                    Layout.fillWidth: true
                    visible: controller.power === "brain" && text.length > 0
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: controller.keyRefusal
                    color: Theme.systemOrange
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "brainHint"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("초대 메일에 있는 코드를 붙여 넣으면 키 없이 바로 써요. 본인 키(sk-ant-…)가 있으면 그걸 넣어도 돼요.",
                                            "Paste the code from your invite mail to use OVIK without a key — or your own key (sk-ant-…).")
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
            }
            // What a recording becomes with the language, engine and key as
            // they stand, and what the OpenAI key would add; also once the
            // key is kept, while it alone transcribes nothing.
            Text {
                textFormat: Text.PlainText
                objectName: "earsHint"
                Layout.fillWidth: true
                visible: card.power === "ears" && text.length > 0
                wrapMode: Text.WordWrap
                text: controller.earsHint
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
            // The OpenAI key of the ears.
            ColumnLayout {
                id: earsBlock
                objectName: "earsBlock"
                visible: card.power === "ears" && !controller.hasOpenAIKey
                spacing: 4
                TextField {
                    id: openAIInput
                    objectName: "openAIField"
                    onVisibleChanged: if (!visible) card.controlHidden(openAIInput)
                    // Left with a key typed: it is stored, as Return stores it.
                    onActiveFocusChanged: if (!activeFocus && earsBlock.visible && card.leftInsideTheWindow())
                                              controller.storeOpenAIKey()
                    Layout.preferredWidth: 360
                    Layout.maximumWidth: 360
                    echoMode: TextInput.Password
                    placeholderText: "sk-…"
                    text: controller.openAIKey
                    onTextEdited: controller.openAIKey = text
                    // Return stores the key and goes no further (while the
                    // field shows; hidden, Return is the scene's again).
                    function storeOnReturn(event) {
                        event.accepted = earsBlock.visible
                        if (earsBlock.visible)
                            controller.storeOpenAIKey()
                    }
                    Keys.onReturnPressed: (event) => storeOnReturn(event)
                    Keys.onEnterPressed: (event) => storeOnReturn(event)
                }
                // Anthropic's key typed here was not kept: why.
                Text {
                    objectName: "openAIKeyRefusal"
                    Layout.fillWidth: true
                    visible: controller.power === "ears" && text.length > 0
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: controller.keyRefusal
                    color: Theme.systemOrange
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "powerMessage"
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.WordWrap
                text: controller.message
                color: Theme.systemOrange
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
        }
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: Math.max(wakeButton.implicitWidth, awakeBadge.implicitWidth, 24)
            implicitHeight: Math.max(wakeButton.implicitHeight, awakeBadge.implicitHeight, 24)

            OvikPressStyle {
                id: wakeButton
                objectName: "wakeButton"
                anchors.right: parent.right
                visible: controller.status === "locked" || controller.status === "needsSettings"
                readonly property string label: controller.status === "needsSettings" && card.power !== "brain"
                                                ? OvikLanguage.pick("설정 열기", "Open Settings")
                                                : OvikLanguage.pick("깨우기", "Wake")
                leftPadding: 14
                rightPadding: 14
                topPadding: 8
                bottomPadding: 8
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "wakeLabel"
                    text: wakeButton.label
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.Bold
                }
                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.12) }
                onClicked: controller.wake()
                onVisibleChanged: if (!visible) card.controlHidden(wakeButton)
            }
            BusyIndicator {
                objectName: "wakingSpinner"
                anchors.right: parent.right
                width: 24
                height: 24
                visible: controller.status === "waking"
                running: visible
            }
            Rectangle {
                id: awakeBadge
                objectName: "awakeBadge"
                anchors.right: parent.right
                visible: card.awake
                implicitWidth: awakeText.implicitWidth + 20
                implicitHeight: awakeText.implicitHeight + 10
                width: implicitWidth
                height: implicitHeight
                radius: height / 2
                color: card.tint
                Text {
                    textFormat: Text.PlainText
                    id: awakeText
                    objectName: "awakeLabel"
                    anchors.centerIn: parent
                    text: controller.awakeLabel
                    color: "black"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.Black
                }
            }
        }
    }
}
