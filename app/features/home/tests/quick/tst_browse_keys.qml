import QtQuick
import QtTest
import Vantrel

// The browse screens driven by keys alone, through remote input as in the program: where the
// focus goes, that its ring shows, and what Return opens. The home, the search results, the
// discover feed, the library, a collection folder and the anime rows.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: mainWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; MainScreen { id: screen; anchors.fill: parent } } } }
    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content } } }
    Component { id: searchScreen; SearchScreen {} }
    Component { id: libraryScreen; LibraryScreen {} }
    Component { id: animeScreen; AnimeScreen {} }
    Component { id: bigFolderScreen; CollectionScreen { route: Nav.route(RouteKind.collection, { id: "big", title: "Every film" }) } }

    function titles(prefix, n, type) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push({ id: prefix + i, type: type || "movie", name: prefix + " title " + (i + 1),
                       poster: "http://img/poster", background: "http://img/wide", releaseInfo: "" + (2001 + i) })
        return out
    }

    TestCase {
        name: "BrowseKeys"
        when: windowShown

        // Whether item lies inside outer (or is it).
        function contains(outer, item) {
            for (var p = item; p; p = p.parent) if (p === outer) return true
            return false
        }

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        // The poster card around the focused surface, or null.
        function card(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.cardWidth !== undefined && p.title !== undefined) return p
            return null
        }
        function cardId(w) { var c = card(w); return c && c.title ? c.title.id : "" }
        // The focused control draws its ring, and its centre lies inside every clip around it.
        function ringShows(w) {
            var item = w.activeFocusItem
            if (!item || item.ringItem === undefined || !item.ringShown) return false
            if (!Qt.colorEqual(item.ringItem.border.color, item.ringColor)) return false
            for (var p = item.parent; p; p = p.parent) {
                if (!p.clip && p !== w.contentItem) continue
                var c = item.mapToItem(p, item.width / 2, item.height / 2)
                if (c.x < 0 || c.y < 0 || c.x > p.width || c.y > p.height) return false
            }
            return true
        }
        function verifyRing(w, what) { tryVerify(function() { return ringShows(w) }, 1000, what + ": the ring shows") }
        // Presses key until test holds for the focused item; fails after max presses.
        function pressUntil(w, key, test, max, what) {
            for (var i = 0; i < max; ++i) {
                if (test(w.activeFocusItem)) return
                keyClick(key)
                wait(30)
            }
            verify(test(w.activeFocusItem), what + " after " + max + " presses")
        }
        function inGrid(grid) { return function(item) { return item && contains(grid, item) } }

        // Down into a row, Right twice to its third card, Return opens that title.
        function test_home_row_by_keys() {
            post("progress", { all: [], continue: [] })
            post("home", [{ key: "a", title: "Popular", addonName: "Cinemeta", loading: false, items: stage.titles("ttA", 12) },
                          { key: "b", title: "Long", addonName: "Peer", loading: false, items: stage.titles("ttB", 40) }])
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            var rows = null
            tryVerify(function() { rows = findChild(w.screen, "homeRows"); return rows !== null && rows.count >= 2 }, 3000)
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.tab === AppTab.home }, 2000,
                      "the home tab's button has the focus: " + w.activeFocusItem)
            verifyRing(w, "home tab")
            keyClick(Qt.Key_Down)
            tryVerify(function() { return cardId(w).indexOf("ttA") === 0 }, 1000, "Down enters the first row")
            verifyRing(w, "a card of the first row")
            pressUntil(w, Qt.Key_Left, function() { return cardId(w) === "ttA0" }, 4, "the row's first card")
            verifyRing(w, "first card")
            keyClick(Qt.Key_Right)
            compare(cardId(w), "ttA1")
            keyClick(Qt.Key_Right)
            compare(cardId(w), "ttA2")
            verifyRing(w, "third card")
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.id, "ttA2")
            Nav.pop()

            // Down to the long row, then Right held: one card a repeat, and the focus stops
            // where it is when the key is released.
            tryVerify(function() { return cardId(w) === "ttA2" }, 2000, "back on the third card")
            keyClick(Qt.Key_Down)
            verify(cardId(w).indexOf("ttB") === 0, "in the long row: " + cardId(w))
            function at() { return Number(cardId(w).substring(3)) }
            var start = at()
            // The press and 20 repeats, each as soon as the last one's card has the focus (a
            // repeat may come before that card is drawn): exactly one card a press.
            heldKeys.press(w, Qt.Key_Right, false)
            for (var i = 0; i <= 20; ++i) {
                if (i > 0) heldKeys.press(w, Qt.Key_Right, true)
                var want = start + i + 1
                tryVerify(function() { return at() === want }, 1000, "press " + (i + 1) + " moves one card: " + cardId(w))
            }
            // Two more repeats at once, then the release before their frame: at most one moves,
            // and nothing moves after the release.
            heldKeys.press(w, Qt.Key_Right, true)
            heldKeys.press(w, Qt.Key_Right, true)
            heldKeys.release(w, Qt.Key_Right)
            var atRelease = cardId(w)
            verify(at() - start <= 22, "two repeats before a frame move one card at most: " + atRelease)
            wait(600)
            compare(cardId(w), atRelease, "no run-on after the release")
            verifyRing(w, "held row")
            post("home", [])
        }

        // From the keyboard, Right into the results; the ring follows every move; Return opens
        // the card that shows the focus.
        function test_search_results_by_keys() {
            post("home", [])
            Nav.reset(AppTab.search)
            var w = open(searchScreen)
            var page = w.loader.item
            page.model.set("dune")
            tryCompare(page.model, "body", "results", 3000)
            var grid = null
            tryVerify(function() { grid = findChild(page, "resultsGrid") || null; return grid && grid.count > 3 }, 3000)
            pressUntil(w, Qt.Key_Right, inGrid(grid), 12, "the results grid")
            verifyRing(w, "first result")
            var first = cardId(w)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            verify(cardId(w) !== first && inGrid(grid)(w.activeFocusItem))
            verifyRing(w, "third result")
            var shown = cardId(w)
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.id, shown, "Return opens the card with the ring")
            Nav.pop()
            page.model.clear()
        }

        function test_discover_feed_by_keys() {
            Nav.reset(AppTab.search)
            var w = open(searchScreen)
            var page = w.loader.item
            page.model.filters.type = 2
            tryCompare(page.model.feed, "state", "grid", 3000)
            var grid = null
            tryVerify(function() { grid = findChild(page, "feedGrid"); return grid && grid.count > 0 }, 3000)
            // Right out of the keyboard, then Down past the filter bar into the feed.
            pressUntil(w, Qt.Key_Right, function(item) { return item && item.mapToItem(null, 0, 0).x > 420 }, 12,
                       "the right side")
            pressUntil(w, Qt.Key_Down, inGrid(grid), 8, "the feed grid")
            verifyRing(w, "feed card")
            var top = cardId(w)
            keyClick(Qt.Key_Down)
            verify(inGrid(grid)(w.activeFocusItem) && cardId(w) !== top, "Down moves a row down the feed")
            verifyRing(w, "feed card below")
            page.model.filters.type = 0
        }

        function test_library_by_keys() {
            post("library", stage.titles("ttL", 14))
            Nav.reset(AppTab.library)
            var w = open(libraryScreen)
            var page = w.loader.item
            tryCompare(page.model, "body", "grid", 3000)
            var grid = findChild(page, "libraryGrid")
            verify(grid)
            pressUntil(w, Qt.Key_Down, inGrid(grid), 6, "the library grid")
            verifyRing(w, "library card")
            var first = cardId(w)
            keyClick(Qt.Key_Right)
            verify(cardId(w) !== first)
            verifyRing(w, "next library card")
            var shown = cardId(w)
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.id, shown)
            Nav.pop()
            post("library", [])
        }

        // 40 cards run far below the window: Down walks the folder, the page following, and
        // Up walks back to Back at the top of the page.
        function test_folder_by_keys() {
            var w = open(bigFolderScreen)
            var page = w.loader.item
            var grid = findChild(page, "folderGrid")
            var flick = findChild(page, "folderPage")
            tryVerify(function() { return grid.itemAtIndex(39) !== null }, 3000)
            tryCompare(w.activeFocusItem, "objectName", "backButton", 2000)
            verifyRing(w, "Back")
            // Down until the focus stops: the last row of the folder.
            for (var i = 0; i < 30; ++i) {
                var before = w.activeFocusItem
                keyClick(Qt.Key_Down)
                wait(30)
                if (w.activeFocusItem === before) break
            }
            var c = card(w)
            verify(c && c.index >= 40 - grid.columns, "on the last row: " + (c ? c.index : "no card"))
            verify(flick.contentY > 0, "the page followed the focus down")
            verifyRing(w, "last card")
            pressUntil(w, Qt.Key_Up, function(item) { return item && item.objectName === "backButton" }, 30, "Back")
            compare(flick.contentY, 0, "and back to the top")
            verifyRing(w, "Back again")
        }

        function test_anime_rows_by_keys() {
            Nav.reset(AppTab.anime)
            var w = open(animeScreen)
            var page = w.loader.item
            tryCompare(page.model.rows, "count", 13)
            tryVerify(function() { return !page.model.rows.at(1).loading }, 5000)
            pressUntil(w, Qt.Key_Down, function(item) { return card(w) !== null }, 8, "a row of posters")
            verifyRing(w, "anime card")
            var first = cardId(w)
            keyClick(Qt.Key_Right)
            verify(cardId(w) !== first)
            keyClick(Qt.Key_Down)
            verify(card(w) !== null, "Down reaches the next row")
            verifyRing(w, "next anime row")
        }
    }
}
