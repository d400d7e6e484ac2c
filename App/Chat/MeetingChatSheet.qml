import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Chat

// A sheet for talking with the assistant about one recorded meeting. Its
// conversation ("meeting-" and the recording's folder name) is restored from
// the chat log when it opens and carries the meeting record as extra
// context; closing it (the close button or Escape) asks the conversation for
// its memories. The meeting page loads it by name and drops it on `closed`.
Item {
    id: sheet
    objectName: "meetingChatSheet"

    property var session
    signal closed()
    readonly property ChatSession chat: handle.session
    readonly property alias popup: popup
    // What the meeting's record holds ("nothing", "transcript", "notes" or
    // "both"): the empty state promises no more than the assistant is given.
    readonly property string knowledge: sheet.session ? MeetingChatSupport.knowledge(sheet.session) : "nothing"
    // What the pass found when it heard nothing ("noAudio", "tooShort",
    // "noSpeech"), and whether notes are still to come: the sheet says what
    // the page says, never "yet" of notes that none will make.
    readonly property string nothingFound: sheet.session ? MeetingChatSupport.nothingFound(sheet.session) : ""
    readonly property bool notesComing: sheet.session ? MeetingChatSupport.notesComing(sheet.session) : false

    anchors.fill: parent

    ChatSessionHandle { id: handle }

    function loadConversation() {
        // Set here rather than bound: the sheet opens from the session's
        // change handler, before a binding on it would have been updated.
        handle.conversationId = MeetingChatSupport.conversationId(sheet.session)
        sheet.chat.restoreFromLog()
        sheet.chat.contextBlock = MeetingChatSupport.meetingContext(sheet.session)
        input.forceActiveFocus()
    }
    function dismiss() { popup.close() }

    onSessionChanged: if (session) popup.open()
    Component.onDestruction: handle.session.extractMemoriesIfNeeded()

    Popup {
        id: popup
        objectName: "meetingChatPopup"
        focus: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.max(480, Math.min(560, (parent ? parent.width : 560) - 40))
        height: Math.max(480, Math.min(600, (parent ? parent.height : 600) - 40))
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onOpened: sheet.loadConversation()
        onClosed: sheet.closed()
        background: Rectangle { radius: 12; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }

        contentItem: ColumnLayout {
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16; Layout.rightMargin: 16
                Layout.topMargin: 12; Layout.bottomMargin: 12
                spacing: 10
                Item {
                    Layout.preferredWidth: 28; Layout.preferredHeight: 28
                    OvikFace {
                        anchors.centerIn: parent
                        width: 26; height: 26
                        size: 26
                        mood: "idle"
                        alive: false
                    }
                }
                ColumnLayout {
                    spacing: 1
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sheetTitle"
                        text: OvikLanguage.pick("이 회의에 대해 대화", "Chat about this meeting")
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineSize
                        font.bold: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sheetMeetingTitle"
                        Layout.maximumWidth: 360
                        text: sheet.session ? sheet.session.title : ""
                        color: Theme.textSecondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                    }
                }
                Item { Layout.fillWidth: true }
                OvikPressStyle {
                    objectName: "sheetCloseButton"
                    onClicked: sheet.dismiss()
                    contentItem: OvikSymbol { symbol: "xmark.circle.fill"; pointSize: 18; color: Theme.textTertiary }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.1) }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                ListView {
                    id: list
                    objectName: "messageList"
                    anchors.fill: parent
                    clip: true
                    spacing: 10
                    topMargin: 12; bottomMargin: 12
                    leftMargin: 16; rightMargin: 16
                    model: sheet.chat.messageModel
                    ScrollBar.vertical: ScrollBar {}
                    delegate: MeetingChatBubble {
                        // The row's "message" role fills the bubble's own property (a required
                        // property of that name would hide it from the bubble).
                        required property var model
                        message: model.message
                        width: list.width - 32
                    }
                    footer: RowLayout {
                        objectName: "thinkingRow"
                        visible: sheet.chat.isThinking
                        height: visible ? implicitHeight : 0
                        spacing: 8
                        Item { implicitWidth: 4 }
                        Item {
                            Layout.preferredWidth: 22; Layout.preferredHeight: 22
                            OvikFace { anchors.centerIn: parent; width: 20; height: 20; size: 20; mood: "thinking"; alive: true }
                        }
                        BusyIndicator { implicitWidth: 18; implicitHeight: 18; running: parent.visible }
                    }
                    property var followed: sheet.chat.lastPartText
                    onFollowedChanged: Qt.callLater(() => list.positionViewAtEnd())
                }
                ColumnLayout {
                    objectName: "emptyState"
                    visible: sheet.chat.messageCount === 0
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 8
                    OvikSymbol {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "bubble.left.and.text.bubble.right"
                        pointSize: 36
                        color: Theme.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "emptyTitle"
                        Layout.alignment: Qt.AlignHCenter
                        text: OvikLanguage.pick("이 회의에 대해 물어보세요", "Ask me about this meeting")
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title3Size
                        font.bold: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "emptyDescription"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: {
                            switch (sheet.knowledge) {
                            case "both":
                                return OvikLanguage.pick("요약·결정사항·액션아이템·전사 전체를 알고 있어요.\n\"서지완님이 뭐라고 했지?\", \"팔로업 이메일 초안 써줘\" 같은 것들.",
                                                         "I know the summary, the decisions, the action items, and the whole transcript.\nThings like \"What did Jiwan say?\" or \"Draft the follow-up email.\"")
                            case "transcript":
                                if (!sheet.notesComing)
                                    return OvikLanguage.pick("전사 전체를 알고 있어요. 이 회의의 요약·결정사항·액션아이템은 만들어지지 않았어요.\n\"서지완님이 뭐라고 했지?\", \"팔로업 이메일 초안 써줘\" 같은 것들.",
                                                             "I know the whole transcript; no summary, decisions or action items were made for this meeting.\nThings like \"What did Jiwan say?\" or \"Draft the follow-up email.\"")
                                return OvikLanguage.pick("전사 전체를 알고 있어요. 요약·결정사항·액션아이템은 아직 없어요.\n\"서지완님이 뭐라고 했지?\", \"팔로업 이메일 초안 써줘\" 같은 것들.",
                                                         "I know the whole transcript; there's no summary, decisions or action items yet.\nThings like \"What did Jiwan say?\" or \"Draft the follow-up email.\"")
                            case "notes":
                                return OvikLanguage.pick("회의록은 알고 있지만 전사가 없어서, 누가 무슨 말을 했는지는 몰라요.\n\"팔로업 이메일 초안 써줘\" 같은 것들.",
                                                         "I know the meeting's notes, but there's no transcript, so I don't know who said what.\nThings like \"Draft the follow-up email.\"")
                            default:
                                if (sheet.nothingFound === "noAudio")
                                    return OvikLanguage.pick("이 녹음에는 소리가 담기지 않아서 전사도 회의록도 없어요. 제목·시간·길이만 알고 있어요.",
                                                             "This recording captured no audio, so there's no transcript or notes: I only know the title, the time and the length.")
                                if (sheet.nothingFound === "tooShort")
                                    return OvikLanguage.pick("녹음이 너무 짧아서 전사도 회의록도 없어요. 제목·시간·길이만 알고 있어요.",
                                                             "This recording is too short to transcribe, so there's no transcript or notes: I only know the title, the time and the length.")
                                if (sheet.nothingFound === "noSpeech")
                                    return OvikLanguage.pick("녹음에서 말소리를 찾지 못해서 전사도 회의록도 없어요. 제목·시간·길이만 알고 있어요.",
                                                             "No speech was found in this recording, so there's no transcript or notes: I only know the title, the time and the length.")
                                return OvikLanguage.pick("아직 전사도 회의록도 없어서 제목·시간·길이만 알고 있어요.\n전사가 끝나면 무슨 말이 오갔는지 물어볼 수 있어요.",
                                                         "There's no transcript or notes yet, so I only know the title, the time and the length.\nOnce it's transcribed, you can ask what was said.")
                            }
                        }
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.1) }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 14; Layout.rightMargin: 14
                Layout.topMargin: 10; Layout.bottomMargin: 10
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: input.implicitHeight + 16
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.05)
                    ChatInputField {
                        id: input
                        objectName: "chatInput"
                        anchors.fill: parent
                        anchors.leftMargin: 12; anchors.rightMargin: 12
                        anchors.topMargin: 8; anchors.bottomMargin: 8
                        maxLines: 4
                        placeholderText: OvikLanguage.pick("이 회의에 대해 물어보기…", "Ask about this meeting…")
                        text: sheet.chat.draftText
                        onTextChanged: if (sheet.chat.draftText !== text) sheet.chat.draftText = text
                        onSubmitted: sheet.chat.send()
                    }
                }
                OvikPressStyle {
                    objectName: "sendButton"
                    enabled: sheet.chat.draftText.length > 0 && !sheet.chat.isThinking
                    onClicked: sheet.chat.send()
                    contentItem: OvikSymbol {
                        symbol: "arrow.up.circle.fill"
                        pointSize: 26
                        color: sheet.chat.draftText.length > 0 ? Theme.ovikOrange : Theme.textSecondary
                    }
                }
            }
        }
    }
}
