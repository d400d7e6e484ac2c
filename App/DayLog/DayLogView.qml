import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.DayLog

// The home window's "Day" page: today's date and whether the day log
// records, today's time per application, the latest snapshots and the saved
// daily wrap-ups. Everything shown is the day-log engine's state; the page
// re-reads the settings and today's files each time it is shown.
Rectangle {
    id: page
    objectName: "dayLogView"
    color: Qt.rgba(0.03, 0.05, 0.09, 1)

    readonly property color accentTeal: Qt.rgba(0.32, 0.91, 0.90, 1)
    readonly property var palette8: [Theme.systemBlue, Theme.systemOrange, Theme.systemGreen, Theme.systemPurple,
                                     Theme.systemPink, Theme.systemTeal, Theme.systemIndigo, Theme.systemMint]
    readonly property var topApps: DayLogEngine.todaySummaries.slice(0, 8)
    readonly property var shownSnapshots: DayLogEngine.todaySnapshots.slice(-6)
    readonly property var shownWrapUps: DayLogEngine.pastWrapUps.slice(0, 12)

    function tr(ko, en) { return OvikLanguage.pick(ko, en) }
    // The same application keeps its colour across days, in the bar and the list.
    function appColor(bundleId) {
        let sum = 0
        for (const ch of String(bundleId))
            sum += ch.codePointAt(0)
        return palette8[Math.abs(sum) % 8]
    }
    function shown() {
        DayLogEngine.applySettings()
        DayLogEngine.refreshToday()
        DayLogEngine.reloadPastWrapUps()
    }
    Component.onCompleted: shown()
    onVisibleChanged: if (visible) shown()

    component SectionTitle: Label {
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.headlineSize
        font.bold: true
        color: "white"
    }
    component EmptyCard: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        topPadding: 10
        bottomPadding: 10
        wrapMode: Text.WordWrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        color: Qt.rgba(1, 1, 1, 0.48)
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 28
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: Math.min(760, parent.width)
            spacing: 24

            // 1. Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                ColumnLayout {
                    spacing: 6
                    Label {
                        textFormat: Text.PlainText
                        objectName: "dayDate"
                        text: OvikLanguage.formatDayWithYear(new Date())
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title2Size
                        font.bold: true
                        color: "white"
                    }
                    RowLayout {
                        spacing: 8
                        Rectangle {
                            objectName: "dayStatusPill"
                            readonly property bool needsPermission: DayLogEngine.screenCaptureNeedsPermission
                            implicitWidth: pillText.implicitWidth + 22
                            implicitHeight: pillText.implicitHeight + 12
                            radius: height / 2
                            color: DayLogEngine.isEnabled ? Qt.rgba(0.32, 0.91, 0.90, 0.18) : Qt.rgba(1, 1, 1, 0.08)
                            Label {
                                textFormat: Text.PlainText
                                id: pillText
                                objectName: "dayStatusText"
                                anchors.centerIn: parent
                                // Korean in every language.
                                text: parent.needsPermission ? "화면 기록 권한 필요"
                                                             : (DayLogEngine.isEnabled ? "기록 중" : "꺼짐")
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                font.bold: true
                                color: parent.needsPermission ? Theme.systemOrange : Qt.rgba(1, 1, 1, 0.86)
                            }
                        }
                        Button {
                            objectName: "dayTurnOn"
                            visible: !DayLogEngine.isEnabled
                            text: page.tr("켜기", "Turn on")
                            highlighted: true
                            onClicked: DayLogEngine.setEnabled(true)
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "dayWrapUp"
                    text: DayLogEngine.isGenerating ? page.tr("정리 중", "Wrapping up")
                                                    : page.tr("오늘 정리하기", "Wrap up today")
                    enabled: !DayLogEngine.isGenerating
                    highlighted: true
                    onClicked: DayLogEngine.generateDigestNow()
                }
            }

            // 2. Status message.
            Label {
                textFormat: Text.PlainText
                objectName: "dayStatusMessage"
                visible: DayLogEngine.statusMessage !== undefined && DayLogEngine.statusMessage !== null
                text: visible ? "ⓘ " + DayLogEngine.statusMessage : ""
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.systemOrange
            }

            // 3. Timeline.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 14
                SectionTitle { text: page.tr("타임라인", "Timeline") }
                EmptyCard {
                    objectName: "dayTimelineEmpty"
                    visible: page.topApps.length === 0
                    text: page.tr("아직 오늘 기록된 앱 전환이 없습니다.", "No app switches recorded today yet.")
                }
                Item {
                    id: bar
                    objectName: "dayTimelineBar"
                    visible: page.topApps.length > 0
                    Layout.fillWidth: true
                    implicitHeight: 18
                    readonly property real total: Math.max(1, page.topApps.reduce((sum, app) => sum + app.seconds, 0))
                    Row {
                        spacing: 2
                        Repeater {
                            model: page.topApps
                            Rectangle {
                                required property var modelData
                                objectName: "dayTimelineSegment"
                                height: 18
                                width: Math.max(3, bar.width * modelData.seconds / bar.total)
                                radius: 4
                                color: page.appColor(modelData.bundleId)
                            }
                        }
                    }
                }
                ColumnLayout {
                    objectName: "dayTimelineList"
                    visible: page.topApps.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: page.topApps
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle { width: 9; height: 9; radius: 4.5; color: page.appColor(modelData.bundleId) }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "dayAppName"
                                text: modelData.appName
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.calloutSize
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                textFormat: Text.PlainText
                                text: modelData.minutes + page.tr("분", " min")
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Qt.rgba(1, 1, 1, 0.62)
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: OvikLanguage.formatTime(modelData.lastActiveAt)
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Qt.rgba(1, 1, 1, 0.40)
                            }
                        }
                    }
                }
            }

            // 4. Snapshots.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    SectionTitle { text: page.tr("스냅샷", "Snapshots") }
                    Item { Layout.fillWidth: true }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "daySnapshotCount"
                        readonly property int count: DayLogEngine.todaySnapshots.length
                        text: page.tr(count + "장", count === 1 ? "1 shot" : count + " shots")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.bold: true
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
                EmptyCard {
                    objectName: "daySnapshotsEmpty"
                    visible: DayLogEngine.todaySnapshots.length === 0
                    text: DayLogEngine.screenCaptureNeedsPermission
                          ? page.tr("화면 기록 권한 필요", "Screen Recording permission needed")
                          : page.tr("아직 저장된 스냅샷이 없습니다.", "No snapshots saved yet.")
                }
                ListView {
                    objectName: "daySnapshotStrip"
                    visible: page.shownSnapshots.length > 0
                    Layout.fillWidth: true
                    implicitHeight: 86
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    model: page.shownSnapshots
                    delegate: Rectangle {
                        required property var modelData
                        width: 138
                        height: 86
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.08)
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: modelData
                            asynchronous: true
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 276
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: page.tr("이 컴퓨터에만 저장 · 14일 후 자동 삭제", "Kept on this computer only · deleted automatically after 14 days")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Qt.rgba(1, 1, 1, 0.45)
                }
            }

            // 5. Past wrap-ups.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                SectionTitle { text: page.tr("지난 하루 정리", "Past daily wrap-ups") }
                EmptyCard {
                    objectName: "dayWrapUpsEmpty"
                    visible: page.shownWrapUps.length === 0
                    text: page.tr("아직 저장된 하루 정리가 없습니다.", "No daily wrap-ups saved yet.")
                }
                Repeater {
                    model: page.shownWrapUps
                    ItemDelegate {
                        required property var modelData
                        Layout.fillWidth: true
                        topPadding: 8
                        bottomPadding: 8
                        onClicked: AppServices.sessionToOpen = modelData.session
                        contentItem: RowLayout {
                            spacing: 10
                            Rectangle { width: 10; height: 10; radius: 5; color: page.accentTeal }
                            ColumnLayout {
                                spacing: 3
                                Label {
                                    textFormat: Text.PlainText
                                    text: modelData.title
                                    elide: Text.ElideRight
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.calloutSize
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: OvikLanguage.formatShortDayTime(modelData.createdAt)
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.captionSize
                                    color: Qt.rgba(1, 1, 1, 0.42)
                                }
                            }
                            Item { Layout.fillWidth: true }
                            Label { textFormat: Text.PlainText; text: "›"; color: Theme.textTertiary; font.bold: true }
                        }
                    }
                }
            }
        }
    }
}
