import QtQuick
import QtTest
import Ovik
import Ovik.Home

// The home composer grows with its draft from one line to four, then keeps
// its height and scrolls, keeping the line being typed in view.
TestCase {
    id: testCase
    name: "DraftComposer"
    when: windowShown
    visible: true
    width: 700
    height: 400

    Component {
        id: composerComponent
        CompanionDraftComposer { width: 600; placeholder: "Talk to Pip" }
    }

    function lines(n) {
        const out = []
        for (let i = 1; i <= n; ++i)
            out.push("line " + i)
        return out.join("\n")
    }

    function test_growsToFourLinesThenScrolls() {
        const composer = createTemporaryObject(composerComponent, testCase)
        const box = findChild(composer, "composerBox")
        const scroll = findChild(composer, "composerScroll")
        const field = findChild(composer, "composerField")
        verify(box && scroll && field)
        const empty = box.height
        composer.draft = lines(1)
        tryCompare(box, "height", empty)

        composer.draft = lines(2)
        tryVerify(() => box.height > empty)
        const line = box.height - empty
        verify(line > 10, "one line adds " + line)
        const heights = [empty, box.height]
        for (const n of [3, 4]) {
            composer.draft = lines(n)
            tryVerify(() => Math.abs(box.height - (empty + (n - 1) * line)) < 2, 2000,
                      n + " lines: " + box.height)
            heights.push(box.height)
        }
        const four = box.height

        // Past four lines the box keeps its height and the text scrolls.
        for (const n of [5, 9, 20]) {
            composer.draft = lines(n)
            wait(0)
            compare(box.height, four, n + " lines")
            tryVerify(() => field.implicitHeight > scroll.height + line / 2)
        }

        // Typing at the end keeps the last line in view.
        field.forceActiveFocus()
        field.cursorPosition = field.length
        keyClick(Qt.Key_X)
        const flick = scroll.contentItem
        tryVerify(() => flick.contentY > 0, 2000, "the field did not scroll to its last line")

        // Emptied after sending, it is one line again.
        composer.send()
        tryCompare(box, "height", empty)
    }
}
