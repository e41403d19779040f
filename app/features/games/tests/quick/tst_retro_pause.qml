import QtQuick
import QtTest
import Vantrel

// The pause menu against the fake core, by keys: a scripted "retroPause" pushes one menu (a
// repeated one only tells the core again), Resume focused and drawn inverted, the tiles of a
// one-disc and a three-disc game, Stats, the save and load views with their slots and messages,
// Back by mode, the disc list with its confirmation, the quit confirmation, and "retroEnded"
// closing the menus. Escape is Back.
Item {
    id: stage
    width: 1280
    height: 720

    // The retro store, and with it the pause listener, exist before the first event.
    RetroPauseModel { id: warm }

    Component { id: pauseWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: RetroPauseScreen { route: win.route } } } }

    // The program's own frame at 1920 x 1080: the screen on the interface's scaled canvas.
    Component { id: fullHdWindow; Window { id: big; width: 1920; height: 1080; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        UiScale { anchors.fill: parent
            Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: RetroPauseScreen { route: big.route } } } } }

    readonly property string picture: Qt.resolvedUrl("data/slot.png").toString().replace("file://", "")
    readonly property var library: ({ installed: true, folders: ["/roms"], scanning: false,
                                      games: [{ id: "mario", title: "Super Mario World", system: "snes", systemName: "Super Nintendo" },
                                              { id: "ff7", title: "Final Fantasy VII", system: "psx", systemName: "PlayStation" }] })
    function slotList(saved) {
        var list = []
        for (var n = 1; n <= 4; ++n)
            list.push({ slot: n, save: saved.indexOf(n) >= 0, modified: saved.indexOf(n) >= 0 ? Date.now() - 60000 * n : null,
                        image: saved.indexOf(n) >= 0 ? stage.picture : null })
        return list
    }

    TestCase {
        name: "RetroPause"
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
        function focusedItem(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i
            return null
        }
        function focusedName(w) { var i = focusedItem(w); return i ? i.objectName : "" }
        function isControl(item) { return item !== null && (item.ringShown !== undefined || item.cursorPosition !== undefined) }
        // Whether any item of the window still waits for its layout (a polish): a key pressed
        // before it would move the focus by places the next frame changes (the slots' row
        // is laid out again after every answer).
        function polishing(item) {
            if (isPolishScheduled(item)) return true
            for (var i = 0; i < item.children.length; ++i)
                if (polishing(item.children[i])) return true
            return false
        }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                tryVerify(function() { return !polishing(w.contentItem) }, 3000, "the menu laid out")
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
        function cleanup() { while (Nav.pop()) {} }
        function initTestCase() {
            post("retro", stage.library)
            script({ [Cmd.retro_slots]: { ok: true, v: stage.slotList([3]) }, [Cmd.retro_resume]: { ok: true, v: null },
                     [Cmd.retro_setDisc]: { ok: true, v: null } })
        }
        // The core pauses the game: the menu its listener pushed, on screen.
        function pauseGame(event, frame) {
            var depth = Nav.stack.length
            post("retroPause", event)
            tryVerify(function() { return Nav.stack.length === depth + 1 && Nav.top.kind === RouteKind.retroPause })
            var w = createTemporaryObject(frame || pauseWindow, stage, { route: Nav.top })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            waitFocus(w, "tileResume")
            return w
        }
        // One press that moves the focus.
        function press(w, key) {
            var before = w.activeFocusItem
            keyClick(key)
            tryVerify(function() { return w.activeFocusItem !== before }, 2000, "the focus moves")
        }
        function label(w, tile) { return findChild(find(w, tile), "tileLabel").text }
        function slotText(w, n, name) { return findChild(find(w, "slot_" + n), name) }

        function test_1_menu_slots_and_back() {
            var shown = calls(Cmd.retro_pauseShown)
            var w = pauseGame({ id: "mario", system: "snes", screenshot: stage.picture, discs: ["Disc 1"], disc: 0, stats: true })
            verify(focusedItem(w).inverted, "the focused tile is drawn inverted")
            tryVerify(function() { return find(w, "pauseScreenshot").visible })
            tryVerify(function() { return calls(Cmd.retro_pauseShown) === shown + 1 }, 3000, "shown once its picture is drawn")
            compare(find(w, "pauseTitle").text, "Super Mario World")
            compare(find(w, "pauseSystem").text, "Super Nintendo")
            verify(!find(w, "tileDisc").visible, "one disc: five tiles in the second row")
            compare(label(w, "tileStats"), "Stats on")
            verify(find(w, "pauseHint").visible)

            // The same event with the menu on top keeps one menu and tells the core again.
            var depth = Nav.stack.length
            post("retroPause", { id: "mario", system: "snes", stats: true })
            tryVerify(function() { return calls(Cmd.retro_pauseShown) === shown + 2 })
            compare(Nav.stack.length, depth)

            // Stats: off, and the menu stays.
            verify(pressUntil(w, Qt.Key_Down, "tileFastForward", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "tileStats", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return label(w, "tileStats") === "Stats off" })
            tryVerify(function() { var a = lastArgs(Cmd.retro_stats); return a && a.on === false })

            // Save: the grid with the first slot focused; an empty slot offers "Save here", the
            // saved one shows its picture.
            press(w, Qt.Key_Up)
            verify(pressUntil(w, Qt.Key_Left, "tileSave", 4) || pressUntil(w, Qt.Key_Right, "tileSave", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "slot_1")
            verify(focusedItem(w).ringShown)
            compare(find(w, "slotTitle").text, "Save to a slot")
            compare(slotText(w, 1, "slotPlaceholder").text, "Save here")
            compare(slotText(w, 1, "slotWhen").text, "Empty")
            tryVerify(function() { return slotText(w, 3, "slotPicture").visible })
            verify(!slotText(w, 3, "slotPicture").smooth)
            compare(find(w, "slot_1").width, (find(w, "slotTitle").parent.width - 42) / 4)

            script({ [Cmd.retro_saveSlot]: { ok: true, v: stage.slotList([1, 3]) } })
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "slotMessage").text === "Saved to slot 1" })
            tryVerify(function() { return slotText(w, 1, "slotPicture").visible })
            compare(lastArgs(Cmd.retro_saveSlot).slot, 1)
            // A save the core refuses: its sentence, the slots kept.
            script({ [Cmd.retro_saveSlot]: { ok: false, e: "The game couldn't be saved." } })
            verify(pressUntil(w, Qt.Key_Right, "slot_2", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "slotMessage").text === "The game couldn't be saved." })
            compare(slotText(w, 2, "slotWhen").text, "Empty")
            verify(slotText(w, 1, "slotPicture").visible)

            // Back: the menu with Save focused.
            keyClick(Qt.Key_Escape)
            waitFocus(w, "tileSave")
            verify(find(w, "pauseHint").visible)

            // Load: an empty slot says so and keeps the menu; Back, then Back resumes.
            script({ [Cmd.retro_slots]: { ok: true, v: stage.slotList([3]) } })
            verify(pressUntil(w, Qt.Key_Right, "tileLoad", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "slot_1")
            compare(find(w, "slotTitle").text, "Load a slot")
            // The slots read again: slot 1 empty in this list.
            tryVerify(function() { return slotText(w, 1, "slotWhen").text === "Empty" })
            compare(slotText(w, 1, "slotPlaceholder").text, "Empty")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "slotMessage").text === "No saved game in slot 1" })
            compare(Nav.top.kind, RouteKind.retroPause)
            keyClick(Qt.Key_Escape)
            waitFocus(w, "tileLoad")
            var resumes = calls(Cmd.retro_resume)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top.kind !== RouteKind.retroPause })
            compare(calls(Cmd.retro_resume), resumes + 1)
        }

        // The item's drawn rectangle (its own scale included) lies inside the area's.
        function within(item, area) {
            var r = item.mapToItem(area, 0, 0, item.width, item.height)
            return r.x >= 0 && r.y >= 0 && r.x + r.width <= area.width + 0.5 && r.y + r.height <= area.height + 0.5
        }
        function test_1b_messages_and_rings_whole_at_1080p() {
            var w = pauseGame({ id: "mario", system: "snes", screenshot: stage.picture, stats: true }, fullHdWindow)
            var card = find(w, "pauseCard"), scroller = find(w, "pauseScroller")
            verify(pressUntil(w, Qt.Key_Right, "tileSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "slot_1")
            var message = find(w, "slotMessage")
            function slotWhole() {
                var slot = focusedItem(w)
                return slot.ringShown && slot.scale > 1.03 && within(slot, scroller)
            }
            tryVerify(slotWhole, 3000, "the focused slot's ring inside the card's scrolling part")
            var cases = [
                { reply: { ok: true, v: stage.slotList([1, 3]) }, slot: 1, text: "Saved to slot 1" },
                { reply: { ok: false, e: "The game couldn't be saved." }, slot: 2, text: "The game couldn't be saved." }]
            for (var i = 0; i < cases.length; ++i) {
                script({ [Cmd.retro_saveSlot]: cases[i].reply })
                if (cases[i].slot > 1) verify(pressUntil(w, Qt.Key_Right, "slot_" + cases[i].slot, 1), focusedName(w))
                keyClick(Qt.Key_Return)
                tryVerify(function() { return message.text === cases[i].text && message.visible }, 3000, cases[i].text)
                tryVerify(function() { return within(message, card) }, 3000, cases[i].text + ": inside the card")
                var m = message.mapToItem(card, 0, 0, message.width, message.height)
                var view = scroller.mapToItem(card, 0, 0, scroller.width, scroller.height)
                verify(m.y >= view.y + view.height - 0.5, cases[i].text + ": not under the slots " + m.y + " " + (view.y + view.height))
                compare(message.lineCount, 1)
                tryVerify(slotWhole, 3000, cases[i].text + ": the focused slot still whole")
            }
            // Load: the empty slot's answer, whole, with the slot's ring.
            keyClick(Qt.Key_Escape)
            waitFocus(w, "tileSave")
            script({ [Cmd.retro_slots]: { ok: true, v: stage.slotList([3]) } })
            verify(pressUntil(w, Qt.Key_Right, "tileLoad", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "slot_1")
            tryVerify(function() { return slotText(w, 1, "slotWhen").text === "Empty" })
            keyClick(Qt.Key_Return)
            tryVerify(function() { return message.text === "No saved game in slot 1" && within(message, card) })
            tryVerify(slotWhole, 3000, "the focused empty slot whole")
            keyClick(Qt.Key_Escape)
            waitFocus(w, "tileLoad")
            verify(!message.visible, "the menu shows no slot message")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top.kind !== RouteKind.retroPause })
        }

        function test_2_resume_twice_resumes_once() {
            var w = pauseGame({ id: "mario", system: "snes" })
            var resumes = calls(Cmd.retro_resume)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Nav.top.kind !== RouteKind.retroPause })
            wait(100)
            compare(calls(Cmd.retro_resume), resumes + 1)
        }

        function test_3_discs() {
            var shown = calls(Cmd.retro_pauseShown)
            var w = pauseGame({ id: "ff7", system: "psx", discs: ["Disc A", "Disc B", "Disc C"], disc: 0 })
            tryVerify(function() { return calls(Cmd.retro_pauseShown) === shown + 1 }, 3000, "no screenshot: shown after the first frame")
            verify(find(w, "tileDisc").visible)
            compare(label(w, "tileDisc"), "Disc 1 of 3")
            press(w, Qt.Key_Down)
            verify(pressUntil(w, Qt.Key_Left, "tileDisc", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "disc_0")
            compare(findChild(find(w, "disc_0"), "discLabel").text, "Disc A · in now")
            verify(pressUntil(w, Qt.Key_Down, "disc_2", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "discDialog") !== null })
            compare(find(w, "discQuestion").text, "Change to Disc 3?")
            waitFocus(w, "discCancel")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "discDialog") === null })
            waitFocus(w, "disc_2")
            compare(calls(Cmd.retro_setDisc), 0)
            // Back while the dialog is open closes it and nothing else.
            keyClick(Qt.Key_Return)
            waitFocus(w, "discCancel")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return find(w, "discDialog") === null })
            compare(Nav.top.kind, RouteKind.retroPause)
            keyClick(Qt.Key_Return)
            waitFocus(w, "discCancel")
            verify(pressUntil(w, Qt.Key_Right, "discConfirm", 1), focusedName(w))
            var resumes = calls(Cmd.retro_resume)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Nav.top.kind !== RouteKind.retroPause })
            compare(lastArgs(Cmd.retro_setDisc).index, 2)
            compare(calls(Cmd.retro_resume), resumes + 1)
        }

        function test_4_quit_asks() {
            var w = pauseGame({ id: "mario", system: "snes" })
            press(w, Qt.Key_Down)
            verify(pressUntil(w, Qt.Key_Right, "tileQuit", 5), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "quitDialog") !== null })
            waitFocus(w, "quitCancel")
            var quits = calls(Cmd.retro_quitGame)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w, "quitDialog") === null })
            waitFocus(w, "tileQuit")
            compare(Nav.top.kind, RouteKind.retroPause)
            keyClick(Qt.Key_Return)
            waitFocus(w, "quitCancel")
            verify(pressUntil(w, Qt.Key_Right, "quitConfirm", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_quitGame) === quits + 1 })
            verify(Nav.top.kind !== RouteKind.retroPause)
        }

        function test_5_the_end_closes_the_menus() {
            Nav.push(Nav.route(RouteKind.games, { section: "retro" }))
            post("retroPause", { id: "mario", system: "snes" })
            tryVerify(function() { return Nav.top.kind === RouteKind.retroPause })
            Nav.push(Nav.route(RouteKind.retroOptions, { system: "snes", name: "Super Nintendo", gameId: "mario" }))
            compare(Nav.stack.length, 4)
            post("retroEnded", null)
            tryVerify(function() { return Nav.stack.length === 2 })
            compare(Nav.top.kind, RouteKind.games)
            // With no menu on the stack a settings screen stays.
            Nav.push(Nav.route(RouteKind.retroSettings, { page: 0 }))
            post("retroEnded", null)
            wait(100)
            compare(Nav.top.kind, RouteKind.retroSettings)
        }
    }
}
