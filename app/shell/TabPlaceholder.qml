import QtQuick
import Vantrel

// Stands in for a tab's screen until that screen exists.
Item {
    property string label

    VtText {
        anchors { left: parent.left; top: parent.top; leftMargin: 48; topMargin: 48 }
        style: T.headlineMedium
        text: parent.label
    }
}
