import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Settings

Item {
    id: root
    width: 640
    height: 900

    TestCase {
        id: testCase
        name: "SettingsView"
        when: windowShown

        Component { id: viewComponent; SettingsView { width: 640; height: 900 } }
        Component { id: storageComponent; StorageSettingsView { width: 600; height: 800 } }

        function language(choice) { OvikLanguage.setChoiceRaw(choice) }

        // Every text shown below `item`.
        function texts(item, out) {
            if (!out)
                out = []
            if (item.text !== undefined && typeof item.text === "string" && item.visible !== false)
                out.push(item.text)
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                texts(kids[i], out)
            return out
        }
        function form(view) { return view.stack.currentItem }

        function test_headersAndFooters_data() {
            return [
                { tag: "english", lang: "english", expected: [
                    "Account", "Language", "My Info", "API Keys (BYOK)", "Transcription", "Permissions",
                    "Connectors", "Daily digest", "Vitals", "OVIK Autonomy", "OVIK Live Chat", "Summary Email",
                    "Day Tracker", "Settings", "Done",
                    "Gmail, Calendar, Drive, Slack and more — OVIK pulls context so it already knows.",
                    "Everything stays on this computer. Sample snapshots go to the AI only when you generate a digest.",
                    "Open chat in its own window (Ctrl+Shift+J)", "Storage"] },
                { tag: "korean", lang: "korean", expected: [
                    "계정", "언어", "내 정보", "API 키 (BYOK)", "전사", "권한", "커넥터", "하루 정리", "바이탈",
                    "OVIK 자율성", "OVIK 라이브 챗", "요약 메일", "데이 트래커", "설정", "완료",
                    "모든 기록은 이 컴퓨터에만 저장됩니다. 정리 생성 시에만 샘플 스냅샷이 AI로 전송됩니다.",
                    "채팅을 별도 창으로 열기 (Ctrl+Shift+J)", "저장 공간"] },
            ]
        }
        function test_headersAndFooters(data) {
            language(data.lang)
            const view = createTemporaryObject(viewComponent, root)
            const shown = texts(view)
            for (const text of data.expected)
                verify(shown.indexOf(text) >= 0, "missing: " + text)
        }

        function test_englishOnlyChoicesInKorean() {
            language("korean")
            const view = createTemporaryObject(viewComponent, root)
            const autonomy = findChild(form(view), "autonomyPicker")
            compare(autonomy.choices[2].label, "Draft only")
            const hotkeys = findChild(form(view), "hotkeyPicker")
            compare(hotkeys.choices[0].label, "Right Super double-tap")
            compare(hotkeys.choices[4].label, "Right Ctrl double-tap")
            compare(findChild(form(view), "chatModelPicker").choices[1].label, "Claude Opus 4.8")
        }

        // A choice picked on a picker writes its value; the stored choice
        // picked again (Return on the list left where it opened) writes
        // nothing and tells nobody of a change, and the box still marks it.
        SignalSpy { id: pickedSpy; signalName: "picked" }
        function test_theStoredChoicePickedAgainWritesNothing() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            view.controller.set("transcribeLocale", "ko-KR")
            const picker = findChild(form(view), "localePicker")
            const box = findChild(picker, "pickerBox")
            pickedSpy.target = picker
            pickedSpy.clear()
            compare(box.currentIndex, 1)
            box.activated(1)
            compare(pickedSpy.count, 0, "the stored choice picked again was reported")
            compare(box.currentIndex, 1)
            box.currentIndex = 0
            box.activated(0)
            compare(pickedSpy.count, 1)
            compare(pickedSpy.signalArguments[0][0], "auto")
            compare(view.controller.values.transcribeLocale, "auto")
            compare(box.currentIndex, 0)
            view.controller.set("transcribeLocale", "en-US")
            compare(box.currentIndex, 2, "the box no longer follows the stored value")
            pickedSpy.target = null
            view.controller.set("transcribeLocale", "auto")
        }

        function test_autonomyCaptionFollowsTheStoredLevel() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            const caption = findChild(form(view), "autonomyCaption")
            const box = findChild(findChild(form(view), "autonomyPicker"), "pickerBox")
            view.controller.set("autonomyLevel", 2)
            compare(caption.text, "Prepares email/message drafts, but you send them yourself.")
            compare(box.currentIndex, 2)
            view.controller.set("autonomyLevel", 7)
            compare(caption.text, "Gathers info, summarizes, and researches only. No outbound actions.")
            compare(box.currentIndex, -1)
            view.controller.set("autonomyLevel", 1)
        }

        function test_pickerWritesThroughTheController() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            const picker = findChild(form(view), "notchPicker")
            picker.picked("clean")
            compare(view.controller.values.notchStyle, "clean")
            const interval = findChild(form(view), "intervalPicker")
            // Disabled until the tracker and its snapshots are on.
            view.controller.set("dayTrackerEnabled", false)
            verify(!interval.enabled)
            view.controller.set("dayTrackerEnabled", true)
            verify(interval.enabled)
            view.controller.set("dayTrackerSnapshots", false)
            verify(!interval.enabled)
            view.controller.set("dayTrackerSnapshots", true)
            view.controller.set("dayTrackerEnabled", false)
            view.controller.set("notchStyle", "cozy")
        }

        // The transcription engine's choices: each ring, and the picked
        // one's mark, stand out from the section's card at 3 : 1 at least.
        function visibleRectangles(item, out) {
            if (item.visible === false)
                return out
            if (item.border !== undefined && item.radius !== undefined)
                out.push(item)
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                visibleRectangles(kids[i], out)
            return out
        }
        function test_engineChoicesStandOutFromTheCard() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            for (const engine of ["localFree", "cloudDiarized"]) {
                view.controller.transcriptionEngine = engine
                for (const name of ["engineLocal", "engineCloud"]) {
                    const radio = findChild(form(view), name)
                    verify(radio, name)
                    const marks = visibleRectangles(radio.indicator, [])
                    verify(marks.length > 0, name)
                    const ring = marks[0]
                    verify(ring.border.width >= 1.5, name + ": ring " + ring.border.width)
                    const onCard = Theme.contrast(ring.border.color, Theme.surface)
                    verify(onCard >= 3, name + " (" + engine + "): ring at " + onCard.toFixed(2) + " : 1")
                    if (radio.checked) {
                        verify(marks.length > 1, name + ": no mark when picked")
                        const mark = Theme.contrast(marks[1].color, Theme.surface)
                        verify(mark >= 3, name + ": mark at " + mark.toFixed(2) + " : 1")
                    } else {
                        compare(marks.length, 1, name + ": a mark while not picked")
                    }
                }
            }
            view.controller.transcriptionEngine = "localFree"
        }

        function test_openAIWarningOnlyForTheCloudWithoutAKey() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            const warning = findChild(form(view), "openAIWarning")
            tryVerify(() => view.controller.keysLoaded, 20000)
            view.controller.transcriptionEngine = "localFree"
            verify(!warning.visible)
            view.controller.transcriptionEngine = "cloudDiarized"
            verify(warning.visible)
            compare(findChild(form(view), "engineDescription").text,
                    "Sends the audio to OpenAI and splits it by speaker. Billed per minute of audio, and the mic and system channels are billed separately.")
            view.controller.transcriptionEngine = "localFree"
        }

        // This computer's on-device engine has the English model only
        // (Debian's pocketsphinx-en-us): the transcription section names it,
        // and the language picker marks the languages only the cloud
        // transcribes ("auto" is Korean).
        function test_onDeviceLanguagesAreMarked_data() {
            return [
                { tag: "english", lang: "english",
                  caption: "On-device languages on this computer: English — other languages need the cloud engine.",
                  labels: ["Korean/English mixed (auto) · cloud transcription only", "Korean · cloud transcription only",
                           "English · on this computer too"] },
                { tag: "korean", lang: "korean",
                  caption: "이 컴퓨터의 기기 전사 언어: 영어 — 다른 언어는 클라우드 엔진으로 전사해요.",
                  labels: ["한국어/영어 섞어서 (자동) · 클라우드 전사만", "한국어 · 클라우드 전사만", "영어 · 기기에서도 전사"] },
            ]
        }
        function test_onDeviceLanguagesAreMarked(data) {
            language(data.lang)
            const view = createTemporaryObject(viewComponent, root)
            compare(view.controller.onDeviceLanguages.join(","), "en")
            compare(findChild(form(view), "onDeviceLanguages").text, data.caption)
            const choices = findChild(form(view), "localePicker").choices
            compare(choices.map(c => c.label).join("|"), data.labels.join("|"))
            compare(choices.map(c => c.value).join("|"), "auto|ko-KR|en-US")
        }

        function test_keyBlocks() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            const field = findChild(form(view), "openAIKeyField")
            compare(field.echoMode, TextInput.Password)
            compare(findChild(form(view), "anthropicKeyField").echoMode, TextInput.Password)
            compare(findChild(form(view), "saveKeysButton").text, "Save keys")
            // A key store is there by default: no notice in either key block.
            verify(!findChild(form(view), "keysNotKept").visible)
            verify(!findChild(form(view), "keyErrorCaption").visible)
        }

        // "Send now" sends to the summary address: it is typed with the
        // automatic mail off, which typing leaves off.
        function test_recipientIsTypedWithoutTheAutomaticMail() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            view.controller.set("autoEmailSummary", false)
            const field = findChild(form(view), "recipientField")
            verify(field.enabled, "the address takes no typing while the automatic mail is off")
            field.forceActiveFocus()
            verify(field.activeFocus)
            field.selectAll()
            for (const c of "me@example.com")
                keyClick(c)
            compare(field.text, "me@example.com")
            compare(view.controller.emailRecipient, "me@example.com")
            compare(view.controller.values.autoEmailSummary, false)
            verify(findChild(form(view), "autoEmailSwitch").checked === false)
            view.controller.emailRecipient = ""
        }

        function test_accountNoticeBringsTheRestartButton() {
            language("english")
            const view = createTemporaryObject(viewComponent, root)
            const restart = findChild(form(view), "restartNowButton")
            verify(!restart.visible)
            verify(findChild(form(view), "defaultBadge").visible)
            view.controller.switchAccount("default")
            verify(restart.visible)
            compare(findChild(form(view), "accountNotice").text, "Switching accounts takes effect after you restart OVIK.")
        }

        function test_storageScreen_data() {
            return [
                { tag: "english", lang: "english", title: "Storage", audio: "Recording audio", forever: "Forever",
                  subtitle: "0 meetings", header: "In use" },
                { tag: "korean", lang: "korean", title: "저장 공간", audio: "녹음 오디오", forever: "계속 보관",
                  subtitle: "0개 회의", header: "사용 중" },
            ]
        }
        function test_storageScreen(data) {
            language(data.lang)
            const screen = createTemporaryObject(storageComponent, root)
            compare(screen.title, data.title)
            const shown = texts(screen)
            verify(shown.indexOf(data.audio) >= 0)
            verify(shown.indexOf(data.header) >= 0)
            verify(shown.indexOf(data.subtitle) >= 0)
            const picker = findChild(screen, "retentionPicker")
            compare(picker.choices[3].label, data.forever)
            // Nothing stored: the 30-day choice is marked; nothing purgeable.
            compare(findChild(picker, "pickerBox").currentIndex, 1)
            verify(!findChild(screen, "purgeableRow").visible)
            verify(!findChild(screen, "trimmedNotice").visible)
        }

        function test_storageRetentionOutsideTheChoicesShowsNone() {
            language("english")
            StorageJanitor.setRetentionDays(14)
            const screen = createTemporaryObject(storageComponent, root)
            compare(findChild(findChild(screen, "retentionPicker"), "pickerBox").currentIndex, -1)
            findChild(screen, "retentionPicker").picked(0)
            compare(StorageJanitor.storedRetentionDays(), 0)
            compare(findChild(findChild(screen, "retentionPicker"), "pickerBox").currentIndex, 3)
            StorageJanitor.setRetentionDays(30)
        }
    
        // Pictures of the form and the storage screen in both languages, kept
        // next to the test program for a look.
        function test_screenshots_data() {
            return [ { tag: "english", lang: "english" }, { tag: "korean", lang: "korean" } ]
        }
        function test_screenshots(data) {
            language(data.lang)
            const view = createTemporaryObject(viewComponent, root)
            waitForRendering(view)
            const form = grabImage(view)
            compare(form.width, view.width)
            form.save("settings-" + data.tag + ".png")
            const screen = createTemporaryObject(storageComponent, root)
            waitForRendering(screen)
            grabImage(screen).save("storage-" + data.tag + ".png")
        }
    }
}
