import QtQuick
import Ovik
import QtQuick.Controls
import QtQuick.Layouts

// The content of the main window: the home window (behind the onboarding gate
// when the program has one); without it a plain page with the start-up notice and,
// on a desktop without a key store, the notice that no keys are kept.
Item {
    id: root
    objectName: "rootView"

    readonly property string homeView: "Home/CompanionHomeView.qml"
    readonly property bool hasHome: AppServices.hasView(homeView)
    readonly property string libraryView: "Library/LibraryView.qml"
    readonly property bool hasLibrary: AppServices.hasView(libraryView)

    readonly property string gateView: "Onboarding/MacOnboardingGate.qml"
    readonly property bool hasGate: AppServices.hasView(gateView)

    // The home window, behind the onboarding gate when the program has one:
    // the gate decides once per root view (so again after a language
    // change) whether the first-run story comes first.
    Loader {
        id: home
        objectName: "homeLoader"
        anchors.fill: parent
        active: root.hasHome
        focus: true
        Component.onCompleted: {
            if (!root.hasHome)
                return
            if (root.hasGate)
                setSource(AppServices.viewUrl(root.gateView), { contentUrl: AppServices.viewUrl(root.homeView) })
            else
                setSource(AppServices.viewUrl(root.homeView))
        }
    }

    Rectangle {
        objectName: "startPage"
        anchors.fill: parent
        visible: !root.hasHome
        color: Theme.background

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(root.width - 64, 560)
                Layout.topMargin: root.hasLibrary ? 12 : 0
                Layout.fillHeight: !root.hasLibrary
                spacing: 16

                Item { Layout.fillHeight: true; visible: !root.hasLibrary }

                Label {
                    textFormat: Text.PlainText
                    objectName: "brandLabel"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !root.hasLibrary
                    text: "OVIK"
                    color: Theme.textPrimary
                    font.pixelSize: 48
                    font.weight: Font.Bold
                }

                Label {
                    textFormat: Text.PlainText
                    objectName: "noticeLabel"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: AppServices.bootNotice
                    color: Theme.warning
                    font.pixelSize: Theme.bodySize
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }

                Label {
                    textFormat: Text.PlainText
                    objectName: "keyStoreNoticeLabel"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: AppServices.keyStoreNotice
                    color: Theme.warning
                    font.pixelSize: Theme.bodySize
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }

                Item { Layout.fillHeight: true; visible: !root.hasLibrary }
            }

            // The recordings, their pages and the record screen, until the
            // home window holds them. With no home window to ask for a new
            // recording, the page opens on the record screen unless a
            // just-saved recording is to be shown.
            Loader {
                objectName: "libraryLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: root.hasLibrary && !root.hasHome
                visible: active
                source: active ? AppServices.viewUrl(root.libraryView) : ""
                onLoaded: if (!item.selectedSession) item.showRecorder = true
            }

            // The record screen alone, when the library is not part of the
            // program.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !root.hasLibrary
                Loader {
                    objectName: "recordLoader"
                    readonly property string view: "Recording/RecordView.qml"
                    anchors.fill: parent
                    active: !root.hasHome && !root.hasLibrary && AppServices.hasView(view)
                    source: active ? AppServices.viewUrl(view) : ""
                }
            }
        }
    }
}
