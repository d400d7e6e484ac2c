import QtQuick
import QtQuick.Layouts
import Ovik

// One section of the grouped settings form: an optional header, the body on
// a rounded card, an optional footer.
ColumnLayout {
    id: section

    property string header: ""
    property string footer: ""
    default property alias body: card.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        textFormat: Text.PlainText
        objectName: "sectionHeader"
        visible: section.header.length > 0
        Layout.leftMargin: 12
        text: section.header
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        font.weight: Font.DemiBold
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 24
        radius: 10
        color: Theme.surface
        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "sectionFooter"
        visible: section.footer.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        wrapMode: Text.WordWrap
        text: section.footer
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
    }
}
