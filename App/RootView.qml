import QtQuick
import Ovik
import QtQuick.Controls
import QtQuick.Layouts

// The content of the main window: the home window behind the onboarding gate
// once those views exist; until then a plain page with the start-up notice,
// on a desktop without a key store the notice that no keys are kept, and
// below them the record screen.
Item {
    id: root
    objectName: "rootView"

    readonly property string homeView: "Home/CompanionHomeView.qml"
    readonly property bool hasHome: AppServices.hasView(homeView)

    Loader {
        id: home
        objectName: "homeLoader"
        anchors.fill: parent
        active: root.hasHome
        source: root.hasHome ? AppServices.viewUrl(root.homeView) : ""
    }

    Rectangle {
        objectName: "startPage"
        anchors.fill: parent
        visible: !root.hasHome
        color: Theme.background

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 24
            spacing: 16

            Label {
                objectName: "brandLabel"
                Layout.alignment: Qt.AlignHCenter
                text: "OVIK"
                color: Theme.textPrimary
                font.pixelSize: 48
                font.weight: Font.Bold
            }

            Label {
                objectName: "noticeLabel"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(root.width - 64, 560)
                visible: text.length > 0
                text: AppServices.bootNotice
                color: Theme.warning
                font.pixelSize: Theme.bodySize
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            Label {
                objectName: "keyStoreNoticeLabel"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(root.width - 64, 560)
                visible: text.length > 0
                text: AppServices.keyStoreNotice
                color: Theme.warning
                font.pixelSize: Theme.bodySize
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            // The record screen, once the recording feature is part of the
            // program; a saved recording becomes the one the window opens.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Loader {
                    objectName: "recordLoader"
                    readonly property string view: "Recording/RecordView.qml"
                    anchors.fill: parent
                    active: !root.hasHome && AppServices.hasView(view)
                    source: active ? AppServices.viewUrl(view) : ""
                }
            }
        }
    }
}
