import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: "OVIK"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            objectName: "brandLabel"
            Layout.alignment: Qt.AlignHCenter
            text: "OVIK"
            font.pixelSize: 48
            font.weight: Font.Bold
        }
    }
}
