import QtQuick
import Vantrel

// The title screens' dialogs over their page, through one dialog host that Back closes.
// A chain (episode → picker → episode) opens each dialog only after the previous one closed
// and only while this page still exists.
Item {
    id: root
    readonly property alias host: host
    readonly property bool open: host.open

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }

    Component { id: episodeDialog; EpisodeDialog {} }
    Component { id: continueDialog; ContinueWatchingDialog {} }
    Component { id: pickerDialog; EpisodePickerDialog {} }

    function showEpisode(item, video, fromContinue, runtimeMinutes) {
        var props = { item: item, video: video, fromContinue: fromContinue === true }
        if (runtimeMinutes !== undefined && runtimeMinutes !== null) props.runtimeMinutes = runtimeMinutes
        return host.show(episodeDialog, props, function(result) {
            if (result === "other") Qt.callLater(function() { root.pickAndShow(item) })
        })
    }
    function showContinue(entry) {
        return host.show(continueDialog, { entry: entry }, function(result) {
            if (result === "other" && entry.media) Qt.callLater(function() { root.pickAndShow(entry.media) })
        })
    }
    function pickAndShow(item) {
        return host.show(pickerDialog, { item: item }, function(video) {
            if (video) Qt.callLater(function() { root.showEpisode(item, video, false) })
        })
    }
}
