import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Memory

// The home window's memory section: a search field over the memory graph,
// which brightens the thoughts that match what is typed.
ColumnLayout {
    id: section
    spacing: 12

    TextField {
        id: search
        objectName: "memorySearchField"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 18
        placeholderText: OvikLanguage.pick("기억 검색…", "Search memories…")
        color: "white"
        font.pixelSize: Theme.calloutSize
        leftPadding: 14; rightPadding: 14; topPadding: 10; bottomPadding: 10
        background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.08) }
    }
    BrainView {
        objectName: "memoryBrain"
        Layout.fillWidth: true
        Layout.fillHeight: true
        searchQuery: search.text
    }
}
