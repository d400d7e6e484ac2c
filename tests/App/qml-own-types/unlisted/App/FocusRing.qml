import QtQuick

// A file at the top of App/ named as a file of App/Look: the shell module
// builds no file there, so the FocusRing.qml its qmldir lists is the other.
Item {
    objectName: "strayFocusRing"
}
