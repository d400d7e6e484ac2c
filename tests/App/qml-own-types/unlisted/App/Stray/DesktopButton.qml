import QtQuick

// A file in a folder that is neither a feature's module nor one of the
// shell's, named as a file of App/Look: the DesktopButton.qml the shell's
// qmldir lists is that one.
Item {
    objectName: "strayDesktopButton"
}
