pragma Singleton
import QtQuick

// Colours and helpers of the companion's screens.
QtObject {
    // Coins are always drawn in this gold.
    readonly property color coinGold: Qt.rgba(1.0, 197 / 255, 49 / 255, 1)

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // A skin's colours at a reduced saturation (1 keeps them, 0 is grey),
    // for the faces of skins not yet bought.
    function desaturated(skin, amount) {
        if (!skin)
            return skin
        function mix(c) {
            const grey = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
            return Qt.rgba(grey + (c.r - grey) * amount, grey + (c.g - grey) * amount,
                           grey + (c.b - grey) * amount, c.a)
        }
        return { id: skin.id, name: skin.name, flavor: skin.flavor,
                 hi: mix(skin.hi), mid: mix(skin.mid), lo: mix(skin.lo), fin: mix(skin.fin) }
    }

    // The number of grid columns of at least `minimum` points that fit.
    function columns(width, minimum, spacing) {
        return Math.max(1, Math.floor((width + spacing) / (minimum + spacing)))
    }
}
