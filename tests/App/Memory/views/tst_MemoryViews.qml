import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Memory
import Ovik.MemoryFixture

Item {
    id: root
    width: 1100
    height: 760

    MemoryFixture { id: fixture }

    Component { id: brainComponent; BrainView { width: 1100; height: 760 } }
    Component { id: wikiComponent; UserWikiView { width: 1100; height: 760 } }

    function toolReply(name, input) {
        return JSON.stringify({ content: [{ type: "tool_use", id: "t", name: name, input: input }] })
    }

    TestCase {
        name: "MemoryViews"
        when: windowShown

        function init() {
            fixture.clear()
            fixture.setKorean(false)
            fixture.reply(200, toolReply("weave_insights", { insights: [] }), 0)
        }

        function makeBrain() {
            const view = createTemporaryObject(brainComponent, root)
            verify(view)
            return view
        }

        function nodeIds(view) {
            const nodes = view.controller.frame.nodes
            const ids = []
            for (let i = 0; i < nodes.length; ++i)
                ids.push(nodes[i].id)
            return ids
        }

        function test_emptyState_data() {
            return [
                { tag: "english", korean: false, text: "No thoughts yet — record, chat, connect. What OVIK learns lives here.",
                  links: "0 links", weave: "Weave insights" },
                { tag: "korean", korean: true, text: "아직 생각이 하나도 없어요 — 녹음하고, 대화하고, 연결해 보세요. 배운 것들이 여기서 살아가요.",
                  links: "연결 0", weave: "인사이트 엮기" },
            ]
        }
        function test_emptyState(data) {
            fixture.setKorean(data.korean)
            const view = makeBrain()
            verify(findChild(view, "brainEmptyState").visible)
            compare(findChild(view, "brainEmptyText").text, data.text)
            compare(findChild(view, "linkCount").text, data.links)
            compare(findChild(view, "weaveLabel").text, data.weave)
            verify(findChild(view, "relayoutButton").visible)
            verify(!findChild(view, "brainCanvas").visible)
            compare(view.controller.chips.length, 0)
            // Refresh with an empty store keeps the empty state.
            mouseClick(findChild(view, "brainRefreshButton"))
            verify(findChild(view, "brainEmptyState").visible)
        }

        function test_chipsAndLinks_data() {
            return [
                { tag: "english", korean: false, facts: "Facts 3", meetings: "Meetings 1", links: "3 links" },
                { tag: "korean", korean: true, facts: "사실 3", meetings: "회의 1", links: "연결 3" },
            ]
        }
        function test_chipsAndLinks(data) {
            fixture.setKorean(data.korean)
            fixture.addMemory("garden tomatoes harvest", "fact", "chat", 4)
            fixture.addMemory("garden tomatoes compost", "fact", "chat", 3)
            fixture.addMemory("garden tomatoes watering", "fact", "obsidian", 2)
            fixture.addMeeting("Planning", "budget review", 1)
            const view = makeBrain()
            verify(!findChild(view, "brainEmptyState").visible)
            compare(findChild(view, "linkCount").text, data.links)
            const facts = findChild(view, "chip_fact")
            compare(facts.chipText, data.facts)
            compare(findChild(view, "chip_session").chipText, data.meetings)
            verify(!findChild(view, "chip_user"))
            waitForRendering(view)
            mouseClick(facts)
            tryVerify(() => findChild(view, "chip_fact") && findChild(view, "chip_fact").hiddenKind)
            compare(view.controller.frame.nodes.length, 1)
        }

        function test_weavingAndErrorBanner() {
            fixture.addMemory("alpha note", "fact", "chat", 2)
            fixture.addMemory("beta note", "preference", "chat", 1)
            const view = makeBrain()
            const ids = nodeIds(view)
            fixture.reply(200, toolReply("weave_insights",
                                         { insights: [{ aId: ids[0], bId: ids[1], insight: "Linked.", strength: 0.9 }] }), 1500)
            const button = findChild(view, "weaveButton")
            mouseClick(button)
            tryCompare(findChild(view, "weaveLabel"), "text", "Weaving…")
            verify(!button.enabled)
            tryCompare(findChild(view, "weaveLabel"), "text", "Weave insights", 20000)
            verify(button.enabled)
            compare(fixture.memoryCount(), 3)
            compare(findChild(view, "linkCount").text, "1 links")

            fixture.reply(500, JSON.stringify({ error: { message: "server on fire" } }), 0)
            mouseClick(button)
            tryVerify(() => findChild(view, "errorText").text !== "", 20000)
            tryVerify(() => findChild(view, "errorBanner").opacity > 0)
            // The banner clears itself after four seconds.
            tryCompare(findChild(view, "errorText"), "text", "", 15000)
        }

        function test_detailPanel() {
            fixture.addMeeting("Weekly sync", "Plans", 30)
            for (let i = 0; i < 13; ++i)
                fixture.addMemory("memory " + i, "fact", i === 0 ? "gmail" : "chat", 20 - i)
            const view = makeBrain()
            const ids = nodeIds(view)
            const hub = ids[ids.length - 2]  // "memory 0", the oldest memory
            const insights = []
            for (let j = 0; j < ids.length; ++j)
                if (ids[j] !== hub && insights.length < 12)
                    insights.push({ aId: hub, bId: ids[j], insight: "Woven " + j, strength: 0.5 })
            fixture.reply(200, toolReply("weave_insights", { insights: insights }), 0)
            mouseClick(findChild(view, "weaveButton"))
            tryCompare(findChild(view, "weaveLabel"), "text", "Weave insights", 20000)
            tryVerify(() => fixture.memoryCount() === 25, 5000)

            view.controller.selectNode(hub)
            const panel = findChild(view, "detailPanel")
            tryVerify(() => panel.visible)
            compare(findChild(panel, "detailLinkedHeading").text, "12 linked thoughts")
            compare(findChild(panel, "detailLinkedRows").count, 8)
            compare(findChild(panel, "detailSource").text, "Source: gmail")
            compare(findChild(panel, "detailText").text, "memory 0")
            verify(findChild(panel, "detailForget").visible)

            // Forget asks first; cancelling keeps the memory.
            mouseClick(findChild(panel, "detailForget"))
            const dialog = findChild(panel, "forgetDialog")
            tryCompare(dialog, "opened", true)
            dialog.reject()
            tryCompare(dialog, "visible", false)
            compare(fixture.memoryCount(), 25)
            mouseClick(findChild(panel, "detailForget"))
            tryCompare(dialog, "opened", true)
            dialog.accept()
            tryCompare(panel, "visible", false)
            compare(fixture.memoryCount(), 24)
            compare(view.controller.selectedNode, "")

            // A meeting shows Copy and no Forget.
            view.controller.selectNode(ids[ids.length - 1])
            tryVerify(() => panel.visible)
            verify(!findChild(panel, "detailForget").visible)
            verify(findChild(panel, "detailCopy").visible)
        }

        function test_wikiPage() {
            fixture.reply(200, toolReply("write_user_wiki", { markdown: "# Jiwoo\n**Runs** every *morning*." }), 1500)
            const page = createTemporaryObject(wikiComponent, root)
            verify(page)
            verify(findChild(page, "wikiEmptyState").visible)
            compare(findChild(page, "wikiEmptyText").text,
                    "No wiki yet. Want OVIK to write the first page from what it knows about you?")
            compare(findChild(page, "wikiGenerateLabel").text, "Generate")
            verify(!findChild(page, "wikiGeneratedLine").visible)

            mouseClick(findChild(page, "wikiEmptyGenerateButton"))
            tryCompare(findChild(page, "wikiEmptyText"), "text", "Weaving your story together…")
            verify(!findChild(page, "wikiGenerateButton").enabled)
            verify(!findChild(page, "wikiEmptyGenerateButton").enabled)
            tryVerify(() => findChild(page, "wikiPage").visible, 20000)
            compare(findChild(page, "wikiGenerateLabel").text, "Regenerate")
            verify(findChild(page, "wikiGeneratedLine").visible)
            verify(page.controller.richText.indexOf("<b>Runs</b>") >= 0)

            // A failed regeneration keeps the page, with the error under it.
            fixture.reply(500, JSON.stringify({ error: { message: "server on fire" } }), 0)
            mouseClick(findChild(page, "wikiGenerateButton"))
            tryVerify(() => findChild(page, "wikiErrorText").text !== "", 20000)
            verify(findChild(page, "wikiPage").visible)
            verify(page.controller.richText.indexOf("<b>Runs</b>") >= 0)

            // Without a key nothing is sent.
            fixture.removeKey()
            const sent = fixture.requestCount()
            mouseClick(findChild(page, "wikiGenerateButton"))
            compare(findChild(page, "wikiErrorText").text, "Add your Anthropic key in Settings to generate your wiki.")
            compare(fixture.requestCount(), sent)
        }

        // A long name heads the page on at most two lines, cut with an
        // ellipsis; the button beside it stays inside the page, in a narrow
        // window and a wide one.
        function test_wikiTitleOfALongNameLeavesRoomForTheButton_data() {
            return [
                { tag: "narrow english", width: 640, korean: false },
                { tag: "narrow korean", width: 640, korean: true },
                { tag: "wide english", width: 1100, korean: false },
            ]
        }
        function test_wikiTitleOfALongNameLeavesRoomForTheButton(data) {
            fixture.setKorean(data.korean)
            fixture.setOwnerName("Alexandra Konstantinopoulou-Vanderbilt of the Northern Research Laboratories "
                                 + "and the Department of Very Long Names")
            const page = createTemporaryObject(wikiComponent, root, { width: data.width })
            verify(page)
            waitForRendering(page)
            const title = findChild(page, "wikiTitle")
            const button = findChild(page, "wikiGenerateButton")
            const label = findChild(page, "wikiGenerateLabel")
            verify(label.width >= label.implicitWidth, "the button's label is cut")
            const buttonAt = button.mapToItem(page, 0, 0)
            verify(buttonAt.x + button.width <= page.width - 24 + 0.5,
                   "the button ends at " + (buttonAt.x + button.width) + " of " + page.width)
            verify(buttonAt.x >= 0)
            const titleAt = title.mapToItem(page, 0, 0)
            verify(titleAt.x + title.width <= buttonAt.x, "the title runs under the button")
            verify(title.lineCount <= 2, title.lineCount + " lines")
            verify(title.truncated, "a name this long is cut")
            const wikiText = findChild(page, "wikiText")
            verify(wikiText.mapToItem(page, 0, 0).x + wikiText.width <= page.width)
        }

        function test_screenshotWithAHundredMemories() {
            const words = ["garden", "tomato", "budget", "travel", "python", "coffee", "violin", "running", "family", "design"]
            const kinds = ["user", "preference", "project", "fact", "insight"]
            for (let i = 0; i < 100; ++i)
                fixture.addMemory(words[i % 10] + " " + words[(i * 3) % 10] + " note " + i, kinds[i % 5],
                                  i % 2 ? "chat" : "obsidian", 200 - i)
            const view = makeBrain()
            compare(view.controller.frame.nodes.length, 100)
            // Let the graph settle for a while before the picture.
            wait(2500)
            waitForRendering(view)
            const picture = grabImage(view)
            picture.save(fixture.picturePath("memory-brain-100.png"))
            verify(fixture.fileExists(fixture.picturePath("memory-brain-100.png")))
        }
    }
}
