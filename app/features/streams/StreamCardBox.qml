import QtQuick
import Vantrel

// The best-pick or last-used card: a plain box with one line while there is no stream,
// else a focusable card with its pills, description, note and a Play pill.
Item {
    id: root
    property var card: ({})
    property string heading
    property string icon
    property bool autofocus: false
    signal play()

    // The card changes with every view (its note counts the add-ons still searching), its
    // pills seldom: the Repeater gets a new list only when they differ, so it keeps its pills.
    property var pills: []
    function takePills() {
        const next = card.pills || []
        if (next.length !== pills.length || next.some((p, i) => p !== pills[i])) pills = next
    }
    onCardChanged: takePills()
    Component.onCompleted: takePills()

    implicitHeight: card.playable ? content.implicitHeight + 32 : plain.implicitHeight + 28

    Rectangle {
        id: plainBox
        anchors.fill: parent
        visible: !root.card.playable
        radius: 14
        color: VT.white(0.04)
        Row {
            id: plain
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            VtIcon { name: root.icon; size: 16; color: VT.muted; anchors.verticalCenter: parent.verticalCenter }
            VtText { objectName: "cardMessage"; text: root.card.message || ""; style: T.bodyMedium; color: VT.textDim }
        }
    }

    FocusSurface {
        id: surface
        objectName: "cardSurface"
        anchors.fill: parent
        visible: root.card.playable === true
        enabled: root.card.playable === true
        autofocus: root.autofocus
        radius: 16
        containerColor: VT.white(0.07)
        focusedContainerColor: VT.white(0x26 / 255)
        ringColor: VT.white(0.55)
        ringWidth: 1.5
        onActivated: root.play()

        Column {
            id: content
            x: 18
            y: 16
            width: parent.width - 36 - playPill.width - 18
            spacing: 8
            Row {
                spacing: 8
                VtIcon { name: root.icon; size: 16; color: VT.amber; anchors.verticalCenter: parent.verticalCenter }
                VtText { text: root.heading; style: T.bold(T.labelLarge); color: VT.amber }
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.pills
                    MetaPill { required property string modelData; text: modelData }
                }
                VtText {
                    visible: text !== ""
                    text: root.card.heading || ""
                    style: T.semi(T.labelMedium)
                    maximumLineCount: 1
                }
            }
            VtText {
                width: parent.width
                visible: text !== ""
                text: root.card.description || ""
                style: T.bodySmall
                color: VT.textDim
                maximumLineCount: 1
            }
            VtText {
                objectName: "cardNote"
                width: parent.width
                visible: text !== ""
                text: root.card.note || ""
                style: T.labelMedium
                color: root.card.noteAmber ? VT.amber : VT.muted
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            id: playPill
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: playRow.implicitWidth + 28
            height: 36
            radius: 18
            color: surface.active ? VT.coral : VT.white(0.1)
            Row {
                id: playRow
                anchors.centerIn: parent
                spacing: 6
                VtIcon { name: "play"; size: 14; anchors.verticalCenter: parent.verticalCenter }
                VtText { text: "Play"; style: T.bold(T.labelMedium) }
            }
        }
    }
}
