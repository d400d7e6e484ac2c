import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Ovik
import Ovik.Library

// Shares the meeting's text (taken at the press): copy it or start an e-mail
// with it in the desktop's mail program as it was said (shareText), or save
// it as a Markdown file that other programs read (fileText).
ActionChip {
    id: chip
    objectName: "shareChip"

    property var shareText: function() { return "" }
    property var fileText: function() { return chip.shareText() }
    // Whether shareText() has anything now; the page binds it to its
    // content, so the menu follows notes that arrive while it is open.
    property bool hasText: false
    property var session
    property string subject
    // Why no e-mail was started or no file saved; the page shows it under
    // the chips until it is dismissed or the chip is pressed again.
    property string problem
    // Where the note was saved last ("Saved to ~/Documents/…"); the page
    // shows it under the chips as long as the problem line.
    property string saved

    // The page shows another recording: no menu open for the one before
    // and nothing said about it.
    function reset() {
        menu.close()
        replaceDialog.close()
        problem = ""
        saved = ""
    }

    // Writes the note to the dialog's file; one already there only after
    // the user said to replace it.
    function saveNote(replace) {
        const file = saveDialog.selectedFile
        const folder = saveDialog.currentFolder
        if (LibraryShare.saveText(file, saveDialog.pending, folder, replace)) {
            problem = ""
            saved = LibraryShare.savedLine(file, folder)
        } else if (!replace && LibraryShare.fileExists(file, folder)) {
            replaceDialog.message = LibraryShare.replaceQuestion(file, folder)
            replaceDialog.open()
        } else {
            saved = ""
            problem = OvikLanguage.pick("파일을 저장하지 못했어요.", "Couldn't save the file.")
        }
    }

    title: OvikLanguage.pick("공유", "Share")
    symbolName: "square.and.arrow.up"
    // A click opens the menu at the pointer; the keyboard (Space or Return
    // while the chip holds it, which a click never gives it) under the chip.
    onClicked: {
        problem = ""
        saved = ""
        if (chip.activeFocus) {
            const below = chip.mapToItem(menu.parent, 0, chip.height + 2)
            menu.popup(below.x, below.y)
        } else {
            menu.popup()
        }
    }

    // The menu belongs to the window's overlay, not to the chip: it stays
    // where it opened while the chips around it change (a copy's feedback
    // ending, notes arriving), so the item under the pointer is the one the
    // user aimed at.
    Menu {
        id: menu
        objectName: "shareMenu"
        parent: Overlay.overlay
        MenuItem {
            objectName: "shareCopy"
            text: OvikLanguage.pick("복사", "Copy")
            onTriggered: OvikClipboard.copy(chip.shareText())
        }
        MenuItem {
            objectName: "shareSave"
            text: OvikLanguage.pick("마크다운으로 저장…", "Save as Markdown…")
            enabled: chip.hasText
            onTriggered: {
                saveDialog.pending = chip.fileText()
                saveDialog.currentFolder = LibraryShare.saveFolder()
                saveDialog.selectedFile = LibraryShare.suggestedFile(chip.session)
                saveDialog.open()
            }
        }
        MenuItem {
            objectName: "shareEmail"
            text: OvikLanguage.pick("이메일…", "E-mail…")
            enabled: chip.hasText
            onTriggered: {
                chip.problem = LibraryShare.email(chip.subject, chip.shareText())
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "shareSaveDialog"
        property string pending
        fileMode: FileDialog.SaveFile
        acceptLabel: OvikLanguage.pick("저장", "Save")
        rejectLabel: OvikLanguage.pick("취소", "Cancel")
        nameFilters: ["Markdown (*.md)"]
        onAccepted: chip.saveNote(false)
    }

    // The file dialog itself replaces a chosen file without asking: the
    // question comes here, and "Cancel" goes back to the dialog.
    ConfirmDialog {
        id: replaceDialog
        objectName: "replaceFileDialog"
        title: OvikLanguage.pick("파일을 바꿀까요?", "Replace the file?")
        messageName: "replaceFileMessage"
        confirmName: "replaceFileConfirm"
        cancelName: "replaceFileCancel"
        confirmText: OvikLanguage.pick("바꾸기", "Replace")
        onAccepted: chip.saveNote(true)
        onRejected: saveDialog.open()
    }
}
