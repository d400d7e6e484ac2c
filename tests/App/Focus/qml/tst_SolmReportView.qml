import QtQuick
import QtTest
import Ovik
import Ovik.Focus

Item {
    id: root
    width: 560
    height: 560

    TestCase {
        name: "SolmReportView"
        when: windowShown

        Component { id: reportComponent; SolmReportView { width: 560; height: 560 } }

        function cleanupTestCase() { OvikLanguage.setChoiceRaw("korean") }

        function test_sample_data() {
            return [
                { tag: "english", lang: "english", title: "SOLM Report", needs: "· 2 items need your call",
                  handled: "· OVIK absorbed 2 interruptions", minutes: "SOLM ", cleared: "Everything that needed a response is cleared." },
                { tag: "korean", lang: "korean", title: "SOLM 리포트", needs: "· 당신 판단이 필요한 것 2건",
                  handled: "· OVIK가 흡수한 방해 2건", minutes: "SOLM ", cleared: "답이 필요한 건 다 정리됐어요." },
            ]
        }

        function test_sample(data) {
            OvikLanguage.setChoiceRaw(data.lang)
            SolmEngine.loadSampleReport()
            const report = createTemporaryObject(reportComponent, root)
            verify(report)
            compare(findChild(report, "reportTitle").text, data.title)
            compare(findChild(report, "counter").text, "1 / 2")
            compare(findChild(report, "attentionLine").text, data.needs)
            compare(findChild(report, "handledLine").text, data.handled)
            verify(findChild(report, "minutesLine").text.indexOf(data.minutes) === 0)
            verify(findChild(report, "viewHandled").visible)
            waitForRendering(report)
            grabImage(report).save("solm-report-" + data.tag + ".png")  // beside the test program

            // The recommended choice of the first card: approved, the next card.
            const first = SolmEngine.attention[0].choices[0]
            mouseClick(findChild(report, "choice_" + first.label))
            compare(SolmEngine.attention.length, 1)
            compare(findChild(report, "counter").text, "1 / 1")
            const second = SolmEngine.attention[0].choices[1]
            mouseClick(findChild(report, "choice_" + second.label))
            compare(SolmEngine.attention.length, 0)
            verify(findChild(report, "clearedState").visible)
            verify(!findChild(report, "attentionCard").visible)
            verify(!findChild(report, "attentionLine").visible)
            verify(!findChild(report, "viewHandled").visible)

            // Close lowers the engine's flag.
            verify(SolmEngine.showReport)
            mouseClick(findChild(report, "closeButton"))
            verify(!SolmEngine.showReport)
        }

        function test_lookLaterAndViewHandled() {
            OvikLanguage.setChoiceRaw("english")
            SolmEngine.loadSampleReport()
            const report = createTemporaryObject(reportComponent, root)
            mouseClick(findChild(report, "lookLater"))
            compare(findChild(report, "counter").text, "2 / 2")
            mouseClick(findChild(report, "viewHandled"))
            verify(findChild(report, "clearedState").visible)
            compare(findChild(report, "handledTitle").text, "OVIK handled (2)")
            verify(!findChild(report, "nothingHandled").visible)
        }
    }
}
