import QtQuick
import Vantrel

// The Timing dialog: the subtitle and the audio delay in tenths of a second, and the automatic
// sync when an add-on subtitle is in use. The values are read back from the session, so the
// dialog shows the stored, rounded delays.
VtDialog {
    id: dialog
    property QtObject session: null
    property bool offerSync: false
    property Item dialogHost: null
    dialogWidth: 620

    function closeWith(result) { if (dialogHost) dialogHost.close(result) }

    component DelayRow: Column {
        id: row
        property string label
        property string hint
        property real value: 0
        property bool first: false
        property var setter: function(v) {}
        property var valueText: function(v) { return "" }
        width: parent.width
        spacing: 6
        VtText { text: row.label; style: T.bold(T.titleSmall) }
        VtText { width: parent.width; text: row.hint; wrapMode: Text.Wrap; style: T.bodySmall; color: VT.muted }
        Row {
            spacing: 8
            PillButton { title: "\u22120.5"; onActivated: row.setter(row.value - 0.5) }
            PillButton { objectName: row.first ? "firstStep" : ""; autofocus: row.first; title: "\u22120.1"; onActivated: row.setter(row.value - 0.1) }
            VtText {
                width: 90
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
                text: row.valueText(row.value)
                style: T.bold(T.labelLarge)
                color: row.value === 0 ? VT.muted : VT.coral
            }
            PillButton { title: "+0.1"; onActivated: row.setter(row.value + 0.1) }
            PillButton { title: "+0.5"; onActivated: row.setter(row.value + 0.5) }
            PillButton { visible: row.value !== 0; title: "Reset"; onActivated: row.setter(0) }
        }
    }

    VtText { text: "Timing"; style: T.bold(T.headlineSmall) }
    DelayRow {
        objectName: "subtitlesRow"
        first: true
        label: "Subtitles"
        hint: "Subtitles show too early: move them later (+). Too late: earlier (\u2212)."
        value: dialog.session ? dialog.session.tracks.subDelay : 0
        setter: function(v) { dialog.session.tracks.setSubDelay(v) }
        valueText: function(v) { return dialog.session ? dialog.session.overlay.timingText(v) : "" }
    }
    DelayRow {
        objectName: "audioRow"
        label: "Audio"
        hint: "Voices don't match the lips: move the audio later (+) or earlier (\u2212)."
        value: dialog.session ? dialog.session.tracks.audioDelay : 0
        setter: function(v) { dialog.session.tracks.setAudioDelay(v) }
        valueText: function(v) { return dialog.session ? dialog.session.overlay.timingText(v) : "" }
    }
    Item {
        width: parent.width
        height: done.height
        PillButton {
            visible: dialog.offerSync
            title: "Sync subtitles automatically"
            onActivated: dialog.closeWith("sync")
        }
        PillButton {
            id: done
            anchors.right: parent.right
            primary: true
            title: "Done"
            onActivated: dialog.closeWith(undefined)
        }
    }
}
