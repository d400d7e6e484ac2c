import QtQuick
import Ovik.Chat

// A message of the notch chat panel: the compact bubble without face and
// without the save-as-note action.
ChatBubbleView {
    compact: true
    showFace: false
    saveNoteHandler: null
}
