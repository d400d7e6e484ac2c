import QtQuick
import QtQuick.Controls
import QtTest
import Ovik
import Ovik.Connectors

Item {
    id: root
    width: 600
    height: 900

    TestCase {
        id: testCase
        name: "ConnectorViews"
        when: windowShown

        Component { id: rowComponent; ConnectorRow { width: 500 } }
        Component { id: cardComponent; MembaseConnectorRow { width: 500 } }
        Component { id: obsidianComponent; ObsidianConnectorRow { width: 500 } }
        Component { id: viewComponent; ConnectorsView { width: 600; height: 900 } }

        function language(choice) { OvikLanguage.setChoiceRaw(choice) }

        readonly property var gmail: ({ slug: "GMAIL", displayName: "Gmail", symbol: "envelope.fill" })
        readonly property var slack: ({ slug: "SLACK", displayName: "Slack", symbol: "number" })

        function test_rowStates_data() {
            return [
                { tag: "notLinked", props: {}, tick: true, tickEnabled: true, status: "Not connected",
                  connect: true, connectEnabled: true, spinner: false, pill: false },
                { tag: "linkRequested", props: { isConnecting: true }, tick: true, tickEnabled: true,
                  status: "Not connected", connect: true, connectEnabled: false, spinner: false, pill: false },
                { tag: "waiting", props: { isPending: true, isConnecting: true }, tick: true, tickEnabled: false,
                  status: "Waiting to connect…", connect: false, connectEnabled: false, spinner: true, pill: false },
                { tag: "linked", props: { accountId: "ca_gmail_0123456789", isSelected: true }, tick: false,
                  tickEnabled: true, status: "Connected ✓ · 23456789", connect: false, connectEnabled: true,
                  spinner: false, pill: true },
                { tag: "shortId", props: { accountId: "ca_1" }, tick: false, tickEnabled: true,
                  status: "Connected ✓ · ca_1", connect: false, connectEnabled: true, spinner: false, pill: true },
            ]
        }
        function test_rowStates(data) {
            language("english")
            var props = { connector: gmail }
            for (var key in data.props)
                props[key] = data.props[key]
            var row = createTemporaryObject(rowComponent, root, props)
            compare(findChild(row, "tickBox").visible, data.tick)
            compare(findChild(row, "tickBox").enabled, data.tickEnabled)
            compare(findChild(row, "linkedMark").visible, !data.tick)
            compare(findChild(row, "statusLine").text, data.status)
            compare(findChild(row, "connectButton").visible, data.connect)
            compare(findChild(row, "connectButton").enabled, data.connectEnabled)
            compare(findChild(row, "pendingSpinner").visible, data.spinner)
            compare(findChild(row, "connectedPill").visible, data.pill)
            compare(findChild(row, "importButton").visible, data.pill)
        }

        function test_importLabels_data() {
            return [
                { tag: "slackEnglish", lang: "english", connector: slack, text: "Import Slack threads" },
                { tag: "slackKorean", lang: "korean", connector: slack, text: "Slack 대화 가져오기" },
                { tag: "gmailEnglish", lang: "english", connector: gmail, text: "Import" },
                { tag: "gmailKorean", lang: "korean", connector: gmail, text: "가져오기" },
            ]
        }
        function test_importLabels(data) {
            language(data.lang)
            var row = createTemporaryObject(rowComponent, root, { connector: data.connector, accountId: "ca_1" })
            compare(row.importText, data.text)
            compare(findChild(row, "importMenuItem").text, data.text)
            var pulled = 0
            row.pullRequested.connect(function() { pulled++ })
            findChild(row, "importMenuItem").triggered()
            compare(pulled, 1)
        }

        function test_resultLineColour_data() {
            return [
                { tag: "koreanFailure", text: "membase 요청 실패 (500): x", orange: true },
                { tag: "koreanNeed", text: "재인증 필요 — Claude에서 membase 사용 시 자동 갱신됨", orange: true },
                { tag: "englishFailure", text: "Pull failed", orange: false },
            ]
        }
        function test_resultLineColour(data) {
            var card = createTemporaryObject(cardComponent, root, { resultText: data.text })
            compare(Qt.colorEqual(card.resultColor, Theme.systemOrange), data.orange)
            compare(findChild(card, "cardStatus").text, OvikLanguage.pick("읽기 전용", "Read-only"))
        }

        function test_membaseAddressField() {
            language("english")
            var card = createTemporaryObject(cardComponent, root, { endpoint: "https://membase.example/mcp" })
            var field = findChild(card, "membaseEndpointField")
            verify(field.visible)
            compare(field.text, "https://membase.example/mcp")
            compare(field.placeholderText, "Server address (https://…)")
            var edited = []
            card.endpointEdited.connect(function(text) { edited.push(text) })
            field.forceActiveFocus()
            field.text = "https://m.ex "
            keyClick(Qt.Key_Return)
            compare(edited, ["https://m.ex "])
            card.endpoint = "https://m.ex"
            field.editingFinished()  // unchanged: nothing to store
            compare(edited.length, 1)
        }

        function test_obsidianWithoutVault() {
            language("english")
            var row = createTemporaryObject(obsidianComponent, root, { vaultPath: "~/vault", vaultUsable: false })
            compare(findChild(row, "cardStatus").text, "Not connected")
            verify(!findChild(row, "vaultPathLabel").visible)
            verify(!findChild(row, "exportButton").enabled)
            compare(findChild(row, "exportButton").opacity, 0.5)
            verify(!findChild(row, "importButton").enabled)
            compare(findChild(row, "importButton").label, "Import")
            compare(findChild(row, "chooseVaultButton").label, "Choose vault")
        }

        function test_screenWithoutComposio_data() {
            return [
                { tag: "english", lang: "english", title: "Connectors",
                  count: "0 connected · what comes in is saved as memory facts",
                  error: "Composio isn't set up on this device yet.", connect: "Connect selected (8)" },
                { tag: "korean", lang: "korean", title: "커넥터",
                  count: "0개 연결됨 · 가져온 항목은 메모리 사실로 저장됩니다",
                  error: "이 기기에는 아직 Composio가 설정되지 않았어요.", connect: "선택 항목 연결 (8)" },
            ]
        }
        function test_screenWithoutComposio(data) {
            language(data.lang)
            var view = createTemporaryObject(viewComponent, root)
            compare(findChild(view, "screenTitle").text, data.title)
            compare(findChild(view, "countLine").text, data.count)
            tryCompare(findChild(view, "errorLine"), "text", data.error)
            verify(!findChild(view, "connectSelectedButton").enabled)
            compare(findChild(view, "selectAllSymbol").symbol, "square")
            findChild(view, "selectAllButton").clicked()
            compare(findChild(view, "selectAllSymbol").symbol, "checkmark.square.fill")
            compare(findChild(view, "connectSelectedLabel").text, data.connect)
            verify(findChild(view, "connectSelectedButton").enabled)
            verify(!findChild(view, "pullSummary").visible)
        }

        function test_screenPicture() {
            language("english")
            var view = createTemporaryObject(viewComponent, root)
            tryCompare(findChild(view, "errorLine"), "visible", true)
            waitForRendering(view)
            var image = grabImage(view)
            verify(image.width > 0)
            image.save("connectors-screen.png")  // beside the test program
        }
    }
}
