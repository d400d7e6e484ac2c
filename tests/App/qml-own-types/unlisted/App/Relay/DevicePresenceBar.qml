import QtQuick

// Named as a file Ovik.Relay lists: no finding.
Item {
    objectName: "devicePresenceBar"
}
