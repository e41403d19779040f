import QtQuick
import QtTest
import Vantrel

// The PC games screens against the fake core, by keys: the library's invitation, loading and
// empty lines, recent row, search, chips, sort and remembered choices over 200 games of four
// stores; a game page's buttons for each state, its commands, busy Play, failures, the install
// dialog, the uninstall question and the notices; the queue's groups, lines and buttons.
// Escape is Back. The functions run in the order of their names and share the process's one
// PC games store, whose state each posts anew.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content } } }
    // The whole interface, for what needs the page stack or the on-screen keyboard.
    Component { id: rootWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        UiScale { anchors.fill: parent; AppRoot { anchors.fill: parent } } } }
    Component { id: libraryScreen; PcGamesScreen {} }
    Component { id: gameScreen; PcGameScreen {} }
    Component { id: downloadsScreen; PcDownloadsScreen {} }

    readonly property var storeNames: ({ epic: "Epic Games", gog: "GOG", amazon: "Amazon Games", steam: "Steam" })
    function store(id, extra) {
        var s = { id: id, name: storeNames[id], signedIn: true, refreshing: false }
        for (var k in (extra || {})) s[k] = extra[k]
        return s
    }
    function game(storeId, id, title, extra) {
        var g = { store: storeId, id: id, title: title, installed: false }
        for (var k in (extra || {})) g[k] = extra[k]
        return g
    }
    function job(storeId, id, status, extra) {
        var j = { store: storeId, id: id, title: "Job " + id, status: status, action: "install" }
        for (var k in (extra || {})) j[k] = extra[k]
        return j
    }
    // 200 games over the four stores: every third installed, every seventh of those with an
    // update, one playing, twelve played lately, and two open jobs.
    function library200() {
        var ids = ["epic", "gog", "amazon", "steam"]
        var games = []
        for (var i = 0; i < 200; ++i) {
            var s = ids[i % 4]
            var extra = { installed: i % 3 === 0, updateAvailable: i % 21 === 0, playing: i === 9,
                          lastPlayed: i < 12 ? 1000 + i : 0, minutesPlayed: i * 7 }
            games.push(game(s, "g" + i, "Game " + (i < 10 ? "00" : i < 100 ? "0" : "") + i, extra))
        }
        games.push(game("epic", "zelos", "Quest of Zelos", { installed: true }))
        return { stores: ids.map(function(id) { return store(id) }), games: games, installDir: "/games",
                 downloads: [job("gog", "g1", "running", { percent: 42.4 }), job("amazon", "g2", "queued"),
                             job("steam", "g3", "done")] }
    }

    SignalSpy { id: loginSpy; target: PcGamesStore; signalName: "logins" }
    SignalSpy { id: errorSpy; target: PcGamesStore; signalName: "gameErrors" }

    TestCase {
        name: "PcGames"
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
        function script(replies) { core("fake.script", { replies: replies }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function lastArgs(name) { return core("fake.stats", {}).lastArgs[name] }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        function openPage(storeId, id) {
            Nav.push(Nav.route(RouteKind.pcGame, { store: storeId, id: id }))
            return open(gameScreen)
        }
        function cleanup() { while (Nav.pop()) {} }
        function find(w, name) { return findChild(w.contentItem, name) }
        function focusedItem(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i
            return null
        }
        function focusedName(w) { var i = focusedItem(w); return i ? i.objectName : "" }
        // The name of the focused control's nearest ancestor whose name starts so.
        function focusedWithin(w, prefix) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName.indexOf(prefix) === 0) return i.objectName
            return ""
        }
        function ringShows(w) {
            var item = focusedItem(w)
            return item !== null && item.ringShown === true
        }
        function waitFocus(w, name) {
            tryVerify(function() { return focusedName(w) === name }, 3000,
                      "focus on " + name + ", not " + focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, name + " shows the ring")
        }
        // Presses the key until the focus is on the named control; false when it never got there.
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w) !== name; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w) === name
        }
        // Up or down into the filter bar, then across to the named control.
        function toFilter(w, name) {
            for (var n = 0; n < 4 && focusedWithin(w, "pcFilterBar") === ""; ++n) {
                var key = find(w, "pcFilterBar").mapToItem(null, 0, 0).y > w.activeFocusItem.mapToItem(null, 0, 0).y
                          ? Qt.Key_Down : Qt.Key_Up
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return pressUntil(w, Qt.Key_Left, name, 8) || pressUntil(w, Qt.Key_Right, name, 8)
        }
        function shoot(w, name) {
            wait(400)
            grabImage(w.contentItem).save(screensDir + "/" + name + ".png")
        }
        function type(text) { for (var i = 0; i < text.length; ++i) keyClick(text[i]) }
        function erase(count) { for (var i = 0; i < count; ++i) keyClick(Qt.Key_Backspace) }
        function buttonNames(w) {
            var row = find(w, "pcButtons")
            var out = []
            var flow = row.children[0]
            for (var i = 0; i < flow.children.length; ++i) {
                var b = flow.children[i]
                if (b.objectName.indexOf("pcAction_") === 0 && b.visible) out.push(b.objectName.substring(9))
            }
            return out.join(",")
        }

        // ---- the store, as the stores screens read it -------------------------------------

        function test_a0_the_store_in_qml() {
            post("pcgames", { stores: [store("steam"), store("gog", { signedIn: false })], installDir: "/g",
                              toolDownloading: "aurelia", downloads: [job("steam", "x", "paused")] })
            tryCompare(PcGamesStore, "installDir", "/g")
            compare(PcGamesStore.stores.length, 2)
            compare(PcGamesStore.stores[0].label, "Steam")
            verify(!PcGamesStore.stores[1].signedIn)
            compare(PcGamesStore.toolDownloading, "aurelia")
            compare(PcGamesStore.activeDownloads, 1)
            post("pcgames", { stores: "broken" })
            wait(100)
            compare(PcGamesStore.installDir, "/g", "a broken state is refused")
            post("pcgamesLogin", { event: "qr", url: "https://s.team/q/1" })
            tryCompare(loginSpy, "count", 1)
            compare(loginSpy.signalArguments[0][0].url, "https://s.team/q/1")
            post("pcgameEnded", { store: "steam", id: "x", error: null })
            post("pcgameEnded", { store: "steam", id: "x", error: "exit 2" })
            tryCompare(errorSpy, "count", 1)
            compare(errorSpy.signalArguments[0][0], "exit 2")
        }

        // ---- the library ------------------------------------------------------------------

        function test_a1_invitation_without_a_store() {
            post("pcgames", {})
            var w = open(libraryScreen)
            waitFocus(w, "pcSignIn")
            verify(find(w, "pcInvitation").visible)
            verify(!find(w, "pcRefresh").visible, "no refresh without a store")
            verify(find(w, "pcStores").primary, "Stores is the primary button")
            verify(!find(w, "pcSummary").visible)
            compare(find(w, "pcDownloads").title, "Downloads")
            // Up reaches the top bar, where Stores follows Back and Downloads.
            verify(pressUntil(w, Qt.Key_Up, "pcBack", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcStores", 2), focusedName(w))
        }

        function test_a2_loading_then_no_match() {
            post("pcgames", { stores: [store("gog", { refreshing: true })] })
            var w = open(libraryScreen)
            tryCompare(find(w, "pcEmpty"), "text", "Loading your games…")
            compare(find(w, "pcRefresh").title, "Refreshing…")
            waitFocus(w, "pcBack")
            post("pcgames", { stores: [store("gog")], games: [game("gog", "a", "Arden")] })
            tryCompare(find(w, "pcSummary"), "text", "1 games · 0 installed · GOG")
            verify(!find(w, "pcEmpty").visible, "one game shows the grid")
            verify(toFilter(w, "pcSearch"), focusedName(w))
            type("xyz")
            tryCompare(find(w, "pcEmpty"), "text", "No games match.")
            erase(3)
            tryCompare(screenOf(w).grid, "count", 1)
            // Refresh goes to the core without waiting.
            var before = calls(Cmd.pcgames_refresh)
            verify(pressUntil(w, Qt.Key_Up, "pcBack", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcRefresh", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_refresh) === before + 1 })
        }
        function screenOf(w) { return w.loader.item }
        // The PC library as the Games tab opens it, in the whole interface.
        function openProgram() {
            var w = createTemporaryObject(rootWindow, stage)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000, "the window takes the keys")
            Nav.push(Nav.route(RouteKind.games, { section: "windows" }))
            tryVerify(function() { return find(w, "pcGamesScreen") !== null }, 5000, "the library shows")
            return w
        }

        function test_a3_grid_by_keys_opens_a_page() {
            post("pcgames", library200())
            var w = open(libraryScreen)
            var s = screenOf(w)
            tryCompare(find(w, "pcSummary"), "text", "201 games · 68 installed · Epic Games, GOG, Amazon Games, Steam")
            compare(find(w, "pcDownloads").title, "Downloads · 2")
            tryCompare(s.grid, "count", 201)
            // The recently played row comes first, latest first.
            waitFocus(w, "pcRecent_steam:g11")
            verify(pressUntil(w, Qt.Key_Right, "pcRecent_amazon:g10", 1), focusedName(w))
            verify(toFilter(w, "pcSearch"), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "pcCard_epic:g0", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcCard_gog:g1", 1), focusedName(w))
            var card = focusedItem(w)
            compare(findChild(card, "jobLine").text, "Installing 42%")
            shoot(w, "pcgames-library")
            keyClick(Qt.Key_Return)
            compare(Nav.top.identity, "pc game gog g1")
        }

        function test_a4_search_chips_and_sort_hide_the_recent_row() {
            post("pcgames", library200())
            var w = open(libraryScreen)
            var s = screenOf(w)
            var recent = find(w, "pcRecentRow")
            tryCompare(s.grid, "count", 201)
            tryVerify(function() { return recent.parent.parent.visible })
            verify(toFilter(w, "pcSearch"), focusedName(w))
            type("ZEL")
            tryCompare(s.grid, "count", 1)
            tryVerify(function() { return !recent.parent.parent.visible }, 1000, "a search hides the row")
            tryVerify(function() { return find(w, "pcCard_epic:zelos") !== null })
            erase(3)
            tryCompare(s.grid, "count", 201)
            tryVerify(function() { return recent.parent.parent.visible })
            // The Steam chip, then All, then Installed.
            verify(pressUntil(w, Qt.Key_Right, "pcChip_steam", 5), focusedName(w))
            keyClick(Qt.Key_Return)
            tryCompare(s.grid, "count", 50)
            verify(!recent.parent.parent.visible, "a store chip hides the row")
            verify(find(w, "pcChip_steam").selected)
            verify(pressUntil(w, Qt.Key_Left, "pcChip_all", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            tryCompare(s.grid, "count", 201)
            verify(pressUntil(w, Qt.Key_Right, "pcChipInstalled", 6), focusedName(w))
            keyClick(Qt.Key_Return)
            tryCompare(s.grid, "count", 68)
            verify(!recent.parent.parent.visible, "Installed hides the row")
            keyClick(Qt.Key_Return)
            tryCompare(s.grid, "count", 201)
            // The sort cycle: three presses come back to A–Z.
            verify(pressUntil(w, Qt.Key_Right, "pcSort", 1), focusedName(w))
            var sort = find(w, "pcSort")
            compare(sort.title, "A–Z")
            keyClick(Qt.Key_Return)
            tryCompare(sort, "title", "Installed first")
            keyClick(Qt.Key_Return)
            tryCompare(sort, "title", "Recently played")
            keyClick(Qt.Key_Return)
            tryCompare(sort, "title", "A–Z")
        }

        function test_a5_choices_remembered_search_not() {
            post("pcgames", library200())
            var w = open(libraryScreen)
            var s = screenOf(w)
            tryCompare(s.grid, "count", 201)
            verify(toFilter(w, "pcSearch"), focusedName(w))
            type("1")
            verify(pressUntil(w, Qt.Key_Right, "pcChip_gog", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            verify(pressUntil(w, Qt.Key_Right, "pcSort", 5), focusedName(w))
            keyClick(Qt.Key_Return)
            tryCompare(find(w, "pcSort"), "title", "Installed first")
            w.destroy()
            wait(50)

            var again = open(libraryScreen)
            var s2 = screenOf(again)
            compare(s2.model.search, "")
            compare(find(again, "pcSearch").text, "")
            compare(s2.model.filter, "gog")
            compare(find(again, "pcSort").title, "Installed first")
            tryCompare(s2.grid, "count", 50)
            // Back to the defaults for the tests after, by keys.
            verify(toFilter(again, "pcChip_all"), focusedName(again))
            keyClick(Qt.Key_Return)
            verify(pressUntil(again, Qt.Key_Right, "pcSort", 6), focusedName(again))
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            tryCompare(find(again, "pcSort"), "title", "A–Z")
        }

        function test_a6_outside_text_is_plain() {
            var title = "<b>Bold</b> <img src=\"http://127.0.0.1:" + strayPort + "/x.png\">"
            post("pcgames", { stores: [store("epic")], games: [game("epic", "x", title, { lastPlayed: 5 })],
                              downloads: [job("epic", "x", "failed", { title: title, error: title })] })
            var w = open(libraryScreen)
            tryVerify(function() { return find(w, "pcCard_epic:x") !== null })
            w.destroy()
            var page = openPage("epic", "x")
            tryCompare(find(page, "pcGameTitle"), "text", title)
            page.destroy()
            var q = open(downloadsScreen)
            tryCompare(find(q, "pcJobError"), "text", title)
            wait(300)
            compare(strayRequests, 0, "nothing fetched the address inside the title")
        }

        // The on-screen keyboard of the search keeps the focus while the grid filters behind it.
        function test_a7_search_keyboard_keeps_the_focus() {
            post("pcgames", library200())
            var w = openProgram()
            var grid = find(w, "pcGrid")
            tryCompare(grid, "count", 201)
            waitFocus(w, "pcRecent_steam:g11")
            verify(toFilter(w, "pcSearch"), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "key-q")
            keyClick(Qt.Key_Return)
            tryCompare(grid, "count", 1)
            compare(find(w, "pcSearch").text, "q")
            wait(300)
            waitFocus(w, "key-q")
            verify(pressUntil(w, Qt.Key_Down, "key-a", 1), focusedName(w))
            waitFocus(w, "key-a")
            keyClick(Qt.Key_Return)
            tryCompare(grid, "count", 0)
            wait(300)
            waitFocus(w, "key-a")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.contentItem, "key-done") === null }, 3000)
            tryVerify(function() { return focusedName(w) === "pcSearch" }, 3000, focusedName(w))
        }

        // Back from a game's page gives the focus back to the game opened.
        function test_a8_back_returns_to_the_game_opened() {
            post("pcgames", library200())
            var w = openProgram()
            tryCompare(find(w, "pcGrid"), "count", 201)
            waitFocus(w, "pcRecent_steam:g11")
            verify(toFilter(w, "pcSearch"), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "pcCard_epic:g0", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcCard_gog:g1", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcCard_amazon:g2", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcCard_steam:g3", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcGameScreen") !== null }, 5000)
            waitFocus(w, "pcAction_play")
            // The launch of another game moves the recently played row meanwhile.
            var state = library200()
            state.games[20].lastPlayed = 5000
            post("pcgames", state)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top.identity === "games windows" }, 3000)
            wait(300)
            waitFocus(w, "pcCard_steam:g3")
        }

        // The focused card of the first column, and of the recently played row, grows with its
        // ring whole: no clipping item around it cuts it. A long title takes its two lines.
        function test_a9_rings_whole_and_titles_on_two_lines() {
            var longTitle = "An Extraordinarily Long Adventure of a Game Whose Name Never Seems to End"
            post("pcgames", { stores: [store("epic")],
                              games: [game("epic", "a", longTitle, { lastPlayed: 9 }), game("epic", "b", "Brine")] })
            var w = open(libraryScreen)
            waitFocus(w, "pcRecent_epic:a")
            verify(toFilter(w, "pcSearch"), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "pcCard_epic:a", 1), focusedName(w))
            waitFocus(w, "pcCard_epic:a")
            var card = focusedItem(w)
            tryVerify(function() { return card.scale > 1.05 }, 2000, "the focused card grows")
            var clipper = card.parent
            while (clipper && !clipper.clip) clipper = clipper.parent
            verify(clipper !== null)
            var at = card.mapToItem(clipper, 0, 0)
            verify(at.x >= 0 && at.y >= 0, "the ring's left and top edges show: " + at.x + ", " + at.y)
            var title = findChild(card, "pcCardTitle")
            compare(title.text, longTitle)
            compare(title.lineCount, 2)
            verify(title.truncated, "cut with an ellipsis after the second line")

            verify(pressUntil(w, Qt.Key_Up, "pcSearch", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "pcRecent_epic:a", 1), focusedName(w))
            var wide = focusedItem(w)
            tryVerify(function() { return wide.scale > 1.04 }, 2000)
            clipper = wide.parent
            while (clipper && !clipper.clip) clipper = clipper.parent
            at = wide.mapToItem(clipper, 0, 0)
            verify(at.x >= 0 && at.y >= 0, "the wide card's ring shows whole: " + at.x + ", " + at.y)
        }

        // ---- a game's page ------------------------------------------------------------

        function pageState(g, j, extra) {
            var s = { stores: [store("epic")], games: [game("epic", "g", "Glade", g)], installDir: "/games",
                      downloads: j ? [job("epic", "g", j.status, j)] : [] }
            for (var k in (extra || {})) s[k] = extra[k]
            return s
        }

        function test_b1_buttons_follow_the_game_and_its_job() {
            var url = "https://store.epicgames.com/p/glade"
            post("pcgames", pageState({ installed: true, updateAvailable: true, storeUrl: url }))
            var w = openPage("epic", "g")
            var cases = [
                { g: { installed: true, updateAvailable: true, storeUrl: url }, buttons: "play,update,repair,uninstall,store" },
                { g: { installed: true, playing: true, updateAvailable: true }, buttons: "stop,update" },
                { g: { storeUrl: url }, buttons: "install,store" },
                { g: { storeUrl: "file:///etc/passwd" }, buttons: "install" },
                { g: {}, j: { status: "queued" }, buttons: "remove,downloads" },
                { g: { installed: true }, j: { status: "running", percent: 42.5, speed: 11.8, eta: "00:04:10", downloaded: "1.2 GB" },
                  buttons: "pause,cancel,downloads", line: "Installing  ·  42.5%  ·  1.2 GB  ·  11.8 MB/s  ·  ETA 00:04:10" },
                { g: {}, j: { status: "paused", percent: 42.5, speed: 11.8, eta: "00:04:10" }, buttons: "resume,cancel,downloads",
                  line: "Paused  ·  42.5%  ·  11.8 MB/s  ·  ETA 00:04:10" },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                post("pcgames", pageState(c.g, c.j))
                tryVerify(function() { return buttonNames(w) === c.buttons }, 2000,
                          c.buttons + ", not " + buttonNames(w))
                var first = c.buttons.split(",")[0]
                waitFocus(w, "pcAction_" + first)
                if (c.line) compare(find(w, "pcProgressLine").text, c.line)
                if (i === 5) shoot(w, "pcgames-page-running")
            }
        }

        function test_b2_play_waits_and_a_failure_shows() {
            script({ [Cmd.pcgames_launch]: [] }) // never answers: the page stays busy
            post("pcgames", pageState({ installed: true }))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_play")
            var before = calls(Cmd.pcgames_launch)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_launch) === before + 1 })
            tryVerify(function() { return screenOf(w).model.busy })
            keyClick(Qt.Key_Return)
            wait(200)
            compare(calls(Cmd.pcgames_launch), before + 1, "Play does nothing while the launch runs")
            compare(JSON.stringify(lastArgs(Cmd.pcgames_launch)), JSON.stringify({ id: "g", store: "epic" }))
            w.destroy()
            wait(50)
            cleanup()

            script({ [Cmd.pcgames_launch]: { ok: false, e: "Install the game first" } })
            var again = openPage("epic", "g")
            waitFocus(again, "pcAction_play")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(again, "pcNoticeDialog") !== null })
            waitFocus(again, "pcDialogConfirm")
            compare(find(again, "pcDialogBody").text, "Install the game first")
            verify(!screenOf(again).model.busy)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(again, "pcNoticeDialog") === null })
            waitFocus(again, "pcAction_play")
        }

        function test_b3_install_dialog_sizes_and_folder() {
            script({ [Cmd.pcgames_installInfo]: { ok: true, v: { downloadSize: 1073741824, diskSize: 2147483648, dir: "/mnt/games" } },
                     [Cmd.pcgames_install]: { ok: true, v: null } })
            post("pcgames", pageState({}))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_install")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcInstallDialog") !== null })
            waitFocus(w, "pcInstallConfirm")
            tryCompare(find(w, "pcDownloadSize"), "text", "Download size: 1.0 GB")
            compare(find(w, "pcDiskSize").text, "Install size: 2.0 GB")
            compare(find(w, "pcFolder").text, "/mnt/games")
            shoot(w, "pcgames-install-dialog")
            verify(pressUntil(w, Qt.Key_Left, "pcInstallCancel", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "pcChangeFolder", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "pcInstallConfirm", 2), focusedName(w))
            var before = calls(Cmd.pcgames_install)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_install) === before + 1 })
            compare(lastArgs(Cmd.pcgames_install).path, "/mnt/games")
            tryVerify(function() { return find(w, "pcInstallDialog") === null })

            // The size query fails: the line says why, the sizes read "—", Install still works.
            script({ [Cmd.pcgames_installInfo]: { ok: false, e: "legendary said no" } })
            waitFocus(w, "pcAction_install")
            keyClick(Qt.Key_Return)
            tryCompare(find(w, "pcSizeError"), "text", "Couldn't read the install size: legendary said no")
            compare(find(w, "pcDownloadSize").text, "Download size: —")
            compare(find(w, "pcFolder").text, "/games")
            // Back closes it with nothing sent.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "pcInstallDialog") === null })
            compare(calls(Cmd.pcgames_install), before + 1)
            waitFocus(w, "pcAction_install")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pcInstallConfirm")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_install) === before + 2 })
            compare(lastArgs(Cmd.pcgames_install).path, "/games")
        }

        function test_b4_uninstall_asks_first() {
            script({ [Cmd.pcgames_uninstall]: { ok: true, v: null } })
            post("pcgames", pageState({ installed: true }))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_play")
            verify(pressUntil(w, Qt.Key_Right, "pcAction_uninstall", 3), focusedName(w))
            var before = calls(Cmd.pcgames_uninstall)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcConfirmDialog") !== null })
            waitFocus(w, "pcDialogCancel")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcConfirmDialog") === null })
            waitFocus(w, "pcAction_uninstall")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pcDialogCancel")
            verify(pressUntil(w, Qt.Key_Right, "pcDialogConfirm", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_uninstall) === before + 1 })
        }

        function test_b5_ended_game_and_a_game_that_leaves() {
            post("pcgames", pageState({ installed: true }))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_play")
            post("pcgameEnded", { store: "gog", id: "other", error: "The game's tool exited with code 3" })
            tryVerify(function() { return find(w, "pcNoticeDialog") !== null })
            compare(find(w, "pcDialogBody").text, "The game's tool exited with code 3")
            waitFocus(w, "pcDialogConfirm")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "pcNoticeDialog") === null })
            post("pcgames", { stores: [store("epic")], games: [] })
            tryVerify(function() { return find(w, "pcGameGone").visible })
            waitFocus(w, "pcGoneBack")
        }

        // Stop answered: the game's processes are gone, so the page offers Play at once, with the
        // focus kept on the button's place; a game that closes right after Play says so.
        function test_b7_stop_ends_playing_now_and_a_quick_end_is_said() {
            script({ [Cmd.pcgames_stop]: { ok: true, v: null }, [Cmd.pcgames_launch]: { ok: true, v: null } })
            post("pcgames", pageState({ installed: true, playing: true }))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_stop")
            compare(find(w, "pcInfoLine").text, "Playing now")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pcAction_play")
            compare(find(w, "pcInfoLine").text, "Not played yet")
            // The core's watch hasn't posted yet: its state still says playing; the page doesn't.
            post("pcgames", pageState({ installed: true, playing: true, developer: "Fen" }))
            tryCompare(find(w, "pcInfoLine"), "text", "Fen  ·  Not played yet")
            waitFocus(w, "pcAction_play")
            post("pcgames", pageState({ installed: true, lastPlayed: 7 }))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return lastArgs(Cmd.pcgames_launch) !== undefined && !screenOf(w).model.busy })
            post("pcgameEnded", { store: "epic", id: "g", error: null })
            tryCompare(find(w, "pcProblem"), "text",
                       "The game closed right after it started. If no window opened, try Verify and repair.")
            verify(find(w, "pcProblem").visible)
            waitFocus(w, "pcAction_play")
        }

        // ---- the queue ---------------------------------------------------------------

        function test_c1_empty_queue() {
            post("pcgames", { stores: [store("epic")], downloads: [] })
            var w = open(downloadsScreen)
            waitFocus(w, "pcQueueBack")
            verify(find(w, "pcNothing").visible)
            verify(!find(w, "pcClearList").visible)
        }

        function test_c2_finished_jobs_and_try_again() {
            post("pcgames", { stores: [store("epic")],
                              downloads: [job("epic", "d", "done"), job("epic", "f", "failed", { action: "repair", error: "disk full" })] })
            var w = open(downloadsScreen)
            tryVerify(function() { return find(w, "pcClearList").visible })
            tryVerify(function() { return focusedWithin(w, "pcJob_") === "pcJob_job:epic:d:0" })
            tryVerify(function() { return ringShows(w) })
            var done = find(w, "pcJob_job:epic:d:0")
            verify(findChild(done, "pcJobAction_clear") !== null)
            verify(findChild(done, "pcJobAction_retry") === null)
            compare(findChild(done, "pcJobStatus").text, "Completed · installing")
            // Down to the failed row's picture, Right to Try again: one command.
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedWithin(w, "pcJob_") === "pcJob_job:epic:f:0" })
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_retry", 1), focusedName(w))
            var repairs = calls(Cmd.pcgames_repair), clears = calls(Cmd.pcgames_clearDownloads)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_repair) === repairs + 1 })
            wait(100)
            compare(calls(Cmd.pcgames_clearDownloads), clears, "Try again sends its action alone")
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_clear", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_clearDownloads) === clears + 1 })
            compare(JSON.stringify(lastArgs(Cmd.pcgames_clearDownloads)), JSON.stringify({ id: "f", store: "epic" }))
            verify(pressUntil(w, Qt.Key_Up, "pcClearList", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_clearDownloads) === clears + 2 })
            compare(JSON.stringify(lastArgs(Cmd.pcgames_clearDownloads)), "{}")
        }

        // Pause turns into Resume under the focus as the job moves to "Queued"; Try again keeps
        // the focus on its row.
        function test_c4_the_focus_stays_in_place() {
            var down = { percent: 42.5, downloaded: "1.2 GB" }
            post("pcgames", { stores: [store("epic")], downloads: [job("epic", "r", "running", down)] })
            var w = open(downloadsScreen)
            tryVerify(function() { return focusedWithin(w, "pcJob_") === "pcJob_job:epic:r:0" })
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_pause", 1), focusedName(w))
            var pauses = calls(Cmd.pcgames_pause)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_pause) === pauses + 1 })
            post("pcgames", { stores: [store("epic")], downloads: [job("epic", "r", "paused", down)] })
            waitFocus(w, "pcJobAction_resume")
            compare(focusedWithin(w, "pcJob_"), "pcJob_job:epic:r:0")

            // Try again: the job comes back queued; the focus stays on its row.
            post("pcgames", { stores: [store("epic")],
                              downloads: [job("epic", "d", "done"), job("epic", "f", "failed", { error: "disk full" })] })
            tryVerify(function() { return find(w, "pcJob_job:epic:f:0") !== null })
            var failed = find(w, "pcJob_job:epic:f:0")
            findChild(failed, "pcJobPicture").forceActiveFocus()
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_retry", 1), focusedName(w))
            var installs = calls(Cmd.pcgames_install)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_install) === installs + 1 })
            post("pcgames", { stores: [store("epic")],
                              downloads: [job("epic", "d", "done"), job("epic", "f", "queued")] })
            waitFocus(w, "pcJobAction_remove")
            compare(focusedWithin(w, "pcJob_"), "pcJob_job:epic:f:0")
        }

        // Cancel on a started install asks first, on the queue and on the game's page; keeping
        // it going gives the focus back to Cancel.
        function test_c5_cancel_asks_first() {
            script({ [Cmd.pcgames_cancel]: { ok: true, v: null } })
            post("pcgames", { stores: [store("epic")], games: [game("epic", "r", "Glade")],
                              downloads: [job("epic", "r", "running", { percent: 12 })] })
            var w = open(downloadsScreen)
            tryVerify(function() { return focusedWithin(w, "pcJob_") === "pcJob_job:epic:r:0" })
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_cancel", 2), focusedName(w))
            var cancels = calls(Cmd.pcgames_cancel)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcConfirmDialog") !== null })
            waitFocus(w, "pcDialogCancel")
            compare(find(w, "pcDialogCancel").title, "Keep going")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pcConfirmDialog") === null })
            waitFocus(w, "pcJobAction_cancel")
            compare(calls(Cmd.pcgames_cancel), cancels, "kept going: nothing cancelled")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pcDialogCancel")
            verify(pressUntil(w, Qt.Key_Right, "pcDialogConfirm", 1), focusedName(w))
            compare(find(w, "pcDialogConfirm").title, "Cancel the install")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_cancel) === cancels + 1 })
            w.destroy()

            var page = openPage("epic", "r")
            waitFocus(page, "pcAction_pause")
            verify(pressUntil(page, Qt.Key_Right, "pcAction_cancel", 1), focusedName(page))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(page, "pcConfirmDialog") !== null })
            waitFocus(page, "pcDialogCancel")
            verify(pressUntil(page, Qt.Key_Right, "pcDialogConfirm", 1), focusedName(page))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_cancel) === cancels + 2 })
            waitFocus(page, "pcAction_cancel")
        }

        // A failed install is said on the game's page in plain words; a card without box art
        // shows the game's name inside it.
        function test_b6_a_failed_install_on_the_page_and_a_card_without_art() {
            post("pcgames", pageState({}, { status: "failed", error: "[DLManager] ERROR: disk full" }))
            var w = openPage("epic", "g")
            waitFocus(w, "pcAction_install")
            tryCompare(find(w, "pcProblem"), "text", "The install failed: Disk full")
            verify(find(w, "pcProblem").visible)
            w.destroy()
            cleanup()
            var lib = open(libraryScreen)
            tryVerify(function() { return find(lib, "pcCard_epic:g") !== null })
            var name = findChild(find(lib, "pcCard_epic:g"), "pcCardName")
            verify(name.visible)
            compare(name.text, "Glade")
        }

        function test_c3_every_status_in_its_group() {
            post("pcgames", { stores: [store("epic")], games: [],
                              downloads: [job("epic", "s", "stopped"), job("epic", "p", "paused"),
                                          job("epic", "r", "running", { percent: 42.5 }), job("epic", "q", "queued")] })
            var w = open(downloadsScreen)
            var list = screenOf(w).list
            tryCompare(list, "count", 7)
            var order = []
            for (var i = 0; i < list.model.count; ++i) {
                var e = list.model.at(i)
                order.push(e.kind === "heading" ? e.title : e.id)
            }
            compare(order.join(" "), "Downloading r Queued p q Completed s")
            tryVerify(function() { return focusedWithin(w, "pcJob_") === "pcJob_job:epic:r:0" })
            compare(findChild(find(w, "pcJob_job:epic:p:0"), "pcJobStatus").text, "Paused · installing")
            compare(findChild(find(w, "pcJob_job:epic:s:0"), "pcJobStatus").text, "stopped · installing")
            verify(findChild(find(w, "pcJob_job:epic:q:0"), "pcJobAction_remove") !== null)
            shoot(w, "pcgames-downloads")
            // Pause from the running row, then its picture opens the game's page, gone or not.
            verify(pressUntil(w, Qt.Key_Right, "pcJobAction_pause", 1), focusedName(w))
            var pauses = calls(Cmd.pcgames_pause)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_pause) === pauses + 1 })
            verify(pressUntil(w, Qt.Key_Left, "pcJobPicture", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            compare(Nav.top.identity, "pc game epic r")
        }
    }
}
