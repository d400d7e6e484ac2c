import QtQuick
import QtQuick.Controls
import Ovik
import Ovik.Focus

// The "SOLM Report" window: shown while the SOLM engine's showReport is true
// (each opening builds a new report at its first card), hidden when it turns
// false; closing the window (its frame's button or Escape) lowers
// showReport. It opens in the middle of the screen, its frame inside it.
ApplicationWindow {
    id: window
    objectName: "solmReportWindow"
    width: 560
    height: 560
    visible: false
    title: "SOLM Report"
    color: Theme.background
    font.family: Theme.fontFamily

    Loader {
        id: report
        anchors.fill: parent
        active: false
        sourceComponent: SolmReportView {
            onDismissed: window.hide()
        }
    }

    function follow() {
        if (SolmEngine.showReport) {
            if (!window.visible) {
                report.active = false
                report.active = true
            }
            window.show()
            window.raise()
            window.requestActivate()
        } else if (window.visible) {
            window.hide()
        }
    }

    onClosing: SolmEngine.showReport = false

    Shortcut {
        objectName: "solmReportClose"
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        onActivated: window.close()
    }

    Connections {
        target: SolmEngine
        function onShowReportChanged() { window.follow() }
    }
    Component.onCompleted: {
        MainWindowPlacement.keepCentred(window)
        follow()
    }
}
