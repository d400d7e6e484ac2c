import QtQuick
import QtQuick.Controls
import Ovik
import Ovik.Onboarding

// The first-run story: a parcel arrives, three questions, the hatch and the
// reveal, naming, powers, quick connect and done. The story's state and
// steps are the controller's; this view draws the night, the scene on show,
// the confetti and the skip button. Return presses the scene's default
// action, Escape its "later" (powers, connect) or the skip button. Every
// scene's controls take Tab; a new scene hands the keyboard to its first
// control, with the focus ring once the keyboard has been used.
// `finished` follows the done scene's start button.
FocusScope {
    id: view
    objectName: "hatchOnboardingView"

    signal finished()

    readonly property alias story: hatchStory
    readonly property color night: Qt.rgba(0.03, 0.05, 0.09, 1)

    implicitWidth: 900
    implicitHeight: 640
    focus: true

    HatchOnboardingController {
        id: hatchStory
        objectName: "hatchController"
        onFinished: view.finished()
    }

    Component.onCompleted: {
        hatchStory.restoreProgress()
        forceActiveFocus()
    }

    // The keyboard has moved the focus or pressed a key the scene's
    // controls left alone: from then on new scenes show where it is.
    property bool byKeyboard: false

    // Gives the keyboard to the scene's first control: its own choice
    // (`firstControl`) or the first one Tab reaches inside it; the view
    // itself in a scene without controls.
    function focusScene() {
        const item = scene.item
        if (!item)
            return
        let target = typeof item.firstControl === "function" ? item.firstControl() : null
        if (!target) {
            const next = item.nextItemInFocusChain(true)
            if (next && next !== item && isInside(next, item))
                target = next
        }
        if (target)
            target.forceActiveFocus(byKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
        else
            view.forceActiveFocus()
    }
    function isInside(child, ancestor) {
        for (let p = child; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }

    // Whether the scene on show may be left: the powers keep what their key
    // fields hold first (a field whose text was not kept holds the scene).
    function sceneKeepsTypedKeys() {
        const item = scene.item
        return !item || typeof item.keepTypedKeys !== "function" || item.keepTypedKeys()
    }
    function skip() {
        if (sceneKeepsTypedKeys())
            hatchStory.skip()
    }

    // The scene's default action, as its Return key.
    function defaultAction() {
        byKeyboard = true
        switch (hatchStory.scene) {
        case "arrival": hatchStory.openBox(); break
        case "reveal": hatchStory.chooseThisOne(); break
        case "naming": hatchStory.nameIt(); break
        case "powers": if (sceneKeepsTypedKeys()) hatchStory.leavePowers(); break
        case "done": hatchStory.finish(); break
        }
    }
    // Escape: the scene's "later" where it has one, else the skip button.
    function escapeAction() {
        byKeyboard = true
        switch (hatchStory.scene) {
        case "powers": if (sceneKeepsTypedKeys()) hatchStory.leavePowers(); break
        case "connect": hatchStory.connectDone(); break
        case "done": break
        default: view.skip(); break
        }
    }
    Keys.onPressed: (event) => {
        byKeyboard = true
        event.accepted = false
    }
    Keys.onReturnPressed: defaultAction()
    Keys.onEnterPressed: defaultAction()
    Keys.onEscapePressed: escapeAction()

    Rectangle {
        anchors.fill: parent
        color: view.night
    }

    NightStage {
        objectName: "nightStage"
        anchors.fill: parent
        accent: hatchStory.tint
    }

    Loader {
        id: scene
        objectName: "sceneLoader"
        anchors.fill: parent
        readonly property string name: hatchStory.scene
        sourceComponent: {
            switch (name) {
            case "arrival": return arrivalScene
            case "interview": return interviewScene
            case "hatch": return hatchScene
            case "reveal": return revealScene
            case "naming": return namingScene
            case "powers": return powersScene
            case "connect": return connectScene
            case "done": return doneScene
            }
            return arrivalScene
        }
        // Each new scene fades in; arrival and done also grow into place.
        onLoaded: {
            item.opacity = 0
            item.scale = name === "arrival" ? 0.98 : (name === "done" ? 0.96 : 1)
            enter.target = item
            enter.restart()
            Qt.callLater(view.focusScene)
        }
    }
    ParallelAnimation {
        id: enter
        property Item target
        NumberAnimation { target: enter.target; property: "opacity"; to: 1; duration: 450; easing.type: Easing.OutCubic }
        NumberAnimation { target: enter.target; property: "scale"; to: 1; duration: 550; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
    }

    Component { id: arrivalScene; ArrivalScene { story: hatchStory } }
    Component { id: interviewScene; InterviewScene { story: hatchStory; onQuestionShown: view.focusScene() } }
    Component { id: hatchScene; HatchScene { story: hatchStory } }
    Component { id: revealScene; RevealScene { story: hatchStory } }
    Component { id: namingScene; NamingScene { story: hatchStory } }
    Component { id: powersScene; PowersScene { story: hatchStory } }
    Component {
        id: connectScene
        ConnectorQuickConnect {
            companionName: hatchStory.companionName
            tint: hatchStory.skinMid
            onNext: hatchStory.connectDone()
        }
    }
    Component { id: doneScene; DoneScene { story: hatchStory } }

    ConfettiBurst {
        objectName: "confetti"
        anchors.fill: parent
        visible: hatchStory.confetti
        start: hatchStory.confettiStartMs
        tint: hatchStory.skinMid
        secondary: hatchStory.rarityTint
    }

    // The skip button, in every scene but done.
    Button {
        objectName: "skipButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 18
        visible: hatchStory.scene !== "done"
        flat: true
        text: OvikLanguage.pick("건너뛰기", "Skip")
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        contentItem: Text {
            textFormat: Text.PlainText
            text: parent.text
            font: parent.font
            // Readable on the night (above 4.5 : 1), still the quietest text.
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        background: Item {}
        Keys.onReturnPressed: view.skip()
        Keys.onEnterPressed: view.skip()
        onClicked: view.skip()
    }
}
