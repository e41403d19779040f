import QtQuick
import Vantrel

// One channel of the guide: the channel cell (number, logo, name and the favourite star),
// which plays the channel, and its programme strip on the time line. A row outlives the
// guide's window: when the window moves it asks for the new window's programmes, which fill
// the block slots it already has (slots are made only when a window has more programmes).
Item {
    id: row
    required property int index
    required property string channelId
    required property string number
    required property string name
    required property string logo
    required property bool favorite
    required property bool answered
    required property var blocks
    property LiveGuideModel guide
    signal programOpened(var texts)

    objectName: "liveRow" + index
    width: ListView.view ? ListView.view.width : 0
    height: 62
    Component.onCompleted: if (guide) guide.want(index)
    Connections {
        target: row.guide
        function onWindowMoved() { row.guide.want(row.index) }
    }
    property int slots: 0
    onBlocksChanged: if (blocks.length > slots) slots = blocks.length

    FocusSurface {
        id: cell
        objectName: "liveChannel" + row.index
        width: 242
        height: 56
        radius: 10
        containerColor: VT.white(0.04)
        focusedContainerColor: VT.white(0.14)
        ringColor: VT.white(0.7)
        ringWidth: 1.5
        clipContent: false
        onActivated: row.guide.play(row.index)

        VtText {
            x: 8; width: 30
            anchors.verticalCenter: parent.verticalCenter
            text: row.number
            style: T.labelMedium
            color: VT.muted
            elide: Text.ElideRight
        }
        Item {
            id: logoBox
            x: 38; width: 52; height: 34
            anchors.verticalCenter: parent.verticalCenter
            NetImage {
                anchors.fill: parent
                visible: row.logo !== ""
                url: row.logo
                fit: Image.PreserveAspectFit
                decodeWidth: 104
            }
            VtIcon {
                anchors.centerIn: parent
                visible: row.logo === ""
                name: "tv"
                size: 22
                color: VT.muted
            }
        }
        VtText {
            x: 98; width: 242 - 98 - 32
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            style: T.bodySmall
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        VtIcon {
            objectName: "liveStar" + row.index
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            name: "star"
            size: 16
            color: row.favorite ? VT.amber : VT.muted
            opacity: row.favorite ? 1 : 0.6
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: row.guide.toggleFavorite(row.index)
            }
        }
    }

    Item {
        id: programmes
        x: 250
        width: row.width - 250
        height: 56

        Rectangle {
            anchors.fill: parent
            visible: row.answered && row.blocks.length === 0
            radius: 8
            color: VT.white(0.03)
            VtText {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: "No guide for this channel"
                style: T.bodySmall
                color: VT.muted
            }
        }
        Repeater {
            model: row.slots
            ProgramBlock {
                required property int index
                readonly property var entry: index < row.blocks.length ? row.blocks[index] : null
                objectName: "liveBlock" + row.index + "_" + index
                visible: entry !== null
                block: entry || ({})
                x: entry ? entry.x : 0
                width: entry ? entry.width : 0
                height: 56
                onActivated: {
                    var texts = row.guide.open(row.index, index)
                    if (texts && texts.title !== undefined) row.programOpened(texts)
                }
            }
        }
    }
}
