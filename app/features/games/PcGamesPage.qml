import QtQuick
import Vantrel

// The PC games section until its library comes: its name and the way back.
FocusScope {
    id: page
    objectName: "pcGamesPage"
    Rectangle { anchors.fill: parent; color: VT.bg }
    Column {
        x: 56; y: 40
        spacing: 16
        PillButton {
            objectName: "pcBack"
            autofocus: true
            focus: true
            title: "Back"
            icon: "back"
            onActivated: Nav.pop()
        }
        VtText { text: "PC Games"; style: T.bold(T.displaySmall) }
    }
}
