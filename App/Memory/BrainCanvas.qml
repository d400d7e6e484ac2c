import QtQuick
import Ovik.Memory

// Draws one frame of the memory graph that the controller computed: the
// links as bowed strokes (woven ones glowing, with crawling dashes), every
// thought with its body, face and caption, and the pulses on the links.
Canvas {
    id: canvas
    property var frame: ({ edges: [], nodes: [], pulses: [] })
    readonly property color violet: Qt.rgba(155 / 255, 123 / 255, 1, 1)

    renderStrategy: Canvas.Immediate
    onFrameChanged: requestPaint()

    // What the screen self-test lists of the drawing: every thought where it
    // is drawn, named by its kind, with its caption.
    function probeParts() {
        var f = frame || { nodes: [] }
        return f.nodes.map(function (n) {
            return { name: "thought_" + n.kind, text: n.caption, opacity: n.opacity,
                     x: n.x - n.r, y: n.y - n.r, width: 2 * n.r, height: 2 * n.r }
        })
    }

    function drawEdge(ctx, e) {
        ctx.save()
        ctx.globalAlpha = e.opacity
        ctx.beginPath()
        ctx.moveTo(e.a.x, e.a.y)
        ctx.quadraticCurveTo(e.c.x, e.c.y, e.b.x, e.b.y)
        if (e.insight) {
            ctx.save()
            ctx.globalAlpha = e.opacity * e.glow
            ctx.shadowBlur = 6
            ctx.shadowColor = violet
            ctx.strokeStyle = violet
            ctx.lineWidth = 6
            ctx.stroke()
            ctx.restore()
            ctx.strokeStyle = Qt.rgba(violet.r, violet.g, violet.b, 0.9)
            ctx.lineWidth = 2
            ctx.lineCap = "butt"
            ctx.lineJoin = "miter"
            ctx.miterLimit = 10
            ctx.setLineDash([6, 5])
            ctx.lineDashOffset = e.dashOffset
            ctx.stroke()
            ctx.setLineDash([])
        } else {
            var blend = ctx.createLinearGradient(e.a.x, e.a.y, e.b.x, e.b.y)
            blend.addColorStop(0, e.colorA)
            blend.addColorStop(1, e.colorB)
            ctx.globalAlpha = e.opacity * e.strokeOpacity
            ctx.strokeStyle = blend
            ctx.lineWidth = e.width
            ctx.stroke()
        }
        ctx.restore()
    }

    function drawThought(ctx, n) {
        var R = n.r, cx = n.x, cy = n.y
        if (n.halo > 0) {
            ctx.save()
            ctx.globalAlpha = n.opacity * n.halo
            ctx.shadowBlur = 10
            ctx.shadowColor = n.color
            ctx.fillStyle = n.color
            ctx.beginPath()
            ctx.ellipse(cx - 1.9 * R, cy - 1.9 * R, 3.8 * R, 3.8 * R)
            ctx.fill()
            ctx.restore()
        }
        ThoughtShapes.tracePath(ctx, n.kind, cx, cy, R, n.phase)
        ctx.fillStyle = n.color
        ctx.fill()
        ctx.save()
        ctx.clip()
        ctx.globalAlpha = n.opacity * 0.22
        ctx.fillStyle = "white"
        ctx.beginPath()
        ctx.ellipse(cx - 0.75 * R, cy - 1.05 * R, 1.5 * R, 0.9 * R)
        ctx.fill()
        ctx.restore()
        if (n.selected) {
            ThoughtShapes.tracePath(ctx, n.kind, cx, cy, R, n.phase)
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.9)
            ctx.lineWidth = 2
            ctx.stroke()
        }
        var F = ThoughtShapes.faceColor
        var ye = cy - 0.12 * R
        var E = Math.max(0.16 * R, 2.4)
        var eyes = [cx - 0.32 * R, cx + 0.32 * R]
        for (var i = 0; i < 2; ++i) {
            var xe = eyes[i]
            ctx.beginPath()
            if (n.happy) {
                ctx.moveTo(xe - E, ye + 1)
                ctx.quadraticCurveTo(xe, ye - 1.6 * n.eyeHeight, xe + E, ye + 1)
                ctx.strokeStyle = F
                ctx.lineWidth = Math.max(0.11 * R, 1.6)
                ctx.lineCap = "round"
                ctx.stroke()
            } else {
                ctx.ellipse(xe - E / 2, ye - n.eyeHeight / 2, E, n.eyeHeight)
                ctx.fillStyle = F
                ctx.fill()
            }
        }
        var m = (n.selected ? 0.42 : 0.28) * R
        var ym = cy + 0.28 * R
        ctx.beginPath()
        ctx.moveTo(cx - m, ym)
        ctx.quadraticCurveTo(cx, ym + (n.selected ? 0.34 : 0.2) * R, cx + m, ym)
        ctx.strokeStyle = F
        ctx.lineWidth = Math.max(0.1 * R, 1.5)
        ctx.lineCap = "round"
        ctx.stroke()
        if (n.selected) {
            ctx.fillStyle = Qt.rgba(1, 1, 1, 0.35)
            ctx.beginPath()
            ctx.ellipse(cx - 0.55 * R - 0.12 * R, cy + 0.05 * R, 0.24 * R, 0.14 * R)
            ctx.ellipse(cx + 0.55 * R - 0.12 * R, cy + 0.05 * R, 0.24 * R, 0.14 * R)
            ctx.fill()
        }
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        // Overlapping parts of a body (the cloud's circles) fill as one.
        ctx.fillRule = Qt.WindingFill
        var f = frame || { edges: [], nodes: [], pulses: [] }
        for (var i = 0; i < f.edges.length; ++i)
            drawEdge(ctx, f.edges[i])
        ctx.font = "600 11px sans-serif"
        ctx.textAlign = "center"
        ctx.textBaseline = "top"
        for (var j = 0; j < f.nodes.length; ++j) {
            var n = f.nodes[j]
            ctx.save()
            ctx.globalAlpha = n.opacity
            drawThought(ctx, n)
            if (n.caption !== "") {
                ctx.fillStyle = Qt.rgba(1, 1, 1, 0.75)
                ctx.fillText(n.caption, n.x, n.captionY)
            }
            ctx.restore()
        }
        for (var k = 0; k < f.pulses.length; ++k) {
            var p = f.pulses[k]
            ctx.save()
            ctx.globalAlpha = 0.6 * p.i
            ctx.shadowBlur = 4
            ctx.shadowColor = p.color
            ctx.fillStyle = p.color
            ctx.beginPath()
            ctx.ellipse(p.x - 6, p.y - 6, 12, 12)
            ctx.fill()
            ctx.restore()
            ctx.save()
            ctx.globalAlpha = p.i
            ctx.fillStyle = "white"
            ctx.beginPath()
            ctx.ellipse(p.x - 2.5, p.y - 2.5, 5, 5)
            ctx.fill()
            ctx.restore()
        }
    }
}
