import QtQuick
import Ovik
import Ovik.Companion

// The companion's animated face. The embedding view chooses the mood, the
// size (the face unit u is size / 100; every length is a multiple of it) and
// the switches below, and frames the face as it likes: the face draws itself
// centred in its bounds. Its life (breathing, blinking, idle acts, the
// reactions to pointer and taps) comes from OvikFaceController, whose writes
// this view animates as each one says.
Item {
    id: face

    property string mood: "idle"      // idle, listening, thinking, working, happy, solm
    property real size: 100
    property point look: Qt.point(0, 0)
    property bool halo: false
    property var skinOverride: null   // a skin map ({id, hi, mid, lo, fin …}) instead of the worn one
    property bool alive: true
    property bool followsPointer: false
    property bool interactive: false
    property bool activities: false

    // An activity began (its name) or ended ("").
    signal activity(string name)

    // The caption of the running activity, in the current language.
    readonly property string activityLabel: controller.activityLabel
    readonly property alias controller: controller

    implicitWidth: size
    implicitHeight: size

    readonly property real u: size / 100
    // Whether anyone can see the face: shown, in a window that is neither
    // hidden nor minimised. Otherwise its life pauses and costs nothing.
    readonly property bool onScreen: visible && Window.window !== null
                                     && Window.visibility !== Window.Hidden
                                     && Window.visibility !== Window.Minimized
    readonly property var skin: skinOverride ? skinOverride : controller.wornSkin
    readonly property bool solm: mood === "solm"
    readonly property color glowColor: solm ? Theme.ovikLavender : skin.mid
    readonly property var metrics: controller.metrics

    OvikFaceController {
        id: controller
        objectName: "faceController"
        mood: face.mood
        size: face.size
        look: face.look
        alive: face.alive
        followsPointer: face.followsPointer
        interactive: face.interactive
        activities: face.activities
        shown: face.onScreen
        onWrote: (field, value, motion) => face.apply(field, value, motion)
        onActivityEvent: (name) => face.activity(name)
    }

    // The animated view state; it holds still while nobody sees the face.
    component FaceValue: MotionValue { paused: !face.onScreen }
    FaceValue { id: blinkValue; value: 1 }
    FaceValue { id: bobValue }
    FaceValue { id: orbitValue }
    FaceValue { id: pulseValue }
    FaceValue { id: hopValue }
    FaceValue { id: tiltValue }
    FaceValue { id: squishValue; value: 1 }
    FaceValue { id: propPhaseValue }
    FaceValue { id: propBeatValue }
    FaceValue { id: gazeX }
    FaceValue { id: gazeY }

    function apply(field, value, motion) {
        switch (field) {
        case "blink": blinkValue.set(value, motion); break
        case "bob": bobValue.set(value ? 1 : 0, motion, value ? 0 : 1); break
        case "orbit": orbitValue.set(value ? 1 : 0, motion, value ? 0 : 1); break
        case "pulse": pulseValue.set(value ? 1 : 0, motion, value ? 0 : 1); break
        case "hop": hopValue.set(value, motion); break
        case "tilt": tiltValue.set(value, motion); break
        case "squish": squishValue.set(value, motion); break
        case "propPhase": propPhaseValue.set(value, motion); break
        case "propBeat": propBeatValue.set(value ? 1 : 0, motion); break
        case "gaze": gazeX.set(value.x, motion); gazeY.set(value.y, motion); break
        }
    }

    // A change of eye style cross-fades, at the idle frame rate.
    readonly property var eyeFade: {
        const motion = Springs.easeInOut(0.18)
        motion.ambient = true
        return motion
    }

    // What follows from the mood moves with the mood's spring.
    component MoodSpring: SpringValue { response: 0.35; dampingFraction: 0.7; paused: !face.onScreen }
    MoodSpring { id: ringFade; target: face.mood === "listening" || face.solm ? 1 : 0 }
    MoodSpring { id: dotFade; target: face.mood === "thinking" || face.mood === "working" ? 1 : 0 }
    MoodSpring { id: badgeFade; target: face.solm ? 1 : 0 }
    MoodSpring { id: rockFade; target: face.mood === "working" ? 1 : 0 }
    MoodSpring { id: haloLevel; target: face.solm ? 0.5 : (face.mood === "listening" ? 0.45 : 0.3) }

    // A piece placed by its centre, (cx, cy) from the face's centre.
    component Piece: FaceLayer {
        property real cx: 0
        property real cy: 0
        unit: face.u
        width: implicitWidth
        height: implicitHeight
        x: stage.width / 2 + cx - width / 2
        y: stage.height / 2 + cy - height / 2
    }

    Item {
        id: stage
        objectName: "faceStage"
        width: face.size
        height: face.size
        anchors.centerIn: parent
        // Pointer and taps count only within the inscribed circle.
        containmentMask: controller

        readonly property real u: face.u
        readonly property real bob: bobValue.value
        readonly property real swing: 1 - 2 * bob   // +1 at rest, −1 raised

        // 1. Halo glow.
        Piece {
            objectName: "halo"
            visible: face.halo
            shape: "halo"
            color: face.glowColor
            glow: 14 * face.u
            opacity: haloLevel.value
        }

        // 2. Ring.
        Rectangle {
            objectName: "ring"
            visible: ringFade.value > 0.001
            width: 84 * face.u
            height: width
            radius: width / 2
            x: (stage.width - width) / 2
            y: (stage.height - height) / 2
            color: "transparent"
            border.width: 1.4 * face.u
            border.color: Qt.rgba(face.glowColor.r, face.glowColor.g, face.glowColor.b, 0.55)
            antialiasing: true
            scale: 0.98 + 0.16 * pulseValue.value
            opacity: (0.55 - 0.43 * pulseValue.value) * ringFade.value
        }

        // 3, 4. Fins, see-sawing with the bob.
        Piece {
            objectName: "leftFin"
            shape: "ellipse"
            pieceWidth: 18 * face.u
            pieceHeight: 12 * face.u
            color: face.skin.fin
            cx: -38 * face.u
            cy: 12 * face.u + 1.6 * face.u * stage.swing
        }
        Piece {
            objectName: "rightFin"
            shape: "ellipse"
            pieceWidth: 18 * face.u
            pieceHeight: 12 * face.u
            color: face.skin.fin
            cx: 38 * face.u
            cy: 12 * face.u - 1.6 * face.u * stage.swing
        }

        // 5. Body group: squished from its bottom, bobbing and hopping,
        // rocking in the working mood and tilting otherwise.
        Item {
            id: bodyGroup
            objectName: "bodyGroup"
            width: stage.width
            height: stage.height
            transform: [
                Scale {
                    origin.x: stage.width / 2
                    origin.y: stage.height / 2 + 34 * face.u
                    xScale: 2 - squishValue.value
                    yScale: squishValue.value
                },
                Translate {
                    y: face.metrics.bobAmplitude * stage.swing + hopValue.value
                },
                Rotation {
                    origin.x: stage.width / 2
                    origin.y: stage.height / 2
                    angle: rockFade.value * 2.2 * stage.swing + (1 - rockFade.value) * tiltValue.value
                }
            ]

            // Horn, body and highlight move as one.
            Piece {
                objectName: "core"
                shape: "core"
                color: face.skin.hi
                color2: face.skin.mid
                color3: face.skin.lo
                shadowColor: Qt.rgba(face.glowColor.r, face.glowColor.g, face.glowColor.b, 0.55)
                glow: 8 * face.u
            }

            // The eyes: one pair per style, the current one shown.
            Repeater {
                model: 5
                delegate: Item {
                    id: pair
                    required property int index
                    readonly property bool current: controller.eyeStyle === index
                    objectName: "eyes" + index
                    width: stage.width
                    height: stage.height
                    visible: opacity > 0.001
                    opacity: fade.value
                    MotionValue { id: fade }
                    Component.onCompleted: fade.value = current ? 1 : 0
                    onCurrentChanged: fade.set(current ? 1 : 0, face.eyeFade)
                    transform: Translate {
                        x: gazeX.value * face.metrics.eyeStepX
                        y: -3 * face.u + gazeY.value * face.metrics.eyeStepY
                    }
                    Piece {
                        shape: "eyes"
                        eyeStyle: pair.index
                        color: Theme.ovikCream
                        color2: Theme.ovikPeach
                        color3: Qt.rgba(Theme.ovikLavender.r, Theme.ovikLavender.g, Theme.ovikLavender.b, 0.95)
                        // Open eyes blink about their bottom edge.
                        transform: Scale {
                            origin.x: width / 2
                            origin.y: height / 2 + (pair.index === 0 ? 7 * face.u : 0)
                            yScale: pair.index === 0 ? blinkValue.value : 1
                        }
                    }
                }
            }

            // The orbiting dot.
            Item {
                objectName: "orbitDot"
                width: stage.width
                height: stage.height
                visible: dotFade.value > 0.001
                opacity: dotFade.value
                rotation: 360 * orbitValue.value
                Piece {
                    shape: "dot"
                    pieceWidth: face.metrics.orbitDot
                    color: face.skin.hi
                    shadowColor: Qt.rgba(face.skin.hi.r, face.skin.hi.g, face.skin.hi.b, 0.9)
                    glow: 2 * face.u
                    cy: -44 * face.u
                }
            }
        }

        // 6. The prop of the running activity.
        FaceProps {
            id: props
            objectName: "activityProp"
            anchors.fill: parent
            activity: controller.activity
            unit: face.u
            metrics: face.metrics
            skin: face.skin
            phase: propPhaseValue.value
            beat: propBeatValue.value
        }

        // 7. The focus shield of the solm mood.
        Piece {
            objectName: "badge"
            visible: badgeFade.value > 0.001
            opacity: badgeFade.value
            shape: "shield"
            pieceWidth: face.metrics.badgeFont
            color: Theme.ovikLavender
            color2: Qt.rgba(Theme.ovikLavender.r, Theme.ovikLavender.g, Theme.ovikLavender.b, 0.65)
            shadowColor: Qt.rgba(Theme.ovikLavender.r, Theme.ovikLavender.g, Theme.ovikLavender.b, 0.8)
            glow: face.metrics.badgeShadow
            rotation: 3 - 10 * stage.bob
            cx: -26 * face.u
            cy: 16 * face.u + face.metrics.badgeBob * stage.swing
        }

        HoverHandler {
            enabled: face.interactive || face.followsPointer
            onHoveredChanged: if (!hovered) controller.handleHover(false, Qt.point(0, 0))
            onPointChanged: if (hovered) controller.handleHover(true, point.position)
        }
        TapHandler {
            enabled: face.interactive
            onTapped: controller.handleTap()
        }
    }
}
