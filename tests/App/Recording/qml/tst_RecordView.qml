import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Recording

Item {
    id: root
    width: 900
    height: 700

TestCase {
    id: testCase
    name: "RecordView"
    when: windowShown

    // Stands in for the recorder: the members the screen reads and writes.
    Component {
        id: coordinatorComponent
        QtObject {
            property int phase: 0
            property string errorMessage: ""
            property bool includeSystemAudio: true
            property var startedAt: null
            property string roughNotes: ""
            property var liveTranscript: []
            property string liveNotice: ""
        }
    }
    Component {
        id: actionsComponent
        QtObject {
            property int starts: 0
            property int stops: 0
            signal saved(var session)
            function start() { ++starts }
            function stop() { ++stops }
        }
    }
    Component {
        id: viewComponent
        RecordView { anchors.fill: parent }
    }
    Component {
        id: sizedViewComponent
        RecordView { }
    }
    SignalSpy { id: savedSpy; signalName: "saved" }

    function makeView(language, phase) {
        OvikLanguage.setChoiceRaw(language)
        var coordinator = createTemporaryObject(coordinatorComponent, testCase, {phase: phase || 0})
        var actions = createTemporaryObject(actionsComponent, testCase)
        var view = createTemporaryObject(viewComponent, root, {coordinator: coordinator, actions: actions})
        verify(view !== null)
        savedSpy.target = view
        savedSpy.clear()
        return view
    }

    function test_idleTexts_data() {
        return [
            {tag: "english", language: "english", heading: "Ready to record?", pill: "Start",
             line: "Tap OVIK and it starts listening. When you stop, you get the summary, decisions and action items.",
             toggle: "Include the other side (calls & meetings)"},
            {tag: "korean", language: "korean", heading: "회의를 시작할까요?", pill: "녹음 시작",
             line: "OVIK를 누르면 바로 듣기 시작해요. 끝나면 요약·결정·액션 아이템이 정리돼요.",
             toggle: "상대방 소리도 함께 (영상 통화·회의)"},
        ]
    }
    function test_idleTexts(data) {
        var view = makeView(data.language)
        verify(findChild(view, "startLayout").visible)
        verify(!findChild(view, "recordingLayout").visible)
        compare(findChild(view, "idleHeading").text, data.heading)
        compare(findChild(view, "idleLine").text, data.line)
        compare(findChild(view, "startPillLabel").text, data.pill)
        compare(findChild(view, "toggleLabel").text, data.toggle)
        verify(!findChild(view, "errorAlert").opened)
        // The start button and the toggle stand in the middle.
        var names = ["startButton", "systemAudioToggle"]
        for (var i = 0; i < names.length; ++i) {
            var item = findChild(view, names[i])
            fuzzyCompare(item.mapToItem(view, item.width / 2, 0).x, view.width / 2, 1, names[i] + " " + view.width)
        }
    }

    function test_startButtonStartsTheRecorder() {
        var view = makeView("english")
        mouseClick(findChild(view, "startButton"))
        compare(view.actions.starts, 1)
        compare(view.actions.stops, 0)
    }

    function test_toggleFlipsSystemAudio() {
        var view = makeView("english")
        var check = findChild(view, "toggleCheck")
        compare(check.symbol, "checkmark.circle.fill")
        mouseClick(findChild(view, "systemAudioToggle"))
        compare(view.coordinator.includeSystemAudio, false)
        compare(check.symbol, "circle")
        mouseClick(findChild(view, "systemAudioToggle"))
        compare(view.coordinator.includeSystemAudio, true)
    }

    function test_phases_data() {
        return [
            {tag: "recording english", language: "english", phase: 1, stop: "Stop recording", enabled: true},
            {tag: "stopping english", language: "english", phase: 2, stop: "Finishing up…", enabled: false},
            {tag: "recording korean", language: "korean", phase: 1, stop: "녹음 종료", enabled: true},
            {tag: "stopping korean", language: "korean", phase: 2, stop: "마무리하고 있어요…", enabled: false},
        ]
    }
    function test_phases(data) {
        var view = makeView(data.language, data.phase)
        verify(!findChild(view, "startLayout").visible)
        verify(findChild(view, "recordingLayout").visible)
        var stop = findChild(view, "stopButton")
        compare(stop.text, data.stop)
        compare(stop.enabled, data.enabled)
        compare(findChild(view, "notesLabel").text, data.language === "english" ? "Rough notes" : "메모")
        verify(findChild(view, "recordingDot").visible)
        // The toggle is not shown while recording.
        verify(!findChild(view, "systemAudioToggle").visible)
        mouseClick(stop)
        compare(view.actions.stops, data.enabled ? 1 : 0)
    }

    function test_layoutFollowsThePhase() {
        var view = makeView("english", 0)
        view.coordinator.phase = 1
        verify(findChild(view, "recordingLayout").visible)
        view.coordinator.phase = 0
        verify(findChild(view, "startLayout").visible)
        verify(!findChild(view, "recordingLayout").visible)
    }

    function test_elapsedTimeOnlyWithAStart() {
        var view = makeView("english", 1)
        var elapsed = findChild(view, "elapsedLabel")
        verify(!elapsed.visible)
        verify(findChild(view, "stopButton").visible)
        view.coordinator.startedAt = new Date(Date.now() - 65 * 1000)
        verify(elapsed.visible)
        tryVerify(function() { return /^1:0[5-9]$/.test(elapsed.text) }, 5000, elapsed.text)
    }

    function test_elapsedText_data() {
        return [
            {tag: "zero", seconds: 0, text: "0:00"},
            {tag: "seconds", seconds: 9, text: "0:09"},
            {tag: "minutes", seconds: 754, text: "12:34"},
            {tag: "hours", seconds: 3723, text: "1:02:03"},
            {tag: "start in the future", seconds: -5, text: "0:00"},
        ]
    }
    function test_elapsedText(data) {
        var view = makeView("english", 1)
        var from = new Date(2026, 0, 1, 9, 0, 0)
        compare(view.elapsedText(from, from.getTime() + data.seconds * 1000), data.text)
    }

    function test_rows_data() {
        return [
            {tag: "microphone final", channel: "microphone", volatile: false, symbol: "person.fill", colour: Theme.ovikSky, opacity: 1.0},
            {tag: "microphone partial", channel: "microphone", volatile: true, symbol: "person.fill", colour: Theme.ovikSky, opacity: 0.45},
            {tag: "system audio", channel: "systemAudio", volatile: false, symbol: "person.2.fill", colour: Theme.systemOrange, opacity: 1.0},
            {tag: "mixed", channel: "mixed", volatile: true, symbol: "person.2.fill", colour: Theme.systemOrange, opacity: 0.45},
        ]
    }
    function test_rows(data) {
        var view = makeView("english", 1)
        view.coordinator.liveTranscript = [
            {id: "a", channel: data.channel, text: "hello there", start: 0, end: 1, isVolatile: data.volatile}]
        var list = findChild(view, "liveTranscript")
        tryCompare(list, "count", 1)
        tryVerify(function() { return findChild(list, "liveSegmentRow") !== null })
        var row = findChild(list, "liveSegmentRow")
        var icon = findChild(row, "segmentIcon")
        compare(icon.symbol, data.symbol)
        verify(Qt.colorEqual(icon.color, data.colour))
        compare(findChild(row, "segmentText").text, "hello there")
        tryCompare(findChild(row, "segmentText"), "opacity", data.opacity)
    }

    // Without a live transcript on this computer the pane says why in one
    // line above the (empty) transcript, with no alert; rows still list below.
    function test_liveNoticeLine() {
        var view = makeView("english", 1)
        var line = findChild(view, "liveNotice")
        var list = findChild(view, "liveTranscript")
        verify(!line.visible)
        compare(list.y, 0)
        view.coordinator.liveNotice = "Live transcription of Korean isn't available on this computer."
        tryVerify(function() { return line.visible })
        compare(line.text, "Live transcription of Korean isn't available on this computer.")
        verify(list.y >= line.y + line.height)
        verify(!findChild(view, "errorAlert").opened)
        view.coordinator.liveTranscript = [
            {id: "a", channel: "microphone", text: "hello there", start: 0, end: 1, isVolatile: false}]
        tryCompare(list, "count", 1)
        view.coordinator.liveNotice = ""
        tryVerify(function() { return !line.visible })
        compare(list.y, 0)
    }

    function test_emptyTranscriptNeverScrolls() {
        var view = makeView("english", 1)
        var list = findChild(view, "liveTranscript")
        compare(list.count, 0)
        var y = list.contentY
        view.coordinator.liveTranscript = []
        wait(0)
        compare(list.contentY, y)
    }

    // The recording layout in columns from roomy to the narrowest the home
    // window gives it: the stop button, the transcript and the notes all lie
    // inside the screen, side by side, none under another.
    function test_recordingLayoutFitsItsColumn_data() {
        return [
            { tag: "roomy", width: 760, language: "english" },
            { tag: "just side by side", width: 621, language: "english" },
            { tag: "just too narrow for that", width: 620, language: "english" },
            { tag: "narrow", width: 379, language: "english" },
            { tag: "narrow korean", width: 379, language: "korean" },
        ]
    }
    function test_recordingLayoutFitsItsColumn(data) {
        OvikLanguage.setChoiceRaw(data.language)
        var coordinator = createTemporaryObject(coordinatorComponent, testCase, {phase: 1, startedAt: new Date()})
        var actions = createTemporaryObject(actionsComponent, testCase)
        var view = createTemporaryObject(sizedViewComponent, root,
                                         {coordinator: coordinator, actions: actions, width: data.width, height: 600})
        function box(name) {
            var item = findChild(view, name)
            verify(item !== null, name)
            var p = item.mapToItem(view, 0, 0)
            return {left: p.x, top: p.y, right: p.x + item.width, bottom: p.y + item.height}
        }
        waitForRendering(view)
        var stop = box("stopButton"), elapsed = box("elapsedLabel")
        var transcript = box("liveTranscript"), notes = box("notesEditor")
        for (var b of [stop, elapsed, transcript, notes]) {
            verify(b.left >= 0 && b.right <= data.width + 0.5, JSON.stringify(b))
            verify(b.bottom <= 600 + 0.5, JSON.stringify(b))
        }
        verify(elapsed.right <= stop.left, "the clock runs under the stop button")
        verify(transcript.right <= notes.left, "the notes lie over the transcript")
        verify(transcript.right - transcript.left >= 150)
        verify(notes.right - notes.left >= 120)
    }

    function test_newWordsOfTheLastRowScrollIntoView() {
        var view = makeView("english", 1)
        var list = findChild(view, "liveTranscript")
        var rows = []
        for (var i = 0; i < 60; ++i)
            rows.push({id: "s" + i, channel: "microphone", text: "segment " + i, start: i, end: i + 1, isVolatile: false})
        view.coordinator.liveTranscript = rows
        tryCompare(list, "count", 60)
        tryVerify(function() { return list.atYEnd }, 5000)
    }

    function test_notesAreTheRecordersBothWays() {
        var view = makeView("english", 1)
        var editor = findChild(view, "notesEditor")
        view.coordinator.roughNotes = "budget"
        compare(editor.text, "budget")
        editor.forceActiveFocus()
        editor.cursorPosition = editor.length
        keyClick(Qt.Key_X)
        compare(view.coordinator.roughNotes, "budgetx")
    }

    function test_errorAlert_data() {
        return [
            {tag: "idle english", language: "english", phase: 0, title: "Recording error", ok: "OK"},
            {tag: "recording korean", language: "korean", phase: 1, title: "녹음 오류", ok: "확인"},
        ]
    }
    function test_errorAlert(data) {
        var view = makeView(data.language, data.phase)
        var alert = findChild(view, "errorAlert")
        verify(!alert.opened)
        view.coordinator.errorMessage = "The microphone is busy."
        tryVerify(function() { return alert.opened })
        compare(alert.title, data.title)
        compare(findChild(alert.contentItem, "errorText").text, "The microphone is busy.")
        var ok = findChild(alert.footer, "errorOkButton")
        compare(ok.text, data.ok)
        mouseClick(ok)
        compare(view.coordinator.errorMessage, "")
        tryVerify(function() { return !alert.visible })
        if (data.phase === 0) {
            // The start button works again.
            mouseClick(findChild(view, "startButton"))
            compare(view.actions.starts, 1)
        }
    }

    function test_savedRecordingIsHandedOn() {
        var view = makeView("english", 1)
        var session = {name: "saved"}
        view.actions.saved(session)
        compare(savedSpy.count, 1)
        compare(savedSpy.signalArguments[0][0].name, "saved")
    }
}
}
