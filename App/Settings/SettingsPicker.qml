import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// A titled picker over a list of {label, value} choices. `current` is the
// stored value; a value that is none of the choices shows no selection.
RowLayout {
    id: picker

    property string title: ""
    property var choices: []
    property var current
    signal picked(var value)

    Layout.fillWidth: true
    spacing: 10

    function indexOf(value) {
        for (let i = 0; i < choices.length; ++i)
            if (choices[i].value === value)
                return i
        return -1
    }

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        visible: picker.title.length > 0
        text: picker.title
        wrapMode: Text.WordWrap
        color: picker.enabled ? Theme.textPrimary : Theme.textTertiary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
    }
    ComboBox {
        id: box
        objectName: "pickerBox"
        Layout.preferredWidth: 260
        model: picker.choices
        textRole: "label"
        currentIndex: picker.indexOf(picker.current)
        displayText: currentIndex < 0 ? "" : picker.choices[currentIndex].label
        // The choices may be names from outside (devices): each as itself.
        delegate: PlainComboRow {
            required property var modelData
            combo: box
            text: modelData.label
        }
        onActivated: (index) => {
            // The choice already stored picked again changes nothing: nothing
            // is written, and nobody is told of a new value.
            if (picker.choices[index].value !== picker.current)
                picker.picked(picker.choices[index].value)
            // The stored value decides what is marked, also after a pick.
            currentIndex = Qt.binding(() => picker.indexOf(picker.current))
        }
    }
}
