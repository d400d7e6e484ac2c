import QtQuick

// A file in a subfolder of a feature: the feature's module builds only the
// files directly in its folder.
Item {
    objectName: "syncRow"
}
