import QtQuick
import QtWebEngine

// The hover preview's one web view: transparent, no pop-up windows, muted by the embed page's
// own query. Reports the end of every load and answers the poll's script by serial.
WebEngineView {
    id: web
    signal finished(bool ok)
    signal answered(int serial, string result)
    // The web engine's page process couldn't start or went away.
    signal viewFailed()
    onRenderProcessTerminated: (status, code) => web.viewFailed()
    visible: true
    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false
    settings.playbackRequiresUserGesture: false
    onNewWindowRequested: (request) => request.reject ? request.reject() : undefined
    onLoadingChanged: (info) => {
        if (info.status === WebEngineView.LoadSucceededStatus) web.finished(true)
        else if (info.status === WebEngineView.LoadFailedStatus
                 || info.status === WebEngineView.LoadStoppedStatus) web.finished(false)
    }
    function probe(serial, script) {
        runJavaScript(script, function(result) { web.answered(serial, String(result)) })
    }
}
