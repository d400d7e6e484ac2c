import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 5: the account's own OpenAI and Anthropic keys. The fields show
// dots and offer no copy, cut or drag; a key is stored only by the button,
// and never one of the other service in a field.
SettingsSection {
    id: section

    required property var controller

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }

    header: tr("API 키 (BYOK)", "API Keys (BYOK)")
    footer: tr("키는 이 컴퓨터의 키 보관함(Secret Service)에만 저장됩니다. ~/.ovik/voice-keys.json에 있는 키는 첫 실행 때 자동으로 불러옵니다. OpenAI 키 = 고품질 전사와 화자 분리, Anthropic 키 = 회의 요약과 노트 완성.",
               "Keys are stored only in this computer's key ring (Secret Service). Keys in ~/.ovik/voice-keys.json are loaded automatically on first launch. OpenAI key = high-quality transcription & speaker separation, Anthropic key = meeting summaries & note completion.")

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
        echoMode: TextInput.Password
        persistentSelection: false
        text: section.controller.openAIKey
        onTextEdited: section.controller.openAIKey = text
        onAccepted: section.controller.saveKeys()
    }
    // The other service's key is stored in neither field; the field says whose it is.
    SettingsCaption {
        objectName: "openAIKeyRefusal"
        visible: section.controller.openAIKeyRefused
        text: section.tr("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 아래 Anthropic API 키 칸에 넣어 주세요.",
                         "That's an Anthropic key (sk-ant-…), so it wasn't saved as the OpenAI key — put it in the Anthropic API Key field below.")
        color: Theme.systemOrange
    }
    SettingsCaption { text: section.tr("Anthropic API 키", "Anthropic API Key") + " (sk-ant-...)" }
    TextField {
        objectName: "anthropicKeyField"
        Layout.fillWidth: true
        echoMode: TextInput.Password
        text: section.controller.anthropicKey
        onTextEdited: section.controller.anthropicKey = text
        onAccepted: section.controller.saveKeys()
    }
    SettingsCaption {
        objectName: "anthropicKeyRefusal"
        visible: section.controller.anthropicKeyRefused
        text: section.tr("이건 OpenAI 키(sk-…)예요. Anthropic 키로 저장하지 않았어요 — 위 OpenAI API 키 칸에 넣어 주세요.",
                         "That's an OpenAI key (sk-…), so it wasn't saved as the Anthropic key — put it in the OpenAI API Key field above.")
        color: Theme.systemOrange
    }
    Button {
        objectName: "saveKeysButton"
        text: section.controller.saved ? section.tr("저장됐어요 ✓", "Saved ✓") : section.tr("키 저장", "Save keys")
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
