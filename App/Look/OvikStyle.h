#pragma once

#include <QPalette>

namespace ovik {

// The one look of every stock Qt Quick control in the program: the Fusion
// style on the dark palette below (every text at least 4.5 : 1 against the
// surface it sits on), given to every Qt Quick window as it first shows and
// to every popup as it opens (Qt Quick does not take the application
// palette); a focus ring around whichever control holds the keyboard focus
// in any window; and Tab scrolling the control it reaches into view.
// Installed once, after the GUI application exists and before the first QML
// engine loads a control.
void installOvikStyle();

// The dark palette of the theme: window, fields, buttons, menus, tool tips
// and selections, active and disabled.
QPalette ovikPalette();

} // namespace ovik
