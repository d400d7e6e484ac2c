import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Every stored recording, newest first, with the banner about recordings
// whose transcript is missing while their audio is here. The list takes Tab
// like any control; the arrows choose a row (Return or Space the ringed
// one), the Delete key deletes the selected row with its audio folder, and
// the Menu key or Shift+F10 opens the row's menu, as the right button does.
Item {
    id: view
    objectName: "sessionListView"

    readonly property SessionListModel model: listModel
    property alias selection: listModel.selection

    SessionListModel { id: listModel }
    Component.onCompleted: list.takeKeyboardQuietly()

    ListView {
        id: list
        objectName: "sessionList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: deleteProblem.visible ? deleteProblem.top : parent.bottom
        clip: true
        focus: true
        activeFocusOnTab: true
        model: listModel.sessions
        keyNavigationEnabled: true

        // The program's style rings the current row (the list itself while
        // it has none) while the list holds focus that came from the
        // keyboard, as it rings a control (`visualFocus`). A list has no
        // focus reason to ask: focus given by the view itself is quiet until
        // a key is pressed in the list.
        property bool quietFocus: false
        readonly property bool visualFocus: activeFocus && !quietFocus && currentItem === null
        onActiveFocusChanged: if (!activeFocus) quietFocus = false
        function takeKeyboardQuietly() {
            quietFocus = true
            forceActiveFocus()
        }
        function openRowMenu() {
            if (currentItem)
                currentItem.openMenu(true)
        }
        Keys.onPressed: (event) => {
            quietFocus = false
            event.accepted = event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)
            if (event.accepted)
                openRowMenu()
        }
        Keys.onMenuPressed: {
            quietFocus = false
            openRowMenu()
        }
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
            quietFocus = false
            const row = currentIndex >= 0 ? currentIndex : 0
            if (row < listModel.count && row !== listModel.selectedRow)
                listModel.selectRow(row)
        }
        Keys.onReturnPressed: openCurrent()
        Keys.onEnterPressed: openCurrent()
        Keys.onSpacePressed: openCurrent()
        Keys.onDeletePressed: listModel.deleteSelected()
        Keys.onEscapePressed: (event) => {
            event.accepted = listModel.deleteProblem.length > 0
            listModel.dismissDeleteProblem()
        }
        Keys.onUpPressed: {
            quietFocus = false
            if (listModel.selectedRow > 0)
                listModel.selectRow(listModel.selectedRow - 1)
        }
        Keys.onDownPressed: {
            quietFocus = false
            if (listModel.selectedRow < listModel.count - 1)
                listModel.selectRow(listModel.selectedRow + 1)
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
            readonly property bool visualFocus: activeFocus && !list.quietFocus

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

            // A click selects the row and leaves the keyboard where it was.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    listModel.selectRow(row.index)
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

    // Why a delete kept recordings: under the list, covering no row; it
    // stays until dismissed, the next delete or Escape in the list.
    RowLayout {
        id: deleteProblem
        objectName: "deleteProblem"
        visible: listModel.deleteProblem.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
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
            objectName: "deleteProblemClose"
            Layout.alignment: Qt.AlignTop
            flat: true
            text: OvikLanguage.pick("닫기", "Dismiss")
            font.pixelSize: Theme.captionSize
            onClicked: {
                listModel.dismissDeleteProblem()
                // The keyboard this button held goes back to the list; a
                // click leaves it where it was.
                if (activeFocus)
                    list.forceActiveFocus()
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
