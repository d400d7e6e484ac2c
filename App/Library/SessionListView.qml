import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Every stored recording, newest first, with the banner about recordings
// whose transcript is missing while their audio is here. The list holds the
// keyboard only where the user put it, by Tab (a click on a row selects it
// and leaves the keyboard where it was); a click anywhere else, or a
// recording opened from elsewhere (a stop, the notch, another screen),
// takes it back, so a key typed later never acts on the list unseen. While it holds the keyboard its current row is
// ringed; the arrows choose a row (Return or Space the ringed one), the
// Delete key moves the selected recording to the trash (the notice under
// the list says so and offers Undo, as Ctrl+Z does), and the Menu key or
// Shift+F10 opens the row's menu, as the right button does.
Item {
    id: view
    objectName: "sessionListView"

    readonly property SessionListModel model: listModel
    property alias selection: listModel.selection

    SessionListModel { id: listModel }

    // Whether the list itself is choosing the selection now (a key, a click
    // on a row, a delete or its undo); any other recording chosen comes from
    // outside. A selection that ends because its recording went (deleted
    // here, later as the store tells, or elsewhere) opens nothing.
    property bool choosing: false
    function choose(action) {
        choosing = true
        try {
            action()
        } finally {
            choosing = false
        }
    }
    function letGoOfKeyboard() {
        if (list.activeFocus)
            list.focus = false
    }
    Connections {
        target: listModel
        function onSelectionChanged() {
            if (!view.choosing && listModel.selection !== null)
                view.letGoOfKeyboard()
        }
    }
    PressElsewhere {
        item: view
        onPressed: view.letGoOfKeyboard()
    }

    ListView {
        id: list
        objectName: "sessionList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: notices.visible ? notices.top : parent.bottom
        clip: true
        activeFocusOnTab: true
        model: listModel.sessions
        keyNavigationEnabled: true

        // The program's style rings the current row (the list itself while
        // it has none) whenever the list holds the keyboard, as it rings a
        // control (`visualFocus`): only the user puts it there.
        readonly property bool visualFocus: activeFocus && currentItem === null
        function openRowMenu() {
            if (currentItem)
                currentItem.openMenu(true)
        }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                event.accepted = true
                openRowMenu()
            } else if (event.matches(StandardKey.Undo) && listModel.offersUndo) {
                event.accepted = true
                view.choose(() => listModel.undoDelete())
            } else {
                event.accepted = false
            }
        }
        Keys.onMenuPressed: openRowMenu()
        // The current row is always the selected recording's. A list view
        // also moves its current row by itself when rows come in or leave
        // above it, and may do so after the model told of the selection (a
        // recording selected as its row came in would leave the row next to
        // it highlighted): such a move is put right at once.
        function showSelection() {
            if (currentIndex !== listModel.selectedRow)
                currentIndex = listModel.selectedRow
        }
        Component.onCompleted: showSelection()
        onCurrentIndexChanged: if (currentIndex !== listModel.selectedRow) Qt.callLater(showSelection)
        onCountChanged: Qt.callLater(showSelection)
        Connections {
            target: listModel
            function onSelectedRowChanged() { list.showSelection() }
        }
        // Return, Enter and Space open the ringed row's page (the first
        // row's while the list rings itself).
        function openCurrent() {
            const row = currentIndex >= 0 ? currentIndex : 0
            if (row < listModel.count && row !== listModel.selectedRow)
                view.choose(() => listModel.selectRow(row))
        }
        Keys.onReturnPressed: openCurrent()
        Keys.onEnterPressed: openCurrent()
        Keys.onSpacePressed: openCurrent()
        Keys.onDeletePressed: view.choose(() => listModel.deleteSelected())
        Keys.onEscapePressed: (event) => {
            event.accepted = listModel.deleteProblem.length > 0 || listModel.trashedNotice.length > 0
            listModel.dismissDeleteProblem()
            listModel.dismissTrashedNotice()
        }
        Keys.onUpPressed: {
            if (listModel.selectedRow > 0)
                view.choose(() => listModel.selectRow(listModel.selectedRow - 1))
        }
        Keys.onDownPressed: {
            if (listModel.selectedRow < listModel.count - 1)
                view.choose(() => listModel.selectRow(listModel.selectedRow + 1))
        }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // The banner comes in, and its text wraps, after the rows are laid
        // out: a list keeps its first row where it was as its header grows,
        // which would leave the banner above the view. While the list shows
        // its first row at the top (nothing scrolled yet), it shows the
        // banner whole above it instead.
        function showBannerIfAtTop() {
            const first = itemAtIndex(0)
            if (first === null || contentY <= first.y + 1)
                positionViewAtBeginning()
        }

        header: Rectangle {
            objectName: "recoveryBanner"
            width: list.width
            visible: listModel.showsBanner
            height: visible ? bannerColumn.implicitHeight + 24 : 0
            color: "transparent"
            onHeightChanged: Qt.callLater(list.showBannerIfAtTop)
            ColumnLayout {
                id: bannerColumn
                anchors.fill: parent
                anchors.margins: 12
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    OvikSymbol { symbol: "arrow.trianglehead.2.clockwise"; pointSize: Theme.headlineSize; color: Theme.textPrimary }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "bannerTitle"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: listModel.bannerTitle
                        color: Theme.textPrimary
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "bannerEstimate"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: listModel.bannerEstimate
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                RowLayout {
                    spacing: 8
                    DesktopButton {
                        objectName: "rebuildButton"
                        highlighted: true
                        text: listModel.rebuildTitle
                        onClicked: listModel.rebuildAll(false)
                    }
                    DesktopButton {
                        objectName: "paidRebuildButton"
                        visible: listModel.showsPaidRebuild
                        text: OvikLanguage.pick("화자분리로 복구 (유료)", "Rebuild with speaker separation (paid)")
                        onClicked: listModel.rebuildAll(true)
                    }
                }
            }
        }

        delegate: Rectangle {
            id: row
            objectName: "sessionRow"
            required property var object
            required property int index
            width: list.width
            implicitHeight: rowColumn.implicitHeight + 16
            radius: 8
            color: "transparent"
            // The list's keyboard focus sits on its current row.
            readonly property bool visualFocus: activeFocus

            // The selected row's highlight.
            Rectangle {
                objectName: "selectedRowMark"
                anchors.fill: parent
                radius: parent.radius
                visible: row.ListView.isCurrentItem
                color: Qt.rgba(1, 1, 1, 0.1)
            }

            // The row's menu: at the pointer for the right button, below the
            // row's title for the keyboard.
            function openMenu(fromKeyboard) {
                if (fromKeyboard)
                    contextMenu.popup(row, 12, Math.min(row.height, 28))
                else
                    contextMenu.popup()
            }

            // A click selects the row and leaves the keyboard where it was,
            // as a click on any control does: only Tab puts it in the list.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    view.choose(() => listModel.selectRow(row.index))
                    if (mouse.button === Qt.RightButton)
                        row.openMenu(false)
                }
            }
            ColumnLayout {
                id: rowColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rowTitle"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.object ? row.object.title : ""
                        color: Theme.textPrimary
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                    }
                    BusyIndicator {
                        objectName: "rowProgress"
                        visible: row.object && row.object.stateRaw === "processing"
                        running: visible
                        implicitWidth: 14; implicitHeight: 14
                    }
                }
                RowLayout {
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rowDate"
                        text: row.object ? listModel.rowDate(row.object) : ""
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rowDuration"
                        text: row.object ? listModel.rowDuration(row.object) : ""
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                    }
                    OvikSymbol {
                        objectName: "rowSource"
                        readonly property string sourceName: row.object ? listModel.sourceSymbol(row.object) : ""
                        visible: sourceName.length > 0
                        symbol: sourceName
                        pointSize: Theme.captionSize
                        color: Theme.textSecondary
                    }
                }
            }
            Menu {
                id: contextMenu
                objectName: "rowMenu"
                MenuItem {
                    objectName: "copyNotesItem"
                    text: OvikLanguage.pick("회의록 복사", "Copy notes")
                    onTriggered: listModel.copyNotes(row.object)
                }
                MenuItem {
                    objectName: "copyTranscriptItem"
                    text: OvikLanguage.pick("전사 복사", "Copy transcript")
                    // Follows the row's segments, which arrive while the row shows.
                    enabled: row.object ? row.object.segments.length > 0 : false
                    onTriggered: listModel.copyTranscript(row.object)
                }
            }
        }
    }

    // Under the list, covering no row: why a delete kept recordings, and
    // what it moved to the trash, with Undo. Each stays until dismissed, the
    // next delete or Escape in the list.
    ColumnLayout {
        id: notices
        objectName: "listNotices"
        visible: listModel.deleteProblem.length > 0 || listModel.trashedNotice.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        // The keyboard a button of a notice held goes back to the list as
        // the notice goes; a click leaves it where it was.
        function giveBack(button) {
            if (button.activeFocus)
                list.forceActiveFocus(Qt.TabFocusReason)
        }

        RowLayout {
            id: deleteProblem
            objectName: "deleteProblem"
            visible: listModel.deleteProblem.length > 0
            Layout.fillWidth: true
            spacing: 8
            OvikSymbol {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                pointSize: Theme.captionSize
                color: Theme.systemOrange
            }
            Text {
                textFormat: Text.PlainText
                objectName: "deleteProblemText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: listModel.deleteProblem
                color: Theme.systemOrange
                font.pixelSize: Theme.captionSize
            }
            DesktopButton {
                id: deleteProblemClose
                objectName: "deleteProblemClose"
                Layout.alignment: Qt.AlignTop
                flat: true
                text: OvikLanguage.pick("닫기", "Dismiss")
                font.pixelSize: Theme.captionSize
                onClicked: {
                    notices.giveBack(deleteProblemClose)
                    listModel.dismissDeleteProblem()
                }
            }
        }

        // The text on its own lines, the buttons under it: the list is
        // narrow.
        ColumnLayout {
            id: trashedNotice
            objectName: "trashedNotice"
            visible: listModel.trashedNotice.length > 0
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                OvikSymbol {
                    Layout.alignment: Qt.AlignTop
                    symbol: listModel.offersUndo ? "trash" : "exclamationmark.triangle.fill"
                    pointSize: Theme.captionSize
                    color: listModel.offersUndo ? Theme.textSecondary : Theme.systemOrange
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "trashedNoticeText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: listModel.trashedNotice
                    color: listModel.offersUndo ? Theme.textPrimary : Theme.systemOrange
                    font.pixelSize: Theme.captionSize
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 4
                DesktopButton {
                    id: undoDeleteButton
                    objectName: "undoDeleteButton"
                    visible: listModel.offersUndo
                    highlighted: true
                    text: OvikLanguage.pick("되돌리기", "Undo")
                    font.pixelSize: Theme.captionSize
                    onClicked: {
                        notices.giveBack(undoDeleteButton)
                        view.choose(() => listModel.undoDelete())
                    }
                }
                DesktopButton {
                    id: trashedNoticeClose
                    objectName: "trashedNoticeClose"
                    flat: true
                    text: OvikLanguage.pick("닫기", "Dismiss")
                    font.pixelSize: Theme.captionSize
                    onClicked: {
                        notices.giveBack(trashedNoticeClose)
                        listModel.dismissTrashedNotice()
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "emptyPlaceholder"
        visible: listModel.count === 0
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        OvikSymbol {
            Layout.alignment: Qt.AlignHCenter
            symbol: "waveform.badge.mic"
            pointSize: 32
            color: Theme.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            objectName: "placeholderTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: OvikLanguage.pick("아직 녹음이 없어요", "No recordings yet")
            color: Theme.textPrimary
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: OvikLanguage.pick("녹음하면 여기에 모여요.", "Recordings you make will show up here.")
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
        }
    }
}
