import QtQuick
import QtTest
import Ovik
import Ovik.Focus

Item {
    id: root
    width: 640
    height: 300

    TestCase {
        name: "FocusWidgets"
        when: windowShown

        Component { id: ringComponent; FocusRing { width: 100; height: 100; lineWidth: 8; trackOpacity: 0.1 } }
        Component { id: tileComponent; VitalsStatTile { width: 180; title: "Readiness"; caption: "Not measured yet"; systemImage: "bolt.heart" } }
        Component { id: chartComponent; FocusWindowChart { width: 600 } }

        function sameColor(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01
                && Math.abs(a.a - b.a) < 0.01
        }

        function test_bands_data() {
            return [
                { tag: "80", v: 80, c: Qt.rgba(0.32, 0.91, 0.90, 1) },
                { tag: "79", v: 79, c: Qt.rgba(0.42, 0.88, 0.62, 1) },
                { tag: "65", v: 65, c: Qt.rgba(0.42, 0.88, 0.62, 1) },
                { tag: "50", v: 50, c: Qt.rgba(0.98, 0.82, 0.36, 1) },
                { tag: "49", v: 49, c: Qt.rgba(0.98, 0.60, 0.30, 1) },
                { tag: "35", v: 35, c: Qt.rgba(0.98, 0.60, 0.30, 1) },
                { tag: "34", v: 34, c: Qt.rgba(0.95, 0.26, 0.21, 1) },
                { tag: "absent", v: null, c: Qt.rgba(1, 1, 1, 0.25) },
            ]
        }
        function test_bands(data) {
            verify(sameColor(VitalsStyle.scoreColor(data.v), data.c))
        }

        function test_stressBands() {
            verify(sameColor(VitalsStyle.stressColor(20), VitalsStyle.teal))
            verify(sameColor(VitalsStyle.stressColor(21), VitalsStyle.green))
            verify(sameColor(VitalsStyle.stressColor(66), VitalsStyle.red))
            verify(sameColor(VitalsStyle.stressColor(null), VitalsStyle.absent))
        }

        function test_ring() {
            const zero = createTemporaryObject(ringComponent, root, { score: 0 })
            tryCompare(zero, "fraction", 0.02)
            verify(sameColor(zero.ringColor, VitalsStyle.red))
            const full = createTemporaryObject(ringComponent, root, { score: 100 })
            tryCompare(full, "fraction", 1)
            verify(sameColor(full.ringColor, VitalsStyle.teal))
            const none = createTemporaryObject(ringComponent, root, { score: null, isLive: true })
            verify(!none.hasScore)
            compare(none.fraction, 0)
            // Live with reduced motion: no breathing, quiet glow.
            const still = createTemporaryObject(ringComponent, root, { score: 70, isLive: true, reduceMotion: true })
            verify(!still.breathing)
            compare(still.glowOpacity, 0.35)
            compare(still.glowRadius, 6)
            still.reduceMotion = false
            verify(still.breathing)
            tryVerify(function() { return still.glowOpacity > 0.4 }, 5000)
        }

        function test_tile() {
            const empty = createTemporaryObject(tileComponent, root, { score: null })
            compare(findChild(empty, "tileScore").text, "—")
            verify(!findChild(empty, "tileOutOf").visible)
            const scored = createTemporaryObject(tileComponent, root, { score: 72, tint: VitalsStyle.green })
            compare(findChild(scored, "tileScore").text, "72")
            verify(findChild(scored, "tileOutOf").visible)
        }

        function test_chart() {
            OvikLanguage.setChoiceRaw("english")
            const chart = createTemporaryObject(chartComponent, root, {
                windows: [ { hour: 9, score: 0.5, label: "09:00–10:00" }, { hour: 14, score: 0.01, label: "14:00–15:00" } ],
                highlightHour: 9
            })
            compare(findChild(findChild(chart, "bar_9"), "fill").height, 37)
            compare(findChild(findChild(chart, "bar_14"), "fill").height, 3)
            compare(findChild(findChild(chart, "bar_3"), "fill").height, 3)
            verify(findChild(findChild(chart, "bar_9"), "dot").visible)
            verify(!findChild(findChild(chart, "bar_14"), "dot").visible)
            compare(findChild(findChild(chart, "bar_9"), "fill").opacity, 1.0)
            compare(findChild(findChild(chart, "bar_14"), "fill").opacity, 0.72)
            compare(findChild(chart, "bar_9").Accessible.name, "09:00–10:00, focus intensity 50 percent")
            compare(findChild(chart, "bar_3").Accessible.name, "3:00, nothing recorded")
            OvikLanguage.setChoiceRaw("korean")
        }
    }
}
