pragma Singleton
import QtQuick

// Shared colours and font roles of every view.
QtObject {
    readonly property color background: "#101014"
    readonly property color surface: "#1a1a21"
    readonly property color textPrimary: "#ffffff"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.6)
    // The faintest text: captions, hints, placeholders and times. Still at
    // least 4.5 : 1 on the background, the surface and the faint cards over
    // them.
    readonly property color textTertiary: Qt.rgba(1, 1, 1, 0.55)
    readonly property color accent: "#ff7a45"
    readonly property color warning: "#ffb347"
    // The keyboard focus ring (with a dark inner line, so it shows on light
    // and coloured controls too) and the look of destructive actions.
    readonly property color focusRing: "#5aa9ff"
    readonly property color focusRingInner: "#101014"
    readonly property color destructive: "#ff8078"
    // The fill of the record and stop buttons: the companion's coral, deep
    // enough for white text on it.
    readonly property color recordFill: "#d63a2f"

    // Shared colours of the companion's look, used by views of many areas.
    readonly property color ovikCoral: Qt.rgba(0.95, 0.26, 0.21, 1)
    readonly property color ovikSky: Qt.rgba(0.13, 0.55, 0.95, 1)
    readonly property color ovikMint: Qt.rgba(0.32, 0.91, 0.90, 1)
    readonly property color ovikInk: Qt.rgba(0.03, 0.05, 0.09, 1)
    readonly property color ovikCream: Qt.rgba(1.0, 0.965, 0.925, 1)
    readonly property color ovikPeach: Qt.rgba(1.0, 0.89, 0.788, 1)
    readonly property color ovikLavender: Qt.rgba(0.725, 0.608, 1.0, 1)
    readonly property color ovikOrange: Qt.rgba(1.0, 0.478, 0.102, 1)
    // People, assignees and applications are coloured from this list by an
    // index derived from the name; the order is part of the look.
    readonly property var ovikNameColors: [
        systemBlue, systemOrange, systemGreen, systemPurple,
        systemPink, systemTeal, systemIndigo, systemMint
    ]

    // The desktop's standard named colours.
    readonly property color systemBlue: "#007aff"
    readonly property color systemOrange: "#ff9500"
    readonly property color systemGreen: "#34c759"
    readonly property color systemPurple: "#af52de"
    readonly property color systemPink: "#ff2d55"
    readonly property color systemTeal: "#30b0c7"
    readonly property color systemIndigo: "#5856d6"
    readonly property color systemMint: "#00c7be"

    readonly property string fontFamily: "Noto Sans CJK KR"
    readonly property int titleSize: 28
    readonly property int title2Size: 22
    readonly property int headlineSize: 17
    readonly property int subheadlineSize: 15
    readonly property int bodySize: 14
    readonly property int calloutSize: 15
    readonly property int captionSize: 12
    readonly property int caption2Size: 11
    readonly property int title3Size: 19

    // WCAG's relative luminance of a colour (its alpha aside).
    function luminance(c) {
        function channel(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    // The text colour for a coloured fill (a skin's colour, an accent):
    // white or ink, whichever stands out more.
    function textOn(fill) {
        const l = luminance(fill)
        const onWhite = 1.05 / (l + 0.05)
        const onInk = (l + 0.05) / (luminance(ovikInk) + 0.05)
        return onWhite >= onInk ? "#ffffff" : ovikInk
    }
}
