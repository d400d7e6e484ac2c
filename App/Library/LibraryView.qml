import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// The recordings beside the record screen: the list (300 points), then the
// record screen (asked for, or a recording running with nothing selected),
// else the selected recording's page, else an empty state. A just-saved
// recording (AppServices.sessionToOpen) is selected.
Rectangle {
    id: library
    objectName: "libraryView"

    property bool showRecorder: false
    readonly property string recordView: "Recording/RecordView.qml"
    // The recorder, when the recording feature is part of the program; the
    // library does not import it, so the recorder is looked up by name.
    readonly property QtObject recorder: AppServices.hasView(recordView)
        ? Qt.createQmlObject("import QtQml; import Ovik.Recording; QtObject { "
                             + "readonly property QtObject coordinator: RecordScreen.coordinator }",
                             library, "recorderProbe").coordinator
        : null
    // Whether a recording is running or stopping (the recorder's phase is
    // idle 0, recording 1, stopping 2); a test may set it.
    property bool recorderBusy: recorder !== null && recorder.phase !== 0
    readonly property var selectedSession: listView.selection
    readonly property bool showsRecordScreen: AppServices.hasView(recordView)
                                              && (showRecorder || (recorderBusy && !selectedSession))

    color: Theme.background

    Connections {
        target: AppServices
        function onSessionToOpenChanged() {
            if (AppServices.sessionToOpen)
                listView.selection = AppServices.sessionToOpen
        }
    }
    Component.onCompleted: if (AppServices.sessionToOpen) listView.selection = AppServices.sessionToOpen
    onSelectedSessionChanged: if (selectedSession) showRecorder = false

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SessionListView {
            id: listView
            Layout.preferredWidth: 300
            Layout.fillHeight: true
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "recordScreenLoader"
                anchors.fill: parent
                active: library.showsRecordScreen
                source: active ? AppServices.viewUrl(library.recordView) : ""
            }
            Loader {
                id: pageLoader
                objectName: "pageLoader"
                anchors.fill: parent
                active: !library.showsRecordScreen && library.selectedSession !== null
                sourceComponent: SessionDetailView { session: library.selectedSession }
            }
            ColumnLayout {
                objectName: "libraryEmptyState"
                visible: !library.showsRecordScreen && library.selectedSession === null
                anchors.centerIn: parent
                spacing: 8
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "waveform.badge.mic"
                    pointSize: 40
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: OvikLanguage.pick("녹음을 고르거나 새로 시작하세요", "Select a recording or start a new one")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
