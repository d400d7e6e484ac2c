pragma Singleton
import QtQuick

// The colours of the vitals screens: five bands of a 0–100 score, shared by
// the ring, the chart, the dashboard and the report.
QtObject {
    readonly property color teal: Qt.rgba(0.32, 0.91, 0.90, 1)
    readonly property color green: Qt.rgba(0.42, 0.88, 0.62, 1)
    readonly property color yellow: Qt.rgba(0.98, 0.82, 0.36, 1)
    readonly property color orange: Qt.rgba(0.98, 0.60, 0.30, 1)
    readonly property color red: Qt.rgba(0.95, 0.26, 0.21, 1)
    readonly property color blue: Qt.rgba(0.13, 0.55, 0.95, 1)
    readonly property color ovikOrange: Qt.rgba(1.0, 0.478, 0.102, 1)
    readonly property color background: Qt.rgba(0.03, 0.05, 0.09, 1)
    readonly property color absent: Qt.rgba(1, 1, 1, 0.25)

    function hasValue(v) {
        return v !== undefined && v !== null && !isNaN(v)
    }

    // The band of a score; white at 0.25 without one.
    function scoreColor(v) {
        if (!hasValue(v))
            return absent
        const n = Math.trunc(v)
        if (n >= 80) return teal
        if (n >= 65) return green
        if (n >= 50) return yellow
        if (n >= 35) return orange
        return red
    }

    // Low stress shows as a high score.
    function stressColor(v) {
        return hasValue(v) ? scoreColor(100 - Math.trunc(v)) : absent
    }
}
