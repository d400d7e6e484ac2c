import QtQuick
import QtTest
import QtQuick.Layouts
import Ovik
import Ovik.Notch
import Ovik.Chat

// The notch's views as the user sees them, in both languages: the prompts,
// a notice cut at two lines, the celebration, the recording with and
// without its start time, the ears around an injected notch, the dashboard's
// chat column and relay line, and the usage meter before and after its load.
TestCase {
    id: testCase
    name: "NotchViews"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: viewComponent
        NotchView { width: 980; height: 680 }
    }
    Component {
        id: namedChatComponent
        Item {
            property alias handle: sessionHandle
            property alias panel: namedPanel
            width: 640; height: 520
            ChatSessionHandle { id: sessionHandle }
            NamedView {
                id: namedPanel
                anchors.fill: parent
                viewPath: "Chat/ChatPanel.qml"
                properties: ({ chat: sessionHandle.session })
            }
        }
    }
    Component {
        id: columnComponent
        ChatLogColumn { width: 500; height: 400 }
    }
    Component {
        id: meterComponent
        Item {
            property alias model: usage
            property alias meter: meterView
            width: 600; height: 80
            AIUsageModel { id: usage }
            AIUsageMeter { id: meterView; anchors.fill: parent; items: usage.items; status: usage.status }
        }
    }

    Component {
        id: nestedMeterComponent
        // As on the dashboard: the meter in a row of a column, which grows
        // as the panel opens.
        Item {
            id: panel
            property alias model: usage
            property alias meter: meterView
            width: 200; height: 60
            AIUsageModel { id: usage }
            ColumnLayout {
                anchors.fill: parent
                Item { Layout.fillWidth: true; Layout.fillHeight: true }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    AIUsageMeter {
                        id: meterView
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 520
                        items: usage.items
                        status: usage.status
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }

    function cleanup() {
        OvikLanguage.setChoiceRaw("english")
    }

    function childrenOf(item) {
        let kids = []
        const list = item.children
        if (list)
            for (let i = 0; i < list.length; ++i)
                kids.push(list[i])
        if (item.contentItem && item.contentItem !== item && kids.indexOf(item.contentItem) < 0)
            kids.push(item.contentItem)
        return kids
    }
    function texts(item) {
        let found = []
        if (!item || !item.visible)
            return found
        if (item.text !== undefined && typeof item.text === "string" && item.text.length > 0)
            found.push(item.text)
        for (const kid of childrenOf(item))
            found = found.concat(texts(kid))
        return found
    }
    function visibleNamed(item, name) {
        let found = []
        if (!item || !item.visible)
            return found
        if (item.objectName === name)
            found.push(item)
        for (const kid of childrenOf(item))
            found = found.concat(visibleNamed(kid, name))
        return found
    }
    function shows(item, text) {
        return texts(item).indexOf(text) >= 0
    }

    // ---- prompts ------------------------------------------------------------------

    function test_prompts_data() {
        return [
            { tag: "meeting", language: "english", surface: "meetingPrompt", payload: "Zoom",
              has: ["Looks like Zoom just started", "Start transcribing? Both sides are captured separately.", "Later", "Transcribe"] },
            { tag: "meeting without a name", language: "english", surface: "meetingPrompt", payload: "",
              has: ["Looks like  just started"] },
            { tag: "meeting korean", language: "korean", surface: "meetingPrompt", payload: "Zoom",
              has: ["Zoom 시작한 것 같아요", "기록을 시작할까요? 양쪽 목소리를 따로 담아요.", "나중에", "기록하기"] },
            { tag: "meeting korean without a name", language: "korean", surface: "meetingPrompt", payload: "",
              has: [" 시작한 것 같아요"] },
            { tag: "screenshot", language: "english", surface: "screenshotPrompt", payload: "",
              has: ["New screenshot", "Want me to read it and draft an action plan?", "Read it"] },
            { tag: "screenshot korean", language: "korean", surface: "screenshotPrompt", payload: "",
              has: ["새 스크린샷", "제가 읽고 실행 계획을 만들어 드릴까요?", "읽어보기"] },
            { tag: "plan", language: "english", surface: "planReady", payload: "I found 2 to-dos",
              has: ["I found 2 to-dos", "Action plan saved.", "Open"] },
            { tag: "plan korean", language: "korean", surface: "planReady", payload: "할 일 2개",
              has: ["할 일 2개", "실행 계획을 저장했어요.", "열기"] },
        ]
    }

    function test_prompts(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const view = createTemporaryObject(viewComponent, testCase,
                                           { surface: data.surface, payload: data.payload, frameWidth: 610, frameHeight: 60 })
        verify(view)
        tryVerify(() => visibleNamed(view, "notchPrompt").length === 1)
        const prompt = visibleNamed(view, "notchPrompt")[0]
        for (const t of data.has)
            verify(shows(prompt, t), t + " in " + JSON.stringify(texts(prompt)))
        compare(findChild(prompt, "promptTitle").maximumLineCount, 1)
    }

    // ---- notice, celebration, reading -----------------------------------------------

    function test_noticeIsCutAtTwoLines() {
        const longText = "One long notice. ".repeat(40)
        const view = createTemporaryObject(viewComponent, testCase,
                                           { surface: "notice", payload: longText, frameWidth: 510, frameHeight: 54 })
        tryVerify(() => visibleNamed(view, "noticeText").length === 1)
        const text = visibleNamed(view, "noticeText")[0]
        compare(text.maximumLineCount, 2)
        waitForRendering(text)
        verify(text.lineCount <= 2)
        verify(text.truncated)
    }

    function test_celebration_data() {
        return [
            { tag: "english", language: "english", text: "Done — Notes ready — Standup" },
            { tag: "korean", language: "korean", text: "완료 — Notes ready — Standup" },
        ]
    }
    function test_celebration(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const view = createTemporaryObject(viewComponent, testCase,
                                           { surface: "celebrate", payload: "Notes ready — Standup", frameWidth: 510, frameHeight: 54 })
        tryVerify(() => visibleNamed(view, "celebrateText").length === 1)
        const text = visibleNamed(view, "celebrateText")[0]
        compare(text.text, data.text)
        compare(text.maximumLineCount, 1)
    }

    // ---- recording ------------------------------------------------------------------

    function test_recording_data() {
        return [
            { tag: "no start time yet", surface: "recording", startedAt: null, label: "Listening", timer: false, stop: true },
            { tag: "a minute in", surface: "recording", startedAt: new Date(Date.now() - 65000), label: "Listening", timer: true, stop: true },
            { tag: "stopping", surface: "stopping", startedAt: new Date(Date.now() - 65000), label: "Wrapping up…", timer: false, stop: false },
        ]
    }
    function test_recording(data) {
        const view = createTemporaryObject(viewComponent, testCase,
                                           { surface: data.surface, startedAt: data.startedAt, frameWidth: 470, frameHeight: 52 })
        tryVerify(() => visibleNamed(view, "recordingLabel").length === 1)
        compare(visibleNamed(view, "recordingLabel")[0].text, data.label)
        compare(visibleNamed(view, "recordingTimer").length, data.timer ? 1 : 0)
        if (data.timer)
            compare(visibleNamed(view, "recordingTimer")[0].text, "1:05")
        compare(visibleNamed(view, "stopButton").length, data.stop ? 1 : 0)
    }

    // The recording surface is a fixed width and only that width takes the
    // pointer: a label too long for it is cut, never the timer or the stop
    // button pushed outside.
    function test_aLongLabelLeavesTheStopButtonInside_data() {
        return [
            { tag: "english", language: "english", label: "Recording · Korean can't be transcribed here", cut: true },
            { tag: "korean", language: "korean", label: "녹음 중 · 한국어는 여기서 전사 못 해요", cut: false },
            { tag: "short", language: "english", label: "", cut: false },
        ]
    }
    function test_aLongLabelLeavesTheStopButtonInside(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const view = createTemporaryObject(viewComponent, testCase, {
            surface: "recording", startedAt: new Date(Date.now() - 3000), untranscribedLabel: data.label,
            frameWidth: 470, frameHeight: 52 })
        const stack = findChild(view, "notchStack")
        tryVerify(() => visibleNamed(view, "stopButton").length === 1 && visibleNamed(view, "recordingTimer").length === 1)
        const stop = visibleNamed(view, "stopButton")[0]
        const timer = visibleNamed(view, "recordingTimer")[0]
        const label = visibleNamed(view, "recordingLabel")[0]
        const inside = (item) => {
            const r = item.mapToItem(stack, 0, 0, item.width, item.height)
            return r.x >= 0 && r.x + r.width <= stack.width && r.y >= 0 && r.y + r.height <= stack.height
        }
        tryVerify(() => inside(stop) && inside(timer) && inside(label), 5000, "the stop button, the timer and the label inside")
        // The stop button keeps its place at the right, 16 points in.
        const r = stop.mapToItem(stack, 0, 0, stop.width, stop.height)
        compare(Math.round(r.x + r.width), 470 - 16)
        // The label's whole text stays its text and its accessible name.
        const whole = data.label.length > 0 ? data.label : "Listening"
        compare(label.text, whole)
        compare(label.Accessible.name, whole)
        compare(label.truncated, data.cut)
        verify(label.x + label.width <= timer.x)
    }

    // ---- ears around a notch ------------------------------------------------------------

    function test_ears_data() {
        return [
            { tag: "idle cozy", surface: "idle", style: "cozy", activity: "quiet", face: "idle", status: "" },
            { tag: "idle clean", surface: "idle", style: "clean", activity: "quiet", face: "", status: "" },
            { tag: "working", surface: "idle", style: "cozy", activity: "working", face: "working", status: "workingDot" },
            { tag: "solm", surface: "idle", style: "cozy", activity: "solm", face: "solm", status: "solmMoon" },
            { tag: "recording clean", surface: "recording", style: "clean", activity: "solm", face: "listening", status: "recordingCapsule" },
            { tag: "stopping", surface: "stopping", style: "cozy", activity: "quiet", face: "thinking", status: "wrappingCapsule" },
        ]
    }
    function test_ears(data) {
        const recording = data.surface !== "idle"
        const view = createTemporaryObject(viewComponent, testCase, {
            surface: data.surface, hasNotch: true, collapsed: true, notchWidth: 200, notchHeight: 32,
            frameWidth: recording ? 500 : 288, frameHeight: 32, earWidth: recording ? 150 : 44,
            notchStyle: data.style, activity: data.activity })
        tryVerify(() => visibleNamed(view, "collapsedRow").length === 1)
        compare(visibleNamed(view, "expandedContent").length, 0)
        const row = visibleNamed(view, "collapsedRow")[0]
        compare(row.width, recording ? 500 : 288)
        const backdrop = findChild(view, "notchBackdrop")
        compare(backdrop.width, 200)
        compare(backdrop.height, 32)
        const face = findChild(view, "earFace")
        if (data.face === "") {
            verify(!face.active)
        } else {
            tryVerify(() => face.item !== null)
            compare(face.item.mood, data.face)
            compare(face.item.size, Math.max(32 * 0.72, 18))
        }
        if (data.status !== "")
            tryVerify(() => visibleNamed(view, data.status).length === 1, 5000, data.status)
    }

    // ---- dashboard pieces ---------------------------------------------------------------

    function test_chatColumn_data() {
        return [
            { tag: "empty english", language: "english", turns: [],
              empty: "No conversations yet.\nDrag a screenshot onto the notch,\nor start a new chat." },
            { tag: "empty korean", language: "korean", turns: [],
              empty: "아직 대화가 없어요.\n스크린샷을 노치에 끌어다 놓거나,\n새 대화를 시작해 보세요." },
            { tag: "turns", language: "english",
              turns: [{ text: "hi", isUser: true }, { text: "hello", isUser: false }], empty: "" },
        ]
    }
    function test_chatColumn(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const column = createTemporaryObject(columnComponent, testCase, { turns: data.turns })
        verify(column)
        const empty = findChild(column, "emptyChatText")
        compare(empty.visible, data.empty !== "")
        if (data.empty !== "")
            compare(empty.text, data.empty)
        const list = findChild(column, "turnList")
        compare(list.count, data.turns.length)
        verify(shows(column, data.language === "english" ? "New chat" : "새 대화"))
    }

    // The assistant's turns read as Markdown, as in the other chat
    // surfaces; the user's words stay as typed.
    function test_chatColumnRendersTheAssistantsMarkdown() {
        const column = createTemporaryObject(columnComponent, testCase, {
            turns: [{ text: "what is **due**?", isUser: true },
                    { text: "**Invoice** due *Friday*\n\n- pay it", isUser: false }] })
        verify(column)
        const list = findChild(column, "turnList")
        tryCompare(list, "count", 2)
        // The rows are made on the next layout of the list.
        tryVerify(() => visibleNamed(column, "turnMarkdown").length === 1)
        const rendered = visibleNamed(column, "turnMarkdown")
        const shown = texts(rendered[0]).join(" ")
        verify(shown.indexOf("Invoice") >= 0, shown)
        verify(shown.indexOf("**") < 0, "raw Markdown shown: " + shown)
        verify(findChild(rendered[0], "markdownBullets") !== null)
        const typed = visibleNamed(column, "turnText")
        compare(typed.length, 1)
        compare(typed[0].text, "what is **due**?")
    }

    // Another feature's view loaded by name gets its properties.
    function test_namedViewHandsTheChatToThePanel() {
        const holder = createTemporaryObject(namedChatComponent, testCase)
        tryVerify(() => holder.panel.item !== null)
        verify(holder.handle.session !== null)
        compare(holder.panel.item.chat, holder.handle.session)
        verify(holder.panel.item.width > 600)
    }

    function test_relayLine() {
        const at = new Date(Date.now() - 125000)
        compare(NotchDashboardText.relayText("token expired", at), "Sync failing — token expired")
        compare(NotchDashboardText.relayText(null, at), "Synced 2 min, 5 sec ago")
        compare(NotchDashboardText.relayText(null, null), "")
        OvikLanguage.setChoiceRaw("korean")
        compare(NotchDashboardText.relayText("만료", null), "동기화 실패 — 만료")
    }

    function test_usageMeterShowsThePlaceholderThenThreePills() {
        const holder = createTemporaryObject(meterComponent, testCase)
        verify(holder)
        compare(holder.model.items.length, 2)
        compare(holder.model.status, "refreshing")
        verify(shows(holder.meter, "AI Usage"))
        verify(shows(holder.meter, "checking"))
        holder.model.refresh()
        tryCompare(holder.model, "loaded", true, 5000)
        compare(holder.model.items.length, 3)
        verify(/^updated \d{1,2}:\d\d [AP]M$/.test(holder.model.status), holder.model.status)
        tryVerify(() => visibleNamed(holder.meter, "usagePill").length === 3)
        verify(shows(holder.meter, "no local tokens / 7d"))
        verify(shows(holder.meter, "OpenAI"))
    }

    // The pills of a load stand side by side across the meter, also when
    // the meter was hidden while they came (the dashboard closed).
    function sideBySide(meter) {
        const pills = visibleNamed(meter, "usagePill")
        if (pills.length !== 3)
            return false
        const row = pills[0].parent
        for (let i = 0; i < pills.length; ++i) {
            const p = pills[i]
            if (p.width < 100 || p.height <= 0 || p.x < 0 || p.x + p.width > row.width + 0.5)
                return false
            if (i > 0 && p.x < pills[i - 1].x + pills[i - 1].width)
                return false
        }
        return pills[2].x + pills[2].width > row.width - 1
    }
    function test_pillsStandSideBySide_data() {
        return [{tag: "shown", hidden: false, nested: false}, {tag: "hidden while loading", hidden: true, nested: false},
                {tag: "in the dashboard's rows as the panel grows", hidden: false, nested: true},
                {tag: "in the dashboard's rows, hidden while loading", hidden: true, nested: true}]
    }
    function test_pillsStandSideBySide(data) {
        const holder = createTemporaryObject(data.nested ? nestedMeterComponent : meterComponent, testCase)
        verify(holder)
        tryVerify(() => visibleNamed(holder.meter, "usagePill").length === 2)
        if (data.hidden)
            holder.visible = false
        holder.model.refresh()
        if (data.nested) {
            // The panel grows a step at a time while the load runs and ends.
            for (let step = 0; step < 400 && !holder.model.loaded; ++step) {
                holder.width = 200 + (step % 40) * 20
                holder.height = 60 + (step % 40) * 2
                wait(0)
            }
            holder.width = 960
            holder.height = 140
        }
        tryCompare(holder.model, "loaded", true, 5000)
        holder.visible = true
        tryVerify(() => sideBySide(holder.meter), 2000, "the three pills stand side by side across the meter")
    }
}
