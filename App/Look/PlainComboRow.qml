import QtQuick
import QtQuick.Controls

// A row of a combo box's list that shows its choice as plain text. The
// choices are names from outside (devices, speakers); the stock row draws
// its text through a label that reads tags as markup, and a picture tag
// there brings the program down. Marked like the stock row: the current
// choice semibold, the highlighted one in the highlight colours.
//
//   delegate: PlainComboRow {
//       required property var modelData
//       combo: box
//       text: modelData.label
//   }
MenuItem {
    id: row
    required property int index
    property ComboBox combo

    width: ListView.view ? ListView.view.width : implicitWidth
    highlighted: combo && combo.highlightedIndex === index
    hoverEnabled: combo ? combo.hoverEnabled : true
    font.weight: combo && combo.currentIndex === index ? Font.DemiBold : Font.Normal
    contentItem: Text {
        objectName: "comboRowText"
        textFormat: Text.PlainText
        text: row.text
        font: row.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: row.highlighted ? row.palette.highlightedText : row.palette.text
    }
}
