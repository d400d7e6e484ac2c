import QtQuick
import QtTest
import Ovik
import Ovik.DayLog

// The two cards that open the day, laid out from the content their host
// hands in: what shows for an empty week, the trend pill's direction and
// colour, the stats; the morning card's lines, its tints and its ring,
// which can be pressed only when the host gives it something to open.
Item {
    id: root
    width: 640
    height: 700

    Component { id: recoveredComponent; RecoveredTimeCard { width: 620 } }
    Component { id: morningComponent; MorningMomentCard { width: 620 } }
    QtObject {
        id: testPalette
        function scoreColor(value) { return value === null ? "gray" : "green" }
        function stressColor(value) { return "purple" }
    }

    TestCase {
        name: "DayCards"
        when: windowShown

        // Every visible item named `name` below `item`, in order.
        function all(item, name) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    found.push(child)
                found = found.concat(all(child, name))
            }
            return found
        }

        function find(card, name) {
            const found = findChild(card, name)
            verify(found !== null, name)
            return found
        }

        function test_recoveredCard_data() {
            const stats = [{label: "Absorbed", value: 2, tint: "accent"}, {label: "Needed you", value: 1, tint: "orange"}]
            return [
                { tag: "empty week", content: {header: "What OVIK did", invitation: "Turn on the SOLM once."},
                  invitation: true, pill: false, stats: 0, share: false, deepest: false },
                { tag: "up against last week",
                  content: {header: "What OVIK did", headline: "1h 30m", headlineWords: "in the SOLM this week",
                            trend: "50%", trendUp: true, stats: stats, share: "OVIK handled 66% of what came in.",
                            deepestDay: "Deepest day 2026-03-09 · 45m"},
                  invitation: false, pill: true, up: true, stats: 2, share: true, deepest: true },
                { tag: "down, no share, no best day",
                  content: {header: "What OVIK did", headline: "1h", headlineWords: "in the SOLM this week",
                            trend: "33%", trendUp: false, stats: stats.slice(0, 1)},
                  invitation: false, pill: true, up: false, stats: 1, share: false, deepest: false },
                { tag: "no last week",
                  content: {header: "What OVIK did", headline: "—", headlineWords: "in the SOLM this week", stats: stats},
                  invitation: false, pill: false, stats: 2, share: false, deepest: false },
            ]
        }

        function test_recoveredCard(data) {
            const card = createTemporaryObject(recoveredComponent, root, {content: data.content})
            compare(find(card, "recoveredHeader").text, "What OVIK did")
            compare(find(card, "recoveredInvitation").visible, data.invitation)
            compare(find(card, "recoveredHeadline").visible, !data.invitation)
            compare(find(card, "recoveredTrend").visible, data.pill)
            compare(find(card, "recoveredShare").visible, data.share)
            compare(find(card, "recoveredDeepestDay").visible, data.deepest)
            compare(all(card, "recoveredStatValue").length, data.stats)
            if (data.pill) {
                const pill = find(card, "recoveredTrend")
                compare(find(card, "recoveredTrendArrow").symbol, data.up ? "arrow.up.right" : "arrow.down.right")
                verify(Qt.colorEqual(pill.pillColor, data.up ? card.accent : Theme.systemOrange))
                compare(find(card, "recoveredTrendText").text, data.content.trend)
            }
            if (data.stats > 1) {
                // Needed you (1) in orange, absorbed in the accent colour.
                verify(Qt.colorEqual(card.tint("orange"), Theme.systemOrange))
                verify(Qt.colorEqual(card.tint("accent"), card.accent))
            }
        }

        function test_morningCard() {
            const content = {
                greeting: "Good morning, 하랑님", hint: "Put the hardest thing in 09:00–10:00.",
                ring: {score: 0, number: "0", live: false},
                lines: [{symbol: "bed.double.fill", text: "Slept 7h 10m", tint: "score", tintValue: null},
                        {symbol: "waveform.path.ecg", text: "Stress 0 · Calm", tint: "stress", tintValue: 0},
                        {symbol: "checklist", text: "2 still open", tint: "muted", tintValue: null}]
            }
            const card = createTemporaryObject(morningComponent, root, {content: content, scorePalette: testPalette})
            compare(find(card, "morningGreeting").text, "Good morning, 하랑님")
            compare(find(card, "morningHint").text, "Put the hardest thing in 09:00–10:00.")
            compare(find(card, "morningRingNumber").text, "0")
            compare(all(card, "morningLineText").map(t => t.text), ["Slept 7h 10m", "Stress 0 · Calm", "2 still open"])
            verify(Qt.colorEqual(card.tint(content.lines[0]), "gray"))
            verify(Qt.colorEqual(card.tint(content.lines[1]), "purple"))

            // Without an action the ring cannot be pressed; with one it runs it.
            const ring = find(card, "morningRing")
            compare(ring.enabled, false)
            let opened = false
            card.openCondition.connect(() => opened = true)
            mouseClick(ring)
            compare(opened, false)
            card.opensCondition = true
            mouseClick(ring)
            compare(opened, true)
        }

        function test_morningCardWithoutLines() {
            const card = createTemporaryObject(morningComponent, root, {
                content: {greeting: "Quiet night, 하랑님", hint: "Wear your Watch for a day.",
                          ring: {score: null, number: "—", live: false}, lines: []}
            })
            compare(find(card, "morningRingNumber").text, "—")
            compare(all(card, "morningLine").length, 0)
            verify(card.height > 0)
        }
    }
}
