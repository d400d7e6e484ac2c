import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Recording

Item {
    id: root
    width: 560
    height: 720

TestCase {
    id: testCase
    name: "ParticipantPrepView"
    when: windowShown

    Component {
        id: prepComponent
        ParticipantPrep {}
    }
    Component {
        id: viewComponent
        ParticipantPrepView {
            width: 480
        }
    }
    SignalSpy { id: startSpy; signalName: "start" }
    SignalSpy { id: cancelSpy; signalName: "cancel" }

    // The preparations outlive the views that show them, as the hub's does.
    property var preps: []

    function makeView(language, label) {
        OvikLanguage.setChoiceRaw(language)
        var prep = prepComponent.createObject(testCase)
        preps.push(prep)
        var view = createTemporaryObject(viewComponent, root, {prep: prep, meetingLabel: label, ownerName: "Me"})
        verify(view !== null)
        startSpy.target = view
        startSpy.clear()
        cancelSpy.target = view
        cancelSpy.clear()
        return view
    }

    function test_title_data() {
        return [
            {tag: "english with label", language: "english", label: "Zoom", title: "Zoom meeting — who's here?"},
            {tag: "english without label", language: "english", label: "", title: "Who's here?"},
            {tag: "korean with label", language: "korean", label: "Teams", title: "Teams 회의 — 누가 있나요?"},
            {tag: "korean without label", language: "korean", label: "", title: "누가 있나요?"},
        ]
    }
    function test_title(data) {
        var view = makeView(data.language, data.label)
        compare(findChild(view, "prepTitle").text, data.title)
        compare(findChild(view, "skipButton").text, data.language === "english" ? "Skip and record" : "건너뛰고 녹음")
        compare(findChild(view, "startButton").text, data.language === "english" ? "Start recording" : "녹음 시작")
        compare(findChild(view, "fromCalendarButton").text, data.language === "english" ? "From calendar" : "캘린더에서")
        compare(findChild(view, "fromScreenButton").text, data.language === "english" ? "From meeting screen" : "회의 화면에서")
        compare(findChild(view, "nameField").placeholderText, data.language === "english"
                ? "Type a name and press return (commas for several)" : "이름 입력 후 return (쉼표로 여러 명)")
    }

    function test_chipsAppearWithParticipantsAndRemoveThem() {
        var view = makeView("english", "")
        var chips = findChild(view, "participantChips")
        verify(!chips.visible)  // no empty row
        view.prep.draft = "Kim, Lee"
        view.prep.commitDraft()
        tryVerify(function() { return chips.visible })
        waitForItemPolished(chips)
        var names = []
        for (var i = 0; i < chips.children.length; ++i) {
            var name = findChild(chips.children[i], "chipName")
            if (name)
                names.push(name.text)
        }
        compare(names, ["Kim", "Lee"])
        var remove = findChild(chips.children[0], "removeButton")
        mouseClick(remove)
        compare(view.prep.participantCount, 1)
        compare(view.prep.participants[0].name, "Lee")
    }

    function test_originSymbolsAndStatus() {
        var view = makeView("english", "")
        view.prep.draft = "Kim"
        view.prep.commitDraft()
        var chips = findChild(view, "participantChips")
        tryVerify(function() { return findChild(chips, "originSymbol") !== null })
        compare(findChild(chips, "originSymbol").symbol, "keyboard")
        verify(!findChild(view, "statusText").visible)
        verify(!findChild(view, "eventTitleRow").visible)
    }

    function test_pullRowIsDisabledWhilePulling() {
        var view = makeView("english", "")
        var row = findChild(view, "pullRow")
        verify(row.enabled)
        verify(!findChild(view, "pullSpinner").visible)
        view.prep.isPulling = true
        verify(!row.enabled)
        verify(findChild(view, "pullSpinner").visible)
        // The rest stays usable.
        verify(findChild(view, "nameField").enabled)
        verify(findChild(view, "startButton").enabled)
        verify(findChild(view, "cancelButton").enabled)
        view.prep.isPulling = false
        verify(row.enabled)
    }

    function test_startAndSkipCommitTheDraftFirst_data() {
        return [{tag: "start", button: "startButton"}, {tag: "skip", button: "skipButton"}]
    }
    function test_startAndSkipCommitTheDraftFirst(data) {
        var view = makeView("english", "Zoom")
        var names = []
        view.start.connect(function() {
            for (var i = 0; i < view.prep.participants.length; ++i)
                names.push(view.prep.participants[i].name)
        })
        var field = findChild(view, "nameField")
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        compare(view.prep.draft, "a")
        view.prep.draft = "Kim, Lee"
        mouseClick(findChild(view, data.button))
        compare(startSpy.count, 1)
        compare(names, ["Kim", "Lee"])
        compare(view.prep.draft, "")
    }

    function test_returnInTheFieldCommitsOnly() {
        var view = makeView("english", "")
        var field = findChild(view, "nameField")
        field.forceActiveFocus()
        view.prep.draft = "Park"
        keyClick(Qt.Key_Return)
        compare(view.prep.participantCount, 1)
        compare(startSpy.count, 0)
    }

    function test_cancel() {
        var view = makeView("english", "")
        view.prep.draft = "Kim"
        mouseClick(findChild(view, "cancelButton"))
        compare(cancelSpy.count, 1)
        compare(startSpy.count, 0)
        compare(view.prep.participantCount, 0)
    }
}
}
