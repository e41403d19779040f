import QtQuick
import Vantrel

// The featured title's image behind the home tab, under three shades; the plain shades
// while no image is set. A new image cross-fades over the old one.
Item {
    id: backdrop
    // The picture and its three washes are drawn once into one texture, redrawn only when they
    // change (a new picture and its cross-fade): under software GL every full-screen translucent
    // layer costs a frame's fill, and a frame would otherwise draw four.
    layer.enabled: true

    property color background: VT.bg
    property string shown: Shell.homeBackdrop
    property bool firstOnTop: true

    onShownChanged: {
        firstOnTop = !firstOnTop
        if (firstOnTop) first.url = shown
        else second.url = shown
    }

    NetImage {
        id: first
        anchors.fill: parent
        url: Shell.homeBackdrop
        fit: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignRight
        verticalAlignment: Image.AlignTop
        decodeWidth: 1280
        visible: url !== ""
        opacity: backdrop.firstOnTop ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 700 } }
    }
    NetImage {
        id: second
        anchors.fill: parent
        fit: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignRight
        verticalAlignment: Image.AlignTop
        decodeWidth: 1280
        visible: url !== ""
        opacity: backdrop.firstOnTop ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 700 } }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: backdrop.background }
            GradientStop { position: 0.32; color: Qt.rgba(backdrop.background.r, backdrop.background.g, backdrop.background.b, 0.88) }
            GradientStop { position: 0.62; color: Qt.rgba(backdrop.background.r, backdrop.background.g, backdrop.background.b, 0.25) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.45; color: "transparent" }
            GradientStop { position: 1.0; color: backdrop.background }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: VT.black(0.55) }
            GradientStop { position: 0.22; color: "transparent" }
        }
    }
}
