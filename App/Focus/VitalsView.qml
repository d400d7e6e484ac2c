import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Focus

// The condition page: a read-only dashboard over the vitals engine. Asks for
// a refresh whenever it is shown; its refresh button forces one.
Item {
    id: view
    objectName: "vitalsView"

    property var vitals: VitalsEngine
    property int measureSeconds: 180
    // Moves on every 30 s so that the relative times keep counting.
    property int tick: 0
    readonly property var model: {
        view.tick
        vitals.revision
        return vitals.dashboard(measureSeconds)
    }

    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    Component.onCompleted: vitals.refreshNow(false)
    onVisibleChanged: if (visible) vitals.refreshNow(false)
    Timer { interval: 30000; repeat: true; running: view.visible; onTriggered: view.tick++ }

    Rectangle { anchors.fill: parent; color: VitalsStyle.background }

    component Notice: Rectangle {
        property alias text: noticeLabel.text
        property alias symbol: noticeSymbol.symbol
        property real fill: 0.1
        property bool strong: false
        Layout.fillWidth: true
        implicitHeight: noticeRow.implicitHeight + 24
        radius: 12
        color: Qt.rgba(1.0, 0.58, 0.0, fill)
        RowLayout {
            id: noticeRow
            anchors.fill: parent; anchors.margins: 12
            spacing: 8
            OvikSymbol { id: noticeSymbol; pointSize: Theme.captionSize; color: Theme.systemOrange }
            Label {
                textFormat: Text.PlainText
                id: noticeLabel
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize; font.weight: parent.parent.strong ? Font.DemiBold : Font.Normal
                color: Theme.systemOrange
            }
        }
    }

    component SectionCard: Rectangle {
        default property alias content: body.data
        property string title
        property string symbol
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 32
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.05)
        border.color: Qt.rgba(1, 1, 1, 0.05)
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent; anchors.margins: 16
            spacing: 12
            RowLayout {
                spacing: 6
                OvikSymbol { symbol: parent.parent.parent.symbol; pointSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.5) }
                Label { textFormat: Text.PlainText; text: parent.parent.parent.title; font.pixelSize: Theme.captionSize; font.bold: true; color: Qt.rgba(1, 1, 1, 0.5) }
            }
            ColumnLayout { id: body; Layout.fillWidth: true; spacing: 12 }
        }
    }

    component Bullet: RowLayout {
        property alias text: bulletText.text
        property real dotOpacity: 0.28
        property real textOpacity: 0.78
        Layout.fillWidth: true
        spacing: 6
        Rectangle {
            Layout.alignment: Qt.AlignTop; Layout.topMargin: 6
            width: 3; height: 3; radius: 1.5; color: Qt.rgba(1, 1, 1, parent.dotOpacity)
        }
        Label {
            textFormat: Text.PlainText
            id: bulletText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, parent.textOpacity)
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: page
            width: Math.min(scroll.availableWidth - 40, 620)
            x: (scroll.availableWidth - width) / 2
            y: 20
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                OvikPressStyle {
                    objectName: "refreshButton"
                    onClicked: vitals.refreshNow(true)
                    contentItem: OvikSymbol { symbol: "arrow.clockwise"; pointSize: 16; color: Qt.rgba(1, 1, 1, 0.6) }
                    ToolTip.visible: hovered
                    ToolTip.text: view.pick("새로 고침", "Refresh")
                }
            }

            Notice {
                objectName: "trackingOffNotice"
                visible: view.model.trackingOff !== undefined
                text: view.model.trackingOff || ""
                symbol: "pause.circle"
                fill: 0.1; strong: true
            }

            // Health link.
            Rectangle {
                objectName: "healthLinkCard"
                readonly property var link: view.model.healthLink
                Layout.fillWidth: true
                implicitHeight: linkColumn.implicitHeight + 32
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: 1
                border.color: link.connected ? Qt.rgba(0.2, 0.78, 0.35, 0.35) : Qt.rgba(1.0, 0.478, 0.102, 0.35)
                ColumnLayout {
                    id: linkColumn
                    anchors.fill: parent; anchors.margins: 16
                    spacing: 10
                    RowLayout {
                        spacing: 10
                        OvikSymbol {
                            symbol: view.model.healthLink.symbol; pointSize: Theme.title3Size
                            color: view.model.healthLink.connected ? Theme.systemGreen : VitalsStyle.ovikOrange
                        }
                        ColumnLayout {
                            spacing: 2
                            Label { textFormat: Text.PlainText; objectName: "healthLinkTitle"; text: view.model.healthLink.title; font.pixelSize: Theme.headlineSize; color: "white" }
                            Label { textFormat: Text.PlainText; objectName: "healthLinkStatus"; text: view.model.healthLink.statusLine; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55); wrapMode: Text.Wrap; Layout.fillWidth: true }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Repeater {
                        model: view.model.healthLink.steps
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "step_" + modelData.number
                            spacing: 8
                            OvikSymbol {
                                symbol: modelData.done ? "checkmark.circle.fill" : modelData.number + ".circle"
                                pointSize: 16
                                color: modelData.done ? Theme.systemGreen : Qt.rgba(1, 1, 1, 0.6)
                            }
                            Label { textFormat: Text.PlainText; text: modelData.number + ". " + modelData.text; font.pixelSize: Theme.calloutSize; color: "white" }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "openLink"
                                visible: modelData.link !== null && modelData.link !== undefined
                                text: view.pick("열기", "Open")
                                font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; color: VitalsStyle.ovikOrange
                                MouseArea { anchors.fill: parent; onClicked: Qt.openUrlExternally(modelData.link) }
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: !view.model.healthLink.connected
                        text: view.model.healthLink.note || ""
                        font.pixelSize: Theme.caption2Size; color: Theme.textTertiary
                    }
                }
            }

            // The ring card.
            Rectangle {
                objectName: "ringCard"
                readonly property var ring: view.model.ring
                Layout.fillWidth: true
                implicitHeight: Math.max(132, ringText.implicitHeight) + 32
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.05)
                RowLayout {
                    anchors.fill: parent; anchors.margins: 16
                    spacing: 20
                    FocusRing {
                        objectName: "readinessRing"
                        Layout.preferredWidth: 132; Layout.preferredHeight: 132
                        score: view.model.ring.score
                        isLive: view.model.ring.live
                        lineWidth: 12; trackOpacity: 0.1
                        Column {
                            anchors.centerIn: parent
                            Label { textFormat: Text.PlainText; objectName: "ringNumber"; anchors.horizontalCenter: parent.horizontalCenter; text: view.model.ring.number; font.pixelSize: 42; font.weight: Font.Black; color: "white" }
                            Label { textFormat: Text.PlainText; objectName: "ringCaption"; anchors.horizontalCenter: parent.horizontalCenter; text: view.model.ring.caption; font.pixelSize: 10; font.bold: true; color: Qt.rgba(1, 1, 1, 0.5) }
                        }
                    }
                    ColumnLayout {
                        id: ringText
                        Layout.fillWidth: true
                        spacing: 8
                        Label { textFormat: Text.PlainText; objectName: "ringLabel"; text: view.model.ring.label; font.pixelSize: Theme.title3Size; font.bold: true; color: "white" }
                        Repeater {
                            model: view.model.ring.reasons
                            delegate: Bullet { required property string modelData; text: modelData; dotOpacity: 0.3; textOpacity: 0.72 }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "emptyReasons"
                            visible: view.model.ring.reasons.length === 0
                            Layout.fillWidth: true; wrapMode: Text.Wrap
                            text: view.model.ring.emptyReasons
                            font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55)
                        }
                        Label {
                            textFormat: Text.PlainText
                            visible: view.model.ring.updated !== undefined
                            text: view.model.ring.updated || ""
                            font.pixelSize: 10; color: Theme.textTertiary
                        }
                    }
                }
            }

            // Score tiles.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: view.model.tiles
                    delegate: VitalsStatTile {
                        required property var modelData
                        objectName: "tile_" + modelData.symbol
                        Layout.fillWidth: true
                        title: modelData.title
                        score: modelData.score
                        caption: modelData.caption
                        systemImage: modelData.symbol
                        tint: modelData.kind === "stress" ? VitalsStyle.stressColor(modelData.score) : VitalsStyle.scoreColor(modelData.score)
                    }
                }
            }

            // What OVIK did this week (the day log's card, loaded by name).
            Loader {
                objectName: "recoveredTimeSlot"
                readonly property string cardView: "DayLog/RecoveredTimeCard.qml"
                Layout.fillWidth: true
                active: AppServices.hasView(cardView)
                visible: active
                source: active ? AppServices.viewUrl(cardView) : ""
                onLoaded: {
                    item.accent = VitalsStyle.teal
                    item.content = Qt.binding(() => view.model.recovered)
                }
            }

            SectionCard {
                objectName: "measureSection"
                title: view.pick("지금 몰입 측정", "Measure focus now"); symbol: "target"
                readonly property var measure: view.model.measure
                // A column of its own: the buttons move down as soon as the
                // explanation wraps onto more lines (the card's layout alone
                // missed a wrap that came after it had placed them).
                Column {
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        textFormat: Text.PlainText
                        objectName: "measureExplanation"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: view.model.measure.explanation
                        font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.65)
                    }
                    Row {
                        spacing: 4
                        Accessible.name: view.pick("측정 시간", "Measurement length")
                        Repeater {
                            model: [60, 180, 300]
                            delegate: Button {
                                required property int modelData
                                objectName: "length_" + modelData
                                checkable: true
                                checked: view.measureSeconds === modelData
                                text: (modelData / 60) + view.pick("분", " min")
                                onClicked: view.measureSeconds = modelData
                            }
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true; wrapMode: Text.Wrap
                    text: view.model.measure.hint
                    font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.5)
                }
                RowLayout {
                    objectName: "measureResult"
                    readonly property var result: view.model.measure.result
                    visible: result !== undefined
                    spacing: 12
                    ColumnLayout {
                        spacing: 2
                        Label { textFormat: Text.PlainText; text: view.model.measure.result !== undefined ? String(view.model.measure.result.depth) : ""; font.pixelSize: 26; font.bold: true; color: view.model.measure.result !== undefined ? VitalsStyle.scoreColor(view.model.measure.result.depth) : "white" }
                        Label { textFormat: Text.PlainText; text: view.model.measure.result !== undefined ? view.model.measure.result.label : ""; font.pixelSize: 10; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.5) }
                    }
                    ColumnLayout {
                        spacing: 3
                        Label { textFormat: Text.PlainText; text: view.model.measure.result !== undefined ? view.model.measure.result.session : ""; font.pixelSize: Theme.caption2Size; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.7) }
                        Label { textFormat: Text.PlainText; text: view.model.measure.result !== undefined ? view.model.measure.result.heart : ""; font.pixelSize: Theme.caption2Size; color: Qt.rgba(1, 1, 1, 0.5) }
                        Label { textFormat: Text.PlainText; visible: text !== ""; text: view.model.measure.result !== undefined ? (view.model.measure.result.hrv || "") : ""; font.pixelSize: Theme.caption2Size; color: Qt.rgba(1, 1, 1, 0.5) }
                        Label { textFormat: Text.PlainText; visible: text !== ""; text: view.model.measure.result !== undefined ? (view.model.measure.result.estimate || "") : ""; font.pixelSize: 9; color: Theme.textTertiary }
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            SectionCard {
                objectName: "goldenSection"
                title: view.pick("몰입 골든타임", "Your golden hours"); symbol: "clock.badge.checkmark"
                readonly property var golden: view.model.golden
                Label { textFormat: Text.PlainText; objectName: "goldenSummary"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.golden.summary; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold; color: "white" }
                Label { textFormat: Text.PlainText; visible: text !== ""; text: view.model.golden.chronotype || ""; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.62) }
                Label { textFormat: Text.PlainText; objectName: "goldenEmpty"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.golden.emptyText || ""; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55) }
                FocusWindowChart {
                    objectName: "goldenChart"
                    Layout.fillWidth: true
                    visible: view.model.golden.windows.length > 0
                    windows: view.model.golden.windows
                    highlightHour: view.model.golden.highlightHour !== undefined ? view.model.golden.highlightHour : null
                }
                Label { textFormat: Text.PlainText; objectName: "nextGolden"; visible: text !== ""; text: view.model.golden.nextLine || ""; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; color: VitalsStyle.teal }
                Label { textFormat: Text.PlainText; visible: text !== ""; text: view.model.golden.observedLine || ""; font.pixelSize: 10; color: Theme.textTertiary }
            }

            SectionCard {
                objectName: "sleepSection"
                title: view.pick("어젯밤", "Last night"); symbol: "bed.double"
                readonly property var sleep: view.model.sleep
                Label { textFormat: Text.PlainText; objectName: "sleepEmpty"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.sleep.emptyText || ""; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55) }
                RowLayout {
                    visible: view.model.sleep.asleep !== undefined
                    spacing: 12
                    Label { textFormat: Text.PlainText; objectName: "sleepAsleep"; text: view.model.sleep.asleep || ""; font.pixelSize: 26; font.bold: true; color: "white" }
                    Label { textFormat: Text.PlainText; text: view.model.sleep.window || ""; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55) }
                    Item { Layout.fillWidth: true }
                }
                Label { textFormat: Text.PlainText; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.sleep.noStagesText || ""; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.5) }
                Row {
                    id: stageBar
                    readonly property var segments: view.model.sleep.segments || []
                    readonly property real total: view.model.sleep.total || 1
                    readonly property real available: Math.max(0, width - 3 * Math.max(segments.length - 1, 0))
                    visible: segments.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 10
                    spacing: 3
                    Repeater {
                        model: stageBar.segments
                        delegate: Rectangle {
                            required property var modelData
                            height: 10; radius: 3
                            width: Math.max(stageBar.available * modelData.minutes / stageBar.total, 2)
                            color: modelData.color
                            Accessible.name: modelData.accessibleName
                        }
                    }
                }
                RowLayout {
                    visible: stageBar.visible
                    spacing: 12
                    Repeater {
                        model: stageBar.visible ? view.model.sleep.legend : []
                        delegate: ColumnLayout {
                            required property var modelData
                            spacing: 1
                            Label { textFormat: Text.PlainText; text: modelData.caption; font.pixelSize: 9; font.weight: Font.DemiBold; color: Theme.textTertiary }
                            Label { textFormat: Text.PlainText; text: modelData.value; font.pixelSize: Theme.caption2Size; font.bold: true; color: Qt.rgba(1, 1, 1, 0.8) }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "mealsSection"
                title: view.pick("오늘 먹은 것", "What you ate today"); symbol: "fork.knife"
                readonly property var meals: view.model.meals
                RowLayout {
                    spacing: 6
                    Label { textFormat: Text.PlainText; objectName: "mealIntake"; text: view.model.meals.intake; font.pixelSize: 26; font.bold: true; color: "white" }
                    Label { textFormat: Text.PlainText; text: "kcal"; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.5) }
                    Label { textFormat: Text.PlainText; objectName: "mealBurned"; visible: text !== ""; text: view.model.meals.burned || ""; font.pixelSize: Theme.captionSize; color: Theme.textTertiary }
                    Item { Layout.fillWidth: true }
                }
                Repeater {
                    model: view.model.meals.rows
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 8
                        Label { textFormat: Text.PlainText; Layout.preferredWidth: 44; Layout.alignment: Qt.AlignTop; text: modelData.time; font.pixelSize: Theme.caption2Size; font.family: "monospace"; color: Theme.textTertiary }
                        ColumnLayout {
                            spacing: 1
                            Label { textFormat: Text.PlainText; text: modelData.label; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold; color: "white" }
                            Label { textFormat: Text.PlainText; text: modelData.macros; font.pixelSize: 10; color: Theme.textTertiary }
                        }
                        Item { Layout.fillWidth: true }
                        OvikSymbol {
                            visible: modelData.pendingHealth
                            symbol: "arrow.triangle.2.circlepath"; pointSize: Theme.caption2Size
                            color: Qt.rgba(1.0, 0.58, 0.0, 0.8)
                            HoverHandler { id: pendingHover }
                            ToolTip.visible: pendingHover.hovered
                            ToolTip.text: view.model.meals.pendingHelp
                        }
                    }
                }
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.meals.hint; font.pixelSize: Theme.caption2Size; color: Theme.textTertiary }
            }

            SectionCard {
                objectName: "adviceSection"
                title: view.pick("OVIK의 조언", "OVIK’s advice"); symbol: "sparkles"
                readonly property var advice: view.model.advice
                Label { textFormat: Text.PlainText; objectName: "adviceEmpty"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.advice.emptyText || ""; font.pixelSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.6) }
                Label { textFormat: Text.PlainText; objectName: "adviceHeadline"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.advice.headline || ""; font.pixelSize: Theme.calloutSize; font.bold: true; color: "white" }
                Label { textFormat: Text.PlainText; visible: (view.model.advice.sleepAdvice || []).length > 0; text: view.pick("수면", "Sleep"); font.pixelSize: 10; font.bold: true; color: Theme.textTertiary }
                Repeater { model: view.model.advice.sleepAdvice || []; delegate: Bullet { required property string modelData; text: modelData } }
                Label { textFormat: Text.PlainText; visible: (view.model.advice.focusAdvice || []).length > 0; text: view.pick("몰입", "Focus"); font.pixelSize: 10; font.bold: true; color: Theme.textTertiary }
                Repeater { model: view.model.advice.focusAdvice || []; delegate: Bullet { required property string modelData; text: modelData } }
                Rectangle {
                    visible: view.model.advice.oneThing !== undefined
                    Layout.fillWidth: true
                    implicitHeight: oneThing.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(0.32, 0.91, 0.90, 0.1)
                    RowLayout {
                        id: oneThing
                        anchors.fill: parent; anchors.margins: 12
                        spacing: 6
                        OvikSymbol { Layout.alignment: Qt.AlignTop; symbol: "star.fill"; pointSize: Theme.caption2Size; color: VitalsStyle.teal }
                        Label { textFormat: Text.PlainText; Layout.fillWidth: true; wrapMode: Text.Wrap; text: view.model.advice.oneThing || ""; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; color: "white" }
                    }
                }
                Label { textFormat: Text.PlainText; visible: text !== ""; text: view.model.advice.ageLine || ""; font.pixelSize: 10; color: Theme.textTertiary }
                OvikPressStyle {
                    objectName: "adviceButton"
                    enabled: !view.model.advice.busy
                    onClicked: vitals.requestAdviceNow()
                    leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                    background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.1) }
                    contentItem: RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: view.model.advice.buttonSymbol; pointSize: Theme.captionSize }
                        Label { textFormat: Text.PlainText; objectName: "adviceButtonText"; text: view.model.advice.buttonText; font.pixelSize: Theme.captionSize; font.bold: true; color: "white" }
                    }
                }
            }

            Notice {
                objectName: "statusNotice"
                visible: view.model.status !== undefined
                text: view.model.status || ""
                symbol: "exclamationmark.triangle"
                fill: 0.08
            }

            Label {
                textFormat: Text.PlainText
                objectName: "disclaimer"
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                wrapMode: Text.Wrap
                text: view.model.disclaimer
                font.pixelSize: 10; color: Theme.textTertiary
            }
        }
    }
}
