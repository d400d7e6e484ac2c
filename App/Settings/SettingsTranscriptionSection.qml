import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 6: which engine runs the final pass after a recording.
SettingsSection {
    id: section

    required property var controller

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }

    header: tr("전사", "Transcription")
    // True for this computer: live transcription knows only the on-device
    // models' languages.
    footer: controller.transcriptionFooter

    SettingsRadio {
        id: engineLocal
        objectName: "engineLocal"
        text: section.tr("기기에서 (무료)", "On this device (free)")
        checked: section.controller.transcriptionEngine === "localFree"
        onToggled: if (checked) section.controller.transcriptionEngine = "localFree"
    }
    SettingsRadio {
        id: engineCloud
        objectName: "engineCloud"
        text: section.tr("클라우드 화자분리 (유료)", "Cloud with speaker separation (paid)")
        checked: section.controller.transcriptionEngine === "cloudDiarized"
        onToggled: if (checked) section.controller.transcriptionEngine = "cloudDiarized"
    }
    // The languages the on-device engine can transcribe on this computer.
    SettingsCaption {
        objectName: "onDeviceLanguages"
        readonly property var names: section.controller.onDeviceLanguages.map(code =>
            code === "ko" ? section.tr("한국어", "Korean")
            : code === "en" ? section.tr("영어", "English")
            : code)
        text: section.tr("이 컴퓨터의 기기 전사 언어: ", "On-device languages on this computer: ")
              + (names.length > 0 ? names.join(", ") : section.tr("없음", "none"))
              + section.tr(" — 다른 언어는 클라우드 엔진으로 전사해요.", " — other languages need the cloud engine.")
    }
    SettingsCaption {
        objectName: "engineDescription"
        text: section.controller.transcriptionEngine === "cloudDiarized"
              ? section.tr("오디오를 OpenAI로 보내 화자별로 나눠요. 오디오 분 단위로 과금되고, 마이크·시스템 채널이 각각 청구돼요.",
                           "Sends the audio to OpenAI and splits it by speaker. Billed per minute of audio, and the mic and system channels are billed separately.")
              : section.tr("이 컴퓨터의 온디바이스 엔진(pocketsphinx, 영어만). 비용 0원, 네트워크 없어도 되고 오디오가 이 컴퓨터 밖으로 나가지 않아요. 마이크와 상대 소리를 따로 녹음하니 '나 / 상대'는 그대로 구분돼요. 상대가 여러 명일 때 그들끼리 나누지는 못해요.",
                           "The on-device engine on this computer (pocketsphinx, English only). Costs nothing, needs no network, and the audio never leaves this computer. Mic and system audio are recorded separately, so you still get \"me / them\" — it just can't split several remote speakers from each other.")
    }
    // The key the cloud engine runs and bills with, when the key file, not
    // the key ring, holds it (also after the API key field was emptied).
    SettingsCaption {
        objectName: "openAIKeySource"
        visible: section.controller.transcriptionEngine === "cloudDiarized" && section.controller.keysLoaded
                 && section.controller.hasStoredOpenAIKey && section.controller.openAIKeyFromFile
        text: section.tr("클라우드 엔진은 ~/.ovik/voice-keys.json에 있는 OpenAI 키를 써요 — 오디오 요금도 그 키로 청구돼요.",
                         "The cloud engine uses the OpenAI key in ~/.ovik/voice-keys.json, and the audio is billed to that key.")
    }
    RowLayout {
        objectName: "openAIWarning"
        visible: section.controller.transcriptionEngine === "cloudDiarized" && section.controller.keysLoaded
                 && !section.controller.hasStoredOpenAIKey
        spacing: 6
        OvikSymbol { symbol: "exclamationmark.triangle.fill"; pointSize: 12; color: Theme.systemOrange }
        SettingsCaption {
            text: section.tr("OpenAI 키가 없어서 이 엔진은 아직 못 써요.", "No OpenAI key yet, so this engine can't run.")
            color: Theme.systemOrange
        }
    }
}
