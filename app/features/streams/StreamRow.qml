import QtQuick
import Vantrel

// One stream: its name, add-on and badges on the left, its description and (for a stream
// that can't play) the reason on the right, and a download button on playable rows.
FocusScope {
    id: root
    property string name
    property string addonName
    property var badges: []
    property string description
    property string reason
    property bool playable: false
    property alias autofocus: surface.autofocus
    signal play()
    signal download()

    implicitHeight: Math.max(left.implicitHeight, right.implicitHeight) + 24

    FocusSurface {
        id: surface
        objectName: "streamRow"
        anchors.fill: parent
        anchors.rightMargin: root.playable ? 56 : 0
        enabled: root.playable
        radius: 12
        containerColor: VT.white(0.04)
        focusedContainerColor: VT.white(0x2E / 255)
        ringColor: VT.white(0.55)
        ringWidth: 1.5
        onActivated: root.play()

        Column {
            id: left
            x: 14
            width: parent.width * 0.38
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            VtText {
                width: parent.width
                text: root.name
                maximumLineCount: 2
                wrapMode: Text.Wrap
                style: T.semi(T.bodyMedium)
                color: root.playable ? VT.amber : VT.textDim
            }
            VtText {
                visible: root.addonName !== ""
                width: parent.width
                text: root.addonName
                style: T.labelSmall
                color: VT.muted
            }
            Flow {
                visible: root.badges.length > 0
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.badges
                    Rectangle {
                        required property string modelData
                        width: badge.implicitWidth + 12
                        height: badge.implicitHeight + 4
                        radius: 5
                        color: Qt.rgba(VT.amber.r, VT.amber.g, VT.amber.b, 0.16)
                        VtText { id: badge; anchors.centerIn: parent; text: modelData; style: T.semi(T.labelSmall); color: VT.amber }
                    }
                }
            }
        }
        Column {
            id: right
            anchors.left: left.right
            anchors.leftMargin: 18
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            VtText {
                width: parent.width
                visible: text !== ""
                text: root.description
                maximumLineCount: 3
                wrapMode: Text.Wrap
                style: T.bodySmall
                color: VT.textDim
            }
            VtText {
                width: parent.width
                visible: root.reason !== ""
                text: root.reason
                style: T.labelSmall
                color: VT.muted
            }
        }
    }

    FocusSurface {
        id: downloadButton
        objectName: "downloadButton"
        visible: root.playable
        enabled: root.playable
        width: 44
        height: 44
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        radius: 22
        containerColor: VT.white(0.06)
        focusedContainerColor: VT.white(0x2E / 255)
        ringColor: VT.white(0.55)
        ringWidth: 1.5
        onActivated: root.download()
        VtIcon { anchors.centerIn: parent; name: "download"; size: 18 }

        // The tooltip shows once the pointer has rested on the button for half a second; it is
        // built only under the pointer, not in every row.
        HoverHandler { id: pointer }
        Loader {
            anchors.right: parent.right
            anchors.bottom: parent.top
            anchors.bottomMargin: 6
            active: pointer.hovered
            sourceComponent: Rectangle {
                objectName: "downloadTip"
                visible: !tipDelay.running
                width: tip.implicitWidth + 16
                height: tip.implicitHeight + 8
                radius: 6
                color: VT.raised
                Timer { id: tipDelay; interval: 500; running: true }
                VtText { id: tip; anchors.centerIn: parent; text: "Download to watch offline"; style: T.labelSmall }
            }
        }
    }
}
