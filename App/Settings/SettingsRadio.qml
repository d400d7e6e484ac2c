import QtQuick
import QtQuick.Controls
import Ovik

// A choice of the settings form: a radio button whose ring and mark stand
// out from the section's card (the stock ring is nearly the card's colour,
// and its mark a grey dot). Unpicked: a light ring; picked: the accent ring
// with an accent dot.
RadioButton {
    id: radio

    indicator: Rectangle {
        objectName: "radioRing"
        x: radio.leftPadding
        y: radio.topPadding + (radio.availableHeight - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: radio.checked ? Theme.accent : "#b3b3ba"
        opacity: radio.enabled ? 1 : 0.5

        Rectangle {
            objectName: "radioDot"
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: Theme.accent
            visible: radio.checked
        }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: radio.indicator.width + radio.spacing
        text: radio.text
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        verticalAlignment: Text.AlignVCenter
    }
}
