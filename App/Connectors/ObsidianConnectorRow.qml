import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// The Obsidian vault card: whether a usable vault is chosen, its path, and
// the buttons to choose it, to export into it and to import its notes.
LocalConnectorCard {
    id: row
    objectName: "obsidianRow"

    property string vaultPath
    // The path names an existing folder; worked out by the screen each time
    // it is read.
    property bool vaultUsable: false
    property bool isExporting: false
    property bool isImporting: false
    signal chooseFolder()
    signal exportMemory()
    signal importNotes()

    symbol: "shippingbox.fill"
    title: "Obsidian"
    status: vaultUsable ? OvikLanguage.pick("연결됨", "Connected") : OvikLanguage.pick("미연결", "Not connected")
    statusColor: vaultUsable ? ConnectorStyle.connectedGreen : Theme.textSecondary

    Label {
        textFormat: Text.PlainText
        objectName: "vaultPathLabel"
        visible: row.vaultUsable
        Layout.fillWidth: true
        text: row.vaultPath
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        elide: Text.ElideMiddle
        maximumLineCount: 1
    }

    actions: Component {
        ColumnLayout {
            spacing: 6
            CardButton {
                objectName: "chooseVaultButton"
                Layout.alignment: Qt.AlignRight
                symbol: "folder"
                label: row.vaultUsable ? OvikLanguage.pick("볼트 변경", "Change vault") : OvikLanguage.pick("볼트 선택", "Choose vault")
                tint: ConnectorStyle.accentOrange
                onClicked: row.chooseFolder()
            }
            CardButton {
                objectName: "exportButton"
                Layout.alignment: Qt.AlignRight
                symbol: "square.and.arrow.up"
                label: OvikLanguage.pick("메모리 내보내기", "Export memory")
                busy: row.isExporting
                enabled: row.vaultUsable && !row.isExporting
                opacity: row.vaultUsable ? 1 : 0.5
                onClicked: row.exportMemory()
            }
            CardButton {
                objectName: "importButton"
                Layout.alignment: Qt.AlignRight
                symbol: "arrow.down.doc"
                label: OvikLanguage.pick("받아오기", "Import")
                busy: row.isImporting
                enabled: row.vaultUsable && !row.isImporting
                opacity: row.vaultUsable ? 1 : 0.5
                onClicked: row.importNotes()
            }
        }
    }
}
