import QtQuick
import QtTest
import Vantrel

// The emulator options and cheats screens against the fake core, by keys: Back focused first,
// an option's choice dialog opening on its value, a change shown, a refused one put back with
// the core's sentence, the scope chips and the reset's confirmation; the cheats switch, the
// editor adding a cheat, the pencil changing one, the cheat-file chooser, and an arcade game
// without own cheats. Escape is Back.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: optionsWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        Loader { anchors.fill: parent; focus: true; sourceComponent: RetroOptionsScreen { route: win.route } } } }
    Component { id: cheatsWindow; Window { id: cwin; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        Loader { anchors.fill: parent; focus: true; sourceComponent: RetroCheatsScreen { route: cwin.route } } } }

    function option(key, category, extra) {
        var o = { key: key, desc: key + " label", info: "", category: category,
                  values: [["on", "On"], ["off", "Off"], ["auto", "Automatic"]], "default": "off" }
        for (var k in (extra || {})) o[k] = extra[k]
        return o
    }
    function options(scope, value) {
        return { emulator: "Snes9x", scope: scope,
                 categories: [{ key: "video", desc: "Video", info: "How the picture looks." }],
                 options: [option("blargg", "", { value: value }), option("hidden", "", { visible: false }),
                           option("overscan", "video", { descCategorized: "Overscan" })] }
    }
    function cheats(extra) {
        var s = { system: "snes", core: "Snes9x", on: false, haveDatabase: true, file: "Mario (USA)", source: "database",
                  cheats: [{ desc: "Lives", name: "Lives", code: "7E0DBE63", enabled: false },
                           { desc: "7E0019FF", name: "", code: "7E0019FF", enabled: true }],
                  favorites: ["7E0019FF"], choices: ["Mario (USA)", "Mario (Japan)"] }
        for (var k in (extra || {})) s[k] = extra[k]
        return s
    }

    TestCase {
        name: "RetroOptionsAndCheats"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function script(replies) { core("fake.script", { replies: replies }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function lastArgs(name) { return core("fake.stats", {}).lastArgs[name] }
        function focusedItem(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i
            return null
        }
        function focusedName(w) { var i = focusedItem(w); return i ? i.objectName : "" }
        function isControl(item) { return item !== null && (item.ringShown !== undefined || item.cursorPosition !== undefined) }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                // The move is done once a control holds the focus (not a scope on the way to
                // it); a loaded machine may take a while to draw the frame it waits for.
                for (var t = 0; t < 80 && (w.activeFocusItem === before || !isControl(w.activeFocusItem)); ++t) wait(25)
            }
            return focusedName(w).indexOf(name) === 0
        }
        function waitFocus(w, name) {
            tryVerify(function() { return focusedName(w).indexOf(name) === 0 }, 3000, "focus on " + name + ", not " + focusedName(w))
        }
        function find(w, name) { return findChild(w.contentItem, name) }
        // A state that arrives shows its controls at once, but the page's column and rows place
        // them only on the next frame: a move made before that measures every new control at the
        // column's top. The moves wait for the control they go to to be placed.
        function placed(w, name) {
            tryVerify(function() {
                var item = find(w, name)
                if (item === null || !item.visible) return false
                for (var p = item.parent; p; p = p.parent)
                    if (isPolishScheduled(p)) return false
                return true
            }, 3000, name + " placed")
        }
        function cleanup() { while (Nav.pop()) {} }
        function open(component, kind, fields) {
            Nav.push(Nav.route(kind, fields))
            var w = createTemporaryObject(component, stage, { route: Nav.top })
            waitForRendering(w.contentItem)
            w.requestActivate()
            // The window itself takes the keys: `active` also holds while the stage or another
            // window opened over it has the focus, as they share their transient parent.
            tryVerify(function() { return w.contentItem.activeFocus }, 2000, "the window has the focus")
            waitFocus(w, "pageBack")
            verify(focusedItem(w).ringShown)
            return w
        }
        function value(w, key) { return findChild(find(w, "option_" + key), "optionValue").text }

        function test_options_by_keys() {
            script({ [Cmd.retro_coreOptions]: { ok: true, v: stage.options("folder", "on") },
                     [Cmd.retro_setCoreOption]: { ok: true, v: stage.options("folder", "auto") } })
            var w = open(optionsWindow, RouteKind.retroOptions, { system: "snes", name: "Super Nintendo", gameId: "mario", title: "Mario" })
            tryVerify(function() { return find(w, "pageTitle").text === "Snes9x options" })
            compare(find(w, "pageSubtitle").text, "Mario · Super Nintendo")
            compare(find(w, "scopeLine").text, "Changes here apply to every game on this emulator without options of its own.")
            verify(find(w, "scopeCore").selected)
            verify(find(w, "option_hidden") === null)
            compare(value(w, "blargg"), "On")
            placed(w, "option_blargg")

            // The line's dialog opens on the value in force; the choice shows and goes.
            verify(pressUntil(w, Qt.Key_Down, "option_blargg", 4) || pressUntil(w, Qt.Key_Up, "option_blargg", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "valuePicker") !== null })
            waitFocus(w, "pick_on")
            verify(findChild(find(w, "pick_off"), "pickTag").text === "Default")
            verify(pressUntil(w, Qt.Key_Down, "pick_auto", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return value(w, "blargg") === "Automatic" })
            var a = lastArgs(Cmd.retro_setCoreOption)
            compare(a.key, "blargg"); compare(a.value, "auto"); compare(a.scope, "core"); compare(a.gameId, "mario")
            waitFocus(w, "option_blargg")

            // Refused: the value before comes back with the core's sentence.
            script({ [Cmd.retro_setCoreOption]: { ok: false, e: "The emulator couldn't be loaded." } })
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_auto")
            verify(pressUntil(w, Qt.Key_Up, "pick_off", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "pageError").text === "The emulator couldn't be loaded." })
            tryVerify(function() { return value(w, "blargg") === "Automatic" })
            // The same value sends nothing; Back closes the dialog only.
            var sets = calls(Cmd.retro_setCoreOption)
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_auto")
            keyClick(Qt.Key_Return)
            waitFocus(w, "option_blargg")
            compare(calls(Cmd.retro_setCoreOption), sets)
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_auto")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "valuePicker") === null })
            compare(Nav.top.kind, RouteKind.retroOptions)

            // Just this game: its own options don't exist yet, so there is nothing to remove.
            verify(pressUntil(w, Qt.Key_Up, "scope", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "scopeGame", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "scopeGame").selected })
            compare(find(w, "optionsReset").title, "Remove this game's options")
            verify(!find(w, "optionsReset").enabled)
            // Every game again: the reset asks, Cancel first.
            verify(pressUntil(w, Qt.Key_Left, "scopeCore", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "optionsReset").enabled })
            placed(w, "optionsReset")
            verify(pressUntil(w, Qt.Key_Down, "optionsReset", 5), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "confirmCancel")
            compare(find(w, "confirmTitle").text, "Reset Snes9x's options?")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "confirmDialog") === null })
            compare(calls(Cmd.retro_resetCoreOptions), 0)
            script({ [Cmd.retro_resetCoreOptions]: { ok: true, v: stage.options("folder", undefined) } })
            waitFocus(w, "optionsReset")
            keyClick(Qt.Key_Return)
            waitFocus(w, "confirmCancel")
            verify(pressUntil(w, Qt.Key_Right, "confirmYes", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_resetCoreOptions) === 1 })
            compare(lastArgs(Cmd.retro_resetCoreOptions).scope, "core")
            tryVerify(function() { return value(w, "blargg") === "Off" })

            // Back pops the screen's own route.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top.kind !== RouteKind.retroOptions })
        }

        function test_options_for_the_system() {
            script({ [Cmd.retro_coreOptions]: { ok: true, v: stage.options("game", "on") } })
            var w = open(optionsWindow, RouteKind.retroOptions, { system: "snes", name: "Super Nintendo" })
            tryVerify(function() { return find(w, "optionsNote") !== null && find(w, "optionsNote").text.indexOf("For every Super Nintendo game.") === 0 })
            verify(find(w, "scopeCore") === null, "no chips without a game")
            // Back on the frame's button pops only while its route is on top.
            Nav.push(Nav.route(RouteKind.retroCheats, { gameId: "mario" }))
            keyClick(Qt.Key_Return)
            wait(100)
            compare(Nav.top.kind, RouteKind.retroCheats)
        }

        function test_cheats_by_keys() {
            script({ [Cmd.retro_cheats]: { ok: true, v: stage.cheats() }, [Cmd.retro_addCheat]: { ok: true, v: stage.cheats() },
                     [Cmd.retro_editCheat]: { ok: true, v: stage.cheats() }, [Cmd.retro_loadCheatFile]: { ok: true, v: stage.cheats() },
                     [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(cheatsWindow, RouteKind.retroCheats, { gameId: "mario", title: "Super Mario World" })
            tryVerify(function() { return find(w, "cheatsStatus").text === "Cheat file: Mario (USA) (none on yet)" })
            compare(find(w, "pageSubtitle").text, "Super Mario World")
            verify(find(w, "group_On · 1") !== null)
            verify(find(w, "group_Other cheats · 1") !== null)
            verify(!find(w, "cheatsOn").checked)
            placed(w, "cheatsSwitch")

            // The switch writes the setting and reads on at once.
            verify(pressUntil(w, Qt.Key_Down, "cheatsSwitch", 2) || pressUntil(w, Qt.Key_Up, "cheatsSwitch", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_setSetting); return a && a.key === "vt_cheats" && a.value === "true" })
            tryVerify(function() { return find(w, "cheatsOn").checked })

            // Add cheat: the editor, typed by keys, answers the new cheat.
            verify(pressUntil(w, Qt.Key_Down, "cheatsChoose", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "cheatsAdd", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "cheatEditorDialog") !== null })
            waitFocus(w, "cheatDesc")
            keyClick("M"); keyClick("o"); keyClick("o"); keyClick("n")
            verify(pressUntil(w, Qt.Key_Down, "cheatCode", 3), focusedName(w))
            var code = "7E0019FF"
            for (var i = 0; i < code.length; ++i) keyClick(code[i])
            tryVerify(function() { return find(w, "cheatSave").enabled })
            verify(pressUntil(w, Qt.Key_Down, "cheatCancel", 4), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_addCheat) === 1 })
            var added = lastArgs(Cmd.retro_addCheat)
            compare(added.desc, "Moon"); compare(added.code, "7E0019FF"); compare(added.gameId, "mario")
            tryVerify(function() { return find(w, "cheatEditorDialog") === null })

            // The pencil on the cheat shown by its code opens it with an empty description.
            verify(pressUntil(w, Qt.Key_Down, "cheatRow_1", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatEdit_1", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "cheatDesc")
            compare(focusedItem(w).text, "")
            keyClick("X")
            verify(pressUntil(w, Qt.Key_Down, "cheatCancel", 6), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_editCheat) === 1 })
            compare(lastArgs(Cmd.retro_editCheat).index, 1)
            compare(lastArgs(Cmd.retro_editCheat).desc, "X")

            // The cheat-file chooser: the first name focused, the second picked.
            tryVerify(function() { return find(w, "cheatEditorDialog") === null })
            verify(pressUntil(w, Qt.Key_Left, "cheatRow_1", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "cheatsChoose", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "file_0")
            verify(pressUntil(w, Qt.Key_Down, "file_1", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_loadCheatFile) === 1 })
            compare(lastArgs(Cmd.retro_loadCheatFile).name, "Mario (Japan)")

            // Switched on, a cheat moves to the On group, and the focus goes with it.
            var on = stage.cheats()
            on.cheats[0].enabled = true
            script({ [Cmd.retro_setCheat]: { ok: true, v: on } })
            tryVerify(function() { return find(w, "cheatFileDialog") === null })
            placed(w, "cheatRow_0")
            verify(pressUntil(w, Qt.Key_Down, "cheatRow_0", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "group_On · 2") !== null })
            compare(lastArgs(Cmd.retro_setCheat).index, 0)
            compare(lastArgs(Cmd.retro_setCheat).on, true)
            waitFocus(w, "cheatRow_0")
            verify(focusedItem(w).ringShown)
        }

        function test_cheats_arcade_and_no_database() {
            script({ [Cmd.retro_cheats]: { ok: true, v: stage.cheats({ system: "arcade", choices: [] }) } })
            var w = open(cheatsWindow, RouteKind.retroCheats, { gameId: "pacman" })
            tryVerify(function() { return find(w, "cheatsStatus").visible })
            verify(!find(w, "cheatsAdd").visible, "an arcade game takes no own cheats")
            verify(!find(w, "cheatEdit_0").visible)
            placed(w, "cheatsChoose")
            // The chooser without choices: Cancel focused.
            verify(pressUntil(w, Qt.Key_Down, "cheatsChoose", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "fileCancel")
            verify(find(w, "noCheatFile").visible)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "cheatFileDialog") === null })

            cleanup()
            script({ [Cmd.retro_cheats]: { ok: true, v: stage.cheats({ haveDatabase: false, file: null, cheats: [], favorites: [] }) } })
            var n = open(cheatsWindow, RouteKind.retroCheats, { gameId: "mario" })
            tryVerify(function() { return find(n, "cheatsStatus").text.indexOf("RetroArch's cheat lists aren't on this PC yet") === 0 })
            verify(find(n, "cheatsDownload").visible)
            verify(find(n, "cheatsAdd").visible)
            verify(!find(n, "cheatsChoose").visible)
            verify(!find(n, "cheatsEmpty").visible)
            placed(n, "cheatsAdd")

            // A download that fails says so and keeps the focus on its button; OK again tries
            // again, and one that works hands the focus on to Add cheat.
            verify(pressUntil(n, Qt.Key_Down, "cheatsAdd", 3), focusedName(n))
            verify(pressUntil(n, Qt.Key_Left, "cheatsDownload", 1), focusedName(n))
            script({ [Cmd.retro_downloadCheats]: { ok: false, e: "no connection" } })
            var downloads = calls(Cmd.retro_downloadCheats)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(n, "pageError").text.indexOf("The cheat lists couldn't be downloaded") === 0 })
            tryVerify(function() { return !find(n, "pageBusy").visible })
            compare(focusedName(n), "cheatsDownload")
            verify(focusedItem(n).ringShown)
            compare(calls(Cmd.retro_downloadCheats), downloads + 1)
            script({ [Cmd.retro_downloadCheats]: { ok: true, v: null },
                     [Cmd.retro_cheats]: { ok: true, v: stage.cheats({ cheats: [], favorites: [] }) } })
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !find(n, "cheatsDownload").visible })
            waitFocus(n, "cheatsAdd")
            verify(focusedItem(n).ringShown)
        }
    }
}
