import QtQuick
import QtWebEngine

// The trailer page's embedded web view: black behind the page, no pop-up windows; reports
// whether the embed page loaded. Dropped with the trailer page, which stops the video.
WebEngineView {
    id: web
    signal finished(bool ok)
    // The web engine's page process couldn't start or went away.
    signal viewFailed()
    onRenderProcessTerminated: (status, code) => web.viewFailed()
    backgroundColor: "black"
    settings.javascriptCanOpenWindows: false
    onNewWindowRequested: (request) => request.reject ? request.reject() : undefined
    onLoadingChanged: (info) => {
        if (info.status === WebEngineView.LoadSucceededStatus) web.finished(true)
        else if (info.status === WebEngineView.LoadFailedStatus) web.finished(false)
    }
}
