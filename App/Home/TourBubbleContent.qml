import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Home

// The tour's current step in the orb's bubble: title, body, one dot per
// step, Skip, and Next / Done or the last step's call to action. From the
// keyboard the step button (or the call to action) holds the focus, Tab
// moves to Skip and back, Escape skips.
ColumnLayout {
    id: content
    objectName: "tourBubbleContent"

    property var step: TourDirector.currentStep
    property int index: TourDirector.index
    property int count: TourDirector.stepCount
    readonly property color mid: OvikSkins.current.mid

    spacing: 8

    // The step button, or the call to action on the last step, takes the
    // keyboard with its ring showing.
    function takeFocus() {
        const target = cta.visible ? cta : next
        target.forceActiveFocus(Qt.TabFocusReason)
    }
    // A new step keeps the keyboard on its step button.
    Connections {
        target: TourDirector
        function onIndexChanged() {
            if (TourDirector.isActive && (next.activeFocus || cta.activeFocus || skip.activeFocus))
                Qt.callLater(content.takeFocus)
        }
    }
    Keys.onEscapePressed: TourDirector.finish()

    Text {
        textFormat: Text.PlainText
        objectName: "tourTitle"
        Layout.fillWidth: true
        text: content.step.title || ""
        color: "white"
        font.pixelSize: Theme.headlineSize
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tourBody"
        Layout.fillWidth: true
        text: content.step.body || ""
        color: Qt.rgba(1, 1, 1, 0.82)
        font.pixelSize: Theme.calloutSize
        wrapMode: Text.WordWrap
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8

    // The step button, or the call to action on the last step, takes the
    // keyboard with its ring showing.
    function takeFocus() {
        const target = cta.visible ? cta : next
        target.forceActiveFocus(Qt.TabFocusReason)
    }
    // A new step keeps the keyboard on its step button.
    Connections {
        target: TourDirector
        function onIndexChanged() {
            if (TourDirector.isActive && (next.activeFocus || cta.activeFocus || skip.activeFocus))
                Qt.callLater(content.takeFocus)
        }
    }
    Keys.onEscapePressed: TourDirector.finish()
        Row {
            objectName: "tourDots"
            spacing: 4
            Repeater {
                model: content.count
                Rectangle {
                    required property int index
                    width: index === content.index ? 16 : 6
                    height: 5
                    radius: 2.5
                    color: index <= content.index ? content.mid : Qt.rgba(1, 1, 1, 0.15)
                }
            }
        }
        Item { Layout.fillWidth: true }
        OvikPressStyle {
            id: skip
            objectName: "tourSkip"
            onClicked: TourDirector.finish()
            contentItem: Text {
                textFormat: Text.PlainText
                objectName: "tourSkipLabel"
                text: OvikLanguage.pick("건너뛰기", "Skip")
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: Theme.captionSize
            }
        }
        OvikPressStyle {
            id: cta
            objectName: "tourCta"
            visible: (content.step.cta || "") !== ""
            leftPadding: 14; rightPadding: 14; topPadding: 7; bottomPadding: 7
            onClicked: TourDirector.callToAction()
            background: Rectangle { radius: height / 2; color: content.mid }
            contentItem: Row {
                spacing: 6
                OvikSymbol { anchors.verticalCenter: parent.verticalCenter; symbol: "waveform"; pointSize: 14; color: "black" }
                Text {
                    textFormat: Text.PlainText
                    text: content.step.cta || ""
                    color: "black"
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.Bold
                }
            }
        }
        OvikPressStyle {
            id: next
            objectName: "tourNext"
            visible: (content.step.cta || "") === ""
            leftPadding: 16; rightPadding: 16; topPadding: 7; bottomPadding: 7
            onClicked: TourDirector.advance()
            background: Rectangle { radius: height / 2; color: content.mid }
            contentItem: Text {
                textFormat: Text.PlainText
                text: content.index < content.count - 1 ? OvikLanguage.pick("다음", "Next") : OvikLanguage.pick("끝", "Done")
                color: "black"
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Bold
            }
        }
    }
}
