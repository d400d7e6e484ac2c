import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Library
import Ovik.LibraryFixture

Item {
    id: root
    width: 1000
    height: 800

    LibraryFixture { id: fixture }

    TestCase {
        id: testCase
        name: "LibraryViews"
        when: windowShown

        Component { id: listComponent; SessionListView { width: 300; height: 600 } }
        Component { id: pageComponent; SessionDetailView { width: 900; height: 780 } }
        Component { id: markdownComponent; MarkdownText { width: 500 } }
        Component {
            id: editorComponent
            ActionItemEditor {
                width: 400
                draft: ({id: "item", index: 0, text: "Ship", hasDue: true, due: new Date(2026, 2, 14, 9, 30),
                         assigneeName: "Me"})
            }
        }
        Component {
            id: copyComponent
            CopyButton {
                title: "Copy notes"; doneTitle: "Copied"; emptyTitle: "Nothing to copy"; symbolName: "doc.on.doc"
            }
        }

        function init() {
            fixture.clear()
            fixture.quietPasses()
        }

        function language(choice) { OvikLanguage.setChoiceRaw(choice) }

        function meeting(extra) {
            var spec = {title: "Weekly sync", duration: 75, meetingApp: "Zoom",
                        segments: [{text: "Hello", start: 1, channel: "microphone"},
                                   {text: "Hi there", start: 2, channel: "systemAudio"}],
                        note: {summary: "**Done**", decisions: ["A", "B"],
                               actionItems: [{text: "Ship", assignee: "Me"}, {text: "Test", assignee: "Bob"}]}}
            for (var key in extra)
                spec[key] = extra[key]
            return fixture.addSession(spec)
        }

        function test_listPlaceholder_data() {
            return [{tag: "english", lang: "english", text: "No recordings yet"},
                    {tag: "korean", lang: "korean", text: "아직 녹음이 없어요"}]
        }
        function test_listPlaceholder(data) {
            language(data.lang)
            var list = createTemporaryObject(listComponent, root)
            verify(findChild(list, "emptyPlaceholder").visible)
            compare(findChild(list, "placeholderTitle").text, data.text)
            verify(!findChild(list, "recoveryBanner").visible)
        }

        function test_listBannerPerEngine_data() {
            return [{tag: "english", lang: "english", count: 1,
                     title: "1 recording has no transcript — the audio is still here", button: "Rebuild all, free"},
                    {tag: "englishTwo", lang: "english", count: 2,
                     title: "2 recordings have no transcript — the audio is still here", button: "Rebuild all, free"},
                    {tag: "korean", lang: "korean", count: 1, title: "전사가 비어 있는 녹음 1개 — 오디오는 그대로 있어요",
                     button: "무료로 전부 복구"},
                    {tag: "koreanTwo", lang: "korean", count: 2, title: "전사가 비어 있는 녹음 2개 — 오디오는 그대로 있어요",
                     button: "무료로 전부 복구"}]
        }
        function test_listBannerPerEngine(data) {
            language(data.lang)
            for (var i = 0; i < data.count; ++i)
                fixture.addSession({title: "Silent " + i, duration: 90,
                                    assets: [{path: "SILENT" + i + "/microphone.m4a", bytes: 5000, duration: 90}]})
            var list = createTemporaryObject(listComponent, root)
            tryVerify(function() { return findChild(list, "recoveryBanner").visible })
            compare(findChild(list, "bannerTitle").text, data.title)
            compare(findChild(list, "rebuildButton").text, data.button)
            verify(!findChild(list, "emptyPlaceholder").visible)
        }

        // The banner comes in once the list has looked for the recordings
        // without a transcript, after their rows: the list shows it whole at
        // its top all the same, title line and buttons, however many rows
        // there are and whichever language wraps its title.
        function test_listShowsTheBannerWholeAtItsTop_data() {
            return [{tag: "oneEnglish", lang: "english", count: 1},
                    {tag: "twentyEnglish", lang: "english", count: 20},
                    {tag: "twentyKorean", lang: "korean", count: 20},
                    {tag: "sixtyEnglish", lang: "english", count: 60}]
        }
        function test_listShowsTheBannerWholeAtItsTop(data) {
            language(data.lang)
            for (var i = 0; i < data.count; ++i)
                fixture.addSession({title: "Silent " + i, duration: 90,
                                    assets: [{path: "SILENT" + i + "/microphone.m4a", bytes: 5000, duration: 90}]})
            var view = createTemporaryObject(listComponent, root)
            var list = findChild(view, "sessionList")
            var banner = findChild(view, "recoveryBanner")
            tryVerify(function() { return banner.visible && banner.height > 0 })
            tryCompare(list, "count", data.count)
            var title = findChild(view, "bannerTitle")
            var button = findChild(view, "rebuildButton")
            function inView(item) {
                var top = item.mapToItem(list, 0, 0).y
                return top >= 0 && top + item.height <= list.height
            }
            tryVerify(function() { return inView(title) && inView(button) }, 2000,
                      "the banner's title and button are in the list's view")
            verify(list.atYBeginning)
        }

        function test_rowsAndDeleteKey() {
            language("english")
            meeting({title: "First"})
            var list = createTemporaryObject(listComponent, root)
            tryCompare(list.model, "count", 1)
            var row = findChild(list, "sessionRow")
            verify(row)
            compare(findChild(row, "rowTitle").text, "First")
            compare(findChild(row, "rowDuration").text, "1:15")
            mouseClick(row)
            compare(list.model.selectedRow, 0)
            // The keyboard put in the list, as Tab does.
            findChild(list, "sessionList").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Delete)
            tryCompare(list.model, "count", 0)
            compare(fixture.sessionCount(), 0)
            // The list keeps the keyboard the user put there.
            verify(findChild(list, "sessionList").activeFocus, "the delete took the keyboard from the list")
        }

        // The list holds the keyboard only where the user put it: not when
        // it opens, nor from a click on a row, so a key typed then does
        // nothing; Tab puts it there, ringed on the current row; a click
        // elsewhere, or a recording chosen from outside the list, takes it
        // back.
        function test_listHoldsTheKeyboardOnlyWhereTheUserPutIt() {
            language("english")
            meeting({title: "First"})
            var second = meeting({title: "Second"})
            var view = createTemporaryObject(listComponent, root)
            var list = findChild(view, "sessionList")
            tryCompare(list, "count", 2)
            verify(!list.activeFocus, "the list took the keyboard as it opened")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Delete)
            compare(view.model.selectedRow, -1)
            compare(fixture.sessionCount(), 2)

            var row = list.itemAtIndex(1)
            mouseClick(row)
            compare(view.model.selectedRow, 1)
            verify(!list.activeFocus, "a click on a row gave the list the keyboard")
            keyClick(Qt.Key_Delete)
            compare(fixture.sessionCount(), 2)

            // As Tab gives it.
            list.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(function() { return list.currentItem === row && row.visualFocus }, 2000, "no ring on the current row")
            keyClick(Qt.Key_Up)
            compare(view.model.selectedRow, 0)
            tryVerify(function() { return list.currentItem.visualFocus })

            mouseClick(root, 700, 400)
            verify(!list.activeFocus, "a click elsewhere left the keyboard in the list")
            keyClick(Qt.Key_Delete)
            compare(fixture.sessionCount(), 2)

            list.forceActiveFocus(Qt.TabFocusReason)
            verify(list.activeFocus)
            view.selection = second
            verify(!list.activeFocus, "a recording chosen from outside left the keyboard in the list")
            keyClick(Qt.Key_Delete)
            compare(fixture.sessionCount(), 2)
        }

        function test_pageStates_data() {
            return [{tag: "processingWithError", spec: {state: "processing", processingError: "It failed", segments: []},
                     processing: true, error: true, retry: false, empty: false},
                    {tag: "readyEmpty", spec: {segments: [], note: undefined}, processing: false, error: false,
                     retry: false, empty: true},
                    {tag: "readyPending", spec: {segments: [], qualityPassPending: true}, processing: false,
                     error: false, retry: true, empty: false},
                    {tag: "withSegments", spec: {}, processing: false, error: false, retry: false, empty: false},
                    // The chosen engine cannot transcribe it: one explanation,
                    // in the transcript's place, no retry and no second box.
                    {tag: "waitsForALanguageOrEngine",
                     spec: {segments: [], qualityPassPending: true, processingError: "stored at the stop"},
                     unavailable: true, processing: false, error: false, retry: false, empty: false, waits: true}]
        }
        function test_pageStates(data) {
            language("english")
            fixture.setPassAvailable(!data.unavailable, "Korean can't be transcribed on this computer")
            var spec = data.spec
            if (spec.note === undefined && "note" in spec)
                delete spec.note
            var page = createTemporaryObject(pageComponent, root, {session: meeting(spec)})
            verify(page)
            compare(findChild(page, "processingBanner").visible, data.processing)
            compare(findChild(page, "errorBanner").visible, data.error)
            compare(findChild(page, "retryState").visible, data.retry)
            compare(findChild(page, "emptyState").visible, data.empty)
            compare(findChild(page, "waitingState").visible, !!data.waits)
            if (data.waits)
                compare(findChild(page, "waitingMessage").text, "Korean can't be transcribed on this computer")
            compare(findChild(page, "videoCallText").text, "Video call · Zoom")
            fixture.setPassAvailable(true)
        }

        // A failed pass this run knows: one explanation, in the error box,
        // with its retry; the service's words only as the small details;
        // nothing in the transcript's place.
        function test_aFailedPassIsExplainedOnce() {
            language("english")
            var session = meeting({segments: [], qualityPassPending: true, processingError: "stored at the stop"})
            var page = createTemporaryObject(pageComponent, root, {session: session})
            verify(page)
            // Before the failure is known: the stored text, no actions, the
            // card below.
            verify(findChild(page, "errorBanner").visible)
            verify(!findChild(page, "errorActions").visible)
            verify(findChild(page, "retryState").visible)

            fixture.setPassTrouble({message: "The transcript couldn't be made — the audio is kept. Press Retry now to try again.",
                                    detail: "OpenAI transcription failed (HTTP 400): Invalid file format.",
                                    offersRetry: true})
            fixture.setProcessingError(session, "stored when it failed")
            tryCompare(findChild(page, "errorText"), "text",
                       "The transcript couldn't be made — the audio is kept. Press Retry now to try again.")
            compare(findChild(page, "errorDetail").text, "Details: OpenAI transcription failed (HTTP 400): Invalid file format.")
            verify(findChild(page, "errorDetail").visible)
            verify(!findChild(page, "retryState").visible)
            verify(!findChild(page, "errorOpenKeysButton").visible)
            var retry = findChild(page, "errorRetryButton")
            verify(retry.visible)
            compare(retry.text, "Retry now")
            mouseClick(retry)
            compare(fixture.startedPasses(), 1)
        }

        function test_chipEnablement_data() {
            return [{tag: "withSummary", note: {summary: "S"}, send: true, transcript: true, segments: true},
                    {tag: "emptySummary", note: {summary: "", decisions: ["x"]}, send: false, transcript: true, segments: true},
                    {tag: "noSegments", note: {summary: "S"}, send: true, transcript: false, segments: false}]
        }
        function test_chipEnablement(data) {
            language("english")
            var spec = {note: data.note}
            if (!data.segments)
                spec.segments = []
            var page = createTemporaryObject(pageComponent, root, {session: meeting(spec)})
            compare(findChild(page, "quickSendChip").enabled, data.send)
            compare(findChild(page, "sendToChip").enabled, data.send)
            compare(findChild(page, "copyTranscriptChip").enabled, data.transcript)
            verify(findChild(page, "copyNotesChip").enabled)
            verify(findChild(page, "shareChip").enabled)
        }

        function test_quickSendWithoutRecipientShowsFailed() {
            language("korean")
            var page = createTemporaryObject(pageComponent, root, {session: meeting({})})
            var chip = findChild(page, "quickSendChip")
            compare(findChild(chip, "chipTitle").text, "바로 보내기")
            mouseClick(chip)
            compare(page.page.quickSendState, "failed")
            compare(findChild(chip, "chipTitle").text, "실패")
        }

        function test_noteCardsAndActionItems() {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting({})})
            var card = findChild(page, "actionItemsCard")
            verify(card.visible)
            compare(findChild(card, "actionItemsTitle").text, "Action Items")
            var names = []
            var groups = []
            function walk(item) {
                for (var i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName === "groupName")
                        names.push(item.children[i].text)
                    walk(item.children[i])
                }
            }
            walk(card)
            compare(names, ["Me", "Bob"])
            verify(findChild(card, "addAllBanner").visible)
        }

        // A group's name is drawn whole where the card has room (short names
        // too, whose width is a fraction of a pixel), and gives way with an
        // ellipsis only where it has none.
        function test_groupNamesDrawnWholeWhereTheyFit_data() {
            return [{tag: "wide page", width: 900, cut: []},
                    {tag: "narrow page", width: 260, cut: ["Representatives of the regional sales offices"]}]
        }
        function test_groupNamesDrawnWholeWhereTheyFit(data) {
            language("english")
            var session = meeting({note: {summary: "S", actionItems: [
                {text: "Ship", assignee: "Me"}, {text: "Plan", assignee: "<i>Ana</i>"},
                {text: "Call", assignee: "Representatives of the regional sales offices"}, {text: "Test"}]}})
            var page = createTemporaryObject(pageComponent, root, {session: session, width: data.width})
            var card = findChild(page, "actionItemsCard")
            var names = []
            function walk(item) {
                for (var i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName === "groupName")
                        names.push(item.children[i])
                    walk(item.children[i])
                }
            }
            tryVerify(function() { names = []; walk(card); return names.length === 4 && names[0].width > 0 })
            for (var n of names) {
                var cut = data.cut.indexOf(n.text) >= 0
                compare(n.truncated, cut, n.text + " is " + n.width + " wide for " + n.implicitWidth)
                compare(n.textFormat, Text.PlainText, n.text)
                if (!cut)
                    verify(n.width >= n.implicitWidth, n.text)
            }
        }

        function test_transcriptRowsInKoreanAndEnglish_data() {
            return [{tag: "english", lang: "english", first: "Me", second: "Other"},
                    {tag: "korean", lang: "korean", first: "나", second: "상대"}]
        }
        function test_transcriptRowsInKoreanAndEnglish(data) {
            language(data.lang)
            // Tall enough that both rows are made below the cards.
            var page = createTemporaryObject(pageComponent, root, {session: meeting({}), height: 3000})
            var list = page.transcriptList
            tryVerify(function() { return list.count === 2 })
            list.forceLayout()
            var labels = []
            for (var i = 0; i < list.contentItem.children.length; ++i) {
                var child = list.contentItem.children[i]
                if (child.objectName === "transcriptRow")
                    labels.push(child.label)
            }
            labels.sort()
            var expected = [data.first, data.second].sort()
            compare(labels, expected)
        }

        function test_copyButtonFeedback() {
            language("english")
            var button = createTemporaryObject(copyComponent, root, {copyText: function() { return "  " }, feedbackMs: 200})
            fixture.setClipboardText("before")
            mouseClick(button)
            compare(findChild(button, "copyTitle").text, "Nothing to copy")
            compare(fixture.clipboardText(), "before")
            tryCompare(findChild(button, "copyTitle"), "text", "Copy notes")
            button.copyText = function() { return "# Notes" }
            mouseClick(button)
            compare(findChild(button, "copyTitle").text, "Copied")
            compare(fixture.clipboardText(), "# Notes")
            tryCompare(findChild(button, "copyTitle"), "text", "Copy notes")
        }

        // The page's chips stay where they are while a copy chip shows its
        // feedback and ends it, and an open Share menu stays where it
        // opened: a press aimed at "Copy" lands on it.
        function test_chipsAndTheShareMenuStayPutThroughACopysFeedback() {
            language("english")
            var session = meeting({})
            var page = createTemporaryObject(pageComponent, root, {session: session})
            var copy = findChild(page, "copyTranscriptChip")
            var share = findChild(page, "shareChip")
            waitForRendering(page)
            var chipAt = share.mapToItem(null, 0, 0)
            mouseClick(copy)
            compare(findChild(copy, "copyTitle").text, "Copied")
            waitForRendering(page)
            compare(share.mapToItem(null, 0, 0).x, chipAt.x, "the Share chip moved as the feedback came")
            fixture.pointAt(share)
            mouseClick(share)
            var menu = findChild(share, "shareMenu")
            tryCompare(menu, "opened", true)
            var item = menu.itemAt(0)
            compare(item.objectName, "shareCopy")
            var itemAt = item.mapToItem(null, 0, 0)
            tryCompare(findChild(copy, "copyTitle"), "text", "Copy transcript", 5000)
            waitForRendering(page)
            compare(share.mapToItem(null, 0, 0).x, chipAt.x, "the Share chip moved as the feedback went")
            var now = item.mapToItem(null, 0, 0)
            compare(Qt.point(now.x, now.y), Qt.point(itemAt.x, itemAt.y), "the open menu moved")
            // Chips that do move (the page narrows, so they wrap) leave the
            // open menu where it is.
            page.width = 520
            waitForRendering(page)
            verify(share.mapToItem(null, 0, 0).y > chipAt.y, "the Share chip did not wrap")
            now = item.mapToItem(null, 0, 0)
            compare(Qt.point(now.x, now.y), Qt.point(itemAt.x, itemAt.y), "the open menu followed its chip")
            mouseClick(item)
            tryCompare(menu, "visible", false)
            compare(fixture.clipboardText(), OvikClipboard.meetingMarkdownOf(session))
        }

        // The Share menu opened from the keyboard opens at its chip, under
        // it, wherever the pointer is; opened by a click, at the pointer.
        function test_theShareMenuOpenedByKeysOpensAtItsChip() {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting({})})
            var share = findChild(page, "shareChip")
            var menu = findChild(share, "shareMenu")
            waitForRendering(page)
            mouseMove(root, root.width - 5, root.height - 5)
            share.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(menu, "opened", true)
            var chip = share.mapToItem(null, 0, 0)
            var at = menu.contentItem.mapToItem(null, 0, 0)
            verify(Math.abs(at.x - chip.x) < 24 && at.y >= chip.y + share.height - 2 && at.y < chip.y + share.height + 24,
                   "the menu opened at " + at.x + "," + at.y + ", the chip is at " + chip.x + "," + chip.y)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(share.activeFocus, "the keyboard did not come back to the chip")
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            at = menu.contentItem.mapToItem(null, 0, 0)
            verify(Math.abs(at.x - chip.x) < 24, "Return opened the menu at " + at.x + "," + at.y)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
        }

        // The editor's due date is a day of the calendar or nothing is
        // saved: an impossible one is refused with a line under the field,
        // by the Save button and by Return alike.
        function test_editorRefusesADayNotOnTheCalendar_data() {
            return [{tag: "month 13", typed: "20261345"},
                    {tag: "month 00", typed: "20260010"},
                    {tag: "30 February", typed: "20260230"},
                    {tag: "29 February of a common year", typed: "20270229"},
                    {tag: "day 00", typed: "20260300"},
                    {tag: "not typed out, the field left", typed: "202603", leave: true},
                    {tag: "29 February of a leap year", typed: "20280229", saved: new Date(2028, 1, 29, 9, 30)},
                    {tag: "korean, month 13", typed: "20261345", korean: true},
                    {tag: "the year 0", typed: "00000101", year: true},
                    {tag: "the year 9999", typed: "99991231", year: true},
                    {tag: "the year before the first", typed: "18991231", year: true},
                    {tag: "the year after the last", typed: "22000101", year: true},
                    {tag: "korean, the year 0", typed: "00000101", year: true, korean: true},
                    {tag: "the first year", typed: "19000101", saved: new Date(1900, 0, 1, 9, 30)},
                    {tag: "the last day of the last year", typed: "21991231", saved: new Date(2199, 11, 31, 9, 30)}]
        }
        function test_editorRefusesADayNotOnTheCalendar(data) {
            language(data.korean ? "korean" : "english")
            var editor = createTemporaryObject(editorComponent, root)
            var saves = []
            editor.save.connect(function(edited) { saves.push(edited) })
            var field = findChild(editor, "editorDate")
            compare(field.text, "2026-03-14")
            field.forceActiveFocus()
            field.selectAll()
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            keyClick(data.leave ? Qt.Key_Tab : Qt.Key_Return)
            mouseClick(findChild(editor, "editorSave"))
            if (data.saved) {
                verify(saves.length > 0)
                compare(saves[0].due.getTime(), data.saved.getTime())
                verify(!findChild(editor, "editorDateRefusal").visible)
                return
            }
            compare(saves.length, 0, "saved as " + (saves.length ? saves[0].due : ""))
            var refusal = findChild(editor, "editorDateRefusal")
            verify(refusal.visible)
            if (data.year)
                compare(refusal.text, data.korean ? "마감일은 1900년부터 2199년 사이로 정해 주세요."
                                                  : "Choose a due date between the years 1900 and 2199.")
            else
                compare(refusal.text, data.korean ? "달력에 없는 날짜예요. 연-월-일로 써 주세요 (예: 2026-03-14)."
                                                  : "That's not a day on the calendar. Write it as year-month-day, like 2026-03-14.")
            verify(!findChild(editor, "editorSave").enabled)
            // Without a due date there is nothing to refuse.
            mouseClick(findChild(editor, "editorDueToggle"))
            verify(!refusal.visible)
            verify(findChild(editor, "editorSave").enabled)
        }

        // An item whose stored due date is no usable day opens without it:
        // the editor says so, the other fields save as they are, and the
        // toggle offers a fresh date (the day the editor was opened).
        function test_editorSetsAsideAnUnusableStoredDueDate() {
            language("english")
            var opened = new Date(2026, 2, 14, 9, 30)
            var editor = createTemporaryObject(editorComponent, root, {
                draft: {id: "item", index: 0, text: "Ship", hasDue: false, due: opened, assigneeName: "Me",
                        dueSetAside: true}})
            var note = findChild(editor, "editorDueSetAside")
            verify(note.visible)
            compare(note.text, "The saved due date wasn't a usable date, so it's off here: saving removes it, or turn on Due date to choose a new one.")
            verify(!findChild(editor, "editorDatePicker").visible)
            verify(findChild(editor, "editorSave").enabled)
            var saves = []
            editor.save.connect(function(edited) { saves.push(edited) })
            mouseClick(findChild(editor, "editorSave"))
            compare(saves.length, 1)
            compare(saves[0].hasDue, false)
            compare(saves[0].text, "Ship")
            mouseClick(findChild(editor, "editorDueToggle"))
            verify(!note.visible)
            compare(findChild(editor, "editorDate").text, "2026-03-14")
            verify(findChild(editor, "editorSave").enabled)
            // An item with a usable date says nothing of the kind.
            var plain = createTemporaryObject(editorComponent, root)
            verify(!findChild(plain, "editorDueSetAside").visible)
        }

        function test_compactCopyButtonShowsNoTitle() {
            var button = createTemporaryObject(copyComponent, root, {compact: true})
            verify(!findChild(button, "copyTitle").visible)
            mouseClick(button)
            verify(!findChild(button, "copyTitle").visible)
        }

        function test_markdownText() {
            var md = createTemporaryObject(markdownComponent, root,
                                           {markdown: "# Title\n\n- one\n- **two**\n\n1. a\n7. b\n\n```SQL\nselect 1\n```"})
            verify(findChild(md, "markdownHeading"))
            verify(findChild(md, "markdownBullets"))
            var numbered = findChild(md, "markdownNumbered")
            verify(numbered)
            compare(findChild(md, "codeLabel").text, "sql")
            compare(findChild(md, "codeText").text, "select 1")
        }

        function numeralsIn(item, out) {
            if (item.objectName === "markdownNumeral")
                out.push(item.text)
            for (var i = 0; i < item.children.length; ++i)
                numeralsIn(item.children[i], out)
            return out
        }

        // A numbered list counts from its own first number: a year at a
        // line's start stays, and a list that a paragraph broke goes on.
        function test_markdownNumeralsCountFromTheListsOwnNumber() {
            var md = createTemporaryObject(markdownComponent, root,
                                           {markdown: "2025. 1. 15. the meeting\n\n1. a\n7. b\n\ntext\n\n3. c"})
            compare(numeralsIn(md, []).join(" "), "2025. 1. 2. 3.")
            compare(findChild(md, "markdownItem").text.indexOf("1. 15. the meeting") >= 0, true)
        }

        // The notice follows where the recording was made and whether its
        // audio was ever here; Download only where another device has it.
        function test_audioBarNotices_data() {
            var cleared = new Date(2025, 10, 1)
            return [{tag: "cleared here", spec: {duration: 12, audioClearedAt: cleared}, shown: "retentionNotice"},
                    {tag: "from before the marks: here or elsewhere", spec: {duration: 12}, shown: "retentionNotice",
                     download: true},
                    {tag: "from another device", spec: {duration: 12, recordedElsewhere: true},
                     shown: "otherDeviceNotice", download: true},
                    {tag: "from another device, no length", spec: {duration: 0, recordedElsewhere: true},
                     shown: "otherDeviceNotice", download: true},
                    {tag: "downloaded, then cleared", spec: {duration: 12, recordedElsewhere: true, audioClearedAt: cleared},
                     shown: "retentionNotice", download: true},
                    {tag: "made here, nothing captured", spec: {duration: 0}, shown: "noAudioNotice",
                     title: "This recording captured no audio"},
                    {tag: "made here, empty files", spec: {duration: 3, assets: [{path: "EMPTY/microphone.m4a", bytes: 600},
                                                                              {path: "EMPTY/systemAudio.m4a", bytes: 600}]},
                     shown: "noAudioNotice", title: "This recording captured no audio"},
                    {tag: "made here, files gone", spec: {duration: 5, assets: [{path: "GONE/microphone.m4a", bytes: 0}]},
                     shown: "noAudioNotice", title: "This recording's audio files aren't on this computer"},
                    {tag: "from another device, files gone",
                     spec: {duration: 5, recordedElsewhere: true, assets: [{path: "GONE/microphone.m4a", bytes: 0}]},
                     shown: "otherDeviceNotice", download: true}]
        }
        function test_audioBarNotices(data) {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting(data.spec)})
            var bar = findChild(page, "audioBar")
            for (var notice of ["retentionNotice", "otherDeviceNotice", "noAudioNotice"])
                compare(findChild(bar, notice).visible, notice === data.shown, notice)
            verify(!findChild(bar, "player").visible)
            var controls = findChild(bar, "audioRelayControls")
            compare(findChild(controls, "downloadAudioButton").visible, !!data.download)
            verify(!findChild(controls, "sendAudioButton").visible, "nothing to send")
            if (data.title)
                compare(findChild(bar, "noAudioTitle").text, data.title)
        }

        // The retention notice says only what is kept.
        function test_retentionNoticeSaysWhatIsKept_data() {
            var transcript = [{text: "Hello", start: 1, channel: "microphone"}]
            var change = "Change the retention period in Settings › Storage."
            return [{tag: "both", spec: {}, text: "The transcript and notes are kept. " + change},
                    {tag: "transcript", spec: {note: undefined}, text: "The transcript is kept. " + change},
                    {tag: "notes", spec: {segments: []}, text: "The notes are kept. " + change},
                    {tag: "neither", spec: {segments: [], note: undefined}, text: change},
                    {tag: "korean, neither", lang: "korean", spec: {segments: [], note: undefined},
                     text: "보관 기간은 설정 › 저장 공간에서 바꿀 수 있어요."},
                    {tag: "korean, transcript", lang: "korean", spec: {note: undefined},
                     text: "전사는 그대로 남아 있어요. 보관 기간은 설정 › 저장 공간에서 바꿀 수 있어요."}]
        }
        function test_retentionNoticeSaysWhatIsKept(data) {
            language(data.lang || "english")
            var spec = {duration: 40, audioClearedAt: new Date(2025, 10, 1)}
            for (var key in data.spec)
                spec[key] = data.spec[key]
            var page = createTemporaryObject(pageComponent, root, {session: meeting(spec)})
            var bar = findChild(page, "audioBar")
            verify(findChild(bar, "retentionNotice").visible)
            compare(findChild(bar, "retentionDetail").text, data.text)
        }

        function test_audioBarBeforeThePress() {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting({
                assets: [{path: "WEEKLY SYNC/microphone.m4a", bytes: 5000}]})})
            var bar = findChild(page, "audioBar")
            verify(findChild(bar, "player").visible)
            compare(findChild(bar, "currentTime").text, "0:00")
            compare(findChild(bar, "totalTime").text, "0:01")
        }

        // The relay's controls sit in the bar: sending where the audio is,
        // downloading where it is not; without a relay the press says how to
        // set one up.
        function test_audioBarRelayControls_data() {
            return [{tag: "player", spec: {assets: [{path: "WEEKLY SYNC/microphone.m4a", bytes: 5000}]},
                     button: "sendAudioButton", other: "downloadAudioButton", text: "Send audio to my other devices"},
                    {tag: "otherDevice", spec: {duration: 0, recordedElsewhere: true},
                     button: "downloadAudioButton", other: "sendAudioButton", text: "Download"}]
        }
        function test_audioBarRelayControls(data) {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting(data.spec)})
            var bar = findChild(page, "audioBar")
            var controls = findChild(bar, "audioRelayControls")
            verify(controls, "the relay's controls are in the bar")
            var transferArea = findChild(bar, "transferArea")
            verify(transferArea.visible)
            var button = findChild(controls, data.button)
            verify(button.visible)
            verify(!findChild(controls, data.other).visible)
            compare(button.text, data.text)
            mouseClick(button)
            tryCompare(findChild(controls, "relayStatusText"), "text", "Relay isn't configured (Settings → Sync)")
            verify(findChild(controls, "relayStatus").visible)
        }

        function test_emailSheet_data() {
            return [{tag: "english", lang: "english", none: "No participants have an email yet. You can add one below."},
                    {tag: "korean", lang: "korean", none: "이메일이 있는 참가자가 없습니다. 아래에 직접 추가할 수 있습니다."}]
        }
        function test_emailSheet(data) {
            language(data.lang)
            var page = createTemporaryObject(pageComponent, root, {session: meeting({})})
            mouseClick(findChild(page, "sendToChip"))
            var popup = findChild(page, "emailPopup")
            tryVerify(function() { return popup.opened })
            var sheet = findChild(popup.contentItem, "emailMinutesSheet")
            verify(sheet)
            compare(findChild(sheet, "noParticipants").text, data.none)
            verify(!findChild(sheet, "sendButton").enabled)
            // Its one field has the keyboard as the box opens: an address
            // typed at once goes there.
            var field = findChild(sheet, "extraEmails")
            tryVerify(function() { return field.activeFocus }, 2000, "the field has no keyboard")
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_At, Qt.ShiftModifier)
            keyClick(Qt.Key_B)
            compare(field.text, "a@b")
            compare(sheet.model.extraEmails, "a@b")
            sheet.model.extraEmails = "a@example.com"
            verify(findChild(sheet, "sendButton").enabled)
            mouseClick(findChild(sheet, "closeButton"))
            tryVerify(function() { return !popup.visible })
        }

        // A recipient's line stays inside the sheet: its switch at the left,
        // a long address cut where the sheet ends.
        function test_emailSheetRecipientStaysInside_data() {
            var longAddress = "alexandra.konstantinopoulou-vanderbilt.minutes@research-laboratories.example.com"
            return [{tag: "short", address: "me@example.com", lang: "english"},
                    {tag: "long", address: longAddress, lang: "english"},
                    {tag: "short, Korean", address: "lee@example.com", lang: "korean"},
                    {tag: "long, Korean", address: longAddress, lang: "korean"}]
        }
        function test_emailSheetRecipientStaysInside(data) {
            language(data.lang)
            fixture.setSummaryRecipient(data.address)
            var page = createTemporaryObject(pageComponent, root, {session: meeting({})})
            mouseClick(findChild(page, "sendToChip"))
            var popup = findChild(page, "emailPopup")
            tryVerify(function() { return popup.opened })
            var sheet = findChild(popup.contentItem, "emailMinutesSheet")
            var option = findChild(sheet, "optionSwitch")
            verify(option, "the summary recipient is offered")
            waitForRendering(sheet)
            var right = sheet.mapToItem(null, sheet.width, 0).x
            var left = sheet.mapToItem(null, 0, 0).x
            verify(right <= page.mapToItem(null, page.width, 0).x, "the sheet ends at " + right)
            var name = findChild(option, "optionName")
            var email = findChild(option, "optionEmail")
            var line = [option, option.indicator, option.contentItem, name, email]
            for (var i = 0; i < line.length; ++i) {
                var at = line[i].mapToItem(null, 0, 0).x
                verify(at >= left && at + line[i].width <= right + 0.5,
                       line[i] + " spans " + at + "…" + (at + line[i].width) + " of " + left + "…" + right)
            }
            var indicatorRight = option.indicator.mapToItem(null, option.indicator.width, 0).x
            verify(name.mapToItem(null, 0, 0).x >= indicatorRight, "the name starts under the switch")
            compare(email.text, data.address)
            // The name ("요약 수신 이메일" / "Summary Email") shows whole; the
            // address gives way.
            verify(!name.truncated, name.text + ": " + name.width + " of " + name.implicitWidth)
            compare(email.truncated, data.tag.indexOf("long") === 0, email.width + " of " + email.implicitWidth + ", sheet " + sheet.width)
        }


        function transcriptRowOf(page) {
            var list = page.transcriptList
            list.forceLayout()
            for (var i = 0; i < list.contentItem.children.length; ++i)
                if (list.contentItem.children[i].objectName === "transcriptRow" && list.contentItem.children[i].visible)
                    return list.contentItem.children[i]
            return null
        }

        // Another recording opened on the same page finds nothing of the
        // first: not its position or length, not a copy's feedback or a
        // quick send's failure, not the participants card's popover or
        // lookup, nor an open speaker, action item or e-mail editor (a save
        // there would write into the recording shown now).
        function test_anotherRecordingOnThePageKeepsNothingOfTheFirst() {
            language("english")
            var first = meeting({title: "First", duration: 5, assets: [{path: "FIRST/microphone.wav", wavSeconds: 5}],
                                 segments: [{text: "Hello", start: 1, channel: "systemAudio", key: "Ana"}]})
            var second = meeting({title: "Second", duration: 9, assets: [{path: "SECOND/microphone.wav", wavSeconds: 9}],
                                  segments: [{text: "Other words", start: 1, channel: "systemAudio", key: "Ben"}]})
            // Tall, so that the transcript's row is made too.
            var page = createTemporaryObject(pageComponent, root, {session: first, height: 3000})
            tryCompare(page.transcriptList, "count", 1)
            var bar = findChild(page, "audioBar")
            tryCompare(findChild(bar, "totalTime"), "text", "0:05")
            // A press in the middle of the slider moves the position there.
            var slider = findChild(bar, "positionSlider")
            mouseClick(slider, slider.width / 2, slider.height / 2)
            tryCompare(findChild(bar, "currentTime"), "text", "0:02")

            var copy = findChild(page, "copyNotesChip")
            mouseClick(copy)
            compare(findChild(copy, "copyTitle").text, "Copied")
            var quickSend = findChild(page, "quickSendChip")
            mouseClick(quickSend)
            compare(findChild(quickSend, "chipTitle").text, "Failed")
            verify(findChild(page, "actionProblem").visible)
            var card = findChild(page, "participantsCard")
            card.controller.startPullAttendees()
            tryCompare(findChild(card, "calendarError"), "visible", true)
            card.controller.openParticipant(0)
            tryCompare(card.popup, "opened", true)
            var items = findChild(page, "actionItemsCard")
            items.model.beginEdit(0)
            tryCompare(findChild(items, "editorPopup"), "opened", true)
            var row = transcriptRowOf(page)
            verify(row)
            row.openPopover()
            var rowPopup = findChild(row, "speakerPopup")
            tryCompare(rowPopup, "opened", true)
            var email = findChild(page, "emailPopup")
            email.open()
            tryCompare(email, "opened", true)

            page.session = second
            compare(page.page.title, "Second")
            compare(findChild(bar, "totalTime").text, "0:09")
            compare(findChild(bar, "currentTime").text, "0:00")
            compare(slider.value, 0)
            compare(bar.playback.playerCount, 0)
            verify(!bar.playback.isPlaying)
            compare(findChild(copy, "copyTitle").text, "Copy notes")
            compare(findChild(quickSend, "chipTitle").text, "Send now")
            verify(!findChild(page, "actionProblem").visible)
            verify(!findChild(card, "calendarError").visible)
            verify(!card.controller.hasEditRequest)
            tryCompare(card.popup, "visible", false)
            verify(!items.model.isEditing)
            tryCompare(findChild(items, "editorPopup"), "visible", false)
            // The row went, or shows the second recording with its popover shut.
            tryVerify(function() { return !rowPopup || rowPopup.visible !== true })
            var shownRow = transcriptRowOf(page)
            verify(shownRow)
            verify(!findChild(shownRow, "speakerPopup").visible)
            tryCompare(email, "visible", false)
            // The second recording's own speaker is the one shown.
            compare(findChild(findChild(card, "participantRow"), "chipName").text, "Ben")
        }

        // The page opens at its top: header, chips and cards first, even
        // when the page is shorter than what sits above the transcript.
        function test_pageOpensAtItsTop_data() {
            return [{tag: "short window", height: 420}, {tag: "tall window", height: 780}]
        }
        function test_pageOpensAtItsTop(data) {
            language("english")
            var page = createTemporaryObject(pageComponent, root, {session: meeting({}), height: data.height})
            var list = page.transcriptList
            tryVerify(function() { return list.count === 2 })
            waitForRendering(page)
            wait(200)
            compare(list.contentY, list.originY - list.topMargin)
            var header = findChild(page, "pageHeader")
            verify(header.mapToItem(page, 0, 0).y >= 0, "the header is scrolled away")
        }

        // The speaker popover opens inside the window, wherever its row is,
        // and Escape closes it.
        function test_speakerPopoverStaysInsideAndClosesWithEscape() {
            language("english")
            // Taller than the window: the rows sit below its bottom edge.
            var page = createTemporaryObject(pageComponent, root, {session: meeting({}), height: 3000})
            var list = page.transcriptList
            tryVerify(function() { return list.count === 2 })
            list.forceLayout()
            var row = null
            for (var i = 0; i < list.contentItem.children.length && !row; ++i)
                if (list.contentItem.children[i].objectName === "transcriptRow")
                    row = list.contentItem.children[i]
            verify(row)
            var popup = findChild(row, "speakerPopup")
            verify(popup)
            // What a press on the speaker's name does (the row may be below
            // the window's edge, where no pointer reaches).
            row.openPopover()
            tryCompare(popup, "opened", true)
            var topLeft = popup.background.mapToItem(null, 0, 0)
            verify(topLeft.y >= 0 && topLeft.y + popup.height <= root.Window.height,
                   "the popover spans " + topLeft.y + "…" + (topLeft.y + popup.height) + " of " + root.Window.height)
            verify(topLeft.x >= 0 && topLeft.x + popup.width <= root.Window.width)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
        }
    }
}
