import QtQuick
import QtTest
import Ovik
import Ovik.Focus

Item {
    id: root
    width: 700
    height: 900

    TestCase {
        name: "VitalsView"
        when: windowShown

        Component { id: viewComponent; VitalsView { width: 700; height: 900 } }

        function cleanupTestCase() { OvikLanguage.setChoiceRaw("korean") }

        // No stored day: the empty states of every card.
        function test_emptyState_data() {
            return [
                { tag: "english", lang: "english", caption: "Readiness", link: "Apple Health comes through your iPhone",
                  sleep: "No sleep recorded last night. Sleep with your Apple Watch on and it lands here the next morning.",
                  advice: "Get advice now", recovered: "What OVIK did" },
                { tag: "korean", lang: "korean", caption: "몰입 준비도", link: "Apple 건강은 아이폰이 이어줘요",
                  sleep: "어젯밤 수면 기록이 없어요. 애플워치를 차고 자면 다음 날 아침 여기에 들어옵니다.",
                  advice: "지금 조언 받기", recovered: "OVIK가 해낸 것" },
            ]
        }
        function test_emptyState(data) {
            OvikLanguage.setChoiceRaw(data.lang)
            const view = createTemporaryObject(viewComponent, root)
            verify(view)
            compare(findChild(view, "ringNumber").text, "—")
            compare(findChild(view, "ringCaption").text, data.caption)
            verify(findChild(view, "emptyReasons").visible)
            compare(findChild(view, "healthLinkTitle").text, data.link)
            compare(findChild(view, "sleepEmpty").text, data.sleep)
            compare(findChild(view, "mealIntake").text, "0")
            verify(findChild(view, "goldenEmpty").visible)
            verify(!findChild(view, "goldenChart").visible)
            verify(!findChild(view, "measureResult").visible)
            compare(findChild(view, "adviceButtonText").text, data.advice)
            verify(findChild(view, "step_1"))
            verify(!findChild(view, "trackingOffNotice").visible)
            // Part 5, between the score tiles and the measurement: what OVIK
            // did, which invites a first SOLM while the week is empty.
            const recovered = findChild(view, "recoveredTimeCard")
            verify(recovered, "no recovered-time card")
            verify(findChild(recovered, "recoveredInvitation").visible)
            compare(findChild(recovered, "recoveredHeader").text, data.recovered)
            verify(!findChild(recovered, "recoveredHeadline").parent.visible)
            const top = (name) => findChild(view, name).mapToItem(view, 0, 0).y
            verify(top("tile_bolt.heart") < recovered.mapToItem(view, 0, 0).y)
            verify(recovered.mapToItem(view, 0, 0).y < top("measureSection"))
            waitForRendering(view)
            grabImage(view).save("vitals-empty-" + data.tag + ".png")  // beside the test program
        }

        function test_measureLength() {
            OvikLanguage.setChoiceRaw("english")
            const view = createTemporaryObject(viewComponent, root)
            verify(findChild(view, "measureExplanation").text.indexOf("for 3 minutes") > 0)
            findChild(view, "length_60").clicked()
            compare(view.measureSeconds, 60)
            verify(findChild(view, "measureExplanation").text.indexOf("for 1 minute ") > 0)
        }

        function test_adviceWithoutKeyShowsTheStatus() {
            OvikLanguage.setChoiceRaw("english")
            const view = createTemporaryObject(viewComponent, root)
            // Below the fold: pressed through its signal.
            findChild(view, "adviceButton").clicked()
            tryVerify(function() { return findChild(view, "statusNotice").visible })
            compare(VitalsEngine.statusMessage, "An Anthropic API key is needed — add one in Settings.")
        }
    }
}
