import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 5: the account's own OpenAI and Anthropic keys. The fields show
// dots and offer no copy, cut or drag; each field is stored on its own, and
// only a key of the field's service: by the button (both fields), by Return
// in a field or when the keyboard leaves a field it changed (that field
// alone). An emptied field removes its key only by a press.
SettingsSection {
    id: section

    required property var controller

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }
    // A field left for another control of the program, not for another
    // program's window (which gives the keyboard back as it was).
    function leftInsideTheWindow() { return Window.window !== null && Window.window.active }
    function keysAccountLine(name, several) {
        const line = tr("지금 쓰는 계정 “%1”의 키예요.", "Keys of the account in use, “%1”.").arg(name)
        return several ? line + " " + tr("다른 계정의 키는 OVIK를 그 계정으로 다시 시작한 뒤에 바꿀 수 있어요.",
                                         "Another account's keys can be changed after OVIK restarts in that account.")
                       : line
    }

    header: tr("API 키 (BYOK)", "API Keys (BYOK)")
    footer: tr("키는 이 컴퓨터의 키 보관함(Secret Service)에만 저장됩니다. ~/.ovik/voice-keys.json에 있는 키는 첫 실행 때 자동으로 불러옵니다. OpenAI 키 = 고품질 전사와 화자 분리, Anthropic 키 = 회의 요약과 노트 완성.",
               "Keys are stored only in this computer's key ring (Secret Service). Keys in ~/.ovik/voice-keys.json are loaded automatically on first launch. OpenAI key = high-quality transcription & speaker separation, Anthropic key = meeting summaries & note completion.")

    // Whose keys the fields hold: the account this launch runs with, which
    // stays so until the program starts again in another one.
    SettingsCaption {
        objectName: "keysAccount"
        text: section.keysAccountLine(section.controller.currentAccount.displayName || "",
                                      (section.controller.accounts || []).length > 1)
    }
    SettingsCaption {
        objectName: "keysNotKept"
        visible: !section.controller.keysKept
        text: AppServices.keyStoreNotice
        color: Theme.systemOrange
    }
    SettingsCaption { text: section.tr("OpenAI API 키", "OpenAI API Key") + " (sk-...)" }
    TextField {
        objectName: "openAIKeyField"
        Layout.fillWidth: true
        // Brought into the sheet's view with the line that refuses its key.
        readonly property Item keepInView: openAIRefusal.visible ? openAIRefusal : null
        echoMode: TextInput.Password
        persistentSelection: false
        text: section.controller.openAIKey
        onTextEdited: section.controller.openAIKey = text
        // Return saves this field alone; the button saves both.
        onAccepted: section.controller.saveKeyField("openAI")
        onActiveFocusChanged: if (!activeFocus && section.leftInsideTheWindow()) section.controller.leaveKeyField("openAI")
    }
    SettingsCaption {
        objectName: "openAIKeyNotRemoved"
        visible: text.length > 0
        text: section.controller.openAIKeyNotRemoved
        color: Theme.systemOrange
    }
    // What is not a key of its service is stored in neither field; the
    // field says what it is and where it belongs.
    SettingsCaption {
        id: openAIRefusal
        objectName: "openAIKeyRefusal"
        visible: section.controller.openAIKeyRefused
        text: section.controller.openAIKeyRefusal
        color: Theme.systemOrange
    }
    SettingsCaption {
        objectName: "openAIKeySaved"
        visible: section.controller.openAIKeySaved
        text: section.tr("OpenAI 키를 저장했어요 ✓", "OpenAI key saved ✓")
    }
    SettingsCaption {
        objectName: "openAIKeyRemoved"
        visible: section.controller.openAIKeyRemoved
        text: section.tr("OpenAI 키를 지웠어요 ✓", "OpenAI key removed ✓")
    }
    SettingsCaption { text: section.tr("Anthropic API 키", "Anthropic API Key") + " (sk-ant-...)" }
    TextField {
        objectName: "anthropicKeyField"
        Layout.fillWidth: true
        readonly property Item keepInView: anthropicRefusal.visible ? anthropicRefusal : null
        echoMode: TextInput.Password
        text: section.controller.anthropicKey
        onTextEdited: section.controller.anthropicKey = text
        onAccepted: section.controller.saveKeyField("anthropic")
        onActiveFocusChanged: if (!activeFocus && section.leftInsideTheWindow()) section.controller.leaveKeyField("anthropic")
    }
    SettingsCaption {
        objectName: "anthropicKeyNotRemoved"
        visible: text.length > 0
        text: section.controller.anthropicKeyNotRemoved
        color: Theme.systemOrange
    }
    SettingsCaption {
        id: anthropicRefusal
        objectName: "anthropicKeyRefusal"
        visible: section.controller.anthropicKeyRefused
        text: section.controller.anthropicKeyRefusal
        color: Theme.systemOrange
    }
    SettingsCaption {
        objectName: "anthropicKeySaved"
        visible: section.controller.anthropicKeySaved
        text: section.tr("Anthropic 키를 저장했어요 ✓", "Anthropic key saved ✓")
    }
    SettingsCaption {
        objectName: "anthropicKeyRemoved"
        visible: section.controller.anthropicKeyRemoved
        text: section.tr("Anthropic 키를 지웠어요 ✓", "Anthropic key removed ✓")
    }
    // An emptied field whose key the key file still holds: that key stays
    // in use until it is taken out of the file.
    SettingsCaption {
        objectName: "keyFileKeepsKey"
        visible: text.length > 0
        text: section.controller.keyFileKeeps
        color: Theme.systemOrange
    }
    Button {
        id: saveKeysButton
        objectName: "saveKeysButton"
        // A click leaves the keyboard in the field: the press saves both
        // fields itself.
        focusPolicy: Qt.TabFocus
        text: section.controller.saved ? section.controller.savedText : section.tr("키 저장", "Save keys")
        enabled: !section.controller.savingKeys
        onClicked: section.controller.saveKeys()
    }
    SettingsCaption {
        objectName: "keyErrorCaption"
        visible: text.length > 0
        text: section.controller.keyError
        color: Theme.systemOrange
    }
}
