import QtQuick
import QtTest
import Ovik
import Ovik.Relay

Item {
    id: root
    width: 600
    height: 240

    TestCase {
        id: testCase
        name: "DevicePresenceBar"
        when: windowShown

        QtObject {
            id: fakePresence
            property var devices: []
        }
        QtObject {
            id: fakeRelay
            property var lastError: null
            property var lastSyncAt: null
        }

        Component {
            id: stripComponent
            DevicePresenceBar {
                width: 560
                presence: fakePresence
                relay: fakeRelay
            }
        }

        // The sidebar's dark fill behind the strip (the picture of an item
        // holds what lies behind it).
        Component {
            id: darkGround
            Rectangle {
                width: 600
                height: 240
                color: Theme.background
            }
        }

        function ago(seconds) { return new Date(Date.now() - seconds * 1000) }
        function heartbeat(device, seenSecondsAgo, solmMinutes, recording) {
            return {
                device: device,
                lastSeenAt: ago(seenSecondsAgo),
                appVersion: "2.1",
                systemVersion: "iOS 19",
                solmStartedAt: solmMinutes === undefined ? null : ago(solmMinutes * 60 + 5),
                isRecording: recording === undefined ? null : recording
            }
        }
        function chipLabels(strip) {
            var labels = []
            for (var i = 0; i < strip.chips.length; ++i)
                labels.push(strip.chips[i].label)
            return labels
        }

        function init() {
            fakePresence.devices = []
            fakeRelay.lastError = null
            fakeRelay.lastSyncAt = null
        }
        function cleanupTestCase() { OvikLanguage.setChoiceRaw("korean") }

        function test_cases_data() {
            return [
                { tag: "nothing yet, en", lang: "english", devices: [], labels: [], hint: "Open OVIK on your iPhone and it shows up here", active: "" },
                { tag: "nothing yet, ko", lang: "korean", devices: [], labels: [], hint: "아이폰 OVIK를 열면 여기 같이 표시돼요", active: "" },
                { tag: "this computer only, en", lang: "english", devices: [heartbeat("mac", 0)], labels: ["This computer"], hint: "Open OVIK on your iPhone and it shows up here", active: "" },
                { tag: "this computer only, ko", lang: "korean", devices: [heartbeat("mac", 0)], labels: ["이 컴퓨터"], hint: "아이폰 OVIK를 열면 여기 같이 표시돼요", active: "" },
                { tag: "phone in SOLM, en", lang: "english", devices: [heartbeat("mac", 0), heartbeat("iphone", 600, 12)], labels: ["This computer", "iPhone"], hint: "", active: "12 min in the SOLM on your iPhone" },
                { tag: "phone in SOLM, ko", lang: "korean", devices: [heartbeat("mac", 0), heartbeat("iphone", 600, 12)], labels: ["이 컴퓨터", "아이폰"], hint: "", active: "아이폰에서 SOLM 12분째" },
                { tag: "phone recording, en", lang: "english", devices: [heartbeat("mac", 0), heartbeat("iphone", 60, undefined, true)], labels: ["This computer", "iPhone"], hint: "", active: "Recording on your iPhone" },
                { tag: "phone asleep, en", lang: "english", devices: [heartbeat("mac", 0), heartbeat("iphone", 7200, undefined, true)], labels: ["This computer", "iPhone"], hint: "", active: "" },
                { tag: "other id, en", lang: "english", devices: [heartbeat("mac", 0), heartbeat("pixel-7", 60)], labels: ["This computer", "pixel-7"], hint: "", active: "" },
            ]
        }

        function test_cases(data) {
            OvikLanguage.setChoiceRaw(data.lang)
            fakePresence.devices = data.devices
            var strip = createTemporaryObject(stripComponent, root)
            verify(strip)
            compare(chipLabels(strip), data.labels)
            var hint = findChild(strip, "hint")
            compare(hint.visible, data.hint !== "")
            if (data.hint !== "")
                compare(hint.text, data.hint)
            var active = findChild(strip, "activeLine")
            compare(active.visible, data.active !== "")
            if (data.active !== "")
                compare(findChild(strip, "activeText").text, data.active)
            compare(findChild(strip, "syncLine").visible, false)
        }

        function test_liveness() {
            OvikLanguage.setChoiceRaw("english")
            fakePresence.devices = [heartbeat("mac", 0), heartbeat("iphone", 600), heartbeat("ipad", 7200)]
            var strip = createTemporaryObject(stripComponent, root)
            compare(strip.chips[1].live, true)
            compare(strip.chips[2].live, false)
            compare(strip.chips[1].icon, "iphone")
            compare(strip.chips[2].icon, "desktopcomputer")
            verify(strip.chips[1].tooltip.indexOf("iPhone · seen ") === 0)
            verify(strip.chips[1].tooltip.endsWith(" · OVIK 2.1"))
        }

        function test_syncLine_data() {
            return [
                { tag: "failure, en", lang: "english", error: "Relay conflict — retrying", synced: 30, compact: false, text: "Device sync is failing — Relay conflict — retrying" },
                { tag: "failure compact, ko", lang: "korean", error: "E", synced: -1, compact: true, text: "기기 동기화가 실패하고 있어요 — E" },
                { tag: "synced, en", lang: "english", error: null, synced: 45, compact: false, text: "Synced 45 sec ago" },
                { tag: "synced, ko", lang: "korean", error: null, synced: 45, compact: false, text: "45초 전에 맞춰봤어요" },
                { tag: "synced compact", lang: "english", error: null, synced: 45, compact: true, text: "" },
                { tag: "never synced", lang: "english", error: null, synced: -1, compact: false, text: "" },
            ]
        }

        function test_syncLine(data) {
            OvikLanguage.setChoiceRaw(data.lang)
            fakeRelay.lastError = data.error
            fakeRelay.lastSyncAt = data.synced < 0 ? null : ago(data.synced)
            var strip = createTemporaryObject(stripComponent, root, { compact: data.compact })
            var line = findChild(strip, "syncLine")
            compare(line.visible, data.text !== "")
            if (data.text !== "") {
                var shown = findChild(strip, "syncText").text
                // The duration may have moved on by a second under load.
                if (data.error === null)
                    verify(shown === data.text || shown.replace("46", "45") === data.text, shown)
                else
                    compare(shown, data.text)
            }
            compare(findChild(strip, "syncIcon").visible, data.error !== null)
        }

        // The lightest pixel of `item` in a picture of `ground`.
        function lightest(ground, item) {
            var picture = grabImage(ground)
            var at = item.mapToItem(ground, 0, 0)
            var best = 0
            for (var x = Math.floor(at.x); x < at.x + item.width; ++x)
                for (var y = Math.floor(at.y); y < at.y + item.height; ++y) {
                    var c = picture.pixel(x, y)
                    best = Math.max(best, 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b)
                }
            return best
        }

        // The chip's symbol and the failing sync's warning stand out on the
        // dark sidebar: the symbol files themselves are dark.
        function test_symbolsAreDrawnLightOnTheDarkSidebar() {
            OvikLanguage.setChoiceRaw("english")
            fakePresence.devices = [heartbeat("mac", 0)]
            fakeRelay.lastError = "relay down"
            var ground = createTemporaryObject(darkGround, root)
            var strip = createTemporaryObject(stripComponent, ground)
            waitForRendering(ground)
            var icons = [findChild(findChild(strip, "chip_mac"), "icon"), findChild(strip, "syncIcon")]
            for (var i = 0; i < icons.length; ++i) {
                verify(icons[i].visible && icons[i].width > 0, "icon " + i)
                var light = lightest(ground, icons[i])
                verify(light > 0.45, "icon " + i + " at most " + light)
            }
        }
    }
}
