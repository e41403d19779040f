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

    // The dialogs by their addresses, each read on its first showing: a page that never shows
    // one (the home at the start) doesn't load their types.
    property var dialogComponents: ({})
    function dialogComponent(file) {
        if (!dialogComponents[file]) dialogComponents[file] = Qt.createComponent(file)
        return dialogComponents[file]
    }

    function showEpisode(item, video, fromContinue, runtimeMinutes) {
        var props = { item: item, video: video, fromContinue: fromContinue === true }
        if (runtimeMinutes !== undefined && runtimeMinutes !== null) props.runtimeMinutes = runtimeMinutes
        return host.show(dialogComponent("EpisodeDialog.qml"), props, function(result) {
            if (result === "other") Qt.callLater(function() { root.pickAndShow(item) })
        })
    }
    function showContinue(entry) {
        return host.show(dialogComponent("ContinueWatchingDialog.qml"), { entry: entry }, function(result) {
            if (result === "other" && entry.media) Qt.callLater(function() { root.pickAndShow(entry.media) })
        })
    }
    function pickAndShow(item) {
        return host.show(dialogComponent("EpisodePickerDialog.qml"), { item: item }, function(video) {
            if (video) Qt.callLater(function() { root.showEpisode(item, video, false) })
        })
    }
}
