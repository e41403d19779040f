import QtQuick
import QtTest
import Vantrel

// The retro settings screen against the fake core, by keys: the rail's current item focused,
// a page by Enter, "Fill the screen" toggled, a choice's picker opening on its current choice,
// a system's override making "Back to Basic" appear, and its confirmation; a refused change
// showing what is stored again.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: settingsWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: RetroSettingsScreen { route: win.route } } } }

    Component { id: bigWindow; Window { id: big; width: 1920; height: 1080; visible: true; color: VT.bg
        property QtObject route: null
        property alias loader: bigLoader
        Loader { id: bigLoader; anchors.fill: parent; focus: true; sourceComponent: RetroSettingsScreen { route: big.route } } } }

    // Every Basic page, a system, and Advanced sections whose subtitles wrap.
    readonly property var fullState: ({
        ra: { fastforward_ratio: "2" },
        systems: {},
        librarySystems: [{ id: "snes", name: "Super Nintendo" }],
        shaders: [{ id: "off", name: "Off", about: "The console's own picture." },
                  { id: "zfast-crt", name: "zfast CRT", about: "A light CRT look." },
                  { id: "snes-crt", name: "SNES CRT", about: "A living-room TV." },
                  { id: "crt-geom", name: "CRT-Geom", about: "A curved screen." },
                  { id: "crt-easymode", name: "CRT-Easymode", about: "Clean scanlines." },
                  { id: "crt-lottes", name: "CRT-Lottes", about: "An arcade monitor." },
                  { id: "crt-hyllian", name: "CRT-Hyllian", about: "Sharp scanlines." }],
        pads: 0,
        advanced: [{ section: "Picture", key: "video_smooth", label: "Smooth pixels", help: "Softens.", "default": "false", choices: [] },
                   { section: "Lag", key: "video_max_swapchain_images", label: "Frames waiting", help: "Fewer.", "default": "3", choices: [["2", "2"], ["3", "3"]] },
                   { section: "Sound", key: "audio_latency", label: "Sound buffer", help: "How much.", "default": "64", choices: [["32", "32 ms"], ["64", "64 ms"]] }]
    })

    readonly property var state: ({
        ra: {},
        systems: {},
        librarySystems: [{ id: "snes", name: "Super Nintendo" }],
        shaders: [{ id: "off", name: "Off", about: "The console's own picture." },
                  { id: "zfast-crt", name: "zfast CRT", about: "A light CRT look." }],
        pads: 1,
        advanced: [{ section: "Sound", key: "audio_latency", label: "Sound buffer", help: "How much.",
                     "default": "64", choices: [["32", "32 ms"], ["64", "64 ms"]] }]
    })

    TestCase {
        name: "RetroSettings"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function script(replies) { core("fake.script", { replies: replies }) }
        function lastArgs(name) { return core("fake.stats", {}).lastArgs[name] }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function focusedName(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i.objectName
            return ""
        }
        // Whether any item of the window still waits for its layout (a polish): a key pressed
        // before it would move the focus by places the next frame changes.
        function polishing(item) {
            if (isPolishScheduled(item)) return true
            for (var i = 0; i < item.children.length; ++i)
                if (polishing(item.children[i])) return true
            return false
        }
        // An arrow, pressed once the window is laid out.
        function press(w, key) {
            tryVerify(function() { return !polishing(w.contentItem) }, 3000, "the page laid out")
            keyClick(key)
        }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                var before = w.activeFocusItem
                press(w, key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w).indexOf(name) === 0
        }
        function waitFocus(w, name) {
            tryVerify(function() { return focusedName(w).indexOf(name) === 0 }, 3000, "focus on " + name + ", not " + focusedName(w))
        }
        function open(page, system) {
            Nav.push(Nav.route(RouteKind.retroSettings, { page: page, system: system || "" }))
            var w = createTemporaryObject(settingsWindow, stage, { route: Nav.top })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            return w
        }
        function cleanup() { while (Nav.pop()) {} }
        function settingValue(w, label) {
            var row = findChild(w.contentItem, "setting_" + label)
            return row ? findChild(row, "settingValue").text : null
        }

        function test_pages_switches_and_pickers() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.state }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(0)
            waitFocus(w, "rail_controls")
            verify(pressUntil(w, Qt.Key_Down, "rail_picture", 2), focusedName(w))
            // OK on a rail item opens its page and enters it.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return w.loader.item.model.page === "picture" })
            waitFocus(w, "setting_Fill the screen")
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_setSetting); return a && a.key === "video_scale_integer" && a.value === "false" })
            var fill = findChild(w.contentItem, "setting_Fill the screen")
            tryVerify(function() { return findChild(fill, "switch").checked })
            keyClick(Qt.Key_Return)
            tryVerify(function() { var a = lastArgs(Cmd.retro_setSetting); return a && a.key === "video_scale_integer" && a.value === null })
            tryVerify(function() { return !findChild(fill, "switch").checked })

            // The Response page's frame delay: its picker opens on "Off", Automatic is chosen.
            verify(pressUntil(w, Qt.Key_Left, "rail_", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "rail_response", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return w.loader.item.model.page === "response" })
            waitFocus(w, "setting_")
            verify(pressUntil(w, Qt.Key_Down, "setting_Frame delay", 6), focusedName(w))
            compare(settingValue(w, "Frame delay"), "Off")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "settingsPicker") !== null })
            waitFocus(w, "pick_Off")
            // Back closes the picker and changes nothing.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.contentItem, "settingsPicker") === null })
            waitFocus(w, "setting_Frame delay")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_Off")
            verify(pressUntil(w, Qt.Key_Down, "pick_Automatic", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return settingValue(w, "Frame delay") === "Automatic" })
            tryVerify(function() { var a = lastArgs(Cmd.retro_setSetting); return a && a.key === "video_frame_delay" && a.value === "0" })

            // A refused change: the stored state comes back.
            script({ [Cmd.retro_setSetting]: { ok: false, e: "Vantrel sets that one itself." } })
            var loads = calls(Cmd.retro_settings)
            waitFocus(w, "setting_Frame delay")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_Automatic")
            verify(pressUntil(w, Qt.Key_Down, "pick_4 ms", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_settings) > loads })
            tryVerify(function() { return settingValue(w, "Frame delay") === "Off" })
        }

        function test_system_page_back_to_basic() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.state }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(1, "snes")
            waitFocus(w, "rail_sys:snes")
            verify(findChild(w.contentItem, "setting_Back to Basic") === null)
            verify(pressUntil(w, Qt.Key_Right, "setting_", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "setting_Shader", 10), focusedName(w))
            compare(settingValue(w, "Shader"), "Same as Basic")
            keyClick(Qt.Key_Return)
            waitFocus(w, "pick_Same as Basic")
            verify(pressUntil(w, Qt.Key_Down, "pick_Off", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return settingValue(w, "Shader") === "Off" })
            tryVerify(function() { var a = lastArgs(Cmd.retro_setSetting); return a && a.system === "snes" && a.value === "off" })
            tryVerify(function() { return findChild(w.contentItem, "setting_Back to Basic") !== null })
            verify(pressUntil(w, Qt.Key_Down, "setting_Back to Basic", 20), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "backToBasicDialog") !== null })
            waitFocus(w, "confirmCancel")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "backToBasicDialog") === null })
            compare(settingValue(w, "Shader"), "Off", "Cancel keeps the override")
            keyClick(Qt.Key_Return)
            waitFocus(w, "confirmCancel")
            verify(pressUntil(w, Qt.Key_Right, "confirmYes", 1), focusedName(w))
            var sets = calls(Cmd.retro_setSetting)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.retro_setSetting) === sets + 1 })
            compare(lastArgs(Cmd.retro_setSetting).value, null)
            tryVerify(function() { return settingValue(w, "Shader") === "Same as Basic" })
        }

        function openBig(page) {
            Nav.push(Nav.route(RouteKind.retroSettings, { page: page, system: "" }))
            var w = createTemporaryObject(bigWindow, stage, { route: Nav.top })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            return w
        }
        function focusedRing(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.ringShown !== undefined) return i.ringShown
            return false
        }
        // The page's title lies whole inside the page area.
        function titleInside(w) {
            var area = findChild(w.contentItem, "settingsPage")
            var title = findChild(area, "pageTitle")
            if (!title || !title.visible) return false
            var top = title.mapToItem(area, 0, 0).y
            return top >= 0 && top + title.height <= area.height
        }
        function railKeys(w) {
            var keys = []
            var rail = w.loader.item.model.rail
            for (var i = 0; i < rail.length; ++i)
                if (rail[i].kind === "item") keys.push(rail[i].key)
            return keys
        }

        function test_rail_and_pages_by_keys_at_1080p() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.fullState }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = openBig(0)
            waitFocus(w, "rail_controls")
            tryVerify(function() { return railKeys(w).length === 10 }, 3000, "the rail with a system and three sections")
            var keys = railKeys(w)

            // Right from each rail item (reached by Down) enters that item's page, its title whole
            // and the ring on the page's first control.
            for (var i = 0; i < keys.length; ++i) {
                if (i > 0) verify(pressUntil(w, Qt.Key_Down, "rail_" + keys[i], 2), keys[i] + ": " + focusedName(w))
                press(w, Qt.Key_Right)
                tryVerify(function() { return w.loader.item.model.page === keys[i] }, 2000, keys[i])
                tryVerify(function() { var n = focusedName(w); return n.indexOf("setting_") === 0 || n.indexOf("choice_") === 0 },
                          2000, keys[i] + " entered, not " + focusedName(w))
                verify(focusedRing(w), keys[i] + ": the ring shows")
                verify(titleInside(w), keys[i] + ": the title whole")
                if (screensDir !== "") { wait(250); grabImage(w.contentItem).save(screensDir + "/retro-settings-" + keys[i].replace(":", "-") + ".png") }
                // Left returns to the page's own rail item.
                press(w, Qt.Key_Left)
                waitFocus(w, "rail_" + keys[i])
                verify(focusedRing(w))
            }

            // Controls: the two set-up cards side by side, of equal width; Left from the right one
            // comes back to Controls, not to the rail item beside it.
            verify(pressUntil(w, Qt.Key_Up, "rail_controls", keys.length), focusedName(w))
            press(w, Qt.Key_Right)
            waitFocus(w, "choice_Automatic")
            var auto = findChild(w.contentItem, "choice_Automatic")
            var hand = findChild(w.contentItem, "choice_Set up by hand")
            compare(auto.mapToItem(null, 0, 0).y, hand.mapToItem(null, 0, 0).y)
            verify(hand.mapToItem(null, 0, 0).x > auto.mapToItem(null, 0, 0).x + auto.width - 1)
            compare(auto.width, hand.width)
            press(w, Qt.Key_Right)
            waitFocus(w, "choice_Set up by hand")
            press(w, Qt.Key_Left)
            waitFocus(w, "choice_Automatic")
            press(w, Qt.Key_Left)
            waitFocus(w, "rail_controls")
            // The Fast-forward line's value shows whole.
            var ff = findChild(findChild(w.contentItem, "setting_Fast-forward"), "settingValue")
            compare(ff.text, "Hold View + right trigger · L, or Space to switch")
            verify(!ff.truncated, "the value is not cut")

            // Picture: Left from a shader card of the second row returns to Picture.
            verify(pressUntil(w, Qt.Key_Down, "rail_picture", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "setting_Fill the screen")
            verify(pressUntil(w, Qt.Key_Down, "choice_", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "choice_CRT-", 2), focusedName(w))
            if (screensDir !== "") { wait(300); grabImage(w.contentItem).save(screensDir + "/retro-settings-picture.png") }
            // Left along the row to its first card, then out of the page to Picture, not to the
            // rail item at that height (Advanced › Picture).
            verify(pressUntil(w, Qt.Key_Left, "rail_", 4), focusedName(w))
            compare(focusedName(w), "rail_picture")
        }

        // Down off a page's last row stays on the page, and Up off its first stays too: a rail
        // item of another section never takes the ring. With a pad in use its hint bar covers no
        // row on the way down a page taller than the screen.
        function test_up_and_down_stay_on_the_page() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.fullState }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(0)
            waitFocus(w, "rail_controls")
            verify(pressUntil(w, Qt.Key_Down, "rail_picture", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "setting_Fill the screen")
            var last = ""
            for (var n = 0; n < 12 && focusedName(w) !== last; ++n) {
                last = focusedName(w)
                press(w, Qt.Key_Down)
                wait(30)
            }
            compare(focusedName(w), last, "Down stops on the page's last row")
            verify(focusedRing(w), "the ring shows on it")
            verify(last.indexOf("rail_") !== 0, "not on the rail: " + last)
            press(w, Qt.Key_Down)
            compare(focusedName(w), last)
            compare(w.loader.item.model.page, "picture")
            verify(pressUntil(w, Qt.Key_Up, "setting_Fill the screen", 12), focusedName(w))
            press(w, Qt.Key_Up)
            wait(30)
            verify(focusedName(w).indexOf("rail_") !== 0, "Up off the first row stays on the page: " + focusedName(w))

            // The pad in use: down the Controls page, every focused row clear of the hint bar.
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: "pad", v: { button: "none", down: true } })] })
            tryVerify(function() { return RemoteInput.padInUse })
            verify(RemoteInput.padHintRoom > 0)
            verify(pressUntil(w, Qt.Key_Left, "rail_", 4), focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "rail_controls", 4), focusedName(w))
            press(w, Qt.Key_Right)
            waitFocus(w, "choice_Automatic")
            var area = findChild(w.contentItem, "settingsPage")
            tryVerify(function() { return area.mapToItem(null, 0, area.height).y <= w.height - RemoteInput.padHintRoom + 0.5 },
                      1000, "the page ends above the hint bar")
            last = ""
            for (n = 0; n < 30 && focusedName(w) !== last; ++n) {
                last = focusedName(w)
                press(w, Qt.Key_Down)
                wait(30)
                var item = w.activeFocusItem
                tryVerify(function() { return item.mapToItem(null, 0, item.height).y <= w.height - RemoteInput.padHintRoom + 0.5 },
                          1000, focusedName(w) + " clear of the hint bar")
            }
            verify(area.contentY > 0, "the page scrolled")
            mouseMove(w.contentItem, 10, 10)
            mouseMove(w.contentItem, 900, 600)
            tryVerify(function() { return !RemoteInput.padInUse })
        }

        // After a long page is scrolled, the next page opens at its top, its title in view.
        function test_a_new_page_opens_at_its_top() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.fullState }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(0)
            waitFocus(w, "rail_controls")
            verify(pressUntil(w, Qt.Key_Down, "rail_picture", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            waitFocus(w, "setting_Fill the screen")
            for (var n = 0; n < 6; ++n) press(w, Qt.Key_Down)
            waitFocus(w, "choice_")
            var area = findChild(w.contentItem, "settingsPage")
            tryVerify(function() { return area.contentY > 0 }, 2000, "the page scrolled")
            verify(pressUntil(w, Qt.Key_Left, "rail_", 4), focusedName(w))
            compare(focusedName(w), "rail_picture")
            verify(pressUntil(w, Qt.Key_Down, "rail_adv:Picture", 10), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return w.loader.item.model.page === "adv:Picture" })
            compare(area.contentY, 0)
            verify(titleInside(w), "the Advanced page's title whole")
            waitFocus(w, "setting_Smooth pixels")
        }

        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        // A remote's button pressed and let go, as the core hands it on.
        function button(w, action) {
            var before = w.activeFocusItem
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: "remoteButton", v: { action: action, down: true } }),
                                        JSON.stringify({ t: "e", n: "remoteButton", v: { action: action, down: false } })] })
            tryVerify(function() { return w.activeFocusItem !== before }, 2000, action + " moved the focus from " + focusedName(w))
        }

        // A remote's (or the pad's) arrows follow the rail's rule as the keyboard's do: Right
        // from a lower rail item enters that item's page, Left returns to it.
        function test_rail_by_a_remotes_buttons() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.fullState }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = openBig(0)
            waitFocus(w, "rail_controls")
            tryVerify(function() { return railKeys(w).length === 10 }, 3000)
            for (var i = 0; i < 5; ++i) button(w, "down")
            compare(focusedName(w), "rail_updates")
            button(w, "right")
            tryVerify(function() { return w.loader.item.model.page === "updates" }, 2000)
            waitFocus(w, "setting_Update now")
            verify(focusedRing(w))
            button(w, "left")
            compare(focusedName(w), "rail_updates")
            verify(focusedRing(w))
        }
        function test_controller_setup_by_pad_presses() {
            script({ [Cmd.retro_settings]: { ok: true, v: stage.state }, [Cmd.retro_setSetting]: { ok: true, v: null } })
            var w = open(0)
            waitFocus(w, "rail_controls")
            verify(pressUntil(w, Qt.Key_Right, "choice_", 2), focusedName(w))
            // The two set-up cards stand side by side.
            verify(pressUntil(w, Qt.Key_Right, "choice_Set up by hand", 1), focusedName(w))
            var on = calls(Cmd.retro_capture)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "controllerSetupDialog") !== null })
            tryVerify(function() { return calls(Cmd.retro_capture) === on + 1 && lastArgs(Cmd.retro_capture).on === true })
            verify(findChild(w.contentItem, "setupWaiting").visible)
            // Before the first press only Cancel shows: at the bottom, under the question.
            verify(findChild(w.contentItem, "setupCancel").mapToItem(null, 0, 0).y > findChild(w.contentItem, "setupWaiting").mapToItem(null, 0, 0).y + 20)
            post("padRaw", { input: "a" })
            tryVerify(function() { return findChild(w.contentItem, "setupCounter").text === "1 of 20" })
            post("padRaw", { input: "dpad_up" })
            tryVerify(function() { return findChild(w.contentItem, "setupCounter").text === "2 of 20" })
            compare(findChild(w.contentItem, "setupRole").text, "D-pad down")
            // Back while asking closes the dialog and ends capture.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.contentItem, "controllerSetupDialog") === null })
            tryVerify(function() { return lastArgs(Cmd.retro_capture).on === false })
            compare(calls(Cmd.retro_capture), on + 2)

            // Skip ×20 by keys reaches "All set" with Save focused but disabled; Start over.
            waitFocus(w, "choice_Set up by hand")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "controllerSetupDialog") !== null })
            post("padRaw", { input: "a" })
            tryVerify(function() { return findChild(w.contentItem, "setupSkip").visible })
            verify(pressUntil(w, Qt.Key_Left, "setupSkip", 4), focusedName(w))
            for (var i = 0; i < 20; ++i) keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "setupAllSet").visible })
            verify(!findChild(w.contentItem, "setupSave").enabled)
            verify(pressUntil(w, Qt.Key_Left, "setupStartOver", 4), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "setupCounter").text === "1 of 20" })
            tryVerify(function() { return lastArgs(Cmd.retro_capture).on === true })
        }
    }
}
