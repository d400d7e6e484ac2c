import QtQuick
import Ovik.Relay

// A section added beside the module's files but left out of the build: no
// qmldir lists it, so a view loading "Relay/RelaySyncSettings.qml" by name
// finds nothing.
Item {
    objectName: "relaySyncSettings"
    RelaySettings { id: settings }
    property bool valid: settings.isValidRepo("a/b")
}
