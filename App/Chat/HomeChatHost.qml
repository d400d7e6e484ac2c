import QtQuick
import Ovik
import Ovik.Chat

// The home window's conversation: the session behind its chat thread, and
// the operations that start, open, send into and leave a conversation. The
// home view loads it by name and hands it its controller, which keeps the
// active conversation id; leaving the window asks the conversation for its
// memories.
Item {
    id: host
    objectName: "homeChatHost"

    property var controller
    readonly property ChatSession chat: handle.session
    readonly property url threadUrl: Qt.resolvedUrl("CompanionChatThread.qml")

    ChatSessionHandle { id: handle }

    // "New chat": the conversation being left gives its memories; a fresh
    // one becomes the active conversation.
    function startNewChat() {
        host.chat.extractMemoriesIfNeeded()
        handle.startNew()
        if (controller)
            controller.openConversation(handle.conversationId)
    }
    // A stored conversation, restored from the chat log.
    function openConversation(conversationId) {
        host.chat.extractMemoriesIfNeeded()
        handle.conversationId = conversationId
        host.chat.restoreFromLog()
        if (controller)
            controller.openConversation(conversationId)
    }
    // The stage's talk field and a skill's "Try it": the text in a new chat.
    function startConversation(text) {
        startNewChat()
        host.chat.draftText = text
        host.chat.send()
    }
    // Back home: memories, no active conversation, a fresh session.
    function leaveConversation() {
        host.chat.extractMemoriesIfNeeded()
        if (controller)
            controller.leaveConversation()
        handle.startNew()
    }

    Component.onDestruction: handle.session.extractMemoriesIfNeeded()
}
