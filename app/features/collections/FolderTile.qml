import QtQuick
import Vantrel

// A 16:9 collection folder: its cover, or the theme's accent gradient, with its title.
FocusSurface {
    id: root
    property var folder: ({})
    width: 228
    height: width * 9 / 16
    radius: 12
    focusedScale: 1.07
    ringColor: VT.white(0.92)
    glow: true
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: VT.coral }
        GradientStop { position: 1; color: VT.violet }
    }
    NetImage {
        anchors.fill: parent
        visible: !!root.folder.cover
        url: root.folder.cover || ""
        decodeWidth: 250
        fade: true
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.4; color: "transparent" }
            GradientStop { position: 1.0; color: VT.black(0.8) }
        }
    }
    VtText {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        text: root.folder.title || ""
        style: T.bold(T.titleSmall)
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
