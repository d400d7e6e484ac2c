import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// The membase card: always read-only; the server's address (a global
// setting) in a field of its own; its import's outcome is the result line.
LocalConnectorCard {
    id: row
    objectName: "membaseRow"

    property bool isImporting: false
    property string endpoint
    signal importMemory()
    signal endpointEdited(string text)

    symbol: "brain.head.profile"
    title: "membase"
    status: OvikLanguage.pick("읽기 전용", "Read-only")
    statusColor: Theme.textSecondary

    TextField {
        objectName: "membaseEndpointField"
        Layout.fillWidth: true
        placeholderText: OvikLanguage.pick("서버 주소 (https://…)", "Server address (https://…)")
        text: row.endpoint
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        selectByMouse: true
        onEditingFinished: if (text.trim() !== row.endpoint) row.endpointEdited(text)
    }

    actions: Component {
        CardButton {
            objectName: "membaseImportButton"
            symbol: "arrow.down.doc"
            label: OvikLanguage.pick("메모리 가져오기", "Import memory")
            busy: row.isImporting
            enabled: !row.isImporting
            onClicked: row.importMemory()
        }
    }
}
