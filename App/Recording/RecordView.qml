import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Recording

// The record screen: a large start button with the companion's face while
// idle; while recording, a status bar with a pulsing dot, the elapsed time
// and the stop button above the live transcript and the rough notes. It
// keeps no recording state: everything it shows and changes is the
// recorder's.
Item {
    id: view
    objectName: "recordView"

    // The recorder and the buttons' actions; the hub's unless a test gives
    // its own.
    property QtObject coordinator: RecordScreen.coordinator
    property QtObject actions: RecordScreen
    // The worn skin's middle tone.
    property color midColor: RecordScreen.midColor

    // Called with the saved recording after a stop.
    signal saved(var session)

    property bool idlePulse: false
    property real pulseOpacity: 1.0

    // The recorder's phases.
    readonly property int phase: coordinator ? coordinator.phase : 0
    readonly property bool isIdle: phase === 0
    readonly property bool isStopping: phase === 2
    readonly property string errorMessage: coordinator && coordinator.errorMessage ? coordinator.errorMessage : ""
    readonly property var startedAt: coordinator ? coordinator.startedAt : null
    readonly property bool hasStartedAt: startedAt !== null && startedAt !== undefined
                                         && !isNaN(new Date(startedAt).getTime())
    readonly property var liveTranscript: coordinator && coordinator.liveTranscript ? coordinator.liveTranscript : []
    // Why there is no live transcript, when this computer cannot make one.
    readonly property string liveNotice: coordinator && coordinator.liveNotice ? coordinator.liveNotice : ""

    // "0:05", "12:34", "1:02:03", counted up from startedAt.
    function elapsedText(from, now) {
        const total = Math.max(0, Math.floor((now - new Date(from).getTime()) / 1000))
        const h = Math.floor(total / 3600), m = Math.floor(total / 60) % 60, s = total % 60
        const two = n => (n < 10 ? "0" : "") + n
        return h > 0 ? h + ":" + two(m) + ":" + two(s) : m + ":" + two(s)
    }

    Connections {
        target: view.actions
        ignoreUnknownSignals: true
        function onSaved(session) { view.saved(session) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- start layout --------------------------------------------------
        ColumnLayout {
            objectName: "startLayout"
            visible: view.isIdle
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 22

            Item { Layout.fillHeight: true; Layout.fillWidth: true }

            OvikPressStyle {
                id: startButton
                objectName: "startButton"
                Layout.alignment: Qt.AlignHCenter
                onClicked: view.actions.start()

                contentItem: Item {
                    implicitWidth: 200
                    implicitHeight: 220

                    Rectangle {
                        objectName: "ring"
                        anchors.centerIn: parent
                        width: 196
                        height: 196
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(view.midColor.r, view.midColor.g, view.midColor.b, 0.35)
                        scale: view.idlePulse ? 1.06 : 0.96
                        opacity: view.idlePulse ? 0.25 : 0.7
                        Behavior on scale { enabled: view.isIdle; NumberAnimation { duration: 1600; easing.type: Easing.InOutQuad } }
                        Behavior on opacity { enabled: view.isIdle; NumberAnimation { duration: 1600; easing.type: Easing.InOutQuad } }
                    }
                    Rectangle {
                        objectName: "disc"
                        anchors.centerIn: parent
                        width: 176
                        height: 176
                        radius: width / 2
                        color: Qt.rgba(view.midColor.r, view.midColor.g, view.midColor.b, 0.1)
                    }
                    // The companion's face, listening, once that view is part of the program.
                    Loader {
                        objectName: "faceLoader"
                        readonly property string faceView: "Companion/OvikFace.qml"
                        anchors.centerIn: parent
                        width: 150
                        height: 150
                        active: AppServices.hasView(faceView)
                        Component.onCompleted: if (active) setSource(AppServices.viewUrl(faceView), {
                            mood: "listening", size: 128, halo: true, alive: true,
                            followsPointer: true, interactive: false
                        })
                    }
                    Rectangle {
                        objectName: "startPill"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: 92
                        width: pillRow.implicitWidth + 24
                        height: pillRow.implicitHeight + 12
                        radius: height / 2
                        color: view.midColor
                        RowLayout {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 4
                            OvikSymbol { symbol: "waveform"; pointSize: Theme.captionSize; color: "black" }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "startPillLabel"
                                text: OvikLanguage.pick("녹음 시작", "Start")
                                color: "black"
                                font.pixelSize: Theme.captionSize
                                font.weight: Font.Bold
                            }
                        }
                    }
                    // The ring breathes while the start layout is on screen.
                    SequentialAnimation {
                        running: view.isIdle && view.visible
                        loops: Animation.Infinite
                        PropertyAction { target: view; property: "idlePulse"; value: true }
                        PauseAnimation { duration: 1600 }
                        PropertyAction { target: view; property: "idlePulse"; value: false }
                        PauseAnimation { duration: 1600 }
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Label {
                    textFormat: Text.PlainText
                    objectName: "idleHeading"
                    Layout.alignment: Qt.AlignHCenter
                    text: OvikLanguage.pick("회의를 시작할까요?", "Ready to record?")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.title2Size
                    font.weight: Font.Bold
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "idleLine"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 380
                    // Asked again whenever the screen shows or the recorder
                    // or the language changes: the settings may have moved.
                    readonly property string planned: view.coordinator && view.isIdle && view.visible
                                                      && OvikLanguage.generation >= 0
                                                      && typeof view.coordinator.idleLine === "function"
                                                      ? view.coordinator.idleLine() : ""
                    text: planned.length > 0 ? planned : OvikLanguage.pick(
                        "OVIK를 누르면 바로 듣기 시작해요. 끝나면 요약·결정·액션 아이템이 정리돼요.",
                        "Tap OVIK and it starts listening. When you stop, you get the summary, decisions and action items.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            OvikPressStyle {
                id: toggle
                objectName: "systemAudioToggle"
                readonly property bool on: view.coordinator ? view.coordinator.includeSystemAudio : false
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                onClicked: if (view.coordinator) view.coordinator.includeSystemAudio = !view.coordinator.includeSystemAudio

                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, toggle.on ? 0.10 : 0.05)
                    border.width: 1
                    border.color: toggle.on ? Qt.rgba(view.midColor.r, view.midColor.g, view.midColor.b, 0.5)
                                            : Qt.rgba(1, 1, 1, 0.08)
                }
                contentItem: Item {
                    implicitWidth: toggleRow.implicitWidth + 28
                    implicitHeight: toggleRow.implicitHeight + 18
                    RowLayout {
                        id: toggleRow
                        anchors.centerIn: parent
                        spacing: 8
                        OvikSymbol {
                            objectName: "toggleCheck"
                            symbol: toggle.on ? "checkmark.circle.fill" : "circle"
                            pointSize: Theme.calloutSize
                            color: toggle.on ? view.midColor : Theme.textSecondary
                        }
                        OvikSymbol { symbol: "speaker.wave.2.fill"; pointSize: Theme.calloutSize; color: Theme.textSecondary }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "toggleLabel"
                            text: OvikLanguage.pick("상대방 소리도 함께 (영상 통화·회의)", "Include the other side (calls & meetings)")
                            color: Theme.textPrimary
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.Medium
                        }
                    }
                }
            }

            Item { Layout.fillHeight: true; Layout.fillWidth: true }
        }

        // ---- recording layout ----------------------------------------------
        ColumnLayout {
            objectName: "recordingLayout"
            visible: !view.isIdle
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                objectName: "statusBar"
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 16

                Rectangle {
                    objectName: "recordingDot"
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.ovikCoral
                    opacity: view.pulseOpacity
                }
                // The dot pulses while the recording layout is on screen.
                SequentialAnimation {
                    id: dotPulse
                    running: !view.isIdle && view.visible
                    loops: Animation.Infinite
                    NumberAnimation { target: view; property: "pulseOpacity"; to: 0.3; duration: 900; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: view; property: "pulseOpacity"; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
                    onRunningChanged: if (!running) dotRest.start()
                }
                NumberAnimation { id: dotRest; target: view; property: "pulseOpacity"; to: 1.0; duration: 200; easing.type: Easing.OutCubic }

                Label {
                    textFormat: Text.PlainText
                    id: elapsed
                    objectName: "elapsedLabel"
                    property double now: Date.now()
                    visible: view.hasStartedAt
                    text: view.hasStartedAt ? view.elapsedText(view.startedAt, now) : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.title3Size
                    font.family: "monospace"
                    font.weight: Font.Medium
                    Timer {
                        interval: 250
                        repeat: true
                        running: elapsed.visible && !view.isIdle
                        onTriggered: elapsed.now = Date.now()
                    }
                }

                Item { Layout.fillWidth: true }

                Button {
                    id: stopButton
                    objectName: "stopButton"
                    enabled: !view.isStopping
                    text: view.isStopping ? OvikLanguage.pick("마무리하고 있어요…", "Finishing up…")
                                          : OvikLanguage.pick("녹음 종료", "Stop recording")
                    icon.source: SymbolIcons.url("stop.circle.fill")
                    icon.color: "white"
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                    palette.buttonText: "white"
                    background: Rectangle {
                        radius: 8
                        color: Theme.recordFill
                        opacity: stopButton.enabled ? (stopButton.down ? 0.8 : 1.0) : 0.5
                    }
                    onClicked: view.actions.stop()
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }

            // The live transcript beside the rough notes; in a narrow column
            // both narrow, the notes keeping two fifths.
            RowLayout {
                id: split
                objectName: "splitView"
                readonly property bool roomy: view.width >= 320 + 1 + 300
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: split.roomy ? 320 : 0

                // One line above the transcript when this computer cannot
                // transcribe the recording's language live.
                Text {
                    textFormat: Text.PlainText
                    id: liveNoticeLine
                    objectName: "liveNotice"
                    visible: view.liveNotice.length > 0
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    text: view.liveNotice
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                }

                ListView {
                    id: transcript
                    objectName: "liveTranscript"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.top: liveNoticeLine.visible ? liveNoticeLine.bottom : parent.top
                    clip: true
                    spacing: 12
                    topMargin: 16
                    bottomMargin: 16
                    leftMargin: 16
                    rightMargin: 16
                    // Rows are updated in place, so a new partial result
                    // neither rebuilds the list nor moves it.
                    model: ListModel { id: rows }
                    ScrollBar.vertical: ScrollBar {}
                    delegate: LiveSegmentRow {
                        required property var model
                        segment: model
                        width: ListView.view.width - 32
                    }

                    function sync(segments) {
                        for (let i = 0; i < segments.length; ++i) {
                            const s = segments[i]
                            const row = {segmentId: String(s.id), channel: String(s.channel), text: String(s.text),
                                         isVolatile: !!s.isVolatile}
                            if (i < rows.count)
                                rows.set(i, row)
                            else
                                rows.append(row)
                        }
                        if (rows.count > segments.length)
                            rows.remove(segments.length, rows.count - segments.length)
                    }
                    Connections {
                        target: view
                        function onLiveTranscriptChanged() { transcript.sync(view.liveTranscript) }
                    }

                    // Keeps the newest words in view whenever the last row's
                    // text changes (not when the screen first shows).
                    property string lastText: ""
                    property bool shown: false
                    Component.onCompleted: {
                        sync(view.liveTranscript)
                        lastText = rows.count > 0 ? rows.get(rows.count - 1).text : ""
                        shown = true
                    }
                    onCountChanged: lastText = count > 0 ? rows.get(count - 1).text : ""
                    Connections {
                        target: rows
                        function onDataChanged() { transcript.lastText = rows.count > 0 ? rows.get(rows.count - 1).text : "" }
                    }
                    onLastTextChanged: if (shown && count > 0) Qt.callLater(scrollToBottom)
                    function scrollToBottom() {
                        if (count === 0)
                            return
                        const from = contentY
                        positionViewAtEnd()
                        const to = contentY
                        contentY = from
                        scrollToEnd.from = from
                        scrollToEnd.to = to
                        scrollToEnd.restart()
                    }
                    NumberAnimation {
                        id: scrollToEnd
                        target: transcript
                        property: "contentY"
                        duration: 200
                        easing.type: Easing.OutCubic
                    }
                }
                }

                Rectangle { Layout.fillHeight: true; width: 1; color: Qt.rgba(1, 1, 1, 0.12) }

                ColumnLayout {
                    Layout.fillHeight: true
                    Layout.fillWidth: false
                    Layout.minimumWidth: split.roomy ? 240 : Math.round(view.width * 0.4)
                    Layout.preferredWidth: split.roomy ? 300 : Math.round(view.width * 0.4)
                    spacing: 8

                    RowLayout {
                        Layout.topMargin: 16
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        spacing: 4
                        OvikSymbol { symbol: "square.and.pencil"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "notesLabel"
                            text: OvikLanguage.pick("메모", "Rough notes")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        TextArea {
                            id: notes
                            objectName: "notesEditor"
                            text: view.coordinator ? view.coordinator.roughNotes : ""
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            wrapMode: TextEdit.Wrap
                            background: null
                            onTextChanged: if (view.coordinator && view.coordinator.roughNotes !== text)
                                               view.coordinator.roughNotes = text
                        }
                    }
                }
            }
        }
    }

    // The recorder's error, over either layout, exactly while it is set.
    onErrorMessageChanged: errorMessage.length > 0 ? alert.open() : alert.close()
    Component.onCompleted: if (errorMessage.length > 0) alert.open()

    Dialog {
        id: alert
        objectName: "errorAlert"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: OvikLanguage.pick("녹음 오류", "Recording error")
        Label {
            textFormat: Text.PlainText
            objectName: "errorText"
            text: view.errorMessage
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, 360)
        }
        footer: RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "errorOkButton"
                Layout.margins: 12
                text: OvikLanguage.pick("확인", "OK")
                onClicked: if (view.coordinator) view.coordinator.errorMessage = ""
            }
        }
    }
}
