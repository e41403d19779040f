import QtQuick
import Vantrel

// The live player's bar over a shade at the bottom: the logo, the channel's number, name, badge
// and star, the programme, its progress, the times and the key hints.
Item {
    id: bar
    property LiveSession session: null
    readonly property bool has: session !== null

    height: 196

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: VT.black(0.85) }
        }
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 36
        spacing: 20

        Rectangle {
            id: logoBox
            width: 112; height: 72
            radius: 10
            color: VT.white(0.08)
            anchors.verticalCenter: parent.verticalCenter
            NetImage {
                anchors.fill: parent
                anchors.margins: 8
                visible: bar.has && bar.session.bar.channelLogo !== ""
                url: bar.has ? bar.session.bar.channelLogo : ""
                fit: Image.PreserveAspectFit
            }
            VtIcon {
                anchors.centerIn: parent
                visible: !bar.has || bar.session.bar.channelLogo === ""
                name: "tv"
                size: 32
            }
        }

        Column {
            width: bar.width - 72 - logoBox.width - 20
            spacing: 6
            Row {
                spacing: 10
                VtText {
                    objectName: "liveNumber"
                    visible: text !== ""
                    text: bar.has ? bar.session.bar.channelNumber : ""
                    style: T.bold(T.titleLarge)
                    color: VT.coral
                }
                VtText {
                    objectName: "liveName"
                    width: Math.min(implicitWidth, 620)
                    text: bar.has ? bar.session.bar.channelName : ""
                    style: T.bold(T.titleLarge)
                    maximumLineCount: 1
                }
                Rectangle {
                    visible: bar.has && !bar.session.catchup
                    anchors.verticalCenter: parent.verticalCenter
                    width: liveText.implicitWidth + 14
                    height: liveText.implicitHeight + 4
                    radius: height / 2
                    color: "#E53935"
                    VtText { id: liveText; anchors.centerIn: parent; text: "LIVE"; style: T.bold(T.labelSmall) }
                }
                MetaPill {
                    visible: bar.has && bar.session.catchup
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Catch-up"
                }
                VtIcon {
                    objectName: "liveStar"
                    visible: bar.has && bar.session.bar.favorite
                    anchors.verticalCenter: parent.verticalCenter
                    name: "star"
                    color: VT.amber
                }
            }
            VtText {
                objectName: "liveTitle"
                width: parent.width
                text: bar.has ? bar.session.bar.titleLine : ""
                style: T.titleMedium
                color: VT.textDim
                maximumLineCount: 1
            }
            Rectangle {
                objectName: "liveProgress"
                visible: bar.has && bar.session.bar.progress >= 0
                width: Math.min(parent.width, 720)
                height: 4
                radius: 2
                color: VT.white(0.2)
                Rectangle {
                    width: parent.width * (bar.has ? Math.max(0, bar.session.bar.progress) : 0)
                    height: parent.height
                    radius: 2
                    color: VT.coral
                }
            }
            VtText {
                objectName: "liveTimes"
                text: bar.has ? bar.session.bar.timesLine : ""
                style: T.bodyMedium
                color: VT.textDim
            }
            VtText {
                objectName: "liveHints"
                text: bar.has ? bar.session.overlay.keyHints : ""
                style: T.labelMedium
                color: VT.muted
            }
        }
    }
}
