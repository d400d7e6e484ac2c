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
    // and coloured controls too) and the look of destructive actions: a
    // red light enough to read at 4.5 : 1 on the window and the raised
    // faces, and the button colour of destructive buttons, deeper than the
    // other buttons' so that the red keeps 4.5 : 1 on the lighter face
    // they show under the pointer.
    readonly property color focusRing: "#5aa9ff"
    readonly property color focusRingInner: "#101014"
    // What lies behind a modal sheet: the window darkened enough that the
    // sheet reads as the one place that takes clicks.
    readonly property color modalDim: Qt.rgba(0, 0, 0, 0.55)
    readonly property color destructive: "#ff9690"
    readonly property color destructiveFace: "#22222b"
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
        if (typeof c === "string")
            c = Qt.lighter(c, 1.0)
        function channel(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    // WCAG's contrast ratio of two opaque colours.
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }
    // A coloured fill that text can sit on: the fill itself where white or
    // ink reads on it at 4.5 : 1, else the same hue darkened until white
    // does. Opaque; pair it with textOn().
    function fillForText(fill) {
        const c = Qt.rgba(fill.r, fill.g, fill.b, 1)
        if (Math.max(contrast(c, "#ffffff"), contrast(c, ovikInk)) >= 4.5)
            return c
        return fillUnderWhite(c)
    }
    // The fill, opaque and darkened in its own hue until white text reads
    // on it at 4.5 : 1 (with a little to spare).
    function fillUnderWhite(fill) {
        let c = Qt.rgba(fill.r, fill.g, fill.b, 1)
        for (let k = 0; k < 60 && contrast(c, "#ffffff") < 4.6; ++k)
            c = Qt.rgba(c.r * 0.96, c.g * 0.96, c.b * 0.96, 1)
        return c
    }
    // The text colour for a coloured fill (a skin's colour, an accent):
    // white or ink, whichever stands out more.
    function textOn(fill) {
        const l = luminance(fill)
        const onWhite = 1.05 / (l + 0.05)
        const onInk = (l + 0.05) / (luminance(ovikInk) + 0.05)
        return onWhite >= onInk ? Qt.rgba(1, 1, 1, 1) : ovikInk
    }
}
