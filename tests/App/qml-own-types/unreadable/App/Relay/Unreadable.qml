import QtQuick
import Ovik.Relay

// A file qmllint cannot read to its end (a brace missing): its members are unknown.
Item {
    RelaySettings { id: settings
    property bool valid: settings.isValidRepo("a/b")
}
