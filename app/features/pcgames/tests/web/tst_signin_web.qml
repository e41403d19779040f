import QtQuick
import QtTest
import Vantrel

// Each store's sign-in page in the real web view: the code the site hands back reaches
// "pcgames.loginCode" (never the decoy host's, which the page passes through, once in a pop-up)
// and the screen's route is popped; Back while the page loads closes the screen.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: loginWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: PcLoginScreen { route: win.route } } } }

    TestCase {
        name: "SignInWeb"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function stats() { return core("fake.stats", {}) }
        function exchanges() { return stats().calls["pcgames.loginCode"] || 0 }
        function cleanup() { while (Nav.pop()) {} }
        function open(store) {
            Nav.push(Nav.route(RouteKind.pcLogin, { store: store }))
            var route = Nav.top
            var w = createTemporaryObject(loginWindow, stage, { route: route })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            return { window: w, route: route, screen: w.loader.item }
        }
        function signsIn(store, code, page) {
            if (page) core("fake.script", { replies: { "pcgames.loginUrl": { ok: true, v: signinSite + page } } })
            var before = exchanges()
            var s = open(store)
            tryVerify(function() { return s.screen.model.ready }, 30000, store + "'s page shows")
            tryVerify(function() { return exchanges() === before + 1 }, 20000, store + "'s code goes to the core")
            compare(stats().lastArgs["pcgames.loginCode"], { store: store, code: code })
            tryVerify(function() { return Nav.top !== s.route }, 3000, "the screen closes")
            wait(800)
            compare(exchanges(), before + 1, "one exchange")
        }

        function test_gog_through_a_decoy_pop_up() { signsIn("gog", "gog-code") }
        function test_epic_redirect_page() { signsIn("epic", "epic-code", "/epiclogin") }
        function test_epic_loopback() { signsIn("epic", "loop-code", "/epicloop") }
        function test_amazon_through_a_decoy() { signsIn("amazon", "amazon-code") }

        function test_back_while_loading_closes() {
            var before = exchanges()
            var s = open("gog")
            tryVerify(function() { return s.window.activeFocusItem && s.window.activeFocusItem.objectName === "loginBack" }, 3000)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top !== s.route }, 3000, "Back closes the screen")
            // The page stack lets the screen go with its route: its view goes too, and the
            // page that would have gone on to its code never reaches the core.
            s.window.destroy()
            wait(2500)
            compare(exchanges(), before)
        }
    }
}
