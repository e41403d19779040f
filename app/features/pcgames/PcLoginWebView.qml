import QtQuick
import QtWebEngine

// The web sign-in's embedded browser: the store's own page, its pop-ups opened in this same
// view, drawn without smoothing. Reports every address it goes to (as the navigation starts and
// once the address changes), the end of every load (a failed one first says its error's domain
// and code, which the sign-in words plainly) and the answers of the scripts it runs. Scripts run
// in a world of their own (1, the application's), which the page's scripts can't reach.
WebEngineView {
    id: web
    signal address(string url)
    signal failed(int domain, int code)
    signal finished(bool ok, string why)
    signal answered(int serial, string result)
    anchors.fill: parent
    smooth: false
    backgroundColor: "white"
    settings.javascriptCanOpenWindows: true
    // Down from the header enters the page; its arrows and OK are then the sign-in's.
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
        if (info.status === WebEngineView.LoadSucceededStatus) {
            web.finished(true, "")
        } else if (info.status === WebEngineView.LoadFailedStatus) {
            web.failed(info.errorDomain, info.errorCode)
            web.finished(false, "")
        }
    }
    function probe(serial, script) {
        runJavaScript(script, 1, function(result) { web.answered(serial, result === undefined ? "" : String(result)) })
    }
}
