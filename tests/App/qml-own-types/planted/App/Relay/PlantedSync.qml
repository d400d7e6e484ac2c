import QtQuick
import QtQuick.Controls
import Ovik
import Ovik.Relay

// Misspelt members of the program's own types, one a line, each marked
// "missing: <member>" where the check must report it; the lines without a
// mark are spelled right and must pass.
Item {
    id: root
    readonly property RelaySettings relay: RelaySettings {}

    RelaySettings { id: settings }
    DevicePresenceBar { id: bar }
    SpringValue { id: spring; target: 1 }

    // Through an id: qmllint names the QML type ("RelaySettings").
    property bool throughId: settings.isValidRepoo("a/b") // missing: isValidRepoo
    // A singleton by its name: qmllint names the C++ type ("ovik::…").
    property string bySingleton: OvikLanguage.pickk("가", "a") // missing: pickk
    // A QML type an Ovik module exports, through an id.
    property bool qmlType: bar.compactt // missing: compactt
    // The file's own property, through the root's id.
    property var rootOwn: root.relayy // missing: relayy
    function write() {
        settings.repoo = "a/b" // missing: repoo
    }
    // A binding on an object of an own type.
    RelaySettings { repositoryy: "a/b" } // missing: repositoryy

    // Where qmllint reads nothing: an arrow function's body, a function with
    // `let` in a block, the rest of a function after its first untyped call.
    Button {
        onClicked: () => settings.saveTokenn("t") // missing: saveTokenn
    }
    function blocks() {
        for (let i = 0; i < 2; ++i)
            settings.removeTokenn() // missing: removeTokenn
    }
    function afterUntyped() {
        [1].forEach(x => x)
        return settings.lastErrorr // missing: lastErrorr
    }
    Component.onCompleted: Qt.callLater(() => root.relay.hasTokenn) // missing: hasTokenn

    // Spelled right.
    property var spelled: [settings.repo, settings.isValidRepo("a/b"), bar.compact, root.relay.lastError,
                           OvikLanguage.pick("가", "a"), spring.value]
    function saved() { return settings.hasToken && root.relay.hasToken }
    RelaySettings { repo: "a/b" }
    // Qt's Timer, which qmllint may not find (Debian ships no type information
    // for QtQml's types): its bindings are no finding.
    Timer { interval: 10; onTriggered: () => settings.removeToken() }
    // A parameter named like the id hides it.
    function hidden(settings) { return settings.anything }
}
