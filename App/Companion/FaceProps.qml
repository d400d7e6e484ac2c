import QtQuick
import Ovik
import Ovik.Companion

// The props of the face's activities, placed around the face's centre: a
// cookie that travels up to the mouth, a small TV, a laptop with code,
// headphones with notes, and two sparkles. `phase` carries the cookie,
// `beat` (0 … 1, eased) flips the props on every beat.
Item {
    id: props

    property string activity: ""
    property real unit: 1
    property var metrics: ({})
    property var skin: ({})
    property real phase: 0
    property real beat: 0

    readonly property real u: unit
    readonly property real cx: width / 2
    readonly property real cy: height / 2

    function rgb(r, g, b, a) { return Qt.rgba(r, g, b, a === undefined ? 1 : a) }

    // Snack: a cookie with four chips, from the lower left up to the face.
    Item {
        objectName: "snackProp"
        visible: props.activity === "snack"
        width: 16 * props.u
        height: width
        x: props.cx + (14 * props.phase - 30) * props.u - width / 2
        y: props.cy + (18 - 22 * props.phase) * props.u - height / 2
        rotation: -20 * props.phase
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: props.rgb(0.87, 0.62, 0.32)
            antialiasing: true
        }
        Repeater {
            model: [[-3, -3], [3, -1], [-1, 4], [4, 3]]
            delegate: Rectangle {
                required property var modelData
                width: 3 * props.u
                height: width
                radius: width / 2
                antialiasing: true
                color: props.rgb(0.35, 0.2, 0.1)
                x: 8 * props.u + modelData[0] * props.u - width / 2
                y: 8 * props.u + modelData[1] * props.u - height / 2
            }
        }
    }

    // TV: a screen that changes colour with the beat, over a stand.
    Item {
        objectName: "tvProp"
        visible: props.activity === "tv"
        width: 28 * props.u
        height: 22 * props.u
        x: props.cx - width / 2
        y: props.cy + 44 * props.u - height / 2
        FaceLayer {
            shape: "tvScreen"
            unit: props.u
            width: implicitWidth
            height: implicitHeight
            x: 14 * props.u - width / 2
            y: 9.5 * props.u - height / 2
            color: props.rgb(1.0, 0.55, 0.35)
            shadowColor: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.6)
            glow: 6 * props.u
            opacity: 1 - props.beat
        }
        FaceLayer {
            shape: "tvScreen"
            unit: props.u
            width: implicitWidth
            height: implicitHeight
            x: 14 * props.u - width / 2
            y: 9.5 * props.u - height / 2
            color: props.rgb(0.38, 0.62, 1.0)
            shadowColor: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.6)
            glow: 6 * props.u
            opacity: props.beat
        }
        Rectangle {
            width: 8 * props.u
            height: 3 * props.u
            x: 10 * props.u
            y: 19 * props.u
            color: Qt.rgba(0, 0, 0, 0.7)
        }
    }

    // Code: a laptop whose lines light up in turn, and a sign over it.
    Item {
        objectName: "codeProp"
        visible: props.activity === "code"
        width: 34 * props.u
        height: 19 * props.u
        x: props.cx - width / 2
        y: props.cy + 42 * props.u - height / 2
        Rectangle {
            id: screen
            width: 30 * props.u
            height: 16 * props.u
            x: 2 * props.u
            radius: 2 * props.u
            antialiasing: true
            color: props.rgb(0.16, 0.17, 0.22)
            Column {
                x: 3 * props.u
                y: 3 * props.u
                spacing: 1.5 * props.u
                Repeater {
                    model: [16, 10, 20]
                    delegate: Rectangle {
                        required property int index
                        required property var modelData
                        width: modelData * props.u
                        height: 1.6 * props.u
                        radius: 1
                        antialiasing: true
                        // Bright while exactly one holds: the beat, an odd line.
                        readonly property real lit: index % 2 === 1 ? 1 - props.beat : props.beat
                        color: props.rgb(0.4, 0.9, 0.6, 0.35 + 0.55 * lit)
                    }
                }
            }
        }
        Rectangle {
            width: 34 * props.u
            height: 3 * props.u
            y: 16 * props.u
            radius: 1.5 * props.u
            antialiasing: true
            color: props.rgb(0.55, 0.57, 0.62)
        }
        Text {
            textFormat: Text.PlainText
            text: props.beat > 0.5 ? "{ }" : ";"
            font.pixelSize: props.metrics.codeSign || 6
            font.bold: true
            font.family: "monospace"
            color: props.rgb(0.4, 0.9, 0.6, 0.9)
            x: 17 * props.u + 14 * props.u - width / 2
            y: 9.5 * props.u - 16 * props.u - 3 * props.u * props.beat - height / 2
        }
    }

    // Music: headphones and two notes that trade places with the beat.
    Item {
        objectName: "musicProp"
        visible: props.activity === "music"
        anchors.fill: parent
        FaceLayer {
            shape: "headband"
            unit: props.u
            width: implicitWidth
            height: implicitHeight
            x: props.cx - width / 2
            y: props.cy - 23 * props.u - height / 2
            color: props.rgb(0.2, 0.2, 0.28)
        }
        Repeater {
            model: [-31, 31]
            delegate: Rectangle {
                required property var modelData
                width: 9 * props.u
                height: 13 * props.u
                radius: 3 * props.u
                antialiasing: true
                color: props.rgb(0.2, 0.2, 0.28)
                x: props.cx + modelData * props.u - width / 2
                y: props.cy - 4 * props.u - height / 2
            }
        }
        // The notes are part of the face's drawing, not words to read.
        Text {
            textFormat: Text.PlainText
            text: "♪"
            Accessible.ignored: true
            font.pixelSize: props.metrics.noteHigh || 8
            font.bold: true
            color: props.skin.hi
            opacity: 0.95 - 0.65 * props.beat
            x: props.cx + 40 * props.u - width / 2
            y: props.cy + (-34 - 12 * props.beat) * props.u - height / 2
        }
        Text {
            textFormat: Text.PlainText
            text: "♫"
            Accessible.ignored: true
            font.pixelSize: props.metrics.noteLow || 7
            font.bold: true
            color: props.skin.mid
            opacity: 0.3 + 0.65 * props.beat
            x: props.cx - 42 * props.u - width / 2
            y: props.cy + (-44 + 14 * props.beat) * props.u - height / 2
        }
    }

    // Stretch: two sparkles that brighten with the beat.
    Item {
        objectName: "stretchProp"
        visible: props.activity === "stretch"
        anchors.fill: parent
        Repeater {
            model: [[-40, -28], [40, -36]]
            delegate: FaceLayer {
                required property var modelData
                shape: "sparkle"
                unit: props.u
                pieceWidth: props.metrics.sparkle || 6
                width: implicitWidth
                height: implicitHeight
                color: props.skin.hi
                opacity: 0.4 + 0.5 * props.beat
                x: props.cx + modelData[0] * props.u - width / 2
                y: props.cy + modelData[1] * props.u - height / 2
            }
        }
    }
}
