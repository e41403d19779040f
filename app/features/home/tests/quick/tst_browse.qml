import QtQuick
import QtTest
import Vantrel

// The browse screens against the fake core: home, search, the discover bar and feed, the
// library, a collection folder and the anime tab, each saved as a PNG under
// build/test-screens/.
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
    // The main screen inside the test's own window, so that keys reach it.
    Component { id: embeddedMain; Item { width: 1280; height: 720
        property alias screen: screen
        UiScale { anchors.fill: parent; MainScreen { id: screen; anchors.fill: parent } } } }
    Component { id: staticPage; Rectangle { width: 1280; height: 720; color: VT.bg
        VtText { anchors.centerIn: parent; text: "Nothing moves here"; style: T.titleLarge } } }
    Component { id: searchScreen; SearchScreen {} }
    Component { id: libraryScreen; LibraryScreen {} }
    Component { id: animeScreen; AnimeScreen {} }
    Component { id: folderScreen; CollectionScreen { route: Nav.route(RouteKind.collection, { id: "ghibli", title: "Studio Ghibli" }) } }
    Component { id: bigFolderScreen; CollectionScreen { route: Nav.route(RouteKind.collection, { id: "big", title: "Every film" }) } }

    function titles(prefix, n, type) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push({ id: prefix + i, type: type || "movie", name: prefix + " title " + (i + 1),
                       poster: "http://img/poster", background: "http://img/wide", releaseInfo: "" + (2001 + i),
                       imdbRating: "7." + i, genres: ["Drama", "Comedy", "Crime", "War"],
                       description: "A quiet story about the north and the people who stay." })
        return out
    }
    function homeRows() {
        return [{ key: "a", title: "Popular", addonName: "Cinemeta", loading: false, items: titles("tt1", 12) },
                { key: "b", title: "Featured series", addonName: "Cinemeta", loading: false, items: titles("tt2", 12, "series") },
                { key: "c", title: "New", addonName: "Peer", loading: true, items: [] },
                { key: "d", title: "Empty", addonName: "Peer", loading: false, items: [] }]
    }

    // An outside text with markup that would fetch from the stray-request server and draw huge.
    function markup(word) {
        return word + ' <img src="http://127.0.0.1:' + strayPort + '/' + word + '.png"> <font size=7>' + word + '</font>'
    }

    TestCase {
        name: "Browse"
        when: windowShown

        // Every text item under root that holds the markup draws it as plain text.
        function expectPlain(root) {
            var texts = []
            function walk(item) {
                if (typeof item.text === "string" && item.text.indexOf("<font size=7>") >= 0
                        && item.textFormat !== undefined)
                    texts.push(item)
                for (var i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(root)
            verify(texts.length > 0, "no text shows the markup")
            for (var i = 0; i < texts.length; ++i) compare(texts[i].textFormat, Text.PlainText, texts[i].text)
        }
        // CPU time of this process over 10 s once the screen has settled.
        function idleCpu() {
            wait(1500)
            var before = processClock.cpuMs()
            wait(10000)
            return processClock.cpuMs() - before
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
        function shoot(window, name, settle) {
            wait(settle || 500)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate() // remote input, and its focus rules, follow the active window
            tryVerify(function() { return w.active }, 2000)
            return w
        }

        // The tab and route kind names as QML reads them: each must be the C++ value.
        function test_enum_values() {
            var labels = { home: "Home", search: "Search", anime: "Anime", library: "Library",
                           live: "Live TV", calendar: "Calendar", games: "Voda Rada", settings: "Settings" }
            for (var name in labels) {
                verify(AppTab[name] !== undefined, "AppTab." + name)
                compare(Nav.tabLabel(AppTab[name]), labels[name], name)
            }
            compare(AppTab.settings, 7)
            AppTab.home = 5
            compare(AppTab.home, 0, "the values are constants")
            compare(Nav.route(RouteKind.collection, { id: "ghibli", title: "Studio Ghibli" }).kind, RouteKind.collection)
            verify(RouteKind.main !== RouteKind.collection)
            Nav.tab = AppTab.settings
            compare(Nav.tab, AppTab.settings)
            Nav.reset(AppTab.home)
            compare(Nav.tab, AppTab.home)
        }

        function test_home() {
            var now = Date.now()
            post("home", stage.homeRows())
            post("progress", { all: [], continue: [{ metaId: "tt15", videoId: "tt15", positionMs: 1800000, durationMs: 5400000,
                                                     updated: now, media: stage.titles("tt15", 1)[0] }] })
            post("upcoming", [{ media: stage.titles("tt25", 1, "series")[0], video: { id: "tt25:1:3", season: 1, episode: 3 },
                                airsAt: now + 86400000, updated: now - 1000 }])
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            var rows = null
            tryVerify(function() { rows = findChild(w.screen, "homeRows"); return rows !== null }, 3000)
            tryCompare(rows.model, "count", 5) // continue, a, b, the rail, c (loading)
            var keys = []
            for (var i = 0; i < rows.model.count; ++i) keys.push(rows.model.at(i).kind)
            compare(keys, ["continue", "catalog", "catalog", "rail", "catalog"])
            tryVerify(function() { return Shell.homeBackdrop !== "" })
            var backdrop = findChild(w.screen, "homeBackdrop")
            verify(backdrop.visible, "the backdrop shows on the home tab")
            shoot(w, "home", 900)
            Nav.reset(AppTab.search)
            tryVerify(function() { return !backdrop.visible }, 1000, "and only there")
            Nav.reset(AppTab.home)
            verify(backdrop.visible)
            post("home", [])
            post("progress", { all: [], continue: [] })
            post("upcoming", [])
        }

        // A switch to a kids profile takes the grown-up's hero off the band at once, and the
        // kid's hero is one of the kid's rows only.
        function test_kids_hero_never_the_last_profiles() {
            post("profiles", { current: { id: "me", kids: false }, all: [] })
            post("home", stage.homeRows())
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            var band = null
            tryVerify(function() { band = findChild(w.screen, "heroCurrent"); return band !== null }, 3000)
            tryVerify(function() { return (band.hero.name || "") !== "" }, 3000, "the grown-up's hero")
            const grownUp = band.hero.name
            post("profiles", { current: { id: "kid", kids: true }, all: [] })
            compare(band.hero.name || "", "", "no hero while the kid's rows are on their way")
            tryCompare(band.parent.children[0], "opacity", 0, 1000, "the grown-up's title fades out")
            post("home", [{ key: "k", title: "Kids", addonName: "Cinemeta", loading: false, items: stage.titles("tt9", 3) }])
            tryVerify(function() { return (band.hero.id || "").indexOf("tt9") === 0 }, 3000, "the kid's hero")
            verify(band.hero.name !== grownUp)
            post("profiles", { current: { id: "me", kids: false }, all: [] })
            post("home", [])
        }

        function test_home_draws_add_on_markup_as_text() {
            var items = stage.titles("tt1", 4)
            for (var i = 0; i < items.length; ++i) {
                items[i].name = stage.markup("Name" + i)
                items[i].description = stage.markup("Story" + i)
                items[i].genres = [stage.markup("Genre")]
            }
            post("home", [{ key: "a", title: stage.markup("Row"), addonName: stage.markup("Addon"), loading: false, items: items }])
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            tryVerify(function() { return findChild(w.contentItem, "homeRows") !== null }, 3000)
            tryVerify(function() { return findChild(w.contentItem, "homeRows").model.count >= 1 }, 3000)
            wait(600)
            expectPlain(w.contentItem)
            shoot(w, "home-markup", 300)
            compare(strayRequests, 0, "an add-on's <img> was fetched")
            post("home", [])
        }

        // Every row came back empty: the home says so, and its button, reached with the keys,
        // opens Settings › Add-ons. Then the screen sits as idle as a static page, and so does
        // the search tab with a typed query once the focus has left its keyboard.
        function test_nothing_to_show_and_idle() {
            var floor = 0
            var page = createTemporaryObject(staticPage, stage)
            floor = idleCpu()
            page.destroy()

            post("home", [{ key: "a", title: "Popular", addonName: "Cinemeta", loading: false, items: [] }])
            Nav.reset(AppTab.home)
            var m = createTemporaryObject(embeddedMain, stage)
            var empty = null
            tryVerify(function() { empty = findChild(m.screen, "homeEmpty"); return empty !== null }, 3000)
            var button = findChild(empty, "homeAddonsButton")
            verify(button.visible)
            wait(300)
            grabImage(m).save(screensDir + "/home-nothing-to-show.png")
            var home = idleCpu()
            console.log("idle over 10 s: static page " + floor.toFixed(0) + " ms, empty home " + home.toFixed(0) + " ms")
            verify(home <= floor * 1.2 + 100, "the empty home is busy at idle: " + home + " ms against " + floor)

            // Down from the top menu, and Up again when the focus went past it to the rail below.
            for (var i = 0; i < 4 && !button.activeFocus; ++i) {
                var at = stage.Window.activeFocusItem.mapToItem(null, 0, 0).y
                keyClick(at > button.mapToItem(null, 0, 0).y ? Qt.Key_Up : Qt.Key_Down)
            }
            verify(button.activeFocus, "the button takes the focus with the arrows")
            keyClick(Qt.Key_Return)
            compare(Nav.tab, AppTab.settings)
            tryCompare(SettingsHolder, "currentName", "addons", 3000)

            Nav.reset(AppTab.search)
            var query = null
            tryVerify(function() { query = findChild(m.screen, "queryLine"); return query !== null && query.visible }, 3000)
            var keyA = null
            tryVerify(function() { keyA = findChild(m.screen, "key-a"); return keyA !== null && keyA.visible }, 3000)
            for (i = 0; i < 4 && !keyA.activeFocus; ++i) keyClick(Qt.Key_Down)
            verify(keyA.activeFocus, "the keyboard takes the focus with Down")
            keyClick(Qt.Key_D); keyClick(Qt.Key_U); keyClick(Qt.Key_N); keyClick(Qt.Key_E)
            tryCompare(query, "text", "dune", 2000)
            verify(query.active, "the caret blinks while the keyboard has the focus")
            for (i = 0; i < 4 && query.active; ++i) keyClick(Qt.Key_Up)
            verify(!query.active, "the focus went up to the top menu")
            var search = idleCpu()
            console.log("idle over 10 s: search with a query " + search.toFixed(0) + " ms")
            verify(search <= floor * 1.2 + 100, "the search tab is busy at idle: " + search + " ms against " + floor)
            Nav.reset(AppTab.home)
            post("home", [])
        }

        function test_search() {
            post("home", stage.homeRows())
            Nav.reset(AppTab.search)
            var w = open(searchScreen)
            var page = w.loader.item
            compare(page.model.body, "recommendations")
            compare(page.model.titleLabel, "Recommended Movies")
            shoot(w, "search-blank")
            page.model.set("dune")
            tryCompare(page.model, "body", "results", 3000)
            compare(page.model.suggestions.length, 5)
            shoot(w, "search-results", 800)
            page.model.set("zzz")
            tryCompare(page.model, "body", "noMatches", 3000)
            shoot(w, "search-no-matches")
            page.model.clear()
            post("home", [])
        }

        function test_filter_panels() {
            Nav.reset(AppTab.search)
            var w = open(searchScreen)
            var page = w.loader.item
            var panels = ["genre", "sort", "rating", "year", "age", "language"]
            page.model.filters.type = 0
            for (var i = 0; i < panels.length; ++i) {
                page.model.bar.toggle(panels[i])
                shoot(w, "discover-panel-" + panels[i], 400)
            }
            tryVerify(function() { return page.onScreen }, 1000, "the search tab is on screen")
            verify(page.model.onBack(), "Back closes the open panel")
            compare(page.model.bar.openPanel, "")
            verify(!page.model.onBack())
        }

        function test_feed() {
            Nav.reset(AppTab.search)
            var w = open(searchScreen)
            var page = w.loader.item
            page.model.filters.type = 2 // Anime: the feed without a filter
            compare(page.model.body, "feed")
            compare(page.model.titleLabel, "Anime")
            tryCompare(page.model.feed, "state", "grid", 3000)
            // The first page is too short for this window: the second follows by itself.
            tryCompare(page.model.feed.items, "count", 36, 3000)
            shoot(w, "discover-feed", 800)
        }

        function test_library() {
            post("library", [])
            Nav.reset(AppTab.library)
            var w = open(libraryScreen)
            var page = w.loader.item
            compare(page.model.body, "welcome")
            shoot(w, "library-empty")
            post("library", stage.titles("tt6", 9).concat(stage.titles("tt7", 5, "series")))
            post("downloads", [{ status: "downloading" }, { status: "done" }])
            post("debrid", [{ id: "realdebrid" }])
            tryCompare(page.model, "body", "grid")
            compare(page.model.countText, "14 saved")
            shoot(w, "library-filled", 800)
            page.model.openSearch()
            page.model.set("title 1")
            compare(page.model.countText, "2 of 14")
            shoot(w, "library-searching", 600)
            page.model.closeSearch()
            post("library", [])
            post("downloads", [])
            post("debrid", [])
        }

        function test_folder() {
            var w = open(folderScreen)
            var page = w.loader.item
            tryVerify(function() { return page.model.answered }, 3000)
            compare(page.model.countText, "8 titles")
            verify(page.model.mixed)
            shoot(w, "collection-folder", 900)
        }

        function test_anime() {
            Nav.reset(AppTab.anime)
            var w = open(animeScreen)
            var page = w.loader.item
            tryCompare(page.model.rows, "count", 13)
            tryVerify(function() { return !page.model.rows.at(12).loading }, 5000)
            shoot(w, "anime", 900)
            page.model.filters.type = 3
            verify(page.model.showFeed)
            tryCompare(page.model.feed, "state", "grid", 3000)
            shoot(w, "anime-feed", 800)
        }
    }
}
