import QtQuick
import QtTest
import Ovik
import Ovik.Relay

Item {
    id: root
    width: 600
    height: 240

    TestCase {
        id: testCase
        name: "AudioRelayControls"
        when: windowShown

        QtObject {
            id: testSession
            property string directoryName: "1B2C3D4E-0000-4000-8000-000000000001"
        }
        QtObject {
            id: fakeRelay
            property var activity: ({})
            property var uploads: []
            property var downloads: []
            function startUpload(s) { uploads.push(s.directoryName) }
            function startDownload(s) { downloads.push(s.directoryName) }
        }

        Component {
            id: controlsComponent
            AudioRelayControls {
                session: testSession
                relay: fakeRelay
            }
        }

        function setState(state, text) {
            var map = {}
            map[testSession.directoryName] = { state: state, text: text }
            fakeRelay.activity = map
        }

        function init() {
            fakeRelay.activity = {}
            fakeRelay.uploads = []
            fakeRelay.downloads = []
        }
        function cleanupTestCase() { OvikLanguage.setChoiceRaw("korean") }

        function test_buttons_data() {
            return [
                { tag: "player, en", lang: "english", player: true, send: "Send audio to my other devices" },
                { tag: "player, ko", lang: "korean", player: true, send: "다른 기기로 오디오 보내기" },
                { tag: "elsewhere, en", lang: "english", player: false, download: "Download" },
                { tag: "elsewhere, ko", lang: "korean", player: false, download: "가져오기" },
            ]
        }

        function test_buttons(data) {
            OvikLanguage.setChoiceRaw(data.lang)
            var controls = createTemporaryObject(controlsComponent, root, { showsPlayer: data.player })
            var send = findChild(controls, "sendAudioButton")
            var download = findChild(controls, "downloadAudioButton")
            compare(send.visible, data.player)
            compare(download.visible, !data.player)
            if (data.player) {
                compare(send.text, data.send)
                mouseClick(send)
                compare(fakeRelay.uploads, [testSession.directoryName])
            } else {
                compare(download.text, data.download)
                mouseClick(download)
                compare(fakeRelay.downloads, [testSession.directoryName])
            }
            compare(findChild(controls, "relayStatus").visible, false, "no transfer, no status line")
        }

        function test_status_data() {
            return [
                { tag: "working", state: "working", text: "Uploading 1/2…", busy: true, icon: "arrow.triangle.2.circlepath" },
                { tag: "done", state: "done", text: "Audio downloaded — tap play", busy: false, icon: "checkmark.circle.fill" },
                { tag: "failed", state: "failed", text: "Relay isn't configured (Settings → Sync)", busy: false, icon: "exclamationmark.triangle.fill" },
            ]
        }

        function test_status(data) {
            OvikLanguage.setChoiceRaw("english")
            var controls = createTemporaryObject(controlsComponent, root, { showsPlayer: false })
            setState(data.state, data.text)
            compare(findChild(controls, "relayStatus").visible, true)
            compare(findChild(controls, "relayStatusText").text, data.text)
            compare(findChild(controls, "relayStatusIcon").symbol, data.icon)
            var download = findChild(controls, "downloadAudioButton")
            compare(download.enabled, !data.busy, "disabled while a transfer runs")
            compare(findChild(controls, "downloadBusy").visible, data.busy)
            compare(download.text, data.busy ? "" : "Download")
        }
    }
}
