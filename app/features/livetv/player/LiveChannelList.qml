import QtQuick
import Vantrel

// The channel list over the live player's left edge: the zapping list's channels in 56-px rows,
// first scrolled so the current one sits near the top and has the focus; a row plays its
// channel.
FocusScope {
    id: panel
    objectName: "liveChannelList"
    property LiveSession session: null

    height: parent ? parent.height : 0

    Rectangle {
        anchors.fill: parent
        color: VT.black(0.85)
    }
    Item {
        anchors.fill: parent
        VtListView {
            id: list
            objectName: "liveChannelRows"
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.bottomMargin: 24
            clip: true
            focus: true
            model: panel.session ? panel.session.bar.listChannels : []
            // The current channel's row first, then the row that last had the focus.
            property int focusedRow: panel.session ? Math.max(0, panel.session.bar.listCurrent) : 0
            Component.onCompleted: contentY = panel.session ? panel.session.bar.listOffset : 0
            delegate: FocusSurface {
                id: row
                required property var modelData
                required property int index
                objectName: "liveRow" + index
                width: list.width
                height: 56
                focus: index === list.focusedRow
                onActiveFocusChanged: if (activeFocus) list.focusedRow = index
                readonly property bool current: panel.session && modelData.id === panel.session.channelId
                containerColor: current ? VT.white(0.1) : "transparent"
                onActivated: panel.session.goTo(modelData.id)
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    VtText {
                        width: 52
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.number !== null && row.modelData.number !== undefined ? String(row.modelData.number) : ""
                        color: VT.textDim
                    }
                    Item {
                        width: 52; height: 34
                        anchors.verticalCenter: parent.verticalCenter
                        NetImage {
                            anchors.fill: parent
                            visible: !!row.modelData.logo
                            url: row.modelData.logo ? row.modelData.logo : ""
                            fit: Image.PreserveAspectFit
                            decodeWidth: 104
                        }
                    }
                    VtText {
                        width: parent.width - 52 - 52 - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.name
                        maximumLineCount: 1
                        style: row.current ? T.bold(T.bodyLarge) : T.bodyLarge
                    }
                }
            }
        }
    }
}
