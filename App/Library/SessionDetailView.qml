import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// The page of one recorded meeting: header, action chips, playback bar,
// banners, participants, note cards and the transcript. The transcript rows
// are made as they scroll into view, so long meetings open at once.
Rectangle {
    id: view
    objectName: "sessionDetailView"

    property var session
    readonly property SessionDetailModel page: pageModel
    readonly property alias transcriptList: list

    SessionDetailModel {
        id: pageModel
        session: view.session
    }

    // The page shows one recording at a time and keeps nothing of the one
    // before: its sheets close (the chat's conversation and an e-mail sheet
    // belong to that recording), and every chip, card and row starts afresh
    // (the header's own handler below; the bar and the page's model see to
    // theirs).
    onSessionChanged: {
        emailPopup.close()
        meetingChat.active = false
    }

    color: Theme.background

    readonly property string participantsView: "Recording/ParticipantsCard.qml"
    readonly property string audioRelayView: "Relay/AudioRelayControls.qml"

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        clip: true
        spacing: 14
        topMargin: 20
        bottomMargin: 20
        leftMargin: 20
        rightMargin: 20
        reuseItems: true
        cacheBuffer: 400
        // No current row: a list follows its current row into view, which
        // would scroll the header away on a page taller than the window.
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            onPressedChanged: if (pressed) list.keepsTop = false
        }
        model: pageModel.transcript

        // The page opens at its top. The header's cards settle after the
        // first layout, and a list keeps its first row where it is when the
        // header above it grows, which would scroll the header away: until
        // the reader scrolls, the page goes back to its top.
        property bool keepsTop: true
        readonly property real topY: originY - topMargin
        function keepTop() {
            if (keepsTop && contentY !== topY)
                contentY = topY
        }
        onMovementStarted: keepsTop = false
        onTopYChanged: keepTop()
        onContentHeightChanged: keepTop()
        onHeightChanged: keepTop()
        Component.onCompleted: keepTop()
        Connections {
            target: view
            function onSessionChanged() {
                list.keepsTop = true
                list.keepTop()
            }
        }

        header: ColumnLayout {
            id: sections
            width: list.width - list.leftMargin - list.rightMargin
            spacing: 20

            Connections {
                target: view
                function onSessionChanged() {
                    copyNotesChip.reset()
                    copyTranscriptChip.reset()
                    shareChip.reset()
                    if (participantsLoader.item)
                        participantsLoader.item.reset()
                }
            }

            // The page's heading: the recording's title on one line, cut
            // with an ellipsis where it is longer than the page is wide.
            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: pageModel.title
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pixelSize: Theme.title2Size
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // 1. Header: the date and length, then the video call's chip,
            // which goes under them where the page is narrow; the date is
            // cut with an ellipsis before anything runs past the page.
            Flow {
                objectName: "pageHeader"
                Layout.fillWidth: true
                spacing: 10
                RowLayout {
                    width: Math.min(implicitWidth, parent.width)
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        objectName: "headerDate"
                        // Whole pixels: a layout rounds a width down, which
                        // would cut a text that has room.
                        Layout.fillWidth: true
                        Layout.preferredWidth: Math.ceil(implicitWidth)
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: pageModel.headerDate
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                        font.pixelSize: Theme.subheadlineSize
                    }
                    Text { textFormat: Text.PlainText; text: "·"; color: Theme.textSecondary; font.pixelSize: Theme.subheadlineSize }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "headerDuration"
                        text: pageModel.durationText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.subheadlineSize
                    }
                }
                Rectangle {
                    objectName: "videoCallBadge"
                    visible: pageModel.isMeeting
                    width: Math.min(badgeRow.implicitWidth + 16, parent.width)
                    height: badgeRow.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.12)
                    RowLayout {
                        id: badgeRow
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        spacing: 4
                        OvikSymbol { symbol: "video.fill"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "videoCallText"
                            Layout.fillWidth: true
                            Layout.preferredWidth: Math.ceil(implicitWidth)
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                            text: pageModel.videoCallText
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
            }

            // 2. Action row; the chips wrap onto a second line where the page
            // is narrow (beside the home window's sidebar and list).
            Flow {
                objectName: "actionRow"
                Layout.fillWidth: true
                spacing: 8
                CopyButton {
                    id: copyNotesChip
                    objectName: "copyNotesChip"
                    chipLook: true
                    title: OvikLanguage.pick("회의록 복사", "Copy notes")
                    doneTitle: OvikLanguage.pick("복사했어요", "Copied")
                    emptyTitle: OvikLanguage.pick("복사할 내용이 없어요", "Nothing to copy")
                    symbolName: "doc.on.doc"
                    copyText: function() { return OvikClipboard.meetingMarkdownOf(view.session) }
                }
                CopyButton {
                    id: copyTranscriptChip
                    objectName: "copyTranscriptChip"
                    chipLook: true
                    enabled: pageModel.hasSegments
                    opacity: enabled ? 1 : 0.4
                    title: OvikLanguage.pick("전사 복사", "Copy transcript")
                    doneTitle: OvikLanguage.pick("복사했어요", "Copied")
                    emptyTitle: OvikLanguage.pick("복사할 내용이 없어요", "Nothing to copy")
                    symbolName: "text.alignleft"
                    copyText: function() { return OvikClipboard.transcriptMarkdownOf(view.session) }
                }
                ActionChip {
                    id: quickSendChip
                    objectName: "quickSendChip"
                    readonly property string sendState: pageModel.quickSendState
                    enabled: pageModel.hasNotesForEmail && sendState !== "sending"
                    title: sendState === "sending" ? OvikLanguage.pick("보내는 중…", "Sending…")
                         : sendState === "sent" ? OvikLanguage.pick("보냈어요", "Sent")
                         : sendState === "failed" ? OvikLanguage.pick("실패", "Failed")
                         : OvikLanguage.pick("바로 보내기", "Send now")
                    symbolName: sendState === "sent" ? "checkmark"
                              : sendState === "failed" ? "exclamationmark.triangle"
                              : sendState === "sending" ? "" : "paperplane.fill"
                    fill: sendState === "sent" ? Theme.systemGreen : (sendState === "failed" ? Theme.systemOrange : Theme.ovikOrange)
                    foreground: "black"
                    ToolTip.visible: hovered
                    ToolTip.text: OvikLanguage.pick("요약·결정·액션 아이템을 내 메일로 바로 보내요",
                                                    "Email the summary, decisions and action items to yourself now")
                    Behavior on fill { ColorAnimation { duration: 300 } }
                    onClicked: {
                        shareChip.problem = ""
                        pageModel.sendSummaryNow()
                    }
                    BusyIndicator {
                        objectName: "quickSendSpinner"
                        visible: quickSendChip.sendState === "sending"
                        running: visible
                        width: 14; height: 14
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                ActionChip {
                    objectName: "sendToChip"
                    enabled: pageModel.hasNotesForEmail
                    title: OvikLanguage.pick("받는 사람 골라 보내기", "Send to…")
                    symbolName: "envelope"
                    onClicked: emailPopup.open()
                }
                ShareChip {
                    id: shareChip
                    objectName: "shareChip"
                    session: view.session
                    subject: pageModel.title
                    hasText: pageModel.hasShareText
                    shareText: function() { return OvikClipboard.meetingMarkdownOf(view.session) }
                    fileText: function() { return OvikClipboard.meetingMarkdownFileOf(view.session) }
                }
                // Talking about this meeting, when the chat assistant is part of
                // the program.
                OvikPressStyle {
                    objectName: "meetingChatChip"
                    visible: AppServices.hasView(meetingChat.sheetView)
                    leftPadding: 12; rightPadding: 12; topPadding: 6; bottomPadding: 6
                    background: Rectangle { radius: height / 2; color: Qt.rgba(1.0, 0.478, 0.102, 0.14) }
                    onClicked: meetingChat.active = true
                    contentItem: RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: "bubble.left.and.text.bubble.right"; pointSize: 14; color: Theme.ovikOrange }
                        Text {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("OVIK와 대화", "Chat about this")
                            color: Theme.ovikOrange
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            // Why the last chip action did not go through (a quick send that
            // failed, a share that found no mail program): a line of the
            // page under the chips, so that it covers nothing; it stays
            // until dismissed, the next press or Escape.
            RowLayout {
                id: actionProblem
                objectName: "actionProblem"
                readonly property string text: shareChip.problem.length > 0 ? shareChip.problem
                                                                            : pageModel.quickSendProblem
                visible: text.length > 0
                Layout.fillWidth: true
                spacing: 8
                OvikSymbol {
                    symbol: "exclamationmark.triangle.fill"
                    pointSize: Theme.captionSize
                    color: Theme.systemOrange
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "actionProblemText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: actionProblem.text
                    color: Theme.systemOrange
                    font.pixelSize: Theme.captionSize
                }
                DesktopButton {
                    objectName: "actionProblemClose"
                    flat: true
                    text: OvikLanguage.pick("닫기", "Dismiss")
                    font.pixelSize: Theme.captionSize
                    onClicked: actionProblem.dismiss()
                }
                function dismiss() {
                    shareChip.problem = ""
                    pageModel.dismissQuickSendProblem()
                }
                Shortcut {
                    sequences: [StandardKey.Cancel]
                    enabled: actionProblem.visible
                    onActivated: actionProblem.dismiss()
                }
            }

            // Where Share › "Save as Markdown…" put the note: a line of the
            // page under the chips, until dismissed, the next press of the
            // chip or another recording.
            RowLayout {
                id: shareSaved
                objectName: "shareSaved"
                visible: shareChip.saved.length > 0
                Layout.fillWidth: true
                spacing: 8
                OvikSymbol {
                    symbol: "checkmark"
                    pointSize: Theme.captionSize
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "shareSavedText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: shareChip.saved
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                DesktopButton {
                    objectName: "shareSavedClose"
                    flat: true
                    text: OvikLanguage.pick("닫기", "Dismiss")
                    font.pixelSize: Theme.captionSize
                    onClicked: shareChip.saved = ""
                }
            }

            // 3. Playback bar
            SessionAudioBar {
                id: audioBar
                objectName: "audioBar"
                Layout.fillWidth: true
                visible: pageModel.showsPlaybackBar
                session: view.session

                // The relay's send and download buttons and its status line
                // (the relay feature's view).
                Loader {
                    objectName: "audioRelayLoader"
                    Layout.fillWidth: true
                    active: AppServices.hasView(view.audioRelayView)
                    source: active ? AppServices.viewUrl(view.audioRelayView) : ""
                    onLoaded: {
                        item.session = Qt.binding(function() { return view.session })
                        item.showsPlayer = Qt.binding(function() { return audioBar.showsPlayer })
                        item.offersDownload = Qt.binding(function() { return audioBar.offersDownload })
                    }
                }
            }

            // Only part of another device's audio is here: which, and that
            // the rest has to come from there.
            RowLayout {
                objectName: "partialAudioNotice"
                visible: pageModel.partialAudioText.length > 0
                Layout.fillWidth: true
                spacing: 8
                OvikSymbol {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    pointSize: Theme.bodySize
                    color: Theme.systemOrange
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "partialAudioText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: pageModel.partialAudioText
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                }
            }

            // 4. Processing banner
            ColumnLayout {
                objectName: "processingBanner"
                visible: pageModel.isProcessing
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Text {
                    objectName: "processingText"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pageModel.processingText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }

            // 5. Error banner. For a failed pass this run knows, it is the
            // page's one explanation: the sentence, the audio a retry sends,
            // the service's own words in small print, and what to do.
            Rectangle {
                objectName: "errorBanner"
                visible: pageModel.hasProcessingError
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 24
                radius: 10
                color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.1)
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    OvikSymbol {
                        Layout.alignment: Qt.AlignTop
                        symbol: "exclamationmark.triangle.fill"
                        pointSize: Theme.calloutSize
                        color: Theme.systemOrange
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            objectName: "errorText"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: pageModel.processingError
                            color: Theme.systemOrange
                            font.pixelSize: Theme.calloutSize
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "errorEstimate"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: pageModel.errorEstimate
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "errorDetail"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            text: pageModel.errorDetail
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        Flow {
                            id: errorActions
                            objectName: "errorActions"
                            // Settings opens from here when it is part of the program.
                            readonly property bool offersKeys: pageModel.errorOffersKeys
                                                               && AppServices.hasView("Settings/SettingsView.qml")
                            visible: offersKeys || pageModel.errorOffersRetry
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            spacing: 8
                            DesktopButton {
                                objectName: "errorOpenKeysButton"
                                visible: errorActions.offersKeys
                                highlighted: true
                                text: OvikLanguage.pick("설정 › API 키 열기", "Open Settings › API Keys")
                                onClicked: pageModel.openKeySettings()
                            }
                            DesktopButton {
                                objectName: "errorRetryButton"
                                visible: pageModel.errorOffersRetry
                                highlighted: !errorActions.offersKeys
                                text: OvikLanguage.pick("지금 다시 시도", "Retry now")
                                onClicked: pageModel.retryTranscription()
                            }
                        }
                    }
                }
            }

            // 6. Participants card (the recording feature's view)
            Loader {
                id: participantsLoader
                objectName: "participantsLoader"
                Layout.fillWidth: true
                active: AppServices.hasView(view.participantsView)
                source: active ? AppServices.viewUrl(view.participantsView) : ""
                onLoaded: {
                    item.participants = Qt.binding(function() { return pageModel.participants })
                    item.speakerNames = Qt.binding(function() { return pageModel.speakerNames })
                    item.sessionStart = Qt.binding(function() { return pageModel.sessionStart })
                    item.sessionEnd = Qt.binding(function() { return pageModel.sessionEnd })
                    item.saveSpeaker.connect(pageModel.renameSpeaker)
                    item.addParticipantOnly.connect(pageModel.addParticipantOnly)
                }
            }

            // The device that recorded this still makes its notes.
            RowLayout {
                objectName: "notesElsewhereNotice"
                visible: pageModel.waitsElsewhereFor === "notes"
                Layout.fillWidth: true
                spacing: 8
                OvikSymbol {
                    Layout.alignment: Qt.AlignTop
                    symbol: "hourglass"
                    pointSize: Theme.bodySize
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "notesElsewhereText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: pageModel.waitsElsewhereFor === "notes" ? pageModel.elsewhereNoticeText : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }

            // 7. Note cards
            ColumnLayout {
                objectName: "noteCards"
                visible: pageModel.hasNote
                Layout.fillWidth: true
                spacing: 12
                // Made by the service asked instead, because the first one
                // refused its key: said once, quietly, with the way to it.
                RowLayout {
                    objectName: "notesNotice"
                    visible: pageModel.notesNotice.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    OvikSymbol {
                        Layout.alignment: Qt.AlignTop
                        symbol: "exclamationmark.triangle.fill"
                        pointSize: Theme.captionSize
                        color: Theme.textSecondary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            objectName: "notesNoticeText"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: pageModel.notesNotice
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        DesktopButton {
                            objectName: "notesNoticeKeysButton"
                            visible: AppServices.hasView("Settings/SettingsView.qml")
                            flat: true
                            font.pixelSize: Theme.captionSize
                            text: OvikLanguage.pick("설정 › API 키 열기", "Open Settings › API Keys")
                            onClicked: pageModel.openKeySettings()
                        }
                    }
                }
                Repeater {
                    model: pageModel.noteCards
                    delegate: NoteCard {
                        required property var modelData
                        Layout.fillWidth: true
                        title: modelData.title
                        icon: modelData.icon
                        markdown: modelData.markdown
                    }
                }
                ActionItemsCard {
                    objectName: "actionItemsCard"
                    visible: pageModel.showsActionItems
                    Layout.fillWidth: true
                    note: pageModel.note
                    session: view.session
                }
            }

            // The transcript below is the live one; the device that
            // recorded this still owes its pass's.
            RowLayout {
                objectName: "elsewhereNotice"
                visible: pageModel.waitsElsewhereFor === "transcript"
                Layout.fillWidth: true
                spacing: 10
                OvikSymbol {
                    Layout.alignment: Qt.AlignTop
                    symbol: "hourglass"
                    pointSize: Theme.headlineSize
                    color: Theme.textSecondary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        objectName: "elsewhereNoticeTitle"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: OvikLanguage.pick("녹음한 기기에서 전사를 기다리고 있어요", "Waiting on the device that recorded this")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "elsewhereNoticeText"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: pageModel.waitsElsewhereFor === "transcript" ? pageModel.elsewhereNoticeText : ""
                        color: Theme.textSecondary
                        font.pixelSize: Theme.bodySize
                    }
                    DesktopButton {
                        objectName: "elsewhereTranscribeButton"
                        visible: pageModel.elsewhereOffersTranscribing
                        text: OvikLanguage.pick("이 기기에서 전사하기", "Transcribe here")
                        onClicked: pageModel.retryTranscription()
                    }
                }
            }

            // 8. Transcript
            RowLayout {
                objectName: "transcriptHeading"
                visible: pageModel.hasSegments
                spacing: 8
                OvikSymbol { symbol: "waveform"; pointSize: Theme.headlineSize; color: Theme.textPrimary }
                Text {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("전사", "Transcript")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
            }
            // Which language and engine made the transcript below.
            Text {
                textFormat: Text.PlainText
                objectName: "transcriptSource"
                visible: pageModel.hasSegments && text.length > 0
                Layout.fillWidth: true
                text: pageModel.transcriptSource
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
            }
        }

        delegate: TranscriptRow {
            required property var model
            width: list.width - list.leftMargin - list.rightMargin
            // Put aside for reuse: a popover open on it closes.
            ListView.onPooled: closePopover()
            label: model.label
            color: model.colorIndex >= 0 ? Theme.ovikNameColors[model.colorIndex] : Theme.textSecondary
            email: model.email
            startText: model.startText
            isFinal: model.isFinal
            text: model.text
            speakerNames: pageModel.speakerNames
            onSaveSpeaker: (oldName, newName, email) => pageModel.renameSpeaker(oldName, newName, email)
        }

        footer: ColumnLayout {
            width: list.width - list.leftMargin - list.rightMargin
            spacing: 10
            ColumnLayout {
                objectName: "retryState"
                visible: pageModel.emptyTranscriptState === "retry"
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 10
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "arrow.trianglehead.2.clockwise"
                    pointSize: 32
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: OvikLanguage.pick("전사가 아직 안 왔어요", "Transcript hasn't arrived yet")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "retryDescription"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pageModel.retryDescription
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
                DesktopButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    highlighted: true
                    text: OvikLanguage.pick("지금 다시 시도", "Retry now")
                    onClicked: pageModel.retryTranscription()
                }
            }
            // Waiting for a language or an engine that can transcribe it:
            // why, and the ways; choosing one starts the pass by itself.
            ColumnLayout {
                objectName: "waitingState"
                visible: pageModel.emptyTranscriptState === "waits"
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 10
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "waveform.slash"
                    pointSize: 32
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: OvikLanguage.pick("전사를 기다리고 있어요", "Waiting to be transcribed")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "waitingMessage"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pageModel.waitingMessage
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }
            // Recorded on another device that has not transcribed it yet:
            // the transcript comes from there (or from here, with the audio
            // downloaded).
            ColumnLayout {
                objectName: "elsewhereState"
                visible: pageModel.emptyTranscriptState === "elsewhere"
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 10
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "hourglass"
                    pointSize: 32
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "elsewhereTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("녹음한 기기에서 전사를 기다리고 있어요", "Waiting on the device that recorded this")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "elsewhereMessage"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pageModel.waitingMessage
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }
            ColumnLayout {
                objectName: "emptyState"
                visible: pageModel.emptyTranscriptState === "empty"
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 10
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "waveform.slash"
                    pointSize: 32
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: OvikLanguage.pick("전사 내용이 없어요", "Transcript is empty")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // The meeting chat sheet, loaded by name for each opening and dropped
    // when it closes.
    Loader {
        id: meetingChat
        objectName: "meetingChatLoader"
        // Not named "view": that is the page's id, which onLoaded needs.
        readonly property string sheetView: "Chat/MeetingChatSheet.qml"
        anchors.fill: parent
        active: false
        source: active ? AppServices.viewUrl(sheetView) : ""
        onLoaded: {
            item.session = view.session
            item.closed.connect(() => meetingChat.active = false)
        }
    }

    Popup {
        id: emailPopup
        objectName: "emailPopup"
        focus: true
        parent: view
        anchors.centerIn: parent
        modal: true
        // The page behind is darkened: the box is the one place that takes
        // clicks until it closes (Escape or its Close).
        dim: true
        Overlay.modal: Rectangle { objectName: "emailPopupDim"; color: Theme.modalDim }
        padding: 20
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { radius: 12; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }
        contentItem: Loader {
            // A fresh sheet for every opening, its field holding the keyboard.
            focus: true
            active: emailPopup.visible && pageModel.hasNotesForEmail
            sourceComponent: EmailMinutesSheet {
                page: pageModel
                onDismiss: emailPopup.close()
            }
        }
    }
}
