import QtQuick
import Vantrel

// A round avatar in the coral→violet gradient with the name's first letter.
Rectangle {
    id: root
    property string name
    property real size: 40
    width: size
    height: size
    radius: size / 2
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: VT.coral }
        GradientStop { position: 1; color: VT.violet }
    }
    VtText {
        objectName: "initial"
        anchors.centerIn: parent
        text: Texts.avatarInitial(root.name)
        style: T.sized(T.bold(T.titleSmall), 0.4 * root.size)
        color: "white"
    }
}
