import QtQuick
import QtTest
import Ovik
import Ovik.Companion
import Ovik.Home

// The home window as the user sees it, in both languages: the greeting, the
// record button, the counters, the sidebar's rows, the tour's bubble and the
// banners.
TestCase {
    id: testCase
    name: "HomeView"
    when: windowShown
    visible: true
    width: 1100
    height: 720

    Component {
        id: homeComponent
        CompanionHomeView { width: 1100; height: 720 }
    }
    Component {
        id: bubbleComponent
        SpeechBubble {
            property alias stepView: stepContent
            TourBubbleContent { id: stepContent; width: 468 }
        }
    }
    Component {
        id: bannerComponent
        HomeBanner { width: 600 }
    }

    function cleanup() {
        OvikLanguage.setChoiceRaw("english")
    }

    function texts(item) {
        let found = []
        if (item.text !== undefined && typeof item.text === "string" && item.visible)
            found.push(item.text)
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(texts(item.children[i]))
        return found
    }

    function test_homeWindow_data() {
        return [
            { tag: "english", language: "english", record: "Start recording",
              openings: ["Good morning", "Good afternoon", "Good evening", "Quiet night"],
              pills: ["D+1 together", "0 memories", "0 sessions", "Skins"],
              rows: ["Home", "Library", "Skills", "Shop"], chats: "Chats", newRecording: "New Recording" },
            { tag: "korean", language: "korean", record: "녹음 시작",
              openings: ["좋은 아침이에요", "좋은 오후예요", "좋은 저녁이에요", "고요한 밤이에요"],
              pills: ["함께한 지 D+1일", "기억 0개", "세션 0개", "스킨"],
              rows: ["홈", "라이브러리", "스킬", "상점"], chats: "채팅", newRecording: "새 녹음" },
        ]
    }

    function test_homeWindow(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const home = createTemporaryObject(homeComponent, testCase)
        verify(home !== null)
        const greeting = findChild(home, "greetingLine")
        verify(greeting !== null)
        verify(data.openings.some(o => greeting.text.startsWith(o + ", ")), greeting.text)
        verify(greeting.text.endsWith("님"))
        compare(findChild(home, "recordButtonText").text, data.record)
        const shown = texts(home)
        for (const pill of data.pills)
            verify(shown.indexOf(pill) >= 0, pill + " in " + shown)
        for (const row of data.rows)
            verify(shown.indexOf(row) >= 0, row)
        verify(shown.indexOf(data.chats) >= 0)
        verify(shown.indexOf(data.newRecording) >= 0)
        // The memory area's pages are listed; a section whose page is not
        // part of the program is left out.
        verify(findChild(home, "sectionRow_memory") !== null)
        verify(findChild(home, "sectionRow_wiki") !== null)
        compare(findChild(home, "sectionRow_day"), null)
        compare(findChild(home, "errorBanner").shown, false)
    }

    // A banner takes its own room above the section: the section's controls
    // move down while it shows and back up when it goes.
    function test_bannerPushesTheSectionDown() {
        const home = createTemporaryObject(homeComponent, testCase)
        const banner = findChild(home, "noticeBanner")
        const section = findChild(home, "sectionContent")
        banner.shown = false
        tryCompare(banner, "visible", false)
        const topWithout = section.mapToItem(home, 0, 0).y
        banner.shown = true
        tryVerify(() => banner.height > 30)
        tryVerify(() => section.mapToItem(home, 0, 0).y >= banner.mapToItem(home, 0, banner.height).y)
        verify(section.mapToItem(home, 0, 0).y > topWithout)
        banner.shown = false
        tryCompare(banner, "visible", false)
        tryVerify(() => section.mapToItem(home, 0, 0).y === topWithout)
    }

    function test_sidebarChoosesSections() {
        const home = createTemporaryObject(homeComponent, testCase)
        const shopRow = findChild(home, "sectionRow_shop")
        verify(shopRow !== null)
        mouseClick(shopRow)
        tryCompare(home.controller, "mode", "shop")
        tryVerify(() => findChild(home, "shopPage") !== null)
        mouseClick(findChild(home, "sectionRow_skills"))
        tryCompare(home.controller, "mode", "skills")
        tryVerify(() => findChild(home, "skillsPage") !== null)
        compare(findChild(home, "skillsPage").offersTry, false)
        mouseClick(findChild(home, "sectionRow_library"))
        tryCompare(home.controller, "mode", "library")
        tryVerify(() => findChild(home, "libraryEmptyState") !== null && findChild(home, "libraryEmptyState").visible)
        mouseClick(findChild(home, "sectionRow_home"))
        tryVerify(() => findChild(home, "companionStage") !== null)
    }

    // The right rail stands beside the content, 300 wide, from the start; the
    // toolbar's toggle folds it away (the content column takes the room back)
    // and brings it back.
    function test_rightRailFoldsAndComesBack_data() {
        return [
            { tag: "english", language: "english", title: "To-dos", tip: "Right rail" },
            { tag: "korean", language: "korean", title: "투두", tip: "오른쪽 레일" },
        ]
    }

    function test_rightRailFoldsAndComesBack(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const home = createTemporaryObject(homeComponent, testCase)
        compare(home.controller.showRightRail, true)
        const rail = findChild(home, "companionTodoRail")
        verify(rail !== null)
        compare(rail.width, 300)
        compare(findChild(rail, "railTitle").text, data.title)
        const content = findChild(home, "sectionContent")
        const column = findChild(home, "rightRailColumn")
        // Sidebar 240, two dividers, the rail: the content has the rest.
        tryCompare(column, "width", 301)
        tryCompare(content, "width", 1100 - 241 - 301)
        const contentRight = content.mapToItem(home, content.width, 0).x
        verify(contentRight <= rail.mapToItem(home, 0, 0).x, "the rail lies over the content")

        const toggle = findChild(home, "rightRailToggle")
        verify(toggle.visible)
        compare(toggle.title, data.tip)
        mouseClick(toggle)
        compare(home.controller.showRightRail, false)
        tryCompare(column, "visible", false)
        tryCompare(content, "width", 1100 - 241)

        mouseClick(toggle)
        compare(home.controller.showRightRail, true)
        tryVerify(() => Math.abs(column.width - 301) < 0.01)
        // The content's width follows in the layout's next pass.
        tryVerify(() => Math.abs(content.width - (1100 - 241 - 301)) < 0.01, 5000, "content " + content.width)
        tryVerify(() => findChild(home, "rightRailSlide").opacity > 0.99)
    }

    function test_tourBubble_data() {
        return [
            { tag: "english", language: "english", skip: "Skip", next: "Next", cta: "Start first recording" },
            { tag: "korean", language: "korean", skip: "건너뛰기", next: "다음", cta: "첫 녹음 시작" },
        ]
    }

    function test_tourBubble(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const steps = Companion.tourSteps("OVIK")
        compare(steps.length, 7)
        const bubble = createTemporaryObject(bubbleComponent, testCase)
        const content = bubble.stepView
        content.step = steps[2]
        content.index = 2
        content.count = 7
        compare(findChild(bubble, "tourTitle").text, steps[2].title)
        compare(findChild(bubble, "tourBody").text, steps[2].body)
        verify(findChild(bubble, "tourNext").visible)
        verify(!findChild(bubble, "tourCta").visible)
        verify(texts(bubble).indexOf(data.skip) >= 0)
        verify(texts(bubble).indexOf(data.next) >= 0)
        // Dots 1 to 3 in the skin's colour, the third one wide.
        const dots = findChild(bubble, "tourDots")
        compare(dots.children[2].width, 16)
        compare(dots.children[1].width, 6)
        verify(Qt.colorEqual(dots.children[1].color, OvikSkins.current.mid))
        verify(!Qt.colorEqual(dots.children[3].color, OvikSkins.current.mid))
        // The last step offers its call to action instead of Next.
        content.step = steps[6]
        content.index = 6
        verify(findChild(bubble, "tourCta").visible)
        verify(!findChild(bubble, "tourNext").visible)
        verify(texts(bubble).indexOf(data.cta) >= 0)
        verify(findChild(bubble, "bubbleTail") !== null)
    }

    // The proposal toast's corner starts below the toolbar: it never covers
    // the bell or "New Recording".
    function test_toastSlotLeavesTheToolbarFree() {
        const home = createTemporaryObject(homeComponent, testCase)
        const toolbar = findChild(home, "homeToolbar")
        const slot = findChild(home, "toastSlot")
        verify(toolbar && slot)
        const toolbarBottom = toolbar.mapToItem(home, 0, toolbar.height).y
        verify(slot.mapToItem(home, 0, 0).y >= toolbarBottom,
               "the toast starts at " + slot.y + ", above the toolbar's bottom " + toolbarBottom)
    }

    // The skins sheet closes with Escape and with its close button.
    function test_skinsSheetCloses_data() {
        return [{ tag: "Escape", escape: true }, { tag: "close button", escape: false }]
    }
    function test_skinsSheetCloses(data) {
        const home = createTemporaryObject(homeComponent, testCase)
        const sheet = findChild(home, "skinsSheet")
        verify(sheet)
        home.controller.showSkins = true
        tryCompare(sheet, "opened", true)
        if (data.escape) {
            keyClick(Qt.Key_Escape)
        } else {
            const close = findChild(sheet.contentItem, "skinsSheetClose")
            verify(close && close.visible)
            mouseClick(close)
        }
        tryCompare(sheet, "visible", false)
        compare(home.controller.showSkins, false)
    }

    function test_errorBanner() {
        const banner = createTemporaryObject(bannerComponent, testCase, { message: "Microphone unavailable", shown: true })
        compare(findChild(banner, "bannerText").text, "Microphone unavailable")
        tryCompare(banner, "opacity", 1)
        let closed = 0
        banner.closed.connect(() => closed++)
        mouseClick(findChild(banner, "bannerClose"))
        compare(closed, 1)
        banner.shown = false
        tryCompare(banner, "visible", false)
    }
}
