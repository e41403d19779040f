import QtQuick
import Vantrel

// One job of the queue: its picture (which opens the game's page), the store and title, the
// status line, the error, the progress while the job is open, and the job's buttons.
Rectangle {
    id: item
    property var job: ({})
    signal act(string key)
    signal openGame()
    height: Math.max(picture.height, middle.implicitHeight) + 24
    radius: 14
    color: VT.white(0.05)

    FocusSurface {
        id: picture
        objectName: "pcJobPicture"
        x: 12; y: 12
        width: 60; height: 80
        radius: 8
        focusedScale: 1.05
        ringColor: "white"
        autofocus: !!item.job.first
        onActivated: item.openGame()
        NetImage { anchors.fill: parent; url: item.job.art || ""; decodeWidth: 60; cornerRadius: 8 }
    }
    Column {
        id: middle
        anchors { left: picture.right; leftMargin: 16; right: buttons.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 4
        Row {
            spacing: 8
            width: parent.width
            StoreBadge { id: badge; anchors.verticalCenter: parent.verticalCenter; store: item.job.store || "" }
            VtText { width: parent.width - badge.width - 8; text: item.job.title || ""; style: T.bold(T.titleSmall) }
        }
        VtText {
            objectName: "pcJobStatus"
            width: parent.width
            text: item.job.statusLine || ""
            style: T.labelMedium
            color: item.job.failed ? VT.amber : VT.textDim
        }
        VtText {
            objectName: "pcJobError"
            visible: text !== ""
            width: parent.width
            text: item.job.error || ""
            style: T.labelSmall
            color: VT.amber
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
        ProgressLine { visible: !!item.job.open; width: parent.width; height: 4; value: item.job.share || 0 }
    }
    // Kept by place: a step of the progress changes nothing, Pause turning into Resume keeps the
    // focus where it is.
    PcButtonRow {
        id: buttons
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 8
        buttons: item.job.buttons || []
        namePrefix: "pcJobAction_"
        onAct: (key) => item.act(key)
    }
}
