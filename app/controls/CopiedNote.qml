import QtQuick
import Vantrel

// The floating "copied" note. copy(text, label) puts the text on the clipboard and shows
// "<label> copied" for 2 seconds; the application root places one near the bottom.
Rectangle {
    id: root
    width: 260
    height: note.implicitHeight + 24
    radius: 12
    color: VT.raised
    visible: opacity > 0
    opacity: 0
    Behavior on opacity { NumberAnimation { duration: 160 } }
    function copy(text, label) {
        Texts.copyToClipboard(text)
        note.text = label + " copied"
        opacity = 1
        hide.restart()
    }
    Timer { id: hide; interval: 2000; onTriggered: root.opacity = 0 }
    VtText { id: note; anchors.centerIn: parent; width: parent.width - 32; style: T.bodyMedium }
}
