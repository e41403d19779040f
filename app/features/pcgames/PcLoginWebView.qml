import QtQuick
import QtWebEngine

// The web sign-in's embedded browser: the store's own page, its pop-ups opened in this same
// view, drawn without smoothing. Reports every address it goes to (as the navigation starts and
// once the address changes), the end of every load and the answers of the scripts it runs.
WebEngineView {
    id: web
    signal address(string url)
    signal finished(bool ok, string why)
    signal answered(int serial, string result)
    anchors.fill: parent
    smooth: false
    backgroundColor: "white"
    settings.javascriptCanOpenWindows: true
    // Down from the header enters the page, which then takes the typing and the arrows.
    activeFocusOnTab: true
    property string lastAddress: ""
    function report(url) {
        var text = url.toString()
        if (text === lastAddress || text === "") return
        lastAddress = text
        web.address(text)
    }
    onNewWindowRequested: (request) => request.openIn(web)
    onNavigationRequested: (request) => { if (request.isMainFrame) web.report(request.url) }
    onUrlChanged: web.report(web.url)
    onRenderProcessTerminated: (status, code) => web.finished(false, "The web view stopped.")
    onLoadingChanged: (info) => {
        if (info.status === WebEngineView.LoadSucceededStatus) web.finished(true, "")
        else if (info.status === WebEngineView.LoadFailedStatus) web.finished(false, info.errorString)
    }
    function probe(serial, script) {
        runJavaScript(script, function(result) { web.answered(serial, result === undefined ? "" : String(result)) })
    }
}
