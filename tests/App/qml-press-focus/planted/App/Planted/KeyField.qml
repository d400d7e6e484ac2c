import QtQuick.Controls

// An own text input: its root takes typing.
TextField {
    focusPolicy: Qt.StrongFocus
}
