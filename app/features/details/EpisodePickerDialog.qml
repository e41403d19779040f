import QtQuick
import Vantrel

// "Choose an episode": the seasons as chips and the episodes of the chosen one; the row of
// the episode to watch next is focused and scrolled to. Closes with the picked video.
VtDialog {
    id: dialog
    property var dialogHost
    property alias item: picker.item
    readonly property alias model: picker
    readonly property alias list: rows
    dialogWidth: 640

    EpisodePickerModel {
        id: picker
        progress: AppState.progress
        hideSpoilers: AppState.playerSettings, AppState.settingBool("hideSpoilers", false)
        onPicked: (video) => { if (dialog.dialogHost) dialog.dialogHost.close(video) }
        property bool scrolled: false
        onStateChanged: if (state === "loaded" && !scrolled) { scrolled = true; rows.scrollToTarget() }
    }

    VtText { text: "Choose an episode"; style: T.bold(T.titleLarge) }
    VtText { width: parent.width; text: picker.nameLine; style: T.labelLarge; color: VT.muted; maximumLineCount: 1 }
    VtText {
        visible: picker.state === "loading"
        text: "Loading episodes…"
        style: T.bodyMedium
        color: VT.muted
    }
    VtText {
        objectName: "pickerFailed"
        visible: picker.state === "failed"
        width: parent.width
        wrapMode: Text.Wrap
        text: "Couldn't load this show's episodes. Try again in a moment."
        style: T.bodyMedium
        color: VT.coral
    }
    VtListView {
        objectName: "pickerChips"
        visible: picker.state === "loaded" && count > 0
        width: parent.width
        height: 40
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: picker.seasonList
        delegate: ChipButton {
            required property var entry
            label: entry.label
            selected: entry.selected
            onActivated: picker.selectSeason(entry.season)
        }
    }
    VtListView {
        id: rows
        objectName: "pickerRows"
        visible: picker.state === "loaded"
        width: parent.width
        height: Math.min(contentHeight, 380)
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        model: picker.rowList

        // Once the rows are laid out the target comes into view, and its row (made by then)
        // takes the focus.
        function scrollToTarget() {
            Qt.callLater(function() {
                rows.forceLayout()
                rows.contentY = picker.scrollFor(picker.targetIndex, Math.max(0, rows.contentHeight - rows.height))
            })
        }

        delegate: FocusScope {
            id: row
            required property var entry
            required property int index
            width: rows.width
            height: 76
            FocusSurface {
                objectName: "pickerRow"
                anchors.fill: parent
                anchors.margins: 4
                radius: 12
                autofocus: row.entry.target === true
                containerColor: "transparent"
                focusedContainerColor: VT.white(0x2E / 255)
                ringColor: VT.white(0.55)
                ringWidth: 1.5
                onActivated: picker.pick(row.entry.id)

                SpoilerBlur {
                    id: thumb
                    x: 8
                    width: 96
                    height: 54
                    anchors.verticalCenter: parent.verticalCenter
                    url: row.entry.picture
                    fallback: row.entry.fallback
                    blurred: row.entry.blurred
                    ProgressLine {
                        visible: row.entry.fraction > 0
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 3
                        value: row.entry.fraction
                    }
                }
                Column {
                    anchors.left: thumb.right
                    anchors.leftMargin: 12
                    anchors.right: check.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    VtText { width: parent.width; text: row.entry.title; style: T.bold(T.bodySmall); maximumLineCount: 1 }
                    VtText { visible: text !== ""; text: row.entry.below; style: T.labelSmall; color: VT.muted }
                }
                VtIcon {
                    id: check
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.entry.finished ? "check" : ""
                    color: VT.good
                    size: 18
                }
            }
        }
    }
}
