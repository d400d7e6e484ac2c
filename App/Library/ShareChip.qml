import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Ovik
import Ovik.Library

// Shares the meeting's Markdown (taken at the press): copy it, save it as a
// Markdown file, or start an e-mail with it in the desktop's mail program.
ActionChip {
    id: chip
    objectName: "shareChip"

    property var shareText: function() { return "" }
    property var session
    property string subject

    title: OvikLanguage.pick("공유", "Share")
    symbolName: "square.and.arrow.up"
    onClicked: menu.popup()

    Menu {
        id: menu
        objectName: "shareMenu"
        MenuItem {
            objectName: "shareCopy"
            text: OvikLanguage.pick("복사", "Copy")
            onTriggered: OvikClipboard.copy(chip.shareText())
        }
        MenuItem {
            objectName: "shareSave"
            text: OvikLanguage.pick("마크다운으로 저장…", "Save as Markdown…")
            enabled: chip.shareText().length > 0
            onTriggered: {
                saveDialog.pending = chip.shareText()
                saveDialog.selectedFile = LibraryShare.markdownFileName(chip.session)
                saveDialog.open()
            }
        }
        MenuItem {
            objectName: "shareEmail"
            text: OvikLanguage.pick("이메일…", "E-mail…")
            enabled: LibraryShare.canEmail() && chip.shareText().length > 0
            onTriggered: LibraryShare.email(chip.subject, chip.shareText())
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "shareSaveDialog"
        property string pending
        fileMode: FileDialog.SaveFile
        nameFilters: ["Markdown (*.md)"]
        onAccepted: LibraryShare.saveText(selectedFile, pending)
    }
}
