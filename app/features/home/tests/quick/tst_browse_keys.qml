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
        // The id of the title a grid shows at index, or "".
        function cardTitleAt(grid, index) {
            var item = grid.count > index ? grid.itemAtIndex(index) : null
            return item && item.title ? item.title.id : ""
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

        // Types on a real keyboard, a key at a time through the window.
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }

        // Return on the Search tab puts the focus on the "a" key, so typing reaches the query at
        // once: a space is typed (not a press of the focused key), Backspace deletes, Enter goes
        // to the first result and Return opens it; Backspace on an empty query is Back.
        function test_search_typed_on_a_keyboard() {
            post("home", [])
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.tab === AppTab.home }, 2000,
                      "the home tab's button has the focus")
            pressUntil(w, Qt.Key_Right, function(item) { return item && item.tab === AppTab.search }, 6, "the Search tab")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.objectName === "key-a" }, 2000,
                      "the a key takes the focus: " + w.activeFocusItem)
            verifyRing(w, "the a key")
            // The focus stays there: the tab's own return to its button doesn't win later on.
            wait(100)
            compare(w.activeFocusItem.objectName, "key-a")

            var line = findChild(w.screen, "queryLine")
            var grid = findChild(w.screen, "resultsGrid")
            typeText("gamma film")
            compare(line.text, "gamma film", "every character typed, the space as a space")
            compare(w.activeFocusItem.objectName, "key-a", "the focused key wasn't pressed")
            tryVerify(function() { return grid.visible && cardTitleAt(grid, 0) === "ttGamma" }, 3000,
                      "the add-on was asked for gamma film")

            keyClick(Qt.Key_Backspace)
            compare(line.text, "gamma fil", "Backspace deletes")
            compare(Nav.tab, AppTab.search, "and isn't Back")
            compare(w.activeFocusItem.objectName, "key-a")
            typeText("m")
            tryVerify(function() { return cardTitleAt(grid, 0) === "ttGamma" }, 3000)

            keyClick(Qt.Key_Enter)
            tryVerify(function() { return cardId(w) === "ttGamma" }, 1000, "Enter goes to the first result: " + cardId(w))
            verifyRing(w, "the first result")
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.id, "ttGamma")
            Nav.pop()

            // Back on the page, the "a" key has the focus again; Backspace still deletes, and once
            // the query is empty it is Back.
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.objectName === "key-a" }, 2000,
                      "the a key, the page on screen again: " + w.activeFocusItem)
            for (var i = 0; i < "gamma film".length; ++i) keyClick(Qt.Key_Backspace)
            compare(line.text, "")
            compare(Nav.tab, AppTab.search)
            keyClick(Qt.Key_Backspace)
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.tab === AppTab.search }, 1000,
                      "Backspace on an empty query is Back, to the tab's button: " + w.activeFocusItem)
            verifyRing(w, "the Search tab")
        }

        // Other tabs keep the ring on their button after Return.
        function test_return_on_a_tab_keeps_its_button() {
            post("home", [])
            post("library", stage.titles("ttL", 4))
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.tab === AppTab.home }, 2000)
            pressUntil(w, Qt.Key_Right, function(item) { return item && item.tab === AppTab.library }, 8, "the Library tab")
            keyClick(Qt.Key_Return)
            tryCompare(Nav, "tab", AppTab.library, 1000)
            wait(100)
            verify(w.activeFocusItem && w.activeFocusItem.tab === AppTab.library, "the ring stays on the tab: " + w.activeFocusItem)
            post("library", [])
        }

        // The library's search from the keyboard: the first character opens it with the focus
        // where it was, a space counts, Backspace deletes, Enter goes to the first title shown,
        // and Backspace on an empty query closes the search.
        function test_library_typed_on_a_keyboard() {
            var saved = stage.titles("ttL", 10)
            saved.splice(3, 0, { id: "ttGamma", type: "movie", name: "Gamma Film", poster: "http://img/poster" })
            post("library", saved)
            Nav.reset(AppTab.library)
            var w = open(libraryScreen)
            var page = w.loader.item
            tryCompare(page.model, "body", "grid", 3000)
            var grid = findChild(page, "libraryGrid")
            // Typing starts wherever the focus is: on a card.
            pressUntil(w, Qt.Key_Down, inGrid(grid), 6, "the library grid")
            typeText("gamma film")
            verify(page.model.searching, "typing opened the search")
            compare(page.model.query, "gamma film")
            tryVerify(function() { return grid.count === 1 && cardTitleAt(grid, 0) === "ttGamma" }, 2000)
            keyClick(Qt.Key_Backspace)
            compare(page.model.query, "gamma fil")
            verify(page.model.searching, "Backspace deletes; the search stays open")
            typeText("m")
            keyClick(Qt.Key_Enter)
            tryVerify(function() { return cardId(w) === "ttGamma" }, 1000, "Enter goes to the first title: " + cardId(w))
            verifyRing(w, "the first title")
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.id, "ttGamma")
            Nav.pop()
            for (var i = 0; i < "gamma film".length; ++i) keyClick(Qt.Key_Backspace)
            compare(page.model.query, "")
            verify(page.model.searching)
            keyClick(Qt.Key_Backspace)
            verify(!page.model.searching, "Backspace on an empty query closes the search")
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.objectName === "librarySearch" }, 1000,
                      "the focus back on the search button: " + w.activeFocusItem)
            post("library", [])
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
