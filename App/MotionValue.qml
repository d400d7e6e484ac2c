import QtQuick

// A number that follows the values a controller writes, animated as each
// write's motion says (Motion.h): a plain write jumps, springs and timing
// curves ease from the current value, and repeats run a number of plays or
// forever. A repeat runs between `origin` (by default the value at the time
// of the write) and the target, reversing on every other play when asked.
QtObject {
    id: channel

    property real value: 0

    // Moves `value` to `target` with `motion` ({kind, duration, easing,
    // plays, autoreverses}); a missing motion is a plain write.
    function set(target, motion, origin) {
        forward.stop()
        cycle.stop()
        if (!motion || motion.kind === "none" || motion.duration <= 0) {
            value = target
            return
        }
        const start = origin === undefined ? value : origin
        for (const a of [forward, there, back]) {
            a.duration = motion.duration
            if (motion.kind === "linear") {
                a.easing.type = Easing.Linear
            } else {
                a.easing.type = Easing.BezierSpline
                a.easing.bezierCurve = motion.easing
            }
        }
        reverses = motion.autoreverses
        home = start
        goal = target
        if (motion.plays < 0 && reverses) {
            there.to = target
            back.to = start
            cycle.start()
            return
        }
        playsLeft = motion.plays < 0 ? 0 : motion.plays - 1
        forward.loops = motion.plays < 0 ? Animation.Infinite : 1
        forward.from = motion.plays < 0 ? start : value
        forward.to = target
        outbound = true
        forward.start()
    }

    property int playsLeft: 0
    property bool reverses: false
    property bool outbound: true
    property real home: 0
    property real goal: 0

    property NumberAnimation forward: NumberAnimation {
        target: channel
        property: "value"
        onFinished: {
            if (channel.playsLeft <= 0)
                return
            channel.playsLeft -= 1
            if (channel.reverses)
                channel.outbound = !channel.outbound
            channel.forward.from = channel.outbound ? channel.home : channel.goal
            channel.forward.to = channel.outbound ? channel.goal : channel.home
            channel.forward.start()
        }
    }

    property SequentialAnimation cycle: SequentialAnimation {
        loops: Animation.Infinite
        NumberAnimation { id: there; target: channel; property: "value" }
        NumberAnimation { id: back; target: channel; property: "value" }
    }
}
