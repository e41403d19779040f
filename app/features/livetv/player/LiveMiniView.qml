import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The live channel small, in the live tab's header: the same session and picture as the full
// view. OK brings it back full size; the overlay (name, "Stop", the hint) shows while it has
// the focus or the pointer.
FocusSurface {
    id: mini
    objectName: "liveMini"
    property QtObject route: null
    property LiveSession session: route ? LivePlayers.session(route) : null
    readonly property bool has: session !== null
    readonly property bool active: activeFocus || hovered || stop.hovered

    radius: 12
    containerColor: "black"
    onActivated: if (has) session.views.exitMini()
    onActiveChanged: if (has) session.views.miniActive = active
    // The live tab's slot sets the route after the view is made.
    onSessionChanged: if (session) session.views.attachSurface(video)
    Component.onCompleted: if (has) session.views.attachSurface(video)

    Item {
        id: video
        objectName: "liveMiniVideo"
        anchors.fill: parent
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 32; height: 32
        running: visible
        visible: mini.has && mini.session.buffering && mini.session.error === ""
    }
    VtText {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: mini.has && mini.session.subtitles.aiLine !== ""
        text: mini.has ? mini.session.subtitles.aiLine : ""
        style: T.labelSmall
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
    }

    Item {
        objectName: "liveMiniOverlay"
        anchors.fill: parent
        opacity: mini.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: VT.black(0.6) }
                GradientStop { position: 0.5; color: "transparent" }
                GradientStop { position: 1; color: VT.black(0.6) }
            }
        }
        VtText {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 10
            width: parent.width - 60
            text: mini.has ? mini.session.bar.channelName : ""
            style: T.bold(T.labelLarge)
            maximumLineCount: 1
        }
        FocusSurface {
            id: stop
            objectName: "liveMiniStop"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 6
            width: 32; height: 32
            radius: 16
            containerColor: VT.black(0.4)
            onActivated: if (mini.has) mini.session.views.closeMini()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Stop"
            VtIcon { anchors.centerIn: parent; name: "close"; size: 16; color: "white" }
        }
        VtText {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: "OK: full screen"
            style: T.labelSmall
            color: VT.textDim
        }
    }
}
