import QtQuick
import QtQuick.Controls
import Ovik

// A menu item whose action cannot be undone: its text in the theme's
// destructive red on the menu, and white on the record button's deep coral
// where the keyboard or the pointer rests on it (4.5 : 1 or more both ways).
MenuItem {
    // What kind of item this is, for the views that ask.
    readonly property bool destructive: true
    palette.text: Theme.destructive
    palette.windowText: Theme.destructive
    palette.highlight: Theme.recordFill
    palette.highlightedText: "white"
}
