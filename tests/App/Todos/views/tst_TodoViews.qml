import QtQuick
import QtTest
import Ovik
import Ovik.Todos
import Ovik.TodosFixture

// The to-do row, column and rail over a store file, in both languages.
Item {
    id: root
    width: 420
    height: 900

    TodosFixture { id: fixture }

    Component { id: rowComponent; TodoTaskRow { width: 340 } }
    Component { id: columnComponent; TodoColumn { width: 340; height: 860 } }
    Component { id: railComponent; CompanionTodoRail { width: 300; height: 860 } }
    // The home window's dark ground, for the picture.
    Component { id: groundComponent; Rectangle { width: 300; height: 860; color: Theme.background } }

    TestCase {
        name: "TodoViews"
        when: windowShown

        function init() {
            fixture.clear()
            fixture.setKorean(false)
            fixture.setLevel(null)
        }

        function row(spec, level) {
            const task = fixture.addTodo(spec)
            return createTemporaryObject(rowComponent, root, { task: task, level: level === undefined ? 1 : level })
        }

        function visibleNamed(item, name) {
            const child = findChild(item, name)
            return child !== null && child.visible
        }

        // Every delegate of a repeater that is on screen.
        function rowsOf(item, repeaterName) {
            const repeater = findChild(item, repeaterName)
            verify(repeater, repeaterName)
            const rows = []
            for (let i = 0; i < repeater.count; ++i)
                rows.push(repeater.itemAt(i))
            return rows
        }

        // ---- the row ----------------------------------------------------------------

        function test_tossWhereTheLevelAllows_data() {
            return [
                { tag: "research at readOnly", kind: "research", state: "open", level: 1, toss: true },
                { tag: "draft at readOnly", kind: "draft", state: "open", level: 1, toss: false },
                { tag: "draft at draftComms", kind: "draft", state: "open", level: 2, toss: true },
                { tag: "send at draftComms", kind: "send", state: "open", level: 2, toss: false },
                { tag: "send at sendRoutine", kind: "send", state: "open", level: 3, toss: true },
                { tag: "broad at sendRoutine", kind: "broad", state: "open", level: 3, toss: false },
                { tag: "broad at fullDelegate", kind: "broad", state: "open", level: 4, toss: true },
                { tag: "research at off", kind: "research", state: "open", level: 0, toss: false },
                { tag: "manual at fullDelegate", kind: "manual", state: "open", level: 4, toss: false },
                { tag: "research running", kind: "research", state: "running", level: 4, toss: false },
                { tag: "research failed", kind: "research", state: "failed", level: 4, toss: false },
            ]
        }
        function test_tossWhereTheLevelAllows(data) {
            const r = row({ kind: data.kind, state: data.state, rationale: "Because." }, data.level)
            compare(visibleNamed(r, "tossButton"), data.toss)
        }

        function test_needsYouMarker() {
            // Just added: no rationale yet, so neither Toss nor the marker.
            let r = row({ kind: "manual" })
            verify(!visibleNamed(r, "tossButton"))
            verify(!visibleNamed(r, "needsYouMarker"))
            // A failed classification: the text and the marker, also at off.
            r = row({ kind: "manual", rationale: "Couldn't classify: HTTP 500" }, 0)
            verify(visibleNamed(r, "needsYouMarker"))
            compare(findChild(r, "rationaleLabel").text, "Couldn't classify: HTTP 500")
        }

        function test_statusLines_data() {
            return [
                { tag: "failed with result", state: "failed", result: "Failed: quota", text: "Failed: quota", korean: false },
                { tag: "failed without result", state: "failed", result: null, text: "Failed", korean: false },
                { tag: "실패", state: "failed", result: null, text: "실패", korean: true },
                { tag: "done with result", state: "done", result: "Answer", text: "Answer", korean: false },
                { tag: "done with empty result", state: "done", result: "", text: "", korean: false },
            ]
        }
        function test_statusLines(data) {
            fixture.setKorean(data.korean)
            const r = row({ kind: "research", state: data.state, result: data.result })
            const status = findChild(r, "statusLabel")
            verify(status.visible)
            compare(status.text, data.text)
            if (data.state === "failed")
                compare(status.color, Theme.systemOrange)
            compare(findChild(r, "titleLabel").font.strikeout, data.state === "done")
        }

        function test_runningAndDoneWithoutResult() {
            let r = row({ kind: "research", state: "done", result: null })
            verify(!visibleNamed(r, "statusLabel"))
            r = row({ kind: "research", state: "running" })
            verify(visibleNamed(r, "runningLine"))
            compare(findChild(r, "runningLabel").text, "OVIK is on it…")
        }

        function test_metaLine() {
            let r = row({ urgency: "soon", dueInDays: -1 })
            verify(visibleNamed(r, "metaLine"))
            verify(!visibleNamed(r, "urgencyTag"))
            compare(findChild(r, "dueLabel").text, "1 day overdue")
            r = row({ urgency: "today" })
            verify(visibleNamed(r, "urgencyTag"))
            compare(findChild(r, "urgencyTag").text, "TODAY")
            verify(!visibleNamed(r, "dueChip"))
            r = row({ urgency: "soon" })
            verify(!visibleNamed(r, "metaLine"))
        }

        function test_completeAndDeleteFromTheRow() {
            const task = fixture.addTodo({ kind: "manual" })
            const r = createTemporaryObject(rowComponent, root, { task: task, level: 1 })
            waitForRendering(r)
            verify(!visibleNamed(r, "deleteButton"))
            mouseMove(r, r.width / 2, r.height / 2)
            tryVerify(function() { return visibleNamed(r, "deleteButton") })
            mouseClick(findChild(r, "completeButton"))
            compare(task.stateRaw, "done")
            mouseClick(findChild(r, "deleteButton"))
            compare(task.stateRaw, "trashed")
        }

        // ---- the column ---------------------------------------------------------------

        function test_columnEmptyAndLevel() {
            fixture.setLevel(7)
            const c = createTemporaryObject(columnComponent, root)
            compare(findChild(c, "levelLabel").text, "Read & organize only")
            verify(visibleNamed(c, "emptyHint"))
            compare(findChild(c, "emptyHint").text, "Add a task —\nanything OVIK can handle itself\ngets a Toss button.")
            verify(!findChild(c, "addButton").enabled)
        }

        function test_columnLists_data() {
            return [ { tag: "english", korean: false }, { tag: "korean", korean: true } ]
        }
        function test_columnLists(data) {
            fixture.setKorean(data.korean)
            fixture.addTodo({ title: "Mine", kind: "research", source: "user" })
            fixture.addTodo({ title: "Suggested", kind: "research", source: "gmail", state: "failed", result: "Failed: x" })
            for (let i = 0; i < 4; ++i)
                fixture.addTodo({ title: "Done " + i, kind: "research", state: "done", result: i === 3 ? "" : "Result " + i,
                                  updatedSecondsAgo: 100 - i })
            const c = createTemporaryObject(columnComponent, root)
            waitForRendering(c)
            verify(!visibleNamed(c, "emptyHint"))
            compare(findChild(c, "columnTitle").text, data.korean ? "할 일" : "Tasks")
            compare(findChild(c, "suggestionsLabel").text, data.korean ? "OVIK 제안 1" : "1 OVIK suggestion")
            compare(rowsOf(c, "mainRepeater").length, 1)
            compare(rowsOf(c, "suggestionsRepeater").length, 0)
            mouseClick(findChild(c, "suggestionsButton"))
            compare(rowsOf(c, "suggestionsRepeater").length, 1)
            compare(findChild(rowsOf(c, "suggestionsRepeater")[0], "statusLabel").text, "Failed: x")
            const cards = rowsOf(c, "completedRepeater")
            compare(cards.length, 3)
            compare(findChild(cards[0], "completedTitle").text, "Done 3")
            verify(!findChild(cards[0], "completedResult").visible, "an empty result shows only the title")
            compare(findChild(cards[1], "completedResult").text, "Result 2")
        }

        function test_columnWithOnlyCompleted() {
            fixture.addTodo({ title: "Done", kind: "research", state: "done" })
            const c = createTemporaryObject(columnComponent, root)
            verify(!visibleNamed(c, "emptyHint"))
            compare(rowsOf(c, "completedRepeater").length, 1)
        }

        function test_columnAdd() {
            const c = createTemporaryObject(columnComponent, root)
            waitForRendering(c)
            const field = findChild(c, "addField")
            field.text = "   "
            verify(findChild(c, "addButton").enabled, "white space enables the button")
            mouseClick(findChild(c, "addButton"))
            compare(fixture.todoCount(), 0)
            compare(field.text, "   ")
            field.text = "Book a table"
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)  // a second click, not a double click
            mouseClick(findChild(c, "addButton"))
            compare(fixture.todoCount(), 1)
            compare(field.text, "")
            tryVerify(function() { return fixture.classificationRequests() === 1 }, 10000)
            tryVerify(function() { return rowsOf(c, "mainRepeater").length === 1 })
        }

        // A to-do added in the column is classified research, tossed at
        // readOnly and ends done with the answer.
        function test_columnAddTossAndDone() {
            fixture.setLevel(1)
            const c = createTemporaryObject(columnComponent, root)
            findChild(c, "addField").text = "Compare flights"
            mouseClick(findChild(c, "addButton"))
            tryVerify(function() {
                const rows = rowsOf(c, "mainRepeater")
                return rows.length === 1 && visibleNamed(rows[0], "tossButton")
            }, 10000)
            const row = rowsOf(c, "mainRepeater")[0]
            waitForRendering(c)
            compare(findChild(row, "rationaleLabel").text, "A lookup.")
            mouseClick(findChild(row, "tossButton"))
            tryVerify(function() { return fixture.answerRequests() === 1 }, 10000)
            tryVerify(function() { return rowsOf(c, "completedRepeater").length === 1 }, 10000)
            const card = rowsOf(c, "completedRepeater")[0]
            compare(findChild(card, "completedTitle").text, "Compare flights")
            compare(findChild(card, "completedResult").text, "The answer.")
            compare(rowsOf(c, "mainRepeater").length, 0)
        }

        // ---- the rail ------------------------------------------------------------------

        function test_railEmpty_data() {
            return [ { tag: "english", korean: false }, { tag: "korean", korean: true } ]
        }
        function test_railEmpty(data) {
            fixture.setKorean(data.korean)
            fixture.setLevel(-1)
            const r = createTemporaryObject(railComponent, root)
            compare(findChild(r, "levelLabel").text, "Read & organize only")
            compare(findChild(r, "railTitle").text, data.korean ? "투두" : "To-dos")
            compare(findChild(r, "nothingNeedsYou").text, data.korean ? "확인할 일이 없어요 ✨" : "Nothing needs you right now ✨")
            compare(findChild(r, "nothingHandled").text, data.korean ? "아직 자동 처리 내역이 없어요." : "Nothing handled for you yet.")
            compare(findChild(r, "noReplies").text, data.korean ? "승인을 기다리는 답장이 없어요." : "No replies waiting on your approval.")
            verify(!findChild(r, "suggestionsButton").parent.visible)
            verify(!findChild(r, "quickAddButton").enabled)
        }

        function test_railHandledAndSuggestions() {
            for (let i = 0; i < 9; ++i)
                fixture.addTodo({ title: "Handled " + i, kind: "research", source: "gmail",
                                  state: i === 8 ? "failed" : "done", result: i === 8 ? null : "R" + i,
                                  updatedSecondsAgo: 1000 - i })
            fixture.addTodo({ title: "Suggestion", kind: "research", source: "gmail" })
            fixture.addTodo({ title: "Mine", kind: "manual", source: "user", rationale: "In person." })
            fixture.addProposal()
            const r = createTemporaryObject(railComponent, root)
            waitForRendering(r)
            const handled = rowsOf(r, "handledRepeater")
            compare(handled.length, 8)
            compare(findChild(handled[0], "handledTitle").text, "Handled 8")
            verify(!findChild(handled[0], "handledResult").visible)
            mouseClick(findChild(handled[0], "handledHeader"))
            verify(findChild(handled[0], "handledResult").visible)
            compare(findChild(handled[0], "handledResult").text, "The result came back empty.")
            compare(findChild(r, "suggestionsLabel").text, "1 OVIK suggestion")
            compare(rowsOf(r, "suggestionsRepeater").length, 0)
            const mine = rowsOf(r, "needsYouRepeater")
            compare(mine.length, 1)
            verify(visibleNamed(mine[0], "needsYouMarker"))
            verify(!visibleNamed(r, "noReplies"), "a proposal waits")
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)  // a second click, not a double click
            mouseClick(findChild(r, "handledButton"))
            compare(rowsOf(r, "handledRepeater").length, 0)
            verify(!visibleNamed(r, "nothingHandled"))
        }

        // Only what the program ran is listed as handled, and the rows'
        // ages move on while the rail shows them.
        function test_railHandledOnlyWhatTheProgramRanAndItsAgesMoveOn() {
            fixture.addTodo({ title: "Ticked off", kind: "manual", source: "user", state: "done",
                              updatedSecondsAgo: 5 })
            fixture.addTodo({ title: "Researched", kind: "research", source: "gmail", state: "done",
                              result: "Prices are up.", updatedSecondsAgo: 10 })
            const r = createTemporaryObject(railComponent, root)
            waitForRendering(r)
            const handled = rowsOf(r, "handledRepeater")
            compare(handled.length, 1)
            compare(findChild(handled[0], "handledTitle").text, "Researched")
            const age = findChild(handled[0], "handledAgo")
            verify(/^1[0-2] seconds ago$/.test(age.text), age.text)
            const first = age.text
            tryVerify(function() { return age.text !== first }, 5000, "the age stood still at " + first)
            verify(/^1[1-6] seconds ago$/.test(age.text), age.text)
        }

        function test_railQuickAdd() {
            const r = createTemporaryObject(railComponent, root)
            const field = findChild(r, "quickAddField")
            field.text = " \n "
            verify(!findChild(r, "quickAddButton").enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(fixture.todoCount(), 0)
            field.text = "Compare flights"
            keyClick(Qt.Key_Return)
            compare(fixture.todoCount(), 1)
            tryVerify(function() { return fixture.classificationRequests() === 1 }, 10000)
            tryVerify(function() { return rowsOf(r, "needsYouRepeater").length === 1 })
        }

        // A picture of the rail with a few to-dos, kept for a look.
        function test_railPicture() {
            fixture.addTodo({ title: "Reply to the landlord", kind: "manual", rationale: "Needs your signature.",
                              urgency: "today", dueInDays: 0 })
            fixture.addTodo({ title: "Compare flights to Tokyo", kind: "research", rationale: "A read-only lookup.",
                              dueInDays: 3 })
            fixture.addTodo({ title: "Summarise the Q3 report", kind: "research", state: "running", result: "▸ Starting…" })
            fixture.addTodo({ title: "Draft the offsite agenda", kind: "draft", source: "gmail" })
            fixture.addTodo({ title: "Find a dentist", kind: "research", state: "done", result: "Three clinics nearby." })
            const ground = createTemporaryObject(groundComponent, root)
            const r = createTemporaryObject(railComponent, ground)
            waitForRendering(ground)
            const picture = grabImage(ground)
            picture.save(fixture.picturePath("todo-rail.png"))
            verify(fixture.fileExists(fixture.picturePath("todo-rail.png")))
        }
    }
}
