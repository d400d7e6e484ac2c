import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// The membase card: always read-only; its import's outcome is the result
// line.
LocalConnectorCard {
    id: row
    objectName: "membaseRow"

    property bool isImporting: false
    signal importMemory()

    symbol: "brain.head.profile"
    title: "membase"
    status: OvikLanguage.pick("읽기 전용", "Read-only")
    statusColor: Theme.textSecondary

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
