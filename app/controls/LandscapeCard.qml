import QtQuick
import Vantrel

// A 16:9 card, 228 wide: picture, shade, logo, optional badge and progress, label below.
Item {
    id: root
    property string imageUrl
    property string logoUrl
    property string label
    property string badge
    property real progress: -1
    property alias surface: surface
    readonly property bool active: surface.active
    signal activated()
    signal focused()

    width: 228
    implicitHeight: column.implicitHeight
    onActiveChanged: if (active) root.focused()

    Column {
        id: column
        width: parent.width
        spacing: 9
        FocusSurface {
            id: surface
            width: parent.width
            height: width * 9 / 16
            radius: 12
            containerColor: VT.surface
            focusedContainerColor: VT.surface
            focusedScale: 1.07
            ringColor: VT.white(0.92)
            glow: true
            onActivated: root.activated()
            NetImage {
                anchors.fill: parent
                url: root.imageUrl
                decodeWidth: 250.8
                fade: true
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.35; color: "transparent" }
                    GradientStop { position: 1.0; color: VT.black(0.85) }
                }
            }
            NetImage {
                x: 12
                y: parent.height - 14 - height
                width: 136.8
                height: 31.92
                url: root.logoUrl
                fit: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                verticalAlignment: Image.AlignBottom
                decodeWidth: 136.8
            }
            Rectangle {
                visible: root.badge !== ""
                x: 10
                y: 10
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 6
                radius: 6
                color: VT.black(0.62)
                VtText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.badge
                    style: T.bold(T.labelSmall)
                    color: VT.amber
                }
            }
            ProgressLine {
                visible: root.progress >= 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 4
                radius: 0
                value: root.progress
            }
        }
        VtText {
            width: parent.width
            text: root.label
            style: T.w(T.labelMedium, root.active ? 700 : 500)
            color: root.active ? VT.text : VT.muted
            maximumLineCount: 1
        }
    }
}
