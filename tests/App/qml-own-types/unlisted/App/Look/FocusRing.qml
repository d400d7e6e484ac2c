import QtQuick

// Named as a file of App/Look that the shell module Ovik lists at its top:
// no finding.
Item {
    objectName: "focusRing"
}
