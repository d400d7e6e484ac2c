import QtQuick
import QtQuick.Controls
import Ovik

// A button whose action cannot be undone: the stock button with its text in
// the theme's destructive red. Its face sits a step deeper than other
// buttons' so that the red reads at 4.5 : 1 on every face the style draws,
// up to the light top of the gradient it shows under the pointer.
Button {
    palette.buttonText: Theme.destructive
    palette.button: Theme.destructiveFace
    font.weight: Font.DemiBold
}
