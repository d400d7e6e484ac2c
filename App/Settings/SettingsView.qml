import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Settings

// The settings window: a grouped form of sixteen sections (and the relay's
// "Sync" section once the relay is part of the program) at the root of a
// stack, whose links push their screens inside the sheet. Every control
// writes through the controller the moment it changes.
Rectangle {
    id: view
    objectName: "settingsView"

    readonly property SettingsController controller: SettingsController {}
    readonly property alias stack: stack
    signal done()

    implicitWidth: 560
    implicitHeight: 640
    color: Theme.ovikInk

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }
    function hours(from, to) {
        const out = []
        for (let h = from; h <= to; ++h)
            out.push({ label: OvikLanguage.isKorean ? h + "시" : h + ":00", value: h })
        return out
    }
    // A screen of another area, pushed by name when it is part of the
    // program; `title` heads it unless the screen names itself.
    function pushView(relativePath, title) {
        if (!AppServices.hasView(relativePath))
            return
        stack.push(AppServices.viewUrl(relativePath))
        const titles = Object.assign({}, pushedTitles)
        titles[stack.depth] = title
        pushedTitles = titles
    }
    // The titles given with the pushed screens, by stack depth.
    property var pushedTitles: ({})

    Component.onCompleted: controller.refreshState()

    // The sheet is closing (Done, Escape, a click outside it): every key
    // field is left, so what was typed is kept as the field's own press
    // would keep it. Whether the sheet may close: not while a field holds
    // typed text that is not kept (a key the rule refuses, a Composio key
    // without its user id); that field then takes the keyboard, in view,
    // its line saying why.
    // The relay's "Sync" section once loaded (its GitHub token field).
    property Item syncSection: null
    readonly property bool holdsUnkeptKey: controller.holdsUnkeptKey
                                           || (syncSection !== null && syncSection.holdsUnkeptToken === true)
    function leave() {
        let unkept = controller.keepTypedKeys()
        if (syncSection !== null && typeof syncSection.keepTypedToken === "function"
                && !syncSection.keepTypedToken(true) && unkept === "")
            unkept = "tokenField"
        if (unkept === "")
            return true
        while (stack.depth > 1)
            stack.pop(null, StackView.Immediate)
        const field = findNamed(stack.currentItem, unkept)
        if (field) {
            field.forceActiveFocus(Qt.OtherFocusReason)
            // Once its line, shown just now, has its place.
            scrollLater.target = field
            scrollLater.restart()
        }
        return false
    }
    Timer {
        id: scrollLater
        property Item target: null
        interval: 50
        onTriggered: if (target) view.scrollIntoView(target)
    }
    function close() {
        if (leave())
            view.done()
    }
    // Escape closes the sheet as Done does; held, it goes no further.
    Keys.onEscapePressed: (event) => { event.accepted = !leave() }

    // Shows the API keys: back to the form, and the key field of `kind`
    // ("anthropic"; anything else: the first, OpenAI's) takes the keyboard
    // (the form scrolls it into view).
    // The field's key is selected, so a new key typed there replaces it
    // (once the kept keys have come in, when they are still on their way).
    function showApiKeys(kind) {
        while (stack.depth > 1)
            stack.pop(null, StackView.Immediate)
        const field = findNamed(stack.currentItem, kind === "anthropic" ? "anthropicKeyField" : "openAIKeyField")
        if (!field)
            return
        field.forceActiveFocus(Qt.OtherFocusReason)
        field.selectAll()
        view.selectWhenLoaded = controller.keysLoaded ? null : field
    }
    property Item selectWhenLoaded: null
    Connections {
        target: view.controller
        function onKeysChanged() {
            if (!view.selectWhenLoaded || !view.controller.keysLoaded)
                return
            const field = view.selectWhenLoaded
            view.selectWhenLoaded = null
            // After the field has taken its new text.
            Qt.callLater(function() { if (field.activeFocus) field.selectAll() })
        }
    }
    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // A control reached from the keyboard or a click is scrolled into the
    // form's view, with a little room above it, or below it room for the
    // lines that explain it (through the item its `keepInView` names, when
    // it has one).
    function scrollIntoView(item) {
        for (let p = item.parent; p && p !== view; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined
                    || p.flickableDirection === undefined)
                continue
            const top = item.mapToItem(p.contentItem, 0, 0).y
            // A field whose button follows it keeps the button in view too.
            const last = item.keepInView ? item.keepInView : item
            const bottom = last.mapToItem(p.contentItem, 0, last.height).y
            if (top < p.contentY)
                p.contentY = Math.max(0, top - 12)
            else if (bottom > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(p.contentHeight - p.height, bottom - p.height + Math.min(160, p.height / 3)))
            return
        }
    }

    // The keyboard focus inside the sheet (its form and the screens it
    // pushes), named by the focused control, goes to the trace log.
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const item = view.Window.activeFocusItem
            if (!item)
                return
            view.scrollIntoView(item)
            if (item.objectName.length === 0)
                return
            // A picker's box goes by the picker's name.
            const name = item.objectName === "pickerBox" && item.parent && item.parent.objectName.length > 0
                         ? item.parent.objectName : item.objectName
            for (let p = item.parent; p; p = p.parent) {
                if (p === view) {
                    view.controller.noteFocus(name)
                    return
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar: back (inside a pushed screen), title, "Done".
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Button {
                objectName: "settingsBack"
                visible: stack.depth > 1
                flat: true
                text: "‹ " + view.tr("설정", "Settings")
                onClicked: stack.pop()
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                objectName: "settingsTitle"
                text: stack.depth <= 1 || !stack.currentItem ? view.tr("설정", "Settings")
                      : stack.currentItem.title !== undefined ? stack.currentItem.title
                      : view.pushedTitles[stack.depth] || view.tr("설정", "Settings")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
            }
            Button {
                objectName: "settingsDone"
                text: view.tr("완료", "Done")
                highlighted: true
                onClicked: view.close()
            }
        }

        StackView {
            id: stack
            objectName: "settingsStack"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            initialItem: formComponent
        }
    }

    Component {
        id: storageComponent
        StorageSettingsView {}
    }

    Component {
        id: formComponent
        ScrollView {
            id: scroller
            objectName: "settingsForm"
            contentWidth: availableWidth
            ColumnLayout {
                width: scroller.availableWidth - 28
                x: 14
                spacing: 18

                Item { Layout.preferredHeight: 4 }

                // 1. Account.
                SettingsAccountSection { controller: view.controller; onAddRequested: addAccountDialog.ask() }

                // 2. Links and the two window controls.
                SettingsSection {
                    footer: view.tr("Gmail, 캘린더, 드라이브, Slack까지 — OVIK가 컨텍스트를 먼저 가져와서 이미 알고 있어요.",
                                    "Gmail, Calendar, Drive, Slack and more — OVIK pulls context so it already knows.")
                    SettingsLink {
                        objectName: "connectorsLink"
                        visible: AppServices.hasView("Connectors/ConnectorsView.qml")
                        symbol: "app.connected.to.app.below.fill"
                        text: view.tr("커넥터", "Connectors")
                        onClicked: view.pushView("Connectors/ConnectorsView.qml")
                    }
                    SettingsLink {
                        objectName: "skinsLink"
                        visible: AppServices.hasView("Companion/SkinsView.qml")
                        symbol: "paintpalette.fill"
                        text: view.tr("스킨", "Skins")
                        onClicked: view.pushView("Companion/SkinsView.qml")
                    }
                    SettingsLink {
                        objectName: "brainLink"
                        visible: AppServices.hasView("Memory/BrainView.qml")
                        symbol: "brain.head.profile"
                        text: view.tr("메모리 브레인", "Memory Brain")
                        onClicked: view.pushView("Memory/BrainView.qml", text)
                    }
                    SettingsLink {
                        objectName: "storageLink"
                        symbol: "internaldrive"
                        text: view.tr("저장 공간", "Storage")
                        onClicked: stack.push(storageComponent)
                    }
                    Switch {
                        id: floatingSwitch
                        objectName: "floatingSwitch"
                        Layout.fillWidth: true
                        text: view.tr("떠다니는 OVIK (화면 어디든 드래그)", "Floating OVIK (drag anywhere)")
                        checked: view.controller.floatingCompanion
                        onToggled: view.controller.floatingCompanion = checked
                        contentItem: Text {
                            textFormat: Text.PlainText
                            leftPadding: floatingSwitch.indicator.width + floatingSwitch.spacing
                            text: floatingSwitch.text
                            wrapMode: Text.WordWrap
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    SettingsLink {
                        objectName: "chatWindowButton"
                        symbol: "macwindow.on.rectangle"
                        chevron: false
                        text: view.tr("채팅을 별도 창으로 열기 (Ctrl+Shift+J)", "Open chat in its own window (Ctrl+Shift+J)")
                        onClicked: view.controller.openChatWindow()
                    }
                }

                // 3. Language.
                SettingsSection {
                    header: view.tr("언어", "Language")
                    footer: view.tr("OVIK가 이 컴퓨터에서 보여 주는 언어입니다. 기기 설정을 따라가면 이 컴퓨터의 시스템 언어를 따릅니다.",
                                    "The language OVIK shows on this computer. Following the device setting means it follows this computer's system language.")
                    SettingsPicker {
                        objectName: "languagePicker"
                        title: view.tr("언어", "Language")
                        choices: [
                            { label: view.tr("기기 설정 따라가기", "Follow device setting"), value: "system" },
                            { label: "한국어", value: "korean" },
                            { label: "English", value: "english" }
                        ]
                        current: OvikLanguage.choice
                        onPicked: (value) => view.controller.setLanguage(value)
                    }
                }

                // 4. My Info.
                SettingsSection {
                    header: view.tr("내 정보", "My Info")
                    SettingsCaption { text: view.tr("이름 (전사에서 내 발화에 붙는 이름)", "Your name (label for your speech in transcripts)") }
                    TextField {
                        objectName: "ownerNameField"
                        Layout.fillWidth: true
                        text: view.controller.values.ownerName
                        onTextEdited: view.controller.set("ownerName", text)
                    }
                    SettingsPicker {
                        objectName: "localePicker"
                        title: view.tr("전사 언어", "Transcription language")
                        // A language the on-device engine has no model for is
                        // transcribed by the cloud engine only ("auto" is Korean).
                        function onDevice(code) { return view.controller.onDeviceLanguages.indexOf(code) >= 0 }
                        function marked(label, code) {
                            return onDevice(code) ? label + view.tr(" · 기기에서도 전사", " · on this computer too")
                                                  : label + view.tr(" · 클라우드 전사만", " · cloud transcription only")
                        }
                        choices: [
                            { label: marked(view.tr("한국어/영어 섞어서 (자동)", "Korean/English mixed (auto)"), "ko"), value: "auto" },
                            { label: marked(view.tr("한국어", "Korean"), "ko"), value: "ko-KR" },
                            { label: marked(view.tr("영어", "English"), "en"), value: "en-US" }
                        ]
                        current: view.controller.values.transcribeLocale
                        onPicked: (value) => view.controller.setTranscriptionLanguage(value)
                    }
                    // What happens to a recording with this language and the
                    // engine below: the record screen's own words.
                    SettingsCaption {
                        objectName: "transcriptionNote"
                        text: view.controller.transcriptionNote
                    }
                }

                // 5. API keys.
                SettingsKeysSection { controller: view.controller }

                // 6. Transcription.
                SettingsTranscriptionSection { controller: view.controller }

                // 7. Permissions.
                SettingsPermissionsSection { controller: view.controller }

                // 8. Connectors.
                SettingsConnectorsSection {
                    controller: view.controller
                    onOpenAll: view.pushView("Connectors/ConnectorsView.qml")
                }

                // The relay's "Sync" section, once the relay is part of the program.
                Loader {
                    objectName: "syncSectionLoader"
                    readonly property string viewName: "Relay/RelaySyncSection.qml"
                    Layout.fillWidth: true
                    active: AppServices.hasView(viewName)
                    visible: active
                    source: active ? AppServices.viewUrl(viewName) : ""
                    onLoaded: view.syncSection = item
                }

                // 9. Daily digest.
                SettingsSection {
                    header: view.tr("하루 정리", "Daily digest")
                    footer: view.tr("워치·아이폰·이 컴퓨터에서 녹음된 모든 회의록을 옵시디언에 모으고, 하루가 끝나면 회의들을 가로지르는 인사이트를 함께 정리합니다. 개별 회의록은 녹음이 끝나는 대로 바로 나갑니다.",
                                    "Gathers every note recorded on your watch, your iPhone or this computer into Obsidian, and at the end of the day adds the insights that cut across them. Individual notes go out as soon as a recording finishes.")
                    SettingsSwitch {
                        objectName: "nightlyDigestSwitch"
                        controller: view.controller; key: "nightlyObsidianDigest"
                        text: view.tr("매일 저녁 옵시디언에 하루 정리", "Nightly Obsidian digest")
                    }
                    SettingsPicker {
                        objectName: "nightlyDigestHourPicker"
                        title: view.tr("정리 시각", "Digest time")
                        enabled: view.controller.values.nightlyObsidianDigest === true
                        choices: view.hours(18, 23)
                        current: view.controller.values.nightlyDigestHour
                        onPicked: (value) => view.controller.set("nightlyDigestHour", value)
                    }
                    // The manual run and its result, from the day-log feature.
                    Loader {
                        objectName: "nightlyDigestControlsLoader"
                        readonly property string viewName: "DayLog/NightlyDigestControls.qml"
                        Layout.fillWidth: true
                        active: AppServices.hasView(viewName)
                        visible: active
                        source: active ? AppServices.viewUrl(viewName) : ""
                    }
                }

                // 10. Vitals.
                SettingsSection {
                    header: view.tr("바이탈", "Vitals")
                    footer: view.tr("이 컴퓨터에는 Apple 건강이 없습니다. 여기 보이는 수치는 아이폰이 측정해서 개인 릴레이 저장소(ovik-brain)로 보내준 것이고, 회의 전사가 이미 오가는 그 경로와 같습니다. '기기끼리 공유'를 끄면 이 컴퓨터는 바이탈을 받지 않습니다. 몰입 시간대 프로필은 이 컴퓨터의 앱 전환 기록과 SOLM 세션으로 여기서 직접 만듭니다.",
                                    "This computer has no Apple Health. What you see here was measured by your iPhone and sent through your own relay store (ovik-brain) — the same path your meeting transcripts already travel. Turn off 'Share across my devices' and this computer stops receiving vitals. Your focus-window profile is built right here, from this computer's app-switch history and your SOLM sessions.")
                    SettingsSwitch {
                        objectName: "vitalsSwitch"
                        controller: view.controller; key: "vitalsEnabled"
                        text: view.tr("바이탈 추적 — 몰입 준비도·수면·스트레스", "Vitals tracking — Readiness · Sleep · Stress")
                    }
                    SettingsPicker {
                        objectName: "vitalsIntervalPicker"
                        title: view.tr("측정 간격", "Reading interval")
                        enabled: view.controller.values.vitalsEnabled === true
                        choices: [
                            { label: view.tr("5분", "5 min"), value: 5 },
                            { label: view.tr("10분", "10 min"), value: 10 },
                            { label: view.tr("30분", "30 min"), value: 30 }
                        ]
                        current: view.controller.values.vitalsPollMinutes
                        onPicked: (value) => view.controller.set("vitalsPollMinutes", value)
                    }
                    SettingsSwitch {
                        objectName: "vitalsShareSwitch"
                        controller: view.controller; key: "vitalsShareToRelay"
                        enabled: view.controller.values.vitalsEnabled === true
                        text: view.tr("내 기기끼리 공유 (이 컴퓨터에서도 보기)", "Share across my devices")
                    }
                    SettingsSwitch {
                        objectName: "morningBriefSwitch"
                        controller: view.controller; key: "morningBriefEnabled"
                        text: view.tr("아침 브리핑 알림", "Morning brief notification")
                    }
                    SettingsPicker {
                        objectName: "morningBriefHourPicker"
                        title: view.tr("알림 시각", "Brief time")
                        enabled: view.controller.values.morningBriefEnabled === true
                        choices: view.hours(5, 11)
                        current: view.controller.values.morningBriefHour
                        onPicked: (value) => view.controller.set("morningBriefHour", value)
                    }
                }

                // 11. Ambient ops and Slack names.
                SettingsSection {
                    footer: view.tr("Slack 핸들과 이름을 쉼표로 구분해 적어주세요. OVIK는 나를 부르는 말이나 실제로 처리할 일만 찾고, 여기 적힌 내 이름에서 온 메시지는 무시하며, 답장은 당신이 확인한 뒤에만 나갑니다.",
                                    "Comma-separated Slack handles/names. OVIK searches only likely pings or actionable asks, ignores messages from these self names, and drafts replies you approve before anything is sent.")
                    SettingsSwitch {
                        objectName: "ambientSwitch"
                        controller: view.controller; key: "ambientHarvest"
                        text: view.tr("앰비언트 운영 — 받은 메일을 할 일과 답장 초안으로", "Ambient ops — inbox to tasks & reply drafts")
                    }
                    TextField {
                        objectName: "slackHandlesField"
                        Layout.fillWidth: true
                        placeholderText: view.tr("나를 부르는 Slack 핸들", "Slack handles that ping me")
                        text: view.controller.values.slackMentionHandles
                        onTextEdited: view.controller.set("slackMentionHandles", text)
                    }
                    TextField {
                        objectName: "slackSelfNamesField"
                        Layout.fillWidth: true
                        placeholderText: view.tr("무시할 내 Slack 이름", "My Slack names to ignore")
                        text: view.controller.values.slackSelfNames
                        onTextEdited: view.controller.set("slackSelfNames", text)
                    }
                }

                // 12. Notch presence.
                SettingsSection {
                    footer: view.tr("코지는 OVIK의 눈을 노치 바로 아래에 두고 커서를 느긋하게 따라가게 합니다. 클린은 무슨 일이 생길 때까지 OVIK를 숨기고요 — 마우스를 올리면 대시보드는 그대로 열립니다.",
                                    "Cozy keeps OVIK's eyes just under the notch, lazily following your cursor. Clean hides OVIK until something happens — hover still opens the dashboard.")
                    SettingsPicker {
                        objectName: "notchPicker"
                        title: view.tr("노치 존재감", "Notch presence")
                        choices: [
                            { label: view.tr("코지 — 눈이 살짝 보여요", "Cozy — eyes peek out"), value: "cozy" },
                            { label: view.tr("클린 — 노치만", "Clean — just the notch"), value: "clean" }
                        ]
                        current: view.controller.values.notchStyle
                        onPicked: (value) => view.controller.set("notchStyle", value)
                    }
                }

                // 13. Autonomy.
                SettingsSection {
                    id: autonomySection
                    readonly property var levels: [
                        { label: "Off (suggestions only)", value: 0, about: "OVIK won't act on its own — it only makes suggestions." },
                        { label: "Read & organize only", value: 1, about: "Gathers info, summarizes, and researches only. No outbound actions." },
                        { label: "Draft only", value: 2, about: "Prepares email/message drafts, but you send them yourself." },
                        { label: "Handle routine tasks & send", value: 3, about: "Handles routine replies, scheduling, and filing on its own." },
                        { label: "Full delegation (ovik it)", value: 4, about: "Handles most tasks end-to-end on its own." }
                    ]
                    header: view.tr("OVIK 자율성", "OVIK Autonomy")
                    footer: view.tr("SOLM 중에 들어온 할 일과 항목을 OVIK가 어디까지 혼자 처리할지 정합니다. 이 단계로 부족한 일은 Toss 버튼 없이 당신이 직접 처리하도록 남겨둡니다.",
                                    "Sets how far OVIK can act on its own for tasks and items that come in during SOLM. Anything that needs more than this level stays for you to handle directly, without a Toss button.")
                    SettingsPicker {
                        objectName: "autonomyPicker"
                        title: view.tr("자율성 단계", "Autonomy level")
                        choices: autonomySection.levels
                        current: view.controller.values.autonomyLevel
                        onPicked: (value) => view.controller.set("autonomyLevel", value)
                    }
                    SettingsCaption {
                        objectName: "autonomyCaption"
                        readonly property int level: view.controller.values.autonomyLevel
                        text: autonomySection.levels[level >= 0 && level <= 4 ? level : 1].about
                    }
                }

                // 14. Live chat.
                SettingsSection {
                    header: view.tr("OVIK 라이브 챗", "OVIK Live Chat")
                    footer: view.tr("핫키를 두 번 누르면 전체 화면을 캡처하고 바로 대화가 시작됩니다. 스크린샷을 노치로 끌어다 놓아도 돼요. 브라우저 조작이 필요하면 OVIK가 Codex로 실행할지 물어봅니다. (전역 핫키에는 접근성 권한이 필요합니다.)",
                                    "Double-tap the hotkey to capture the full screen and start chatting right away. You can also drag a screenshot onto the notch. If browser control is needed, OVIK will offer to run it via Codex. (Global hotkeys require Accessibility permission.)")
                    SettingsPicker {
                        objectName: "hotkeyPicker"
                        title: view.tr("화면 캡처 핫키", "Screen capture hotkey")
                        choices: [
                            { label: "Right Super double-tap", value: "rightCommand" },
                            { label: "Left Super double-tap", value: "leftCommand" },
                            { label: "Right Alt double-tap", value: "rightOption" },
                            { label: "Left Alt double-tap", value: "leftOption" },
                            { label: "Right Ctrl double-tap", value: "rightControl" }
                        ]
                        current: view.controller.values.chatHotkey
                        onPicked: (value) => view.controller.set("chatHotkey", value)
                    }
                    SettingsPicker {
                        objectName: "chatModelPicker"
                        title: view.tr("OVIK 챗 모델", "OVIK chat model")
                        choices: [
                            { label: qsTr("Claude Sonnet 5"), value: "claude-sonnet-5" },
                            { label: qsTr("Claude Opus 4.8"), value: "claude-opus-4-8" },
                            { label: qsTr("Claude Fable 5"), value: "claude-fable-5" }
                        ]
                        current: view.controller.values.chatModel
                        onPicked: (value) => view.controller.set("chatModel", value)
                    }
                }

                // 15. Summary e-mail.
                SettingsSection {
                    header: view.tr("요약 메일", "Summary Email")
                    footer: { view.controller.obsidianVaultPath; OvikLanguage.generation; return view.controller.summaryEmailFooter() }
                    SettingsSwitch {
                        objectName: "autoEmailSwitch"
                        controller: view.controller; key: "autoEmailSummary"
                        text: view.tr("회의가 끝나면 요약을 자동으로 메일로 보내기", "Automatically email a summary when a meeting ends")
                    }
                    // Typed whether or not the switch above is on: "Send now"
                    // on a meeting page mails this address too. Typing it
                    // never switches the automatic mail on.
                    TextField {
                        objectName: "recipientField"
                        Layout.fillWidth: true
                        placeholderText: view.tr("받는 사람 이메일", "Recipient email")
                        text: view.controller.emailRecipient
                        onTextEdited: view.controller.emailRecipient = text
                    }
                    SettingsSwitch {
                        objectName: "autoObsidianSwitch"
                        controller: view.controller; key: "autoObsidianExport"
                        text: view.tr("회의록 Obsidian 자동 저장", "Save meeting notes to Obsidian automatically")
                    }
                    SettingsSwitch {
                        objectName: "rosterSwitch"
                        controller: view.controller; key: "autoRosterCapture"
                        text: view.tr("회의 참가자 자동 인식 — 통화 화면에서 이름을 읽어 전사에 반영",
                                      "Recognize meeting attendees — reads names off the call window into the transcript")
                    }
                }

                // 16. Day tracker.
                SettingsSection {
                    header: view.tr("데이 트래커", "Day Tracker")
                    footer: view.tr("모든 기록은 이 컴퓨터에만 저장됩니다. 정리 생성 시에만 샘플 스냅샷이 AI로 전송됩니다.",
                                    "Everything stays on this computer. Sample snapshots go to the AI only when you generate a digest.")
                    SettingsSwitch {
                        objectName: "dayTrackerSwitch"
                        controller: view.controller; key: "dayTrackerEnabled"
                        text: view.tr("데이 트래커 켜기", "Turn on the Day Tracker")
                    }
                    SettingsSwitch {
                        objectName: "snapshotsSwitch"
                        controller: view.controller; key: "dayTrackerSnapshots"
                        enabled: view.controller.values.dayTrackerEnabled === true
                        text: view.tr("스냅샷 포함", "Include snapshots")
                    }
                    SettingsPicker {
                        objectName: "intervalPicker"
                        title: view.tr("간격", "Interval")
                        enabled: view.controller.values.dayTrackerEnabled === true && view.controller.values.dayTrackerSnapshots === true
                        choices: [
                            { label: view.tr("3분", "3 min"), value: 3 },
                            { label: view.tr("5분", "5 min"), value: 5 },
                            { label: view.tr("10분", "10 min"), value: 10 }
                        ]
                        current: view.controller.values.dayTrackerIntervalMin
                        onPicked: (value) => view.controller.set("dayTrackerIntervalMin", value)
                    }
                    SettingsPicker {
                        objectName: "dayDigestHourPicker"
                        title: view.tr("자동 정리 시각", "Digest time")
                        enabled: view.controller.values.dayTrackerEnabled === true
                        choices: view.hours(18, 23)
                        current: view.controller.values.dayTrackerDigestHour
                        onPicked: (value) => view.controller.set("dayTrackerDigestHour", value)
                    }
                }

                Item { Layout.preferredHeight: 12 }
            }
        }
    }

    // The add-account alert.
    Dialog {
        id: addAccountDialog
        objectName: "addAccountDialog"
        anchors.centerIn: parent
        modal: true
        title: view.tr("계정 추가", "Add account")
        function ask() {
            nameField.text = ""
            emailField.text = ""
            open()
        }
        // The keyboard starts in the name, which the account needs first.
        focus: true
        ColumnLayout {
            spacing: 8
            Text {
                textFormat: Text.PlainText
                Layout.preferredWidth: 320
                wrapMode: Text.WordWrap
                text: view.tr("새 계정은 기존 데이터와 키를 건드리지 않고 별도 위치를 사용합니다.",
                              "A new account gets its own space and leaves your existing data and keys untouched.")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
            TextField { id: nameField; objectName: "newAccountName"; focus: true; Layout.fillWidth: true; placeholderText: view.tr("이름", "Name") }
            // "Add" stays off until the account has a name.
            Text {
                textFormat: Text.PlainText
                objectName: "newAccountNameNeeded"
                Layout.preferredWidth: 320
                visible: !addAccountDialog.named
                wrapMode: Text.WordWrap
                text: view.tr("이름을 입력하면 계정을 추가할 수 있어요.", "Type a name to add the account.")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
            TextField { id: emailField; objectName: "newAccountEmail"; Layout.fillWidth: true; placeholderText: view.tr("이메일(선택)", "Email (optional)") }
        }
        readonly property bool named: nameField.text.trim().length > 0
        footer: DialogButtonBox {
            Button {
                objectName: "addAccountConfirm"
                text: view.tr("추가", "Add")
                enabled: addAccountDialog.named
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "addAccountCancel"
                text: view.tr("취소", "Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: if (named) view.controller.addAccount(nameField.text, emailField.text)
    }
}
