import QtQuick
import QtQuick.Controls

// Lists with a key that deletes: each line the check must report ends in
// "finding"; every other line is one it must leave alone.
Item {
    id: page
    signal removeRow(int row)
    signal opened()

    // Takes the keyboard as it comes: `focus: true`.
    ListView {
        id: recordings
        focus: true
        Keys.onDeletePressed: page.removeRow(currentIndex) // finding
    }
    // Takes it as the page is made, through a function of its own, and
    // erases on Backspace.
    ListView {
        id: drafts
        function takeKeyboard() {
            forceActiveFocus()
        }
        Component.onCompleted: takeKeyboard()
        Keys.onPressed: (event) => { // finding
            if (event.key === Qt.Key_Backspace)
                page.removeRow(currentIndex)
        }
    }
    // Its row takes it when the page says it opened; the row's Delete
    // reaches the list.
    ListView {
        id: tasks
        Keys.onDeletePressed: page.removeRow(currentIndex) // finding
        Rectangle { id: taskRow }
    }
    Connections {
        target: page
        function onOpened() { taskRow.forceActiveFocus() }
    }
    // Left alone: Tab reaches it, a key passes the keyboard on, its holder
    // passes it on; a list that takes the keyboard but deletes nothing.
    ListView {
        id: notes
        activeFocusOnTab: true
        focus: false
        Keys.onDeletePressed: page.removeRow(currentIndex)
        Keys.onPressed: (event) => { if (event.key === Qt.Key_Escape) page.forceActiveFocus() }
    }
    Button {
        onReleased: if (activeFocus) notes.forceActiveFocus()
        Keys.onTabPressed: notes.forceActiveFocus()
    }
    ListView {
        id: people
        focus: true
        Component.onCompleted: forceActiveFocus()
        Keys.onReturnPressed: page.removeRow(-1)
    }
}
