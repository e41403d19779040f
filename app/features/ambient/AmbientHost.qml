import QtQuick
import Vantrel

// The screensaver's host around the application's page stack: the stack shows unchanged, and
// while the screensaver shows its slideshow lies over everything of layerParent (the root),
// fading in over 900 ms and gone at once when it hides. AmbientHostModel holds the logic.
Item {
    id: root
    default property alias content: stack.data
    // Where the layer goes: over the root's every child, the overlays included.
    property Item layerParent: root
    readonly property alias model: host
    readonly property alias slideLayer: layer

    AmbientHostModel {
        id: host
        onFocusReleaseRequested: {
            var focused = root.Window.activeFocusItem
            if (focused && focused !== root.Window.contentItem) focused.focus = false
        }
    }
    readonly property var hostWindow: Window.window
    onHostWindowChanged: host.watch(root)
    Component.onCompleted: host.watch(root)

    // Once the screensaver covers it, the stack is not drawn (opacity 0 leaves its focus and
    // state alone): under a software rasteriser the pages below cost as much as the slides.
    Item {
        id: stack
        objectName: "ambientStack"
        anchors.fill: parent
        opacity: layer.visible && layer.opacity >= 1 ? 0 : 1
    }

    Item {
        id: layer
        objectName: "ambientLayer"
        parent: root.layerParent
        anchors.fill: parent
        z: 5000
        visible: host.showing
        opacity: 0
        onVisibleChanged: {
            if (visible) fadeIn.restart()
            else { fadeIn.stop(); opacity = 0 }
        }
        NumberAnimation { id: fadeIn; target: layer; property: "opacity"; from: 0; to: 1; duration: 900 }

        // Takes every tap while shown; hides the cursor over it.
        MouseArea {
            anchors.fill: parent
            enabled: host.showing
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.BlankCursor
            onPressed: host.tapped()
        }
        Loader {
            anchors.fill: parent
            active: host.showing
            sourceComponent: AmbientSlideshow { slides: host.slides }
        }
    }
}
