import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Notch

// The three prompts of the notch: a meeting has started (transcribe it?), a
// new screenshot (read it?), an action plan was saved (open it?). A symbol,
// a title and a subtitle, then "Later" and the prompt's primary button.
RowLayout {
    id: prompt
    objectName: "notchPrompt"

    property NotchAgent agent
    // "meetingPrompt", "screenshotPrompt" or "planReady"
    property string kind: "meetingPrompt"
    property string payload
    property url payloadUrl

    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    readonly property string title: kind === "meetingPrompt"
        ? pick(payload + " 시작한 것 같아요", "Looks like " + payload + " just started")
        : kind === "screenshotPrompt" ? pick("새 스크린샷", "New screenshot") : payload
    readonly property string subtitle: kind === "meetingPrompt"
        ? pick("기록을 시작할까요? 양쪽 목소리를 따로 담아요.", "Start transcribing? Both sides are captured separately.")
        : kind === "screenshotPrompt" ? pick("제가 읽고 실행 계획을 만들어 드릴까요?", "Want me to read it and draft an action plan?")
        : pick("실행 계획을 저장했어요.", "Action plan saved.")
    readonly property string primaryTitle: kind === "meetingPrompt" ? pick("기록하기", "Transcribe")
        : kind === "screenshotPrompt" ? pick("읽어보기", "Read it") : pick("열기", "Open")

    spacing: 12

    OvikSymbol {
        Layout.leftMargin: 16
        symbol: prompt.kind === "meetingPrompt" ? "waveform.badge.mic" : prompt.kind === "screenshotPrompt" ? "camera.viewfinder" : "sparkles"
        pointSize: 17
        color: prompt.kind === "meetingPrompt" ? Theme.systemBlue : prompt.kind === "screenshotPrompt" ? Theme.systemOrange : Theme.systemGreen
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            textFormat: Text.PlainText
            objectName: "promptTitle"
            Layout.fillWidth: true
            text: prompt.title
            color: "white"
            font.family: Theme.fontFamily; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "promptSubtitle"
            Layout.fillWidth: true
            text: prompt.subtitle
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily; font.pixelSize: Theme.caption2Size
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    NotchPill {
        objectName: "promptLater"
        title: prompt.pick("나중에", "Later")
        onClicked: {
            if (!prompt.agent)
                return
            if (prompt.kind === "meetingPrompt")
                prompt.agent.postponeMeetingPrompt()
            else
                prompt.agent.dismissPrompt()
        }
    }
    NotchPill {
        objectName: "promptPrimary"
        Layout.rightMargin: 16
        title: prompt.primaryTitle
        primary: true
        onClicked: {
            if (!prompt.agent)
                return
            if (prompt.kind === "meetingPrompt")
                prompt.agent.acceptMeetingPrompt()
            else if (prompt.kind === "screenshotPrompt")
                prompt.agent.acceptScreenshot(prompt.payloadUrl)
            else
                prompt.agent.openPendingPlan()
        }
    }
}
