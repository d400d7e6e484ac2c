import QtQuick
import Ovik.Memory

// One kind's body as a small icon, optionally with two eyes and a smile.
// It occupies a square of 1.4 × size and does not animate.
Canvas {
    id: icon
    property string kind: "user"
    property real size: 12
    property bool face: false

    width: 1.4 * size
    height: 1.4 * size
    onKindChanged: requestPaint()
    onFaceChanged: requestPaint()
    onSizeChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        // Overlapping parts of a body (the cloud's circles) fill as one.
        ctx.fillRule = Qt.WindingFill
        var cx = width / 2, cy = height / 2
        var r = Math.min(width, height) * 0.36
        ThoughtShapes.tracePath(ctx, kind, cx, cy, r, 1.7)
        ctx.fillStyle = ThoughtShapes.kindColors[kind] || ThoughtShapes.kindColors.user
        ctx.fill()
        if (!face)
            return
        ctx.fillStyle = ThoughtShapes.faceColor
        ctx.beginPath()
        ctx.ellipse(cx - 0.32 * r - 0.09 * r, cy - 0.2 * r, 0.18 * r, 0.22 * r)
        ctx.ellipse(cx + 0.32 * r - 0.09 * r, cy - 0.2 * r, 0.18 * r, 0.22 * r)
        ctx.fill()
        ctx.beginPath()
        ctx.moveTo(cx - 0.3 * r, cy + 0.28 * r)
        ctx.quadraticCurveTo(cx, cy + 0.5 * r, cx + 0.3 * r, cy + 0.28 * r)
        ctx.lineWidth = Math.max(0.1 * r, 1)
        ctx.lineCap = "round"
        ctx.lineJoin = "miter"
        ctx.miterLimit = 10
        ctx.strokeStyle = ThoughtShapes.faceColor
        ctx.stroke()
    }
}
