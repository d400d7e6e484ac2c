import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Ovik
import Ovik.Onboarding

// Three questions, one at a time: pace, tone, focus. Each answer is saved
// at once and the next question follows a moment later. From the keyboard:
// Tab or the arrow keys move between the answers, Space or Return picks the
// one with the focus, and the digits 1 to 4 pick by position.
Item {
    id: interview
    objectName: "interviewScene"
    property HatchOnboardingController story

    readonly property int question: story ? story.question : 0
    readonly property string questionTitle: {
        switch (Math.min(question, 2)) {
        case 0: return OvikLanguage.pick("일을 어떻게 처리하는 편이에요?", "How do you like work handled?")
        case 1: return OvikLanguage.pick("어떻게 말해줬으면 해요?", "How should it talk to you?")
        default: return OvikLanguage.pick("가장 먼저 맡기고 싶은 건?", "What should it take off your plate first?")
        }
    }
    // The choices of the question on show: value, title, subtitle, symbol.
    readonly property var choices: {
        switch (Math.min(question, 2)) {
        case 0: return [
            { value: "careful", symbol: "magnifyingglass", subtitle: "",
              title: OvikLanguage.pick("신중히 검토한다 — 실수는 비싸다", "Review carefully — mistakes are expensive") },
            { value: "steady", symbol: "list.bullet.rectangle.fill", subtitle: "",
              title: OvikLanguage.pick("정리부터 한다 — 기록이 먼저", "Organize first — the record comes first") },
            { value: "swift", symbol: "bolt.fill", subtitle: "",
              title: OvikLanguage.pick("바로 실행한다 — 속도가 생명", "Act first — speed is life") },
        ]
        case 1: return [
            { value: "formal", symbol: "quote.bubble",
              title: OvikLanguage.pick("깍듯한 존댓말", "Formal and polished"),
              subtitle: OvikLanguage.pick("「확인 후 정리해 회신드리겠습니다.」", "“I'll review, organize, and get back to you.”") },
            { value: "warm", symbol: "quote.bubble",
              title: OvikLanguage.pick("친근한 존댓말", "Friendly and warm"),
              subtitle: OvikLanguage.pick("「확인해서 정리해둘게요!」", "“I'll check and tidy it up for you!”") },
            { value: "plain", symbol: "quote.bubble",
              title: OvikLanguage.pick("짧고 담백하게", "Short and plain"),
              subtitle: OvikLanguage.pick("「확인 후 회신드립니다.」", "“Reviewing. Will reply.”") },
        ]
        default: return [
            { value: "meetings", symbol: "waveform", subtitle: "",
              title: OvikLanguage.pick("회의를 대신 기억해줘", "Remember my meetings for me") },
            { value: "flow", symbol: "moon.zzz.fill", subtitle: "",
              title: OvikLanguage.pick("내 몰입을 지켜줘", "Guard my focus") },
            { value: "memory", symbol: "brain.head.profile", subtitle: "",
              title: OvikLanguage.pick("나에 대해 알아가줘", "Get to know me") },
            { value: "day", symbol: "sun.horizon.fill", subtitle: "",
              title: OvikLanguage.pick("내 하루를 정리해줘", "Make sense of my day") },
        ]
        }
    }
    readonly property string answer: {
        if (!story)
            return ""
        switch (Math.min(question, 2)) {
        case 0: return story.pace
        case 1: return story.tone
        default: return story.focus
        }
    }

    // The answer the keyboard starts on: the chosen one, else the first.
    function firstControl() {
        const count = chips.count
        for (let i = 0; i < count; ++i) {
            const chip = chips.itemAt(i)
            if (chip && chip.selected)
                return chip
        }
        return count > 0 ? chips.itemAt(0) : null
    }
    function chipIndex(item) {
        for (let i = 0; i < chips.count; ++i)
            if (chips.itemAt(i) === item)
                return i
        return -1
    }
    function moveFocus(step) {
        const count = chips.count
        if (count === 0)
            return
        const at = chipIndex(Window.activeFocusItem)
        const next = at < 0 ? 0 : (at + step + count) % count
        chips.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onUpPressed: moveFocus(-1)
    Keys.onDownPressed: moveFocus(1)
    Keys.onPressed: (event) => {
        const digit = event.key - Qt.Key_1
        if (event.modifiers === Qt.NoModifier && digit >= 0 && digit < choices.length) {
            event.accepted = true
            story.answer(choices[digit].value)
        }
    }
    // A new question's answers take the keyboard the way the scene's did.
    signal questionShown()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 720)
        spacing: 26

        StepDots {
            objectName: "stepDots"
            Layout.alignment: Qt.AlignHCenter
            count: 3
            index: interview.question
        }

        ColumnLayout {
            id: block
            objectName: "questionBlock"
            Layout.alignment: Qt.AlignHCenter
            spacing: 20

            Text {
                textFormat: Text.PlainText
                objectName: "questionTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: interview.questionTitle
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 520
                Layout.maximumWidth: 520
                spacing: 10
                Repeater {
                    id: chips
                    model: interview.choices
                    ChoiceChip {
                        required property var modelData
                        objectName: "choice_" + modelData.value
                        Layout.fillWidth: true
                        title: modelData.title
                        subtitle: modelData.subtitle
                        symbol: modelData.symbol
                        selected: interview.answer === modelData.value
                        onClicked: interview.story.answer(modelData.value)
                    }
                }
            }
        }
    }

    // A new question slides in from the trailing edge while fading in.
    onQuestionChanged: {
        slideIn.restart()
        Qt.callLater(interview.questionShown)
    }
    ParallelAnimation {
        id: slideIn
        NumberAnimation { target: block; property: "opacity"; from: 0; to: 1; duration: 400; easing.type: Easing.OutCubic }
        NumberAnimation { target: blockShift; property: "x"; from: 60; to: 0; duration: 450; easing.type: Easing.OutBack; easing.overshoot: 0.5 }
    }
    Translate { id: blockShift }
    Component.onCompleted: block.transform = [blockShift]
}
