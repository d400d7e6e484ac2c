import QtQuick
import Ovik
import Ovik.Relay

// Types of Ovik.Relay that its type information no longer names, each line
// naming one marked "missing: <type>"; what is reached through them
// (a misspelt member included) cannot be read, so the type is the finding.
Item {
    id: root
    readonly property RelaySettings relay: RelaySettings {} // missing: RelaySettings

    RelaySettings { id: settings } // missing: RelaySettings
    DevicePresenceBar { id: bar }

    property bool valid: settings.isValidRepoMisspelt("a/b")
    property var activity: AudioRelay.activity // missing: AudioRelay
    // A QML type of the module, known without its type information.
    property bool compact: bar.compact
}
