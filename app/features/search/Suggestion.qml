import QtQuick
import Vantrel

// One focusable line below the keyboard: a suggestion or a recent search.
FocusSurface {
    id: root
    property string text
    height: 36
    radius: 8
    VtText {
        anchors { left: parent.left; right: parent.right; leftMargin: 10; rightMargin: 10; verticalCenter: parent.verticalCenter }
        text: root.text
        style: T.w(T.bodyMedium, root.active ? 700 : 500)
        color: root.active ? VT.text : VT.textDim
        maximumLineCount: 1
    }
}
