import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Home
import Ovik.HomeFixture

// The home window's sidebar at the window's own sizes on a 1366 x 768
// screen (the sidebar runs the window's whole height): its default size,
// placed below the notch's bars (60) in openbox's frame (25 high), and its
// minimum size. In both languages, with six stored chats, this computer's
// chip in the device strip and a sync failure told on two lines: at rest the
// first chat row shows whole, above the account chip, and a scroll bar on
// the list or on the column, drawn at rest, says that more follow.
Item {
    id: root
    readonly property rect screen: Qt.rect(0, 0, 1366, 768)
    readonly property size defaultSize: MainWindowSize.defaultSize(Qt.rect(0, 60, 1366, 768 - 60 - 25))
    readonly property size minimumSize: MainWindowSize.minimumSize(screen)
    width: 1366
    height: 768

    HomeFixture { id: fixture }
    // What the device strip reads: this computer's heartbeat, a failing sync.
    QtObject { id: presence; property var devices: [] }
    QtObject { id: relay; property var lastError: null; property var lastSyncAt: null }

    Component {
        id: sidebarComponent
        HomeSidebar {
            width: 240
            offersChat: true
            controller: HomeController {}
        }
    }

    TestCase {
        name: "Sidebar"
        when: windowShown

        function initTestCase() {
            for (let i = 1; i <= 6; ++i)
                fixture.addChat("Chat " + i, "Answer " + i, 24 * 60 + i)
        }
        function cleanup() {
            OvikLanguage.setChoiceRaw("english")
        }

        function collect(item, accept, out) {
            if (accept(item))
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i], accept, out)
            return out
        }
        function inRoot(item) {
            const p = item.mapToItem(root, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        // The part of `item` that the clipping items above it let show.
        function shownPart(item) {
            let r = inRoot(item)
            for (let p = item.parent; p && p !== root; p = p.parent) {
                if (!p.clip)
                    continue
                const c = inRoot(p)
                const left = Math.max(r.x, c.x), top = Math.max(r.y, c.y)
                const right = Math.min(r.x + r.width, c.x + c.width), bottom = Math.min(r.y + r.height, c.y + c.height)
                r = Qt.rect(left, top, Math.max(0, right - left), Math.max(0, bottom - top))
            }
            return r
        }
        function describe(r) { return r.x + "," + r.y + " " + r.width + "x" + r.height }

        function test_atRestTheFirstChatShowsWholeAndMoreAreSigned_data() {
            return [
                { tag: "English, the default window", language: "english", size: "defaultSize" },
                { tag: "English, the smallest window", language: "english", size: "minimumSize" },
                { tag: "Korean, the default window", language: "korean", size: "defaultSize" },
                { tag: "Korean, the smallest window", language: "korean", size: "minimumSize" },
            ]
        }

        // The window's sizes as the program computes them.
        function test_theWindowsSizes() {
            compare(root.defaultSize, Qt.size(1302, 683))
            compare(root.minimumSize, Qt.size(1142, 640))
        }

        function test_atRestTheFirstChatShowsWholeAndMoreAreSigned(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const sidebar = createTemporaryObject(sidebarComponent, root, { height: root[data.size].height })
            verify(sidebar !== null)
            // The rows the program lists, and the Settings button below the
            // account chip, as in the program.
            for (const id of ["home", "memory", "day", "wiki", "library", "condition", "skills", "shop"])
                verify(findChild(sidebar, "sectionRow_" + id) !== null, id)
            verify(findChild(sidebar, "settingsButton").visible)

            tryVerify(() => findChild(sidebar, "devicePresenceBar") !== null)
            const strip = findChild(sidebar, "devicePresenceBar")
            strip.presence = presence
            strip.relay = relay
            presence.devices = [{ device: "mac", lastSeenAt: new Date(), appVersion: "1.0", systemVersion: "Linux" }]
            relay.lastError = "Relay failed (HTTP 500): relay down"
            tryVerify(() => findChild(sidebar, "chip_mac") !== null && findChild(sidebar, "chip_mac").visible)
            const sync = findChild(sidebar, "syncText")
            tryVerify(() => sync.visible && sync.lineCount === 2)
            let rows = []
            tryVerify(() => (rows = collect(sidebar, (item) => item.objectName === "conversationRow" && item.visible, [])).length === 6)
            waitForRendering(sidebar)

            let first = rows[0]
            for (const row of rows)
                if (inRoot(row).y < inRoot(first).y)
                    first = row
            const row = inRoot(first)
            const shown = shownPart(first)
            const chip = inRoot(findChild(sidebar, "accountChip"))
            verify(shown.height >= row.height - 0.5, "the first chat " + describe(row) + " shows only " + describe(shown))
            verify(row.y + row.height <= chip.y,
                   "the first chat " + describe(row) + " runs into the account chip " + describe(chip))

            // A scroll bar drawn at rest (its handle shows) that spans only
            // part of what it scrolls.
            const bars = collect(sidebar, (item) => item instanceof ScrollBar, [])
            verify(bars.length > 0)
            const drawn = bars.filter((bar) => bar.visible && bar.size < 1 && bar.contentItem
                                               && bar.contentItem.opacity > 0.3 && shownPart(bar).height > 20)
            verify(drawn.length > 0, "no scroll bar shows that more chats follow")
        }
    }
}
