import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Recording

Item {
    id: root
    width: 640
    height: 720

TestCase {
    id: testCase
    name: "ParticipantsCard"
    when: windowShown

    Component {
        id: cardComponent
        ParticipantsCard {
            width: 600
        }
    }
    SignalSpy { id: speakerSpy; signalName: "saveSpeaker" }
    SignalSpy { id: onlySpy; signalName: "addParticipantOnly" }

    function makeCard(language, participants, speakers) {
        OvikLanguage.setChoiceRaw(language)
        var card = createTemporaryObject(cardComponent, root, {participants: participants, speakerNames: speakers})
        verify(card !== null)
        speakerSpy.target = card
        speakerSpy.clear()
        onlySpy.target = card
        onlySpy.clear()
        return card
    }

    function chips(card, name) {
        var out = []
        var row = findChild(card, "participantRow")
        function walk(item) {
            for (var i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === name)
                    out.push(item.children[i])
                walk(item.children[i])
            }
        }
        walk(row)
        return out
    }

    function test_emptyListShowsNoSpeakers_data() {
        return [{tag: "english", language: "english", text: "No speakers yet", title: "Participants",
                 pull: "Pull attendees from your calendar"},
                {tag: "korean", language: "korean", text: "아직 화자가 없어요", title: "참가자",
                 pull: "캘린더에서 참석자 가져오기"}]
    }
    function test_emptyListShowsNoSpeakers(data) {
        var card = makeCard(data.language, [], [])
        verify(findChild(card, "noSpeakers").visible)
        compare(findChild(card, "noSpeakers").text, data.text)
        compare(findChild(card, "cardTitle").text, data.title)
        compare(findChild(card, "pullAttendeesButton").text, data.pull)
        verify(!findChild(card, "participantRow").visible)
        verify(!findChild(card, "suggestionSection").visible)
    }

    function test_chipsShowNamesColoursAndEnvelopes() {
        var card = makeCard("english", [{name: "Kim", email: "kim@example.com", isSegmentSpeaker: true},
                                        {name: "Lee", email: null, isSegmentSpeaker: false}], ["Kim", "Lee"])
        var list = chips(card, "participantChip")
        compare(list.length, 2)
        compare(findChild(list[0], "chipName").text, "Kim")
        verify(findChild(list[0], "envelope").visible)
        verify(!findChild(list[1], "envelope").visible)
        compare(findChild(list[0], "nameDot").color, Qt.color(Theme.ovikNameColors[(75 + 105 + 109) % 8]))
    }

    function test_popoverSavesAnExistingSpeaker() {
        var card = makeCard("english", [{name: "Speaker 1", email: null, isSegmentSpeaker: true}], ["Speaker 1"])
        mouseClick(chips(card, "participantChip")[0])
        verify(card.controller.hasEditRequest)
        var popover = null
        tryVerify(function() { popover = findChild(card.popup.contentItem, "speakerAssignmentPopover"); return popover !== null })
        compare(findChild(popover, "popoverTitle").text, "Assign speaker")
        verify(!findChild(popover, "speakerPicker").parent.visible)  // no picker for a known speaker
        var name = findChild(popover, "nameField")
        var save = findChild(popover, "saveButton")
        compare(name.text, "Speaker 1")
        popover.name = "   "
        verify(!save.enabled)
        popover.name = " Kim "
        popover.email = "kim@example.com"
        verify(save.enabled)
        mouseClick(save)
        compare(speakerSpy.count, 1)
        compare(speakerSpy.signalArguments[0][0], "Speaker 1")
        compare(speakerSpy.signalArguments[0][1], "Kim")
        compare(speakerSpy.signalArguments[0][2], "kim@example.com")
        verify(!card.controller.hasEditRequest)
    }

    function test_cancelLeavesEverything() {
        var card = makeCard("korean", [{name: "Lee", email: null, isSegmentSpeaker: false}], [])
        mouseClick(chips(card, "participantChip")[0])
        var popover = null
        tryVerify(function() { popover = findChild(card.popup.contentItem, "speakerAssignmentPopover"); return popover !== null })
        compare(findChild(popover, "popoverTitle").text, "화자 지정")
        compare(findChild(popover, "cancelButton").text, "취소")
        compare(findChild(popover, "saveButton").text, "저장")
        mouseClick(findChild(popover, "cancelButton"))
        verify(!card.controller.hasEditRequest)
        compare(speakerSpy.count + onlySpy.count, 0)
    }

    function test_suggestionPickerOffersParticipantOnlyFirst() {
        var card = makeCard("english", [], [])
        var request = {id: "00000000-0000-0000-0000-000000000001", kind: "suggestion", oldName: "",
                       attendeeEmail: "guest@example.com", attendeeName: null, name: "guest@example.com",
                       email: "guest@example.com", selectedSpeakerName: null}
        var popover = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Ovik/Recording/SpeakerAssignmentPopover.qml"),
                                            root, {request: request, speakerNames: []})
        verify(popover !== null)
        var picker = findChild(popover, "speakerPicker")
        verify(picker.parent.visible)
        compare(picker.count, 1)
        compare(picker.currentText, "Add as participant only")
        var saved = []
        popover.save.connect(function(edited) { saved.push(edited) })
        popover.email = ""
        mouseClick(findChild(popover, "saveButton"))
        compare(saved.length, 1)
        card.controller.saveFromView(saved[0])  // no address: nothing to report
        compare(onlySpy.count + speakerSpy.count, 0)
    }
}
}
