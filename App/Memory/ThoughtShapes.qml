pragma Singleton
import QtQuick

QtObject {
    // The outlines of the six kinds of thought, traced into a Context2D path.
    // The blob's lumps depend only on the phase; ordinary rounded corners stand
    // in for continuous ones.

    function roundedRect(ctx, x, y, w, h, r) {
        ctx.moveTo(x + r, y)
        ctx.lineTo(x + w - r, y)
        ctx.arcTo(x + w, y, x + w, y + r, r)
        ctx.lineTo(x + w, y + h - r)
        ctx.arcTo(x + w, y + h, x + w - r, y + h, r)
        ctx.lineTo(x + r, y + h)
        ctx.arcTo(x, y + h, x, y + h - r, r)
        ctx.lineTo(x, y + r)
        ctx.arcTo(x, y, x + r, y, r)
        ctx.closePath()
    }

    function circle(ctx, x, y, side) {
        var r = side / 2
        ctx.moveTo(x + side, y + r)
        ctx.arc(x + r, y + r, r, 0, 2 * Math.PI, false)
        ctx.closePath()
    }

    // Begins a new path holding the outline of `kind` around (cx, cy).
    function tracePath(ctx, kind, cx, cy, r, phase) {
        ctx.beginPath()
        if (kind === "preference") {
            circle(ctx, cx - 1.05 * r, cy - 0.25 * r, 1.1 * r)
            circle(ctx, cx - 0.55 * r, cy - 0.95 * r, 1.25 * r)
            circle(ctx, cx + 0.05 * r, cy - 0.35 * r, 1.0 * r)
            roundedRect(ctx, cx - 0.9 * r, cy - 0.05 * r, 1.8 * r, 0.9 * r, 0.35 * r)
        } else if (kind === "project") {
            roundedRect(ctx, cx - 0.72 * r, cy - 1.1 * r, 1.44 * r, 2.2 * r, 0.72 * r)
        } else if (kind === "fact") {
            var v = []
            for (var i = 0; i < 8; ++i) {
                var theta = i * Math.PI / 4
                var rho = r * (1 + 0.12 * Math.sin(2.3 * i + 5 * phase))
                v.push({ x: cx + rho * Math.cos(theta), y: cy + rho * Math.sin(theta) })
            }
            ctx.moveTo((v[7].x + v[0].x) / 2, (v[7].y + v[0].y) / 2)
            for (var j = 0; j < 8; ++j) {
                var next = v[(j + 1) % 8]
                ctx.quadraticCurveTo(v[j].x, v[j].y, (v[j].x + next.x) / 2, (v[j].y + next.y) / 2)
            }
            ctx.closePath()
        } else if (kind === "insight") {
            for (var k = 0; k < 12; ++k) {
                var angle = k / 12 * 2 * Math.PI - Math.PI / 2
                var d = (k % 2 === 0 ? 1.15 : 0.72) * r
                var px = cx + d * Math.cos(angle)
                var py = cy + d * Math.sin(angle)
                if (k === 0)
                    ctx.moveTo(px, py)
                else
                    ctx.lineTo(px, py)
            }
            ctx.closePath()
        } else if (kind === "session") {
            roundedRect(ctx, cx - 1.05 * r, cy - 0.85 * r, 2.1 * r, 1.7 * r, 0.55 * r)
            ctx.moveTo(cx - 0.35 * r, cy + 0.8 * r)
            ctx.lineTo(cx - 0.55 * r, cy + 1.25 * r)
            ctx.lineTo(cx + 0.15 * r, cy + 0.82 * r)
            ctx.closePath()
        } else {
            roundedRect(ctx, cx - r, cy - r, 2 * r, 2 * r, 0.42 * r)
        }
    }

    readonly property var kindColors: ({
        user: "#FFC531", preference: "#FF6FA8", project: "#4C8DFF",
        fact: "#3DC26F", insight: "#9B7BFF", session: "#FF7A1A"
    })

    readonly property color faceColor: Qt.rgba(0.08, 0.08, 0.14, 1)
}
