import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Relay

// The "Sync" section: the relay repository and the GitHub token through
// which this device meets the user's other devices, and the relay's state.
ColumnLayout {
    id: section
    objectName: "relaySyncSection"
    spacing: 10

    RelaySettings { id: settings }

    // A token typed and left by the keyboard (or the sheet closing) is kept
    // as "Save" keeps it; whether nothing typed is left unkept and untold.
    // A text the field has already said it did not keep holds nothing back.
    property string toldToken: ""
    readonly property bool holdsUnkeptToken: tokenField.text.trim() !== "" && !settings.isToken(tokenField.text)
                                             && tokenField.text !== toldToken
    // `told`: the refusal shows while the sheet stays (a press, or the
    // sheet held open), not a field left by focus alone.
    function keepTypedToken(told) {
        if (tokenField.text.trim() === "")
            return true
        if (!settings.saveToken(tokenField.text)) {
            const already = tokenField.text === toldToken
            if (told === true)
                toldToken = tokenField.text
            return already
        }
        tokenField.text = ""
        return true
    }

    Text {
        textFormat: Text.PlainText
        text: OvikLanguage.pick("동기화", "Sync")
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        font.weight: Font.DemiBold
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: OvikLanguage.pick("비공개 GitHub 저장소를 통해 할 일, 녹음, 대화를 다른 기기와 맞춰요.",
                                "To-dos, recordings and chats stay in step with your other devices through a private GitHub repository.")
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
    }

    Text {
        textFormat: Text.PlainText
        text: OvikLanguage.pick("저장소 (소유자/이름)", "Repository (owner/name)")
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
    }
    TextField {
        id: repoField
        objectName: "repoField"
        Layout.fillWidth: true
        placeholderText: "owner/ovik-relay"
        text: settings.repo
        onEditingFinished: {
            if (text.trim() === "" || settings.isValidRepo(text))
                settings.repo = text
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "repoProblem"
        visible: repoField.text.trim() !== "" && !settings.isValidRepo(repoField.text)
        text: OvikLanguage.pick("소유자/이름 형식으로 적어 주세요", "Write it as owner/name")
        color: "#ff9500"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
    }

    Text {
        textFormat: Text.PlainText
        objectName: "tokenAccount"
        // Whose token: the account in use.
        text: OvikLanguage.pick("지금 쓰는 계정 “%1”의 GitHub 토큰", "GitHub token of the account in use, “%1”")
                  .arg(settings.accountName)
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: tokenField
            objectName: "tokenField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            // Brought into the sheet's view with the line that refuses it.
            readonly property Item keepInView: tokenProblem.visible ? tokenProblem : null
            placeholderText: settings.hasToken ? OvikLanguage.pick("저장됨", "Saved")
                                               : OvikLanguage.pick("내용 쓰기 권한이 있는 토큰", "A token with contents write access")
            onAccepted: section.keepTypedToken(true)
            onActiveFocusChanged: if (!activeFocus && Window.window !== null && Window.window.active) section.keepTypedToken()
        }
        Button {
            objectName: "saveTokenButton"
            enabled: tokenField.text.trim() !== ""
            // A click leaves the keyboard in the field: the press saves.
            focusPolicy: Qt.TabFocus
            text: OvikLanguage.pick("저장", "Save")
            onClicked: section.keepTypedToken(true)
        }
        Button {
            objectName: "removeTokenButton"
            visible: settings.hasToken
            text: OvikLanguage.pick("지우기", "Remove")
            onClicked: settings.removeToken()
        }
    }
    Text {
        id: tokenProblem
        textFormat: Text.PlainText
        objectName: "tokenProblem"
        visible: settings.lastError !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: settings.lastError
        color: "#ff9500"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
    }

    Button {
        objectName: "syncNowButton"
        enabled: settings.repo !== "" && settings.hasToken
        text: OvikLanguage.pick("지금 동기화", "Sync now")
        onClicked: RelaySync.scheduleSync(0)
    }

    DevicePresenceBar { Layout.fillWidth: true }
}
