import QtQuick
import QtTest
import Ovik
import Ovik.Companion

TestCase {
    id: testCase
    name: "Skills"
    when: windowShown
    visible: true
    width: 900
    height: 900

    Component { id: skillsComponent; SkillsView { width: 860; height: 860 } }

    SignalSpy { id: trySpy; signalName: "tryPrompt" }

    // Scrolls the view until the item is on screen, for a click.
    function reveal(view, item) {
        const flick = findChild(view, "scroll").contentItem
        const y = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height))
        wait(50)
    }

    function cleanup() {
        OvikLanguage.setChoiceRaw("english")
    }

    function test_cardsInBothLanguages_data() {
        return [
            { tag: "english", language: "english", awake: "Awake", locked: "Needs Anthropic key · Settings",
              gmail: "Connect Gmail · Connectors", name: "Hand off to-dos",
              prompt: "Create a to-do to review the IR deck draft by tomorrow morning" },
            { tag: "korean", language: "korean", awake: "깨어 있음", locked: "Anthropic 키 필요 · 설정",
              gmail: "Gmail 연결 필요 · 커넥터", name: "할 일 맡기기",
              prompt: "내일 오전까지 IR 덱 초안 다시 보기 할 일 만들어줘" },
        ]
    }

    function test_cardsInBothLanguages(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const view = createTemporaryObject(skillsComponent, testCase)
        verify(view !== null)
        const ids = ["brain", "ears", "diarize", "eyes", "todo", "web", "notes", "browser", "gmail", "calendar"]
        for (const id of ids)
            verify(findChild(view, "skillCard_" + id) !== null, id)

        const todo = findChild(view, "skillCard_todo")
        compare(findChild(todo, "skillName").text, data.name)
        compare(findChild(todo, "statusLine").text, data.awake)
        compare(findChild(todo, "tryButton").visible, true)
        compare(findChild(todo, "skillSymbol").symbol, "checklist")

        const brain = findChild(view, "skillCard_brain")
        compare(findChild(brain, "statusLine").text, data.locked)
        compare(findChild(brain, "tryButton").visible, false)
        compare(findChild(brain, "skillSymbol").symbol, "lock.fill")
        compare(findChild(findChild(view, "skillCard_gmail"), "statusLine").text, data.gmail)
        compare(findChild(findChild(view, "skillCard_browser"), "tryButton").visible, false)

        trySpy.target = view
        trySpy.clear()
        reveal(view, todo)
        mouseClick(findChild(todo, "tryButton"))
        compare(trySpy.count, 1)
        compare(trySpy.signalArguments[0][0], data.prompt)
    }

    function test_levelLineAndStrip() {
        const view = createTemporaryObject(skillsComponent, testCase)
        verify(findChild(view, "levelLine").text.startsWith("Lv.1 · "))
        compare(findChild(view, "levelText").text, "Lv.1")
        compare(findChild(view, "levelXpText").text, "0/120 XP")
        compare(findChild(view, "levelFill").width, 0)
    }
}
