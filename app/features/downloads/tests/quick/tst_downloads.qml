import QtQuick
import QtTest
import Vantrel

// The downloads and cloud pages against the fake core: focus by arrows, buttons reaching the
// core, plain-text names, and the PNGs under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content } } }
    Component { id: downloadsScreen; DownloadsScreen {} }
    Component { id: cloudScreen; CloudScreen { route: Nav.top } }
    Component { id: libraryScreen; LibraryScreen {} }

    function item(id, status, extra) {
        var o = { id: id, videoId: "tt" + id, path: "/home/me/Videos/" + id + ".mkv", status: status,
                  meta: { id: "tt" + id, type: "movie", name: "The Quiet North", background: "http://img/wide" } }
        for (var k in extra) o[k] = extra[k]
        return o
    }
    readonly property real gib: 1024 * 1024 * 1024
    function everyStatus() {
        return [item("a", "downloading", { received: 0.4 * gib, total: 1.5 * gib, speed: 3 * 1024 * 1024 }),
                item("b", "queued", { episodeLabel: "S1:E2" }),
                item("c", "paused", { received: 0.7 * gib, total: 1.5 * gib }),
                item("d", "done", { received: 14 * gib, total: 14 * gib, exists: true }),
                item("e", "done", { total: 2 * gib, exists: false }),
                item("f", "failed", { error: "The link has expired. Retry finds a fresh one." }),
                item("g", "failed", { meta: { id: "tt9", name: "<b>Bold</b> <img src=\"http://x/y.png\">" } })]
    }

    TestCase {
        name: "Downloads"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function shoot(window, name, settle) {
            wait(settle || 500)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        // A press of Down, through remote input; true when the focus moved.
        function down(w) {
            var before = w.activeFocusItem
            keyClick(Qt.Key_Down)
            return w.activeFocusItem !== before
        }
        function ringShows(w) {
            var item = w.activeFocusItem
            return item && item.ringItem !== undefined && item.ringShown
                   && Qt.colorEqual(item.ringItem.border.color, item.ringColor)
        }
        function focusedName(w) { return w.activeFocusItem ? w.activeFocusItem.objectName : "" }

        // The library's two buttons open both pages, and the shell has a screen for each.
        function test_library_buttons() {
            post("downloads", [stage.item("a", "queued")])
            post("debrid", [{ id: "torbox", account: null }])
            var w = open(libraryScreen)
            var page = w.loader.item
            tryCompare(page.model, "downloadsLabel", "Downloads · 1", 3000)
            verify(page.model.cloudShown)
            page.model.openDownloads()
            compare(Nav.top.kind, RouteKind.downloads)
            verify(Screens.url(RouteKind.downloads).toString().indexOf("DownloadsScreen.qml") > 0)
            Nav.pop()
            page.model.openCloud()
            compare(Nav.top.kind, RouteKind.cloud)
            verify(Screens.url(RouteKind.cloud).toString().indexOf("CloudScreen.qml") > 0)
            Nav.pop()
            post("downloads", [])
            post("debrid", [])
        }

        function test_empty() {
            post("downloads", [])
            var w = open(downloadsScreen)
            var page = w.loader.item
            tryCompare(page.model, "summary", "Saved in /home/me/Videos", 3000)
            verify(findChild(page, "emptyText").visible)
            tryCompare(w, "activeFocusItem", findChild(page, "backButton"), 2000, "Back has the focus")
            shoot(w, "downloads-empty")
        }

        function test_rows_in_every_status() {
            post("downloads", stage.everyStatus())
            var w = open(downloadsScreen)
            var page = w.loader.item
            tryCompare(page.model, "summary", "7 videos  ·  2 downloading  ·  Saved in /home/me/Videos", 3000)
            tryCompare(page.list, "count", 7)
            tryCompare(w, "activeFocusItem", findChild(page, "backButton"), 2000)
            shoot(w, "downloads-rows", 800)

            // Down from Back reaches the first row's Pause, and Enter sends it.
            var before = calls(Cmd.downloads_pause)
            verify(down(w))
            compare(focusedName(w), "action-pause")
            tryVerify(function() { return ringShows(w) }, 1000, "Pause shows the ring")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.downloads_pause) === before + 1 }, 3000)
            // Down runs on to the last row, the list following; and a new state for the focused
            // row keeps the focus where it is.
            var moves = 0
            while (moves < 20 && down(w)) ++moves
            verify(moves >= 5, "moves: " + moves)
            verify(page.list.itemAtIndex(6).activeFocus, "the last row has the focus")
            compare(focusedName(w), "action-remove")
            tryVerify(function() { return ringShows(w) }, 1000, "Remove shows the ring")
            var rows = stage.everyStatus()
            rows[6].error = "Still failing"
            post("downloads", rows)
            tryVerify(function() { return page.list.itemAtIndex(6).info.status === "Still failing" }, 3000)
            compare(focusedName(w), "action-remove")

            // A title with markup shows as the text it is.
            var title = findChild(page.list.itemAtIndex(6), "downloadTitle")
            compare(title.textFormat, Text.PlainText)
            verify(title.text.indexOf("<b>Bold</b>") === 0)
            post("downloads", [])
        }

        function test_cloud() {
            Nav.push(Nav.route(RouteKind.cloud))
            var w = open(cloudScreen)
            var page = w.loader.item
            tryCompare(page.model.rows, "count", 2, 3000)
            compare(page.model.problems, ["Premiumize: Premiumize didn't answer"])
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.info !== undefined
                                          && w.activeFocusItem.info.name === "The Quiet North 2019 1080p" }, 2000,
                      "the first row has the focus")
            shoot(w, "cloud-rows", 800)

            findChild(page, "findBox").text = "QUIET"
            tryCompare(page.model.rows, "count", 1)
            findChild(page, "findBox").text = "nothing like it"
            tryCompare(page.model, "bodyText", "Nothing matches.")
            shoot(w, "cloud-nothing-matches")
            findChild(page, "findBox").text = ""
            tryCompare(page.model.rows, "count", 2)

            var list = findChild(page, "cloudList")
            tryVerify(function() { return list.itemAtIndex(0) !== null })
            // Keys alone reach the first row and play it.
            for (var i = 0; i < 6 && !list.itemAtIndex(0).activeFocus; ++i) {
                keyClick(i < 3 ? Qt.Key_Down : Qt.Key_Up)
                wait(30)
            }
            verify(list.itemAtIndex(0).activeFocus, "the first row has the focus")
            tryVerify(function() { return ringShows(w) }, 1000, "the row shows the ring")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Nav.top.kind === RouteKind.player }, 3000, "the player opens")
            compare(Nav.top.url, "https://store.torbox.app/dl/55/0")
            compare(Nav.top.title, "The.Quiet.North.2019.1080p.mkv · TorBox")
            compare(Nav.top.videoId, "cloud:torbox:55:0")
            Nav.pop()
            Nav.pop()
        }

        function test_cloud_problems() {
            core("fake.script", { replies: { [Cmd.cloud_list]: { ok: false, e: "Couldn't reach the core." } } })
            Nav.push(Nav.route(RouteKind.cloud))
            var w = open(cloudScreen)
            var page = w.loader.item
            tryCompare(page.model, "loading", false, 3000)
            compare(page.model.problems, ["Couldn't reach the core."])
            compare(page.model.subtitle, "Connect TorBox, Premiumize or Real-Debrid in Settings › Debrid to see what's in your account.")
            verify(!findChild(page, "findBox").visible)
            shoot(w, "cloud-problem")
            Nav.pop()
        }
    }
}
