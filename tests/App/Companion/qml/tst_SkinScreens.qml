import QtQuick
import QtTest
import Ovik
import Ovik.Companion

TestCase {
    id: testCase
    name: "SkinScreens"
    when: windowShown
    visible: true
    width: 900
    height: 900

    Component { id: shopComponent; ShopView { width: 860; height: 860 } }
    Component { id: wardrobeComponent; SkinsView { width: 700; height: 860 } }

    // Scrolls the view until the item is on screen, for a click.
    function reveal(view, item) {
        const flick = findChild(view, "scroll").contentItem
        const y = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height))
        wait(50)
    }

    function init() {
        OvikSkins.wear("ember")
    }
    function cleanup() {
        OvikLanguage.setChoiceRaw("english")
    }

    // A skin's colour under a label (the dashboard's "Brief me"): in every
    // skin the fill and the text colour the theme picks for it read at
    // 4.5 : 1, and a fill already readable keeps its colour.
    function test_everySkinCarriesReadableText() {
        verify(OvikSkins.all.length > 0)
        for (const skin of OvikSkins.all) {
            for (const tone of ["hi", "mid", "lo"]) {
                const fill = Theme.fillForText(skin[tone])
                const ratio = Theme.contrast(Theme.textOn(fill), fill)
                verify(ratio >= 4.5, skin.id + " " + tone + ": " + ratio.toFixed(2) + " : 1")
                if (Math.max(Theme.contrast(skin[tone], "#ffffff"), Theme.contrast(skin[tone], Theme.ovikInk)) >= 4.5)
                    verify(Qt.colorEqual(fill, Qt.rgba(skin[tone].r, skin[tone].g, skin[tone].b, 1)), skin.id + " " + tone)
            }
        }
        // White on the accent blue (the Toss button, the user's bubble).
        verify(Theme.contrast("#ffffff", Theme.fillUnderWhite(Theme.ovikSky)) >= 4.5)
        verify(Theme.contrast("#ffffff", Theme.ovikSky) < 4.5)
    }

    function test_shopInBothLanguages_data() {
        return [
            { tag: "english", language: "english", title: "Shop", coats: "Coats", earn: "How coins are earned",
              wearing: "WEARING", short: "NOT ENOUGH COINS", count: "0×", label: "Meeting summarized" },
            { tag: "korean", language: "korean", title: "상점", coats: "코트", earn: "코인 버는 법",
              wearing: "착용 중", short: "코인이 부족해요", count: "0회", label: "회의 요약 완료" },
        ]
    }

    function test_shopInBothLanguages(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const shop = createTemporaryObject(shopComponent, testCase)
        verify(shop !== null)
        compare(findChild(shop, "shopTitle").text, data.title)
        compare(findChild(shop, "coatsHeading").text, data.coats)
        compare(findChild(shop, "earnHeading").text, data.earn)
        const row = findChild(shop, "earnRow_meetingSummarized")
        compare(findChild(row, "earnLabel").text, data.label)
        compare(findChild(row, "countText").text, data.count)
        verify(findChild(shop, "earnRow_memoryLearned") === null, "memoryLearned earns no coins and has no row")

        const ember = findChild(shop, "shopCard_ember")
        compare(findChild(ember, "badgeText").text, data.wearing)
        const wisp = findChild(shop, "shopCard_wisp")
        compare(findChild(wisp, "badgeText").text, "180")

        // A fresh account cannot afford wisp: the card says so for a while.
        reveal(shop, wisp)
        mouseClick(wisp)
        compare(findChild(wisp, "badgeText").text, data.short)
        tryCompare(findChild(wisp, "badgeText"), "text", "180", 5000)
    }

    function test_wardrobeInBothLanguages_data() {
        return [
            { tag: "english", language: "english", title: "Skins", dice: "Roll the dice", wearing: "WEARING", wear: "WEAR" },
            { tag: "korean", language: "korean", title: "스킨", dice: "주사위 굴리기", wearing: "착용 중", wear: "착용하기" },
        ]
    }

    function test_wardrobeInBothLanguages(data) {
        OvikLanguage.setChoiceRaw(data.language)
        const wardrobe = createTemporaryObject(wardrobeComponent, testCase)
        verify(wardrobe !== null)
        compare(wardrobe.title, data.title)
        compare(findChild(wardrobe, "diceText").text, data.dice)
        const ember = findChild(wardrobe, "skinCard_ember")
        compare(findChild(ember, "tagText").text, data.wearing)
        compare(findChild(ember, "skinFace").opacity, 1)
        // A skin not owned shows its face dimmed and its texts readable.
        const moss = findChild(wardrobe, "skinCard_moss")
        compare(findChild(moss, "tagText").text, data.wear)
        compare(findChild(moss, "skinFace").opacity, 0.45)
        compare(moss.opacity, 1)

        // A card of a skin not owned does nothing.
        mouseClick(moss)
        compare(wardrobe.controller.wearing, "ember")
        compare(OvikSkins.current.id, "ember")
    }

    function test_theDiceRollsAndEndsOnAnOwnedSkin() {
        OvikLanguage.setChoiceRaw("english")
        const wardrobe = createTemporaryObject(wardrobeComponent, testCase)
        const dice = findChild(wardrobe, "diceButton")
        mouseClick(dice)
        compare(findChild(wardrobe, "diceText").text, "Rolling…")
        tryCompare(findChild(wardrobe, "diceText"), "text", "Roll the dice", 10000)
        compare(wardrobe.controller.rollFace, 14)
        compare(OvikSkins.current.id, "ember")
    }
}
