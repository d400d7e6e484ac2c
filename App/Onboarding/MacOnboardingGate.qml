import QtQuick
import Ovik
import Ovik.Onboarding

// Stands between the main window and the home window: decides once, when
// it is made, whether the current account still goes through the first-run
// story, and shows either the story or the content (`contentUrl`), never
// both. When the story finishes, the content fades in in its place.
FocusScope {
    id: gate
    objectName: "onboardingGate"

    property url contentUrl
    // Undecided (undefined), the story (true) or the content (false).
    property var showOnboarding: undefined
    readonly property Item content: contentLoader.item

    OnboardingGateController { id: decider }

    // Undecided: the night colour fills the window for a frame.
    Rectangle {
        anchors.fill: parent
        visible: gate.showOnboarding === undefined
        color: Qt.rgba(0.03, 0.05, 0.09, 1)
        Component.onCompleted: Qt.callLater(() => gate.showOnboarding = decider.decide())
    }

    Loader {
        id: storyLoader
        objectName: "storyLoader"
        anchors.fill: parent
        active: gate.showOnboarding === true
        focus: active
        sourceComponent: HatchOnboardingView {
            onFinished: gate.finishStory()
        }
    }

    Loader {
        id: contentLoader
        objectName: "contentLoader"
        anchors.fill: parent
        active: gate.showOnboarding === false
        focus: active
        source: active ? gate.contentUrl : ""
        opacity: 1
    }
    NumberAnimation {
        id: contentFade
        target: contentLoader
        property: "opacity"
        from: 0
        to: 1
        duration: 500
        easing.type: Easing.InOutQuad
    }

    // Runs after the story's own handler has returned, so the story is not
    // taken down under it.
    function finishStory() {
        Qt.callLater(() => {
            contentLoader.opacity = 0
            gate.showOnboarding = false
            contentFade.restart()
        })
    }
}
