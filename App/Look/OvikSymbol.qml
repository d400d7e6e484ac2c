import QtQuick
import QtQuick.Controls.impl
import Ovik

// A system symbol ("star.fill", "lock.fill" …) drawn in one colour at a
// point size, through the shell's symbol table.
IconImage {
    property string symbol
    property real pointSize: 16

    source: SymbolIcons.url(symbol)
    sourceSize: Qt.size(Math.ceil(pointSize), Math.ceil(pointSize))
    width: pointSize
    height: pointSize
    fillMode: Image.PreserveAspectFit
    color: "white"
}
