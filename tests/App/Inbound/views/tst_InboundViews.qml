import QtQuick
import QtTest
import Ovik
import Ovik.Inbound
import Ovik.InboundFixture

// The bell, the proposal card, the toast, the reply approval row and the
// briefing card over a store file, in both languages.
Item {
    id: root
    width: 480
    height: 900

    InboundFixture { id: fixture }

    Component { id: bellComponent; NotificationBell { x: 440 } }
    Component { id: cardComponent; ProposalCard { width: 420 } }
    Component { id: toastComponent; ProposalToast {} }
    Component { id: rowComponent; ReplyApprovalRow { width: 340 } }
    Component { id: briefingComponent; BriefingCard { width: 360 } }

    TestCase {
        name: "InboundViews"
        when: windowShown

        function init() {
            fixture.clear()
            fixture.setKorean(false)
        }

        function shown(item, name) {
            const child = findChild(item, name)
            return child !== null && child.visible
        }
        function textOf(item, name) {
            const child = findChild(item, name)
            verify(child, name)
            return child.text
        }

        // ---- the bell ------------------------------------------------------------

        function test_anEmptyBell() {
            const bell = createTemporaryObject(bellComponent, root)
            compare(findChild(bell, "bellIcon").symbol, "bell")
            verify(!shown(bell, "bellBadge"))
            bell.popup.open()
            tryVerify(() => bell.popup.opened)
            verify(shown(bell, "bellEmpty"))
            compare(textOf(bell, "bellEmpty"),
                    "Nothing to ask right now. When mail arrives, dates and deadlines show up here.")
            verify(!shown(bell, "pasteSection"))
            compare(bell.popup.width, 420)
        }

        function test_repliesOnly_data() {
            return [
                { tag: "English", korean: false, line: "3 replies waiting — approve in the right rail" },
                { tag: "Korean", korean: true, line: "답장 대기 3건 — 오른쪽 할 일 레일에서 승인" },
            ]
        }
        function test_repliesOnly(data) {
            fixture.setKorean(data.korean)
            for (let i = 0; i < 3; ++i)
                fixture.addReply({})
            const bell = createTemporaryObject(bellComponent, root)
            compare(findChild(bell, "bellIcon").symbol, "bell.badge.fill")
            compare(textOf(bell, "bellBadgeText"), "3")
            bell.popup.open()
            tryVerify(() => bell.popup.opened)
            verify(!shown(bell, "bellEmpty"))
            compare(findChild(bell, "bellCards").count, 0)
            compare(textOf(bell, "repliesText"), data.line)
        }

        function test_proposalsNewestFirstAndTheFailedOneWithRetry() {
            fixture.addProposal({ summary: "oldest", ageSeconds: 300 })
            fixture.addProposal({ summary: "failed one", state: "failed", note: "Calendar access denied", ageSeconds: 200 })
            fixture.addProposal({ summary: "newest", ageSeconds: 100 })
            fixture.addProposal({ summary: "gone", state: "declined", ageSeconds: 50 })
            const bell = createTemporaryObject(bellComponent, root)
            compare(textOf(bell, "bellBadgeText"), "3")
            bell.popup.open()
            tryVerify(() => bell.popup.opened)
            const cards = findChild(bell, "bellCards")
            compare(cards.count, 3)
            compare(textOf(cards.itemAt(0), "headline"), "newest")
            compare(textOf(cards.itemAt(1), "headline"), "failed one")
            compare(textOf(cards.itemAt(1), "yesLabel"), "Retry")
            verify(shown(cards.itemAt(1), "failureNote"))
            compare(textOf(cards.itemAt(2), "yesLabel"), "Yes")
        }

        function test_pasteNeedsMoreThanBlanks() {
            const bell = createTemporaryObject(bellComponent, root)
            bell.popup.open()
            tryVerify(() => bell.popup.opened)
            bell.showPaste = true
            const button = findChild(bell, "proposeButton")
            verify(!button.enabled)
            bell.pasted = "   \t "
            verify(!button.enabled)
            bell.pasted = "\n\n"
            verify(button.enabled)
        }

        function test_aPictureOfTheBell() {
            fixture.addProposal({ summary: "Do Haeun — IR Day pitch slot", sender: "Do Haeun",
                                  question: "Add the IR Day pitch on 9/21 10:20 to your calendar?",
                                  payload: { title: "IR Day", start: "2025-09-21T10:20", location: "Hall B" } })
            fixture.addReply({})
            const bell = createTemporaryObject(bellComponent, root)
            bell.popup.open()
            tryVerify(() => bell.popup.opened)
            wait(300)
            waitForRendering(root)
            const image = grabImage(root)
            image.save(fixture.picturePath("notification-bell.png"))
            verify(fixture.fileExists(fixture.picturePath("notification-bell.png")))
        }

        // ---- the card --------------------------------------------------------------

        function test_sourceLines_data() {
            return [
                { tag: "mail with sender", source: "gmail", sender: "Ana", korean: false, line: "📧 Ana" },
                { tag: "mail without sender", source: "gmail", sender: "", korean: false, line: "📧 Mail" },
                { tag: "mail without sender, Korean", source: "gmail", sender: "", korean: true, line: "📧 메일" },
                { tag: "slack without sender", source: "slack", sender: "", korean: false, line: "💬 Slack · " },
                { tag: "pasted", source: "paste", sender: "x", korean: false, line: "📋 Pasted message" },
                { tag: "pasted, Korean", source: "paste", sender: "x", korean: true, line: "📋 붙여넣은 메시지" },
                { tag: "other", source: "inbox", sender: "Bo", korean: false, line: "Bo" },
            ]
        }
        function test_sourceLines(data) {
            fixture.setKorean(data.korean)
            const p = fixture.addProposal({ source: data.source, sender: data.sender })
            const card = createTemporaryObject(cardComponent, root, { proposal: p })
            compare(textOf(card, "sourceLine"), data.line)
        }

        function chipTexts(card) {
            const chips = []
            const flow = findChild(card, "chips")
            for (let i = 0; i < flow.children.length; ++i)
                if (flow.children[i].objectName === "chip")
                    chips.push(flow.children[i].text)
            return chips
        }

        function test_chips() {
            let card = createTemporaryObject(cardComponent, root, {
                proposal: fixture.addProposal({ payload: { title: "A", start: "2025-09-21T10:20" } }) })
            let chips = chipTexts(card)
            compare(chips.length, 2)
            compare(chips[1], "60 min")

            card = createTemporaryObject(cardComponent, root, {
                proposal: fixture.addProposal({ payload: { title: "A", start: "soon", location: "Hall B" } }) })
            compare(chipTexts(card), ["Hall B"])

            card = createTemporaryObject(cardComponent, root, {
                proposal: fixture.addProposal({ kind: "task", payload: { title: "A", due: "whenever" } }) })
            verify(!findChild(card, "chips").visible)

            fixture.setKorean(true)
            card = createTemporaryObject(cardComponent, root, {
                proposal: fixture.addProposal({ kind: "task", payload: { title: "A", due: "2025-09-17" } }) })
            chips = chipTexts(card)
            compare(chips.length, 1)
            verify(chips[0].startsWith("마감 "))
        }

        function test_aHeadlineFallsBackToTheSubject() {
            const card = createTemporaryObject(cardComponent, root, {
                proposal: fixture.addProposal({ summary: "", subject: "IR Day" }) })
            compare(textOf(card, "headline"), "IR Day")
        }

        function test_declineLeavesTheBell() {
            const p = fixture.addProposal({ summary: "decline me" })
            const bell = createTemporaryObject(bellComponent, root)
            compare(textOf(bell, "bellBadgeText"), "1")
            const card = createTemporaryObject(cardComponent, root, { proposal: p })
            mouseClick(findChild(card, "noButton"))
            compare(p.stateRaw, "declined")
            tryCompare(bell, "waiting", 0)
        }

        function test_applyNeedsAnInstruction() {
            const card = createTemporaryObject(cardComponent, root, { proposal: fixture.addProposal({}) })
            mouseClick(findChild(card, "otherButton"))
            verify(shown(card, "reviseRow"))
            const apply = findChild(card, "applyButton")
            card.instruction = "  \t"
            verify(!apply.enabled)
            card.instruction = "30 min earlier"
            verify(apply.enabled)
        }

        // ---- the toast -------------------------------------------------------------

        function test_theToastShowsTheNewestForFifteenSeconds() {
            const older = fixture.addProposal({ summary: "older", ageSeconds: 5 })
            const newer = fixture.addProposal({ summary: "newer", ageSeconds: 2 })
            fixture.addProposal({ summary: "stale", ageSeconds: 91 })
            const toast = createTemporaryObject(toastComponent, root)
            compare(toast.current, newer)
            fixture.advance(15)
            tryCompare(toast, "current", older)
            // Closing keeps it open in the bell.
            mouseClick(findChild(toast, "toastCloseButton"))
            compare(toast.current, null)
            compare(older.stateRaw, "proposed")
        }

        function test_aNewerProposalTakesThePlaceForGood() {
            const first = fixture.addProposal({ summary: "first", ageSeconds: 10 })
            const toast = createTemporaryObject(toastComponent, root)
            compare(toast.current, first)
            const second = fixture.addProposal({ summary: "second", ageSeconds: 0 })
            tryCompare(toast, "current", second)
            fixture.advance(15)
            tryCompare(toast, "current", null)
        }

        // ---- the approval row --------------------------------------------------

        function test_approvalRowTitles_data() {
            return [
                { tag: "slack", spec: { source: "slack", author: "Ana" }, korean: false, title: "Reply to Ana?" },
                { tag: "slack without author", spec: { source: "slack", author: "" }, korean: false, title: "Reply to Slack?" },
                { tag: "slack, Korean", spec: { source: "slack", author: "Ana" }, korean: true, title: "Ana에게 답장?" },
                { tag: "mail", spec: { source: "gmail", channel: "a@b.c" }, korean: false, title: "Email a@b.c?" },
                { tag: "mail, Korean", spec: { source: "gmail", channel: "a@b.c" }, korean: true, title: "a@b.c에게 이메일?" },
            ]
        }
        function test_approvalRowTitles(data) {
            fixture.setKorean(data.korean)
            const row = createTemporaryObject(rowComponent, root, { proposal: fixture.addReply(data.spec) })
            compare(textOf(row, "replyTitle"), data.title)
        }

        function test_anEmptyDraftCannotBeApprovedAndSkipSendsNothing() {
            const reply = fixture.addReply({ subject: "Deck" })
            const row = createTemporaryObject(rowComponent, root, { proposal: reply })
            verify(shown(row, "replySubject"))
            const approve = findChild(row, "approveButton")
            verify(approve.enabled)
            reply.draft = ""
            verify(!approve.enabled)
            verify(findChild(row, "skipButton").enabled)
            mouseClick(findChild(row, "skipButton"))
            compare(reply.stateRaw, "skipped")
            compare(fixture.toolRequests("SLACK_SEND_MESSAGE"), 0)
        }

        function test_twoRowsApproveOneReplyOnce() {
            const reply = fixture.addReply({ draft: "On it." })
            const a = createTemporaryObject(rowComponent, root, { proposal: reply })
            const b = createTemporaryObject(rowComponent, root, { proposal: reply, y: 300 })
            mouseClick(findChild(a, "approveButton"))
            mouseClick(findChild(b, "approveButton"))
            tryCompare(reply, "stateRaw", "sent", 10000)
            compare(fixture.toolRequests("SLACK_SEND_MESSAGE"), 1)
        }

        // ---- the briefing card -------------------------------------------------

        function test_briefingStates_data() {
            return [
                { tag: "English", korean: false, empty: "Calendar, open quests, today's sessions — one tap and I'll lay out your day.",
                  brief: "Brief me", refresh: "Refresh" },
                { tag: "Korean", korean: true, empty: "캘린더, 남은 할 일, 오늘의 세션 — 한 번만 누르면 하루를 정리해 드릴게요.",
                  brief: "브리핑 받기", refresh: "새로고침" },
            ]
        }
        function test_briefingStates(data) {
            fixture.setKorean(data.korean)
            const card = createTemporaryObject(briefingComponent, root, { compact: true })
            compare(card.bodyState, "empty")
            compare(textOf(card, "emptyText"), data.empty)
            compare(textOf(card, "briefButtonLabel"), data.brief)
            verify(!shown(card, "briefingTime"))

            fixture.setBriefing({ today: ["1", "2", "3", "4", "5", "6", "7"], asks: [], done: ["x"] })
            compare(card.bodyState, "shown")
            compare(textOf(card, "briefButtonLabel"), data.refresh)
            verify(shown(card, "section_today"))
            verify(!shown(card, "section_asks"))
            verify(shown(card, "section_done"))

            fixture.setBriefingRunning(true)
            compare(card.bodyState, "reading")
            verify(shown(card, "readingRow"))
            verify(!findChild(card, "briefButton").enabled)
            fixture.setBriefingRunning(false)

            fixture.setOpsError("Couldn't parse the triage response.")
            verify(shown(card, "briefingError"))
        }
    }
}
