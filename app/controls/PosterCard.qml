import QtQuick
import Vantrel

// A 2:3 poster with the title's name below. `title` is a MetaPreview (or its JSON object).
// Without cardWidth the card fills its parent's width.
Item {
    id: root
    property var title: ({})
    property real cardWidth: 0
    property string subtitle
    property alias surface: surface
    readonly property bool active: surface.active
    signal activated()
    signal focused()

    readonly property string name: title && title.name ? title.name : ""
    width: cardWidth > 0 ? cardWidth : (parent ? parent.width : 124)
    implicitHeight: column.implicitHeight
    onActiveChanged: {
        if (active) root.focused()
        HoverPreview.active(root, surface, root.title, active)
    }
    Component.onDestruction: HoverPreview.gone(root)

    Column {
        id: column
        width: parent.width
        spacing: 10
        FocusSurface {
            id: surface
            width: parent.width
            height: width * 1.5
            radius: 10
            containerColor: VT.surface
            focusedContainerColor: VT.surface
            focusedScale: 1.09
            ringColor: VT.white(0.92)
            glow: true
            onActivated: root.activated()
            NetImage {
                anchors.fill: parent
                url: root.title && root.title.poster ? root.title.poster : ""
                fit: Image.PreserveAspectCrop
                decodeWidth: (root.cardWidth > 0 ? root.cardWidth : 124) * 1.1
                cornerRadius: surface.radius
                fade: true
                onStatusChanged: if (status === Image.Ready && CoreImages.tracing) CoreImages.posterShown(this)
                placeholder: Rectangle {
                    radius: surface.radius
                    color: VT.raised
                    VtText {
                        anchors.centerIn: parent
                        text: Texts.initial(root.name)
                        style: T.displaySmall
                        color: VT.muted
                    }
                }
            }
        }
        Column {
            width: parent.width
            VtText {
                width: parent.width
                text: root.name
                style: T.w(T.bodySmall, root.active ? 700 : 500)
                color: root.active ? VT.text : VT.muted
                maximumLineCount: 1
            }
            VtText {
                width: parent.width
                visible: root.subtitle !== ""
                text: root.subtitle
                style: T.labelSmall
                color: VT.muted
                maximumLineCount: 1
            }
        }
    }
}
