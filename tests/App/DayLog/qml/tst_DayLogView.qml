import QtQuick
import QtTest
import Ovik
import Ovik.DayLog

// The day page with the day log off and on, in both languages, on a home of
// its own with nothing recorded yet.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: pageComponent
        DayLogView { anchors.fill: parent }
    }

    TestCase {
        name: "DayLogView"
        when: windowShown

        function cleanup() { DayLogEngine.setEnabled(false) }

        function find(page, name) {
            const found = findChild(page, name)
            verify(found !== null, name)
            return found
        }

        function test_statusAndEmptyCards_data() {
            return [
                { tag: "korean", language: "korean", timeline: "아직 오늘 기록된 앱 전환이 없습니다.",
                  snapshots: "아직 저장된 스냅샷이 없습니다.", wrapUps: "아직 저장된 하루 정리가 없습니다.",
                  count: "0장", turnOn: "켜기", wrapUp: "오늘 정리하기",
                  date: /^\d{4}년 \d{1,2}월 \d{1,2}일 \([월화수목금토일]\)$/ },
                { tag: "english", language: "english", timeline: "No app switches recorded today yet.",
                  snapshots: "No snapshots saved yet.", wrapUps: "No daily wrap-ups saved yet.",
                  count: "0 shots", turnOn: "Turn on", wrapUp: "Wrap up today",
                  date: /^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{1,2}, \d{4}$/ },
            ]
        }
        function test_statusAndEmptyCards(data) {
            OvikLanguage.setChoiceRaw(data.language)
            DayLogEngine.setEnabled(false)
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            // Off: the pill reads Korean in every language, with the switch beside it.
            compare(find(page, "dayStatusText").text, "꺼짐")
            const turnOn = find(page, "dayTurnOn")
            verify(turnOn.visible)
            compare(turnOn.text, data.turnOn)
            compare(find(page, "dayWrapUp").text, data.wrapUp)
            verify(data.date.test(find(page, "dayDate").text), find(page, "dayDate").text)
            compare(find(page, "dayTimelineEmpty").text, data.timeline)
            compare(find(page, "daySnapshotsEmpty").text, data.snapshots)
            compare(find(page, "dayWrapUpsEmpty").text, data.wrapUps)
            compare(find(page, "daySnapshotCount").text, data.count)
            verify(!find(page, "dayStatusMessage").visible)

            // "Turn on" switches the day log on: the pill says so and the switch goes.
            mouseClick(turnOn)
            tryCompare(find(page, "dayStatusText"), "text", "기록 중")
            verify(!find(page, "dayTurnOn").visible)
            verify(DayLogEngine.isEnabled)
        }
    }
}
