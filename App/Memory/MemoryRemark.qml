import QtQuick
import Ovik.Memory

// The remark of the day for the home window's stage, loaded by name: it
// refreshes when it appears and whenever the number of memories changes.
Item {
    id: remark
    // The number of stored memories, as the stage counts them.
    property int memoryCount: 0
    readonly property string text: provider.text

    MemoryRemarkProvider { id: provider }
    Component.onCompleted: provider.refreshFromStore()
    onMemoryCountChanged: provider.refreshFromStore()
}
