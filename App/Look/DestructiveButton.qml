import QtQuick
import QtQuick.Controls
import Ovik

// A button whose action cannot be undone: the stock button with its text in
// the theme's destructive red (readable on the button face and on the window).
Button {
    palette.buttonText: Theme.destructive
    font.weight: Font.DemiBold
}
