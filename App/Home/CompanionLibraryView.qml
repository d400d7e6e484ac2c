import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Home

// The library section: the recordings on the left; on the right the record
// screen (asked for, or a recording under way with nothing selected), else
// the selected recording's page (with a way back to the live recording
// while one runs), else an empty state. The selection and the record
// screen are the home window's.
Item {
    id: library
    objectName: "companionLibraryView"

    property HomeController controller
    readonly property string listView: "Library/SessionListView.qml"
    readonly property string pageView: "Library/SessionDetailView.qml"
    readonly property string recordView: "Recording/RecordView.qml"
    readonly property var selectedSession: controller ? controller.selectedSession : null
    readonly property bool showsRecordScreen: controller !== null && controller.libraryShowsRecordScreen
                                              && AppServices.hasView(recordView)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The list shows the home window's choice, and a row the user picks
        // becomes it. The list changing around its chosen row (a recording
        // saved, another one deleted) is no choice of the user's and leaves
        // the home window's choice alone.
        Loader {
            id: list
            objectName: "sessionListLoader"
            // Narrower in a narrow window, so the page keeps its room.
            Layout.preferredWidth: Math.round(Math.max(220, Math.min(300, library.width * 0.36)))
            Layout.fillHeight: true
            source: AppServices.hasView(library.listView) ? AppServices.viewUrl(library.listView) : ""
            onLoaded: item.selection = library.controller ? library.controller.selectedSession : null
            Connections {
                target: list.item
                function onSelectionChanged() {
                    if (library.controller && list.item.selection !== library.controller.selectedSession)
                        library.controller.selectedSession = list.item.selection
                }
            }
            Connections {
                target: library.controller
                function onSelectedSessionChanged() {
                    if (list.item && list.item.selection !== library.controller.selectedSession)
                        list.item.selection = library.controller.selectedSession
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "recordScreenLoader"
                anchors.fill: parent
                active: library.showsRecordScreen
                source: active ? AppServices.viewUrl(library.recordView) : ""
                Connections {
                    target: parent.item
                    ignoreUnknownSignals: true
                    function onSaved(session) {
                        if (session)
                            library.controller.openSession(session)
                    }
                }
            }
            Loader {
                id: page
                objectName: "pageLoader"
                anchors.fill: parent
                active: !library.showsRecordScreen && library.selectedSession !== null
                        && AppServices.hasView(library.pageView)
                source: active ? AppServices.viewUrl(library.pageView) : ""
                onLoaded: item.session = Qt.binding(() => library.selectedSession)
            }

            // Back to the live recording.
            OvikPressStyle {
                objectName: "liveRecordingBanner"
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                visible: library.controller !== null && library.controller.libraryShowsBanner
                leftPadding: 12; rightPadding: 12; topPadding: 7; bottomPadding: 7
                onClicked: library.controller.showRecordScreen()
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.75)
                    border.width: 1
                    border.color: Qt.rgba(0.95, 0.26, 0.21, 0.5)
                }
                contentItem: RowLayout {
                    spacing: 8
                    Rectangle { width: 8; height: 8; radius: 4; color: Theme.ovikCoral }
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("녹음 진행 중 — 녹음 화면으로", "Recording — back to the live view")
                        color: "white"
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }

            ColumnLayout {
                objectName: "libraryEmptyState"
                visible: !library.showsRecordScreen && library.selectedSession === null
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 8
                OvikSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "waveform.badge.mic"
                    pointSize: 40
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("녹음을 고르거나 새로 시작하세요", "Select a recording or start a new one")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("Ctrl+N을 누르면 바로 녹음이 시작돼요.", "Press Ctrl+N to start recording right away.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }
        }
    }
}
