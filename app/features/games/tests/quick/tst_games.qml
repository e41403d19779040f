import QtQuick
import QtTest
import Vantrel

// The Games tab and the retro section against the fake core, by keys: the two cards, the views
// the state chooses, the home's rows and first focus, the library's rail, search and sort, and
// every dialog (game, load game, no save, ROM folders, play time, profile) opened and closed by
// the keys, Escape being Back. The functions run in the order of their names, and share the
// process's one retro store and its remembered view.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: zoneWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: GameZoneScreen {} } } }
    Component { id: mainWindow; Window { width: 1920; height: 1080; visible: true; color: VT.bg
        UiScale { anchors.fill: parent; MainScreen { anchors.fill: parent } } } }
    Component { id: retroWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: RetroScreen { route: win.route } } } }

    Component { id: bigRetroWindow; Window { id: bigWin; width: 1920; height: 1080; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: RetroScreen { route: bigWin.route } } } }

    readonly property real hour: 3600000
    function g(id, title, system, systemName, extra) {
        var o = { id: id, title: title, system: system, systemName: systemName }
        for (var k in (extra || {})) o[k] = extra[k]
        return o
    }
    function library(extra) {
        var now = Date.now()
        var games = [g("mario", "Super Mario World", "snes", "Super Nintendo (SNES)",
                       { lastPlayed: now - stage.hour, sessions: 2, seconds: 3700, year: 1990, genre: "Platform" }),
                     g("zelda", "Zelda", "snes", "Super Nintendo (SNES)", { completed: true, description: "A quest." }),
                     g("sonic", "Sonic", "genesis", "Genesis", { description: "Fast." })]
        for (var i = 1; i <= 19; ++i)
            games.push(g("gb" + i, "Pocket " + (i < 10 ? "0" : "") + i, "gb", "Game Boy", { description: "." }))
        var s = { installed: true, folders: ["/roms/one", "/roms/two"], scanning: false, games: games,
                  stats: { seconds: 3700, weekSeconds: 3700, sessions: 2, played: 8, completed: 1,
                           genres: [{ genre: "Platform", seconds: 3700 }],
                           heatmap: [[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3700,0,0,0,0],
                                     [], [], [], [], [], []],
                           recentSessions: [{ game: "mario", start: now - stage.hour, end: now - stage.hour + 59000 }] } }
        for (var k in (extra || {})) s[k] = extra[k]
        return s
    }

    TestCase {
        name: "Games"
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
        // A button of the remote, through remote input as the remote's own press goes.
        function remote(command) { RemoteInput.runByName(command, "remote") }
        function script(replies) { core("fake.script", { replies: replies }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function lastArgs(name) { return core("fake.stats", {}).lastArgs[name] }
        function show(component, props) {
            var w = createTemporaryObject(component, stage, props || {})
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        // The retro screen on a pushed "games retro" route, as the route table shows it.
        function openRetro(state) {
            if (state) post("retro", state)
            var route = Nav.route(RouteKind.games, { section: "retro" })
            Nav.push(route)
            return show(retroWindow, { route: Nav.top })
        }
        function cleanup() { while (Nav.pop()) {} }
        function focusedItem(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i
            return null
        }
        function focusedName(w) { var i = focusedItem(w); return i ? i.objectName : "" }
        function ringShows(w) {
            var item = focusedItem(w)
            return item !== null && item.ringShown === true
        }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w).indexOf(name) === 0
        }
        // Left, then Right, until the focus is on the named control.
        function pressToward(w, name) {
            return pressUntil(w, Qt.Key_Left, name, 8) || pressUntil(w, Qt.Key_Right, name, 12)
        }
        // The retro screen on its home, whatever view the last screen left: Back leaves the
        // search, then the library.
        function openHome(state) {
            var w = openRetro(state)
            var s = screenOf(w)
            tryVerify(function() { return s.model.view === "home" || s.model.view === "library" })
            for (var n = 0; n < 3 && s.model.view !== "home"; ++n) {
                waitForRendering(w.contentItem)
                keyClick(Qt.Key_Escape)
            }
            tryVerify(function() { return find(w, "retroHome") !== null })
            return w
        }
        function find(w, name) { return findChild(w.contentItem, name) }
        function screenOf(w) { return w.loader.item }
        function waitFocus(w, name) {
            tryVerify(function() { return focusedName(w).indexOf(name) === 0 }, 3000, "focus on " + name + ", not " + focusedName(w))
        }

        // Down from the tab bar enters the Games tab on Retro Games (its first card, though the
        // tab's button lies over PC Games), and after a visit on the card the user left.
        function test_0_down_from_the_tab_bar_enters_the_tab_where_it_holds_the_focus() {
            Nav.tab = AppTab.games
            var w = show(mainWindow)
            tryVerify(function() { return find(w, "gameCard_windows") !== null })
            tryVerify(function() { return Shell.topMenuFocused() })
            keyClick(Qt.Key_Down)
            waitFocus(w, "gameCard_retro")
            verify(ringShows(w))
            verify(pressUntil(w, Qt.Key_Right, "gameCard_windows", 1))
            verify(Shell.focusTopMenu())
            keyClick(Qt.Key_Down)
            waitFocus(w, "gameCard_windows")
            verify(ringShows(w))
            Nav.tab = AppTab.home
        }

        function test_1_cards_push_one_route() {
            var w = show(zoneWindow)
            verify(find(w, "gameCard_retro") !== null)
            waitFocus(w, "gameCard_retro")
            verify(focusedItem(w).ringShown)
            compare(findChild(find(w, "gameCard_retro"), "gameCardIcon").name, "gamepad")
            compare(findChild(find(w, "gameCard_windows"), "gameCardIcon").name, "desktop")
            // Each section's picture is part of the program and loads.
            tryVerify(function() { return findChild(find(w, "gameCard_retro"), "gameCardPicture").status === Image.Ready })
            tryVerify(function() { return findChild(find(w, "gameCard_windows"), "gameCardPicture").status === Image.Ready })
            verify(pressUntil(w, Qt.Key_Right, "gameCard_windows", 1))
            verify(pressUntil(w, Qt.Key_Left, "gameCard_retro", 1))
            var depth = Nav.stack.length
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            compare(Nav.stack.length, depth + 1, "one route for two presses")
            compare(Nav.top.identity, "games retro")
            compare(Nav.top.section, "retro")
        }

        function test_2_views_follow_the_state() {
            var w = openRetro({ installed: false, games: [] })
            var s = screenOf(w)
            tryVerify(function() { return find(w, "retroMissing") !== null })
            post("retro", { installed: true, folders: [], games: [] })
            tryVerify(function() { return find(w, "retroSetup") !== null })
            waitFocus(w, "setupChoose")
            post("retro", library({ folders: ["/roms"], games: [] }))
            tryVerify(function() { return find(w, "retroEmpty") !== null && find(w, "retroEmpty").visible })
            waitFocus(w, "emptyFolders")
            // "/roms" isn't on this machine: the panel says so rather than where games go.
            compare(find(w, "emptyTitle").text, "A ROM folder isn't there")
            verify(find(w, "emptyHint").text.indexOf("Vantrel can't find /roms.") === 0, find(w, "emptyHint").text)
            // Its Home button pops the route when there are no games.
            var depth = Nav.stack.length
            verify(pressUntil(w, Qt.Key_Up, "headerHome", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            compare(Nav.stack.length, depth - 1)
        }

        function test_3_home_first_then_library_remembered() {
            var w = openRetro(library())
            var s = screenOf(w)
            tryVerify(function() { return find(w, "retroHome") !== null })
            // The first focus goes to the big tile of the last game played.
            waitFocus(w, "hero:mario")
            tryVerify(function() { return ringShows(w) }, 1000, "the tile shows the ring")
            compare(find(w, "homeTitle").text, "Super Mario World")
            // Rows: Game Boy (19: 18 tiles and "See all"), Genesis, Super Nintendo, Completed.
            var rows = find(w, "homeList")
            compare(rows.count, 5)
            verify(pressUntil(w, Qt.Key_Right, "hero:library", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "sys:gb:", 2), focusedName(w))
            compare(find(w, "homeTitle").text, focusedItem(w).game.title, "the title follows the focus")
            var gbRow = find(w, "homeRow:sys:gb")
            compare(gbRow.count, 19, "18 tiles and the link")
            verify(pressUntil(w, Qt.Key_Down, "sys:genesis:sonic", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "sys:snes:", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "done:zelda", 2), focusedName(w))
            // Up to the top bar, whose buttons follow each other.
            verify(pressUntil(w, Qt.Key_Up, "home", 12), focusedName(w))
            verify(pressToward(w, "homeSettings"), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "homeFolders", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "homePlayTime", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "homeSearch", 1), focusedName(w))
            // A channel key opens the library on "All games".
            remote("channelUp")
            tryVerify(function() { return find(w, "retroLibrary") !== null })
            compare(s.model.library.tab, "all")
            waitFocus(w, "retroTile_")
            remote("channelUp")
            tryVerify(function() { return s.model.library.tab === "gb" })
            waitFocus(w, "retroTile_gb")
            keyClick(Qt.Key_Right)
            waitFocus(w, "retroTile_gb2")
            w.destroy()
            wait(50)
            cleanup()

            // The second visit starts where the first left.
            var again = openRetro()
            tryVerify(function() { return find(again, "retroLibrary") !== null })
            compare(screenOf(again).model.library.tab, "gb")
            waitFocus(again, "retroTile_gb2")
        }

        function test_4_rail_search_and_sort() {
            var w = openRetro(library())
            var s = screenOf(w)
            if (s.model.view === "home") remote("channelDown")
            tryVerify(function() { return find(w, "retroLibrary") !== null })
            waitFocus(w, "retroTile_")
            // The rail: "Recently played" (one game was played), "All games" and the systems.
            verify(pressUntil(w, Qt.Key_Left, "retroTab_", 12), focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "retroTab_recent", 6), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return s.model.library.tab === "recent" })
            waitFocus(w, "retroTile_mario")
            // Channel down on the first tab wraps to the last.
            remote("channelDown")
            tryVerify(function() { return s.model.library.tab === "snes" })
            remote("channelUp")
            tryVerify(function() { return s.model.library.tab === "recent" })
            waitFocus(w, "retroTile_mario")
            // The sort chip is not on the recent tab; on "All games" it cycles.
            verify(!find(w, "headerSort").visible)
            remote("channelUp")
            tryVerify(function() { return s.model.library.tab === "all" })
            waitFocus(w, "retroTile_mario")
            verify(pressUntil(w, Qt.Key_Up, "header", 12), focusedName(w))
            verify(pressToward(w, "headerSort"), focusedName(w))
            compare(s.model.library.sortLabel, "Sort: A–Z")
            keyClick(Qt.Key_Return)
            compare(s.model.library.sortLabel, "Sort: Recently played")
            keyClick(Qt.Key_Return); keyClick(Qt.Key_Return); keyClick(Qt.Key_Return)
            compare(s.model.library.sortLabel, "Sort: A–Z")

            // A typed letter opens the search on "All games", focus staying put.
            verify(pressUntil(w, Qt.Key_Down, "retroTile_", 3), focusedName(w))
            remote("channelUp")
            tryVerify(function() { return s.model.library.tab === "gb" })
            waitFocus(w, "retroTile_gb")
            keyClick("s")
            verify(s.model.library.searchOpen)
            compare(s.model.library.tab, "all")
            verify(focusedName(w).indexOf("retroTile_") === 0, focusedName(w))
            keyClick("n"); keyClick("e"); keyClick("s")
            // The space from the on-screen keyboard.
            remote("search")
            waitFocus(w, "key-")
            verify(pressUntil(w, Qt.Key_Up, "key-space", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            keyClick("m"); keyClick("a"); keyClick("r"); keyClick("i"); keyClick("o")
            compare(s.model.library.query, "snes mario")
            tryVerify(function() { return s.model.library.grid.count === 1 })
            compare(s.model.library.selectedId, "mario")
            compare(find(w, "retroCount").text, "1 of 22 games")
            // No match, then Backspace, then the 61st character refused.
            keyClick("q")
            tryVerify(function() { return find(w, "retroNoMatch").visible })
            compare(find(w, "noMatchTitle").text, "Nothing matches \"snes marioq\"")
            compare(find(w, "noMatchHint").text, "Try fewer letters.")
            // A real keyboard's Backspace deletes and its Space types a space, whichever key of
            // the on-screen keyboard has the focus; then Delete on the on-screen keyboard.
            keyClick(Qt.Key_Backspace)
            compare(s.model.library.query, "snes mario")
            verify(s.model.library.searchOpen, "Backspace isn't Back while there is a letter")
            keyClick(" ")
            compare(s.model.library.query, "snes mario ")
            verify(focusedName(w).indexOf("key-") === 0, focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "key-space", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "key-delete", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            compare(s.model.library.query, "snes mario")
            for (var i = s.model.library.query.length; i < 60; ++i) keyClick("x")
            compare(s.model.library.query.length, 60)
            keyClick("x")
            compare(s.model.library.query.length, 60, "the 61st character is refused")
            verify(find(w, "retroSearchColumn").activeFocus, "the keys stay on the keyboard")
            // Back closes the search and the gb tab comes back.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !s.model.library.searchOpen })
            compare(s.model.library.tab, "gb")
            waitFocus(w, "headerSearch")
            // Back again goes home.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "retroHome") !== null })
        }

        function test_5_game_dialog_play_and_failures() {
            var w = openHome(library())
            var s = screenOf(w)
            waitFocus(w, "hero:")
            // The menu key opens the selected game's dialog; Play twice sends one launch.
            script({ [Cmd.retro_launch]: [] })
            var launches = calls(Cmd.retro_launch)
            remote("menu")
            tryVerify(function() { return find(w, "gameDialog") !== null })
            waitFocus(w, "gamePlay")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            wait(100)
            compare(calls(Cmd.retro_launch), launches + 1)
            compare(find(w, "gamePlay").title, "Starting…")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "gameDialog") === null })

            // A refused launch stays in the dialog, in amber.
            script({ [Cmd.retro_launch]: { ok: false, e: "A game is already running." } })
            remote("menu")
            tryVerify(function() { return find(w, "gameDialog") !== null })
            waitFocus(w, "gamePlay")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "gameError").visible })
            compare(find(w, "gameError").text, "A game is already running.")
            verify(Qt.colorEqual(find(w, "gameError").color, VT.amber))
            compare(find(w, "gamePlay").title, "Play now")

            // Completion both ways: the row follows the next state.
            var id = s.model.home.gameId
            verify(pressUntil(w, Qt.Key_Down, "gameComplete", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_complete); return a && a.id === id && a.completed === true })
            var st = library()
            for (var i = 0; i < st.games.length; ++i) if (st.games[i].id === id) st.games[i].completed = true
            post("retro", st)
            tryVerify(function() { return find(w, "gameComplete").title === "Completed" })
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_complete); return a && a.completed === false })
            post("retro", library())
            tryVerify(function() { return find(w, "gameComplete").title === "Mark as completed" })

            // Load game: the focus on the only saved slot, its number in the launch.
            var list = []
            for (var n = 1; n <= 4; ++n)
                list.push({ slot: n, save: n === 3, modified: n === 3 ? Date.now() : null, image: null })
            script({ [Cmd.retro_slots]: { ok: true, v: list }, [Cmd.retro_launch]: [] })
            verify(pressUntil(w, Qt.Key_Up, "gameLoad", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "loadGameDialog") !== null })
            waitFocus(w, "slot3")
            compare(find(w, "slotWhen1").text, "Empty")
            verify(find(w, "slotWhen3").text.indexOf("Today, ") === 0, find(w, "slotWhen3").text)
            verify(!pressUntil(w, Qt.Key_Left, "slot2", 2), "an empty slot takes no focus")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "loadGameDialog") === null })
            tryVerify(function() { var a = lastArgs(Cmd.retro_launch); return a && a.slot === 3 })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "gameDialog") === null })

            // No saves: the notice, closed by OK.
            script({ [Cmd.retro_slots]: { ok: true, v: [] } })
            remote("menu")
            tryVerify(function() { return find(w, "gameDialog") !== null })
            verify(pressUntil(w, Qt.Key_Down, "gameLoad", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "noSaveDialog") !== null })
            waitFocus(w, "noSaveOk")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "noSaveDialog") === null })
            waitFocus(w, "gameLoad")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "gameDialog") === null })
        }

        function test_6_banner_and_quick_play() {
            var running = library({ running: { id: "sonic", since: Date.now() } })
            var w = openHome(running)
            tryVerify(function() { return find(w, "retroBanner").visible })
            compare(find(w, "bannerText").text, "Sonic is still running.")
            // A tile's press pauses the running game instead of launching another.
            waitFocus(w, "hero:")
            var launches = calls(Cmd.retro_launch), pauses = calls(Cmd.retro_pause)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_pause) === pauses + 1 })
            compare(calls(Cmd.retro_launch), launches)
            post("retro", library({ error: "The game stopped." }))
            tryVerify(function() { return find(w, "bannerText").text === "The game stopped." })
            verify(find(w, "bannerOk").visible)
            post("retro", library({ error: "The game stopped.", downloading: "Mesen" }))
            tryVerify(function() { return find(w, "bannerText").text === "Downloading Mesen…" })
            verify(!find(w, "bannerOk").visible)
            post("retro", library())
        }

        function test_7_folders_and_statistics() {
            var w = openHome(library())
            waitFocus(w, "hero:")
            verify(pressUntil(w, Qt.Key_Up, "home", 6), focusedName(w))
            verify(pressToward(w, "homeFolders"), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "foldersDialog") !== null })
            waitFocus(w, "foldersAdd")
            compare(find(w, "foldersStatus").text, "22 games found.")
            var scans = calls(Cmd.retro_scan)
            verify(pressUntil(w, Qt.Key_Right, "foldersScan", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_scan) === scans + 1 })
            post("retro", library({ scanning: true }))
            tryVerify(function() { return find(w, "foldersScan").title === "Scanning…" })
            verify(!find(w, "foldersScan").enabled)
            verify(pressUntil(w, Qt.Key_Up, "folderRemove", 2), focusedName(w))
            var kept = focusedName(w) === "folderRemove0" ? "/roms/two" : "/roms/one"
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_setFolders); return a && a.folders.length === 1 && a.folders[0] === kept })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "foldersDialog") === null })
            post("retro", library())

            // Play time: 1 completed of 8 played reads 13%.
            waitFocus(w, "homeFolders")
            verify(pressUntil(w, Qt.Key_Left, "homePlayTime", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "playStatsDialog") !== null })
            compare(find(w, "figureValue3").text, "13%")
            compare(find(w, "figureLabel3").text, "Completed (1 of 8 played)")
            compare(find(w, "figureValue0").text, "1 h 1 m")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "playStatsDialog") === null })

            // The profile, from its picture.
            verify(pressUntil(w, Qt.Key_Left, "homeProfile", 6), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "profileDialog") !== null })
            compare(find(w, "profileSummary").text, "Mostly Platform games, usually in the evening.")
            verify(find(w, "profileHeatmap").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "profileDialog") === null })
            waitFocus(w, "homeProfile")

            // Settings opens the retro settings on their first page.
            verify(pressToward(w, "homeSettings"), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Nav.top.identity === "retro settings" })
            compare(Nav.top.page, 0)
        }

        // The shown texts under an item that read the text.
        function shownTexts(item, text) {
            var n = item.visible && item.text === text && item.opacity > 0 ? 1 : 0
            for (var i = 0; i < item.children.length; ++i) n += shownTexts(item.children[i], text)
            return n
        }

        function test_8_a_focused_tile_names_its_game_once() {
            var w = openHome(library())
            waitFocus(w, "hero:")
            verify(pressUntil(w, Qt.Key_Down, "sys:gb:", 2), focusedName(w))
            var tile = focusedItem(w)
            verify(tile.ringShown)
            // No box art: the caption names the game, the picture's placeholder no longer does.
            tryCompare(tile, "active", true)
            compare(shownTexts(tile, tile.game.title), 1)
        }

        // A row glides to the focused tile; a move pressed while it glides is judged from where
        // the tiles come to rest.
        function test_9a_the_rows_glide_and_a_quick_move_lands_under_the_focus() {
            var w = openHome(library())
            waitFocus(w, "hero:")
            verify(pressUntil(w, Qt.Key_Down, "sys:gb:", 2), focusedName(w))
            verify(pressToward(w, "sys:gb:gb1"), focusedName(w))
            var row = find(w, "homeRow:sys:gb")
            keyClick(Qt.Key_Right); keyClick(Qt.Key_Right); keyClick(Qt.Key_Right)
            compare(focusedName(w), "sys:gb:gb4")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "sys:genesis:sonic", "the tile under the one the ring is on")
            verify(ringShows(w))
            // At rest, the focused tile of a row sits 4 % of the width from the row's margin.
            keyClick(Qt.Key_Up)
            compare(focusedName(w), "sys:gb:gb4")
            // The tile's cell, as the row places it: the tile itself grows by its focus scale
            // over its own animation, which moves where its corner is drawn.
            var cell = focusedItem(w).parent
            // The glide's end, however long a loaded machine takes to draw it; then the place.
            tryVerify(function() { return !row.glideRunning }, 20000, "the row's glide ends")
            verify(Math.abs(cell.mapToItem(row, 0, 0).x - (row.leftMargin + 0.04 * row.width)) < 1,
                   "the row glides to its place")
        }

        // An item's box as drawn (its scale included), in another item's terms.
        function drawnBox(item, inside) {
            var a = item.mapToItem(inside, 0, 0), b = item.mapToItem(inside, item.width, item.height)
            return { x: a.x, y: a.y, right: b.x, bottom: b.y }
        }

        // At 1920×1080: the focused first-row tile's grown ring inside the list's cut, a row's
        // heading brought into view with its tiles, and the lists ending above the pad's hints.
        function test_9b_rings_and_headings_whole_and_the_pad_bar_clear() {
            post("retro", library())
            Nav.push(Nav.route(RouteKind.games, { section: "retro" }))
            var w = show(bigRetroWindow, { route: Nav.top })
            var s = screenOf(w)
            for (var n = 0; n < 3 && s.model.view !== "home"; ++n) keyClick(Qt.Key_Escape)
            waitFocus(w, "hero:mario")
            var list = find(w, "homeList")
            var tile = focusedItem(w)
            verify(tile.ringShown)
            tryCompare(tile, "scale", 1.05)
            tryVerify(function() { var b = drawnBox(tile, list); return b.y >= 0 && b.x >= 0 }, 1000,
                      "the ring's top and left edges show: " + JSON.stringify(drawnBox(tile, list)))

            verify(pressUntil(w, Qt.Key_Down, "sys:gb:", 2), focusedName(w))
            keyClick(Qt.Key_Down)
            waitFocus(w, "sys:genesis:")
            var heading = findChild(list, "homeRowTitle:sys:genesis")
            tryVerify(function() { return heading.mapToItem(list, 0, 0).y >= 0 }, 1000, "the row's heading shows with it")
            var row = focusedItem(w)
            tryVerify(function() { var b = drawnBox(row, list); return b.y >= 0 && b.x >= 0 }, 1000,
                      JSON.stringify(drawnBox(row, list)))

            // A pad in use: its hint bar sits at the bottom; the rows end above it.
            post("pad", { button: "none", down: true })
            tryVerify(function() { return RemoteInput.padInUse })
            tryVerify(function() { return list.mapToItem(w.contentItem, 0, list.height).y <= w.height - 64 },
                      1000, "the list ends above the hint bar")
            mouseMove(w.contentItem, 10, 10)
            mouseMove(w.contentItem, 900, 900)
            tryVerify(function() { return !RemoteInput.padInUse })
        }
    }
}
