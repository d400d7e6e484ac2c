import QtQuick
import QtTest
import Ovik
import Ovik.Companion

TestCase {
    id: testCase
    name: "Face"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: faceComponent
        OvikFace { size: 120; alive: false }
    }

    function part(face, name) {
        const item = findChild(face, name)
        verify(item !== null, "layer " + name)
        return item
    }

    function test_layersPerMood_data() {
        return [
            { tag: "idle", mood: "idle", ring: false, dot: false, badge: false },
            { tag: "listening", mood: "listening", ring: true, dot: false, badge: false },
            { tag: "thinking", mood: "thinking", ring: false, dot: true, badge: false },
            { tag: "working", mood: "working", ring: false, dot: true, badge: false },
            { tag: "happy", mood: "happy", ring: false, dot: false, badge: false },
            { tag: "solm", mood: "solm", ring: true, dot: false, badge: true },
        ]
    }

    function test_layersPerMood(data) {
        const face = createTemporaryObject(faceComponent, testCase, { mood: data.mood, halo: true })
        verify(face !== null)
        tryCompare(part(face, "ring"), "visible", data.ring)
        tryCompare(part(face, "orbitDot"), "visible", data.dot)
        tryCompare(part(face, "badge"), "visible", data.badge)
        compare(part(face, "halo").visible, true)
        compare(part(face, "leftFin").visible, true)
        compare(part(face, "core").visible, true)
        // In solm every glow is lavender, whatever the skin.
        const lavender = Qt.colorEqual(part(face, "halo").color, Theme.ovikLavender)
        compare(lavender, data.mood === "solm")
    }

    function test_haloOnlyWhenAsked() {
        const face = createTemporaryObject(faceComponent, testCase, { mood: "listening", halo: false })
        compare(part(face, "halo").visible, false)
    }

    function test_moodChangesFadeLayersInAndOut() {
        const face = createTemporaryObject(faceComponent, testCase, { mood: "idle" })
        compare(part(face, "ring").visible, false)
        face.mood = "listening"
        tryCompare(part(face, "ring"), "visible", true)
        face.mood = "thinking"
        tryCompare(part(face, "ring"), "visible", false)
        tryCompare(part(face, "orbitDot"), "visible", true)
    }

    function test_aSkinChangeRecoloursFacesWithoutOverrideOnly() {
        OvikSkins.wear("ember")
        const worn = createTemporaryObject(faceComponent, testCase)
        const previewed = createTemporaryObject(faceComponent, testCase, { skinOverride: OvikSkins.skin("tide") })
        compare(worn.skin.id, "ember")
        OvikSkins.wear("moss")
        compare(worn.skin.id, "moss")
        verify(Qt.colorEqual(part(worn, "core").color, OvikSkins.skin("moss").hi))
        compare(previewed.skin.id, "tide")
        verify(Qt.colorEqual(part(previewed, "core").color, OvikSkins.skin("tide").hi))
        OvikSkins.wear("ember")
    }

    function test_tapsReachTheFaceOnlyWhenInteractiveAndInsideTheCircle() {
        const face = createTemporaryObject(faceComponent, testCase, { interactive: true, x: 100, y: 100 })
        const controller = face.controller
        mouseClick(face, 4, 4)          // a corner of the square: outside the circle
        compare(controller.act, "none")
        mouseClick(face, 60, 60)
        compare(controller.act, "happy")

        const still = createTemporaryObject(faceComponent, testCase, { interactive: false, x: 250, y: 100 })
        mouseClick(still, 60, 60)
        compare(still.controller.act, "none")
    }

    // Other areas show the face by name, as the record screen does.
    Component {
        id: byName
        Loader { source: AppServices.viewUrl("Companion/OvikFace.qml") }
    }

    function test_otherAreasLoadTheFaceByName() {
        verify(AppServices.hasView("Companion/OvikFace.qml"))
        const loader = createTemporaryObject(byName, testCase)
        tryCompare(loader, "status", Loader.Ready)
        loader.item.mood = "listening"
        tryCompare(findChild(loader.item, "ring"), "visible", true)
    }

    function test_tourStepsForTheHomeWindow() {
        OvikLanguage.setChoiceRaw("english")
        const steps = Companion.tourSteps("OVIK")
        compare(steps.length, 7)
        compare(steps[0].title, "Hi, I'm OVIK")
        compare(steps[0].section, "")
        compare(steps[6].cta, "Start first recording")
        compare(Companion.name(), "OVIK")
    }
}
