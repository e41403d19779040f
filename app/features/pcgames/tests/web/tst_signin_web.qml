import QtQuick
import QtTest
import Vantrel

// Each store's sign-in page in the real web view: the code the site hands back reaches
// "pcgames.loginCode" (never the decoy host's, which the page passes through, once in a pop-up)
// and the screen's route is popped; Back while the page loads closes the screen. GOG's form by
// keys alone: the arrows move between its fields and links (the ring round each), Up from the
// top returns to Back, OK on a field opens the on-screen keyboard whose keys fill it, Done moves
// on, OK on the link signs in. Pages that never open say why in plain words, with Back focused.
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
        function exchanges() { return stats().calls[Cmd.pcgames_loginCode] || 0 }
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
            if (page) core("fake.script", { replies: { [Cmd.pcgames_loginUrl]: { ok: true, v: signinSite + page } } })
            var before = exchanges()
            var s = open(store)
            tryVerify(function() { return s.screen.model.ready }, 30000, store + "'s page shows")
            tryVerify(function() { return exchanges() === before + 1 }, 20000, store + "'s code goes to the core")
            compare(stats().lastArgs[Cmd.pcgames_loginCode], { store: store, code: code })
            tryVerify(function() { return Nav.top !== s.route }, 3000, "the screen closes")
            wait(800)
            compare(exchanges(), before + 1, "one exchange")
        }

        function focusedName(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i.objectName
            return ""
        }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w) !== name; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w) === name
        }
        function webOf(s) {
            var holder = findChild(s.screen, "loginWeb")
            for (var i = 0; i < holder.children.length; ++i)
                if (holder.children[i].runJavaScript !== undefined) return holder.children[i]
            return null
        }
        // A script's answer in the page.
        function inPage(s, script) {
            var out = { done: false, value: undefined }
            webOf(s).runJavaScript(script, function(r) { out.done = true; out.value = r })
            tryVerify(function() { return out.done }, 5000, script)
            return out.value
        }
        // The page's focus on the element with this id, and the screen's ring round it.
        function pageAt(s, id) {
            var now = ""
            for (var n = 0; n < 100; ++n) {
                now = inPage(s, "document.activeElement ? document.activeElement.id : ''")
                if (now === id) break
                wait(50)
            }
            compare(now, id, "the page's focus")
            verify(s.screen.model.pageFocused, "the page holds the window's focus")
            var ring = findChild(s.screen, "loginPageRing")
            var box = inPage(s, "(function(){var r=document.getElementById('" + id + "').getBoundingClientRect();" +
                                "return [r.left + r.width / 2, r.top + r.height / 2]})()")
            tryVerify(function() {
                return ring.ringShown && Math.abs(ring.x + ring.width / 2 - box[0]) < 2 &&
                       Math.abs(ring.y + ring.height / 2 - box[1]) < 2
            }, 3000, "the ring round " + id)
        }
        // The page's field holds this text (each key of the keyboard goes on into it).
        function pageHolds(s, id, text) {
            var now = ""
            for (var n = 0; n < 100; ++n) {
                now = inPage(s, "document.getElementById('" + id + "').value")
                if (now === text) break
                wait(50)
            }
            compare(now, text, id + "'s text")
        }
        function keyboardOpen(w) { return findChild(w.contentItem, "key-done") !== null }
        // Done on the open keyboard, reached by its keys.
        function pressDone(w) {
            for (var n = 0; n < 6 && ["key-shift", "key-space", "key-delete", "key-clear", "key-done"].indexOf(focusedName(w)) < 0; ++n)
                pressUntil(w, Qt.Key_Down, "key-space", 1)
            verify(pressUntil(w, Qt.Key_Right, "key-done", 5), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !keyboardOpen(w) }, 3000, "Done closes the keyboard")
        }
        function scriptPages(gog) {
            core("fake.script", { byArg: { [Cmd.pcgames_loginUrl]: { store: {
                gog: { ok: true, v: gog }, amazon: { ok: true, v: signinSite + "/ap/signin" } } } } })
        }

        // Every case starts from the stores' usual pages.
        function init() { scriptPages(gogPage) }

        function test_gog_form_by_keys() {
            scriptPages(gogPage + "&form=1")
            var before = exchanges()
            var s = open("gog")
            var w = s.window
            tryVerify(function() { return s.screen.model.ready }, 30000, "the form shows")
            // The page takes the focus as it shows: its first field.
            pageAt(s, "user")
            keyClick(Qt.Key_Down)
            pageAt(s, "pass")
            keyClick(Qt.Key_Up)
            pageAt(s, "user")
            // Up from the top leaves the page for Back; Down comes back to the same field.
            keyClick(Qt.Key_Up)
            tryVerify(function() { return focusedName(w) === "loginBack" }, 3000, focusedName(w))
            tryVerify(function() { return findChild(s.screen, "loginBack").ringShown })
            verify(!findChild(s.screen, "loginPageRing").visible, "one ring at a time")
            keyClick(Qt.Key_Down)
            pageAt(s, "user")

            // OK opens the keyboard; its q by OK, then keys typed; Back closes it.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focusedName(w) === "key-q" }, 3000, "the keyboard opens on q")
            keyClick(Qt.Key_Return)
            keyClick("a"); keyClick("n"); keyClick("n")
            pageHolds(s, "user", "qann")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !keyboardOpen(w) }, 3000, "Back closes the keyboard")
            pageAt(s, "user")

            // The password: bullets on the keyboard, Done moves on to the next control.
            keyClick(Qt.Key_Down)
            pageAt(s, "pass")
            wait(300)
            grabImage(w.contentItem).save(screensDir + "/pcgames-signin-form.png")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focusedName(w) === "key-q" }, 3000)
            keyClick("p"); keyClick("w")
            pageHolds(s, "pass", "pw")
            pressDone(w)
            pageAt(s, "help")
            keyClick(Qt.Key_Down)
            pageAt(s, "go")
            // OK on the link: the site's success page carries what was typed, the sign-in ends.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return exchanges() === before + 1 }, 20000, "the code goes to the core")
            compare(stats().lastArgs[Cmd.pcgames_loginCode], { store: "gog", code: "qann-pw" })
            tryVerify(function() { return Nav.top !== s.route }, 3000, "the screen closes")
        }

        // A page that never opens: the reason in plain words where the page would be, the
        // focus on Back with its ring.
        function failsToOpen(page, words) {
            scriptPages(page)
            var s = open("gog")
            var failure = findChild(s.screen, "loginFailure")
            tryVerify(function() { return failure.visible }, 30000, "the failure shows")
            compare(failure.text, words)
            verify(!s.screen.model.ready)
            tryVerify(function() { return focusedName(s.window) === "loginBack" }, 3000, focusedName(s.window))
            verify(findChild(s.screen, "loginBack").ringShown)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top !== s.route }, 3000, "Back closes the screen")
        }
        function test_page_errors_in_plain_words() {
            failsToOpen(signinSite + "/down",
                        "GOG's sign-in page couldn't open: The store's server answered with error 502. Try again in a while.")
            failsToOpen("http://127.0.0.1:9/auth",
                        "GOG's sign-in page couldn't open: The sign-in page's address isn't one the browser opens.")
        }
        // The store's tool can't be had: the core's sentence, whole, before any page opens.
        function test_a_missing_tool_says_so_before_any_page() {
            var sentence = "Vantrel can't get GOG's tool (gogdl) here. Put it in the tools folder named in the README, then sign in again."
            core("fake.script", { byArg: { [Cmd.pcgames_loginUrl]: { store: { gog: { ok: false, e: sentence } } } } })
            var s = open("gog")
            var failure = findChild(s.screen, "loginFailure")
            tryVerify(function() { return failure.visible }, 5000)
            compare(failure.text, "GOG's sign-in page couldn't open: " + sentence)
            verify(failure.lineCount >= 1 && failure.truncated === false, "shown whole")
            compare(webOf(s), null, "no web view made")
            tryVerify(function() { return focusedName(s.window) === "loginBack" }, 3000)
            verify(findChild(s.screen, "loginBack").ringShown)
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
