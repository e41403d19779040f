import QtQuick
import QtTest
import Vantrel

// The Remotes page and its dialogs against the fake core: the not-yet blocks before the core
// publishes, the rows and their commands, a state event that keeps the focus, the editor with
// the picker, the learning dialog's steps and free part, "Bluetooth settings" starting the stub,
// and a PNG of every state under build/test-screens/. Focus moves by key presses only, found
// along the focus engine's own moves.
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: pageWindow
        Window {
            id: win
            width: 1100
            height: 900
            visible: true
            color: VT.bg
            property alias page: page
            property alias dialogs: dialogs
            Flickable {
                anchors.fill: parent
                contentHeight: page.height + 40
                RemoteSettings { id: page; x: 40; y: 20; width: win.width - 80; dialogHost: dialogs; focus: true }
            }
            VtDialogHost {
                id: dialogs
                readonly property QtObject popup: QtObject { function close() { dialogs.closeTop() } }
                onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
                Component.onDestruction: Shell.removePopup(popup)
            }
        }
    }

    function button(code, label, action, defaultAction, custom) {
        return { code: code, label: label, action: action, defaultAction: defaultAction, custom: custom === true }
    }
    function device(id, name, extra) {
        var d = { id: id, name: name, vendor: 0x054c, product: 0x268, bus: "bluetooth", connected: true,
                  readable: true, remote: true, remoteChoice: null, profile: null, customized: false, buttons: [] }
        for (var k in extra) d[k] = extra[k]
        return d
    }
    readonly property var shieldButtons: [
        button("KEY_UP", "Up arrow", "up", "up"), button("KEY_OK", "OK", "select", "select"),
        button("KEY_RED", "Red", null, "menu"), button("KEY_BLUE", "Blue", "mute", null, true),
        button("KEY_BAD", "Broken", null, null)]
    function household() {
        return [device("shield", "SHIELD <b>Remote</b>", { profile: "NVIDIA SHIELD", customized: true, buttons: shieldButtons }),
                device("locked", "Locked remote", { readable: false, bus: "usb" }),
                device("away", "Old remote", { connected: false }),
                device("pad", "Game pad", { remote: false, remoteChoice: false, bus: "usb", vendor: 0x45e, product: 0x2fd }),
                device("kbd", "Keyboard", { remote: false }),
                device("hidden", "Unplugged keyboard", { remote: false, connected: false })]
    }

    TestCase {
        name: "RemoteSettings"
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
        function calls(name) {
            var c = core("fake.stats", {}).calls[name]
            return c === undefined ? 0 : c
        }
        function shoot(w, name) {
            wait(300)
            grabImage(w.contentItem).save(screensDir + "/settings-remotes-" + name + ".png")
        }
        function open() {
            var w = createTemporaryObject(pageWindow, stage)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000, "the window is active")
            waitForRendering(w.contentItem)
            return w
        }
        function find(root, name) {
            var item = null
            tryVerify(function() { item = findChild(root, name); return item !== null }, 3000, name)
            return item
        }
        function keyOf(d) {
            return [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down][d]
        }
        // The first arrow on the focus engine's way from the focused control to target.
        function firstStep(from, target) {
            var dirs = [FocusNav.Left, FocusNav.Right, FocusNav.Up, FocusNav.Down]
            var seen = [from], queue = [{ item: from, first: -1 }]
            while (queue.length > 0) {
                var at = queue.shift()
                for (var i = 0; i < dirs.length; ++i) {
                    var to = FocusNav.nearest(at.item, dirs[i])
                    if (!to || seen.indexOf(to) >= 0) continue
                    var first = at.first < 0 ? dirs[i] : at.first
                    if (to === target) return first
                    seen.push(to)
                    queue.push({ item: to, first: first })
                }
            }
            return -1
        }
        // Presses arrows until target has the focus.
        function reach(w, target) {
            for (var n = 0; n < 60 && !target.activeFocus; ++n) {
                var d = firstStep(w.activeFocusItem, target)
                verify(d >= 0, "an arrow path to " + target.objectName)
                keyClick(keyOf(d))
                wait(20)
            }
            verify(target.activeFocus, target.objectName + " is reached by arrows")
            verify(target.ringShown, "and shows it")
        }
        function press(w, target) {
            reach(w, target)
            keyClick(Qt.Key_Return)
        }
        // Every focusable control shown under root.
        function controls(root) {
            var out = []
            function walk(item) {
                if (!item.visible) return
                if (item.activeFocusOnTab && item.enabled && item.width > 0) out.push(item)
                for (var i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(root)
            return out
        }
        function verifyReachable(root) {
            var all = controls(root)
            verify(all.length > 0)
            var seen = [all[0]], queue = [all[0]]
            var dirs = [FocusNav.Up, FocusNav.Down, FocusNav.Left, FocusNav.Right]
            while (queue.length > 0) {
                var from = queue.shift()
                for (var d = 0; d < dirs.length; ++d) {
                    var to = FocusNav.nearest(from, dirs[d])
                    if (to && seen.indexOf(to) < 0 && all.indexOf(to) >= 0) { seen.push(to); queue.push(to) }
                }
            }
            var missed = all.filter(function(c) { return seen.indexOf(c) < 0 })
                            .map(function(c) { return c.objectName || c.toString() })
            compare(missed, [], "every control is reachable by arrows")
        }

        function test_1_not_yet_and_try_it() {
            var w = open()
            var page = w.page
            verify(find(page, "companionNotYet").visible)
            verify(!find(page, "phoneApp").enabled)
            verify(find(page, "remotesNotYet").visible)
            verify(find(page, "othersNotYet").visible)
            verify(!find(page, "noRemote").visible)
            compare(find(page, "tryItLabel").visible, RemoteInput.lastCommandLabel !== "")
            // Keys that are commands (the arrows only move the focus).
            coreLog.press(w, Qt.Key_MediaTogglePlayPause)
            tryCompare(find(page, "tryItLabel"), "text", "Play/Pause", 2000)
            verify(find(page, "tryItLabel").visible)
            coreLog.press(w, Qt.Key_MediaStop)
            tryCompare(find(page, "tryItLabel"), "text", "Stop", 2000)
            shoot(w, "not-yet")
        }

        function test_2_rows_commands_and_focus() {
            post("companionState", { enabled: true, name: "Vantrel on den", address: "192.168.1.20",
                                     devices: [{ id: "p1", name: "Ada's <i>phone</i>", connected: true }, { id: "p2" }] })
            post("remotes", { devices: household(), learning: null })
            var w = open()
            var page = w.page
            tryVerify(function() { return findChild(page, "remote:shield") !== null }, 2000)
            verify(!find(page, "remotesNotYet").visible)
            verify(!find(page, "companionNotYet").visible)
            var subtitle = find(page, "phoneApp").subtitle
            verify(subtitle.endsWith("Open it on the same Wi-Fi and pick Vantrel on den (or type 192.168.1.20)."), subtitle)
            compare(find(page, "phone:p1").title, "Ada's <i>phone</i>")
            compare(find(page, "phone:p2").subtitle, "Paired · select to forget this phone")

            var shield = find(page, "remote:shield")
            compare(findChild(shield, "remoteName").text, "SHIELD <b>Remote</b>")
            compare(findChild(shield, "remoteName").textFormat, Text.PlainText)
            compare(findChild(shield, "remoteLine").text, "Bluetooth · NVIDIA SHIELD · Customized")
            verify(!findChild(shield, "unreadable").visible)
            verify(findChild(find(page, "remote:locked"), "unreadable").visible, "the 'input' group note")
            var away = find(page, "remote:away")
            compare(findChild(away, "remoteLine").text, "Not connected · Standard remote buttons")
            verify(!find(page, "learn:away").enabled, "Learn only while connected")
            verify(find(page, "forget:away").visible)
            verify(!find(page, "notRemote:away").visible)
            verify(away.y > find(page, "remote:locked").y, "connected first")
            compare(findChild(find(page, "other:pad"), "otherLine").text, "USB · 045E:02FD")
            verify(find(page, "automatic:pad").visible)
            verify(!find(page, "automatic:kbd").visible)
            verify(findChild(page, "other:hidden") === null, "neither remote nor connected")
            verifyReachable(page)
            shoot(w, "page")

            var sends = { enable: calls(Cmd.companion_setEnabled), forget: calls(Cmd.companion_forget),
                          setRemote: calls(Cmd.remotes_setRemote), forgetRemote: calls(Cmd.remotes_forget) }
            FocusNav.enter(page)
            press(w, find(page, "phoneApp"))
            tryVerify(function() { return calls(Cmd.companion_setEnabled) === sends.enable + 1 }, 2000)
            press(w, find(page, "phone:p2"))
            tryVerify(function() { return calls(Cmd.companion_forget) === sends.forget + 1 }, 2000, "no confirmation")
            press(w, find(page, "forget:away"))
            tryVerify(function() { return calls(Cmd.remotes_forget) === sends.forgetRemote + 1 }, 2000)
            press(w, find(page, "useAsRemote:kbd"))
            tryVerify(function() { return calls(Cmd.remotes_setRemote) === sends.setRemote + 1 }, 2000)

            // A state event keeps the focused control focused.
            var buttons = find(page, "buttons:locked")
            reach(w, buttons)
            var next = household()
            next[1].customized = true
            post("remotes", { devices: next, learning: null })
            tryCompare(findChild(find(page, "remote:locked"), "remoteLine"), "text", "USB · Standard remote buttons · Customized", 2000)
            verify(find(page, "buttons:locked") === buttons && buttons.activeFocus, "the same control keeps the focus")

            // "Not a remote" moves the device to the other panel once the core says so.
            press(w, find(page, "notRemote:locked"))
            tryVerify(function() { return calls(Cmd.remotes_setRemote) === sends.setRemote + 2 }, 2000)
            next[1].remote = false
            next[1].remoteChoice = false
            post("remotes", { devices: next, learning: null })
            tryVerify(function() { return findChild(page, "other:locked") !== null }, 2000)
            verify(findChild(page, "remote:locked") === null)
            verify(find(page, "automatic:locked").visible)
            shoot(w, "moved")

            // Switched off: the phones are still listed.
            post("companionState", { enabled: false, devices: [{ id: "p1", name: "Ada's phone" }] })
            tryCompare(find(page, "phoneApp"), "subtitle", "Let Vantrel Remote on your phone control Vantrel.", 2000)
            verify(find(page, "phone:p1").visible)
            shoot(w, "phone-off")
        }

        function test_3_no_remote_opens_bluetooth_settings() {
            post("remotes", { devices: [device("kbd", "Keyboard", { remote: false })], learning: null })
            var w = open()
            var page = w.page
            var row = find(page, "noRemote")
            tryCompare(row, "visible", true, 2000)
            compare(row.subtitle, "Pair a Bluetooth remote in your system's Bluetooth settings or plug in a USB remote receiver, then press any button on it.")
            shoot(w, "no-remote")
            FocusNav.enter(page)
            press(w, row)
            tryVerify(function() { return coreLog.bluetooth() === "bluetooth\n" }, 3000,
                      "the stub got its one argument, and only once")
        }

        function test_4_editor_and_picker() {
            post("remotes", { devices: household(), learning: null })
            var w = open()
            var page = w.page
            FocusNav.enter(page)
            press(w, find(page, "buttons:shield"))
            var editor = find(w.dialogs, "buttonEditor")
            compare(find(editor, "editorTitle").text, "SHIELD <b>Remote</b> buttons")
            compare(find(editor, "editorNote").text, "Choose a button to change what it does.")
            verify(find(editor, "editorLearn").visible)
            verify(find(editor, "editorReset").visible)
            var rows = [["button:KEY_UP", "Default", "Up"], ["button:KEY_RED", "Default", "Nothing"],
                        ["button:KEY_BLUE", "Changed · default: nothing", "Mute"], ["button:KEY_BAD", "Does nothing", "Nothing"]]
            for (var i = 0; i < rows.length; ++i) {
                var row = find(editor, rows[i][0])
                compare(row.subtitle, rows[i][1], rows[i][0])
                compare(findChild(row, "buttonAction").text, rows[i][2], rows[i][0])
            }
            tryVerify(function() { return find(editor, "button:KEY_UP").activeFocus }, 2000, "the first row takes the focus")
            verifyReachable(editor)
            shoot(w, "editor")

            var red = find(editor, "button:KEY_RED")
            press(w, red)
            var picker = find(w.dialogs, "actionPicker")
            compare(find(picker, "pickerTitle").text, "What should \"Red\" do?")
            compare(find(picker, "pickDefault").label, "Default (Menu)")
            verify(!find(picker, "pickDefault").selected)
            var chips = controls(picker).filter(function(c) { return c.objectName.indexOf("pick:") === 0 })
            compare(chips.length, 27)
            compare(chips[26].label, "Nothing")
            tryVerify(function() { return find(picker, "pickDefault").activeFocus }, 2000)
            verifyReachable(picker)
            shoot(w, "picker")
            var before = calls(Cmd.remotes_setAction)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.remotes_setAction) === before + 1 }, 2000, "Default sends")
            tryCompare(w.dialogs, "count", 1, 2000)
            tryVerify(function() { return red.activeFocus }, 2000, "the row has the focus again")

            // Back closes the picker with nothing sent.
            keyClick(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 2, 2000)
            keyClick(Qt.Key_Escape)
            tryCompare(w.dialogs, "count", 1, 2000)
            compare(calls(Cmd.remotes_setAction), before + 1)

            // One binding changes: the row changes in place and keeps the focus.
            var next = household()
            next[0].buttons[2] = button("KEY_RED", "Red", "home", "menu", true)
            post("remotes", { devices: next, learning: null })
            tryCompare(findChild(red, "buttonAction"), "text", "Home", 2000)
            compare(red.subtitle, "Changed · default: Menu")
            verify(red.activeFocus)

            // The device goes: only "This remote is gone." and Done.
            post("remotes", { devices: [], learning: null })
            tryCompare(find(editor, "editorGone"), "visible", true, 2000)
            verify(!find(editor, "editorTitle").visible)
            tryVerify(function() { return find(editor, "editorDone").activeFocus }, 2000, "Done keeps the focus")
            shoot(w, "editor-gone")
            keyClick(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0, 2000)
        }

        function test_5_learning() {
            post("remotes", { devices: household(), learning: null })
            var w = open()
            var page = w.page
            FocusNav.enter(page)
            press(w, find(page, "buttons:shield"))
            var editor = find(w.dialogs, "buttonEditor")
            var learns = calls(Cmd.remotes_learn)
            press(w, find(editor, "editorLearn"))
            var learn = find(w.dialogs, "learnDialog")
            tryCompare(w.dialogs, "count", 1, 2000)
            tryVerify(function() { return calls(Cmd.remotes_learn) === learns + 1 }, 2000, "learning starts")
            compare(find(learn, "learnTitle").text, "Learn SHIELD <b>Remote</b> buttons")
            compare(find(learn, "learnStep").text, "Step 1 of 9")
            compare(find(learn, "learnPrompt").text, "Press the button you want for Up")
            shoot(w, "learn-start")

            post("remoteLearn", { id: "shield", code: "KEY_UP", label: "Up arrow", action: "up" })
            tryCompare(find(learn, "learnResult"), "text", "Got it: Up arrow → Up", 2000)
            compare(find(learn, "learnResult").color, Qt.color("#4ADE80"))
            post("remoteLearn", { id: "away", code: "KEY_X", label: "X", action: null })
            post("remoteLearn", { id: "shield", code: "KEY_BAD", label: "Broken", action: null })
            wait(300)
            compare(find(learn, "learnStep").text, "Step 2 of 9", "another device's and a refused press keep the step")
            post("remoteLearn", { id: "shield", code: "KEY_RED", label: "Red", action: null })
            tryCompare(find(learn, "learnStep"), "text", "Step 3 of 9", 2000)
            shoot(w, "learn-step")

            var skip = find(learn, "learnSkip")
            for (var i = 2; i < 9; ++i) press(w, skip)
            tryCompare(find(learn, "learnFinish"), "title", "Finish", 2000)
            verify(!skip.visible)
            tryVerify(function() { return find(learn, "learnFinish").activeFocus }, 2000, "Finish takes Skip's focus")
            shoot(w, "learn-free")

            var sets = calls(Cmd.remotes_setAction)
            post("remoteLearn", { id: "shield", code: "KEY_RED", label: "Red", action: "down" })
            var picker = find(w.dialogs, "actionPicker")
            compare(find(picker, "pickDefault").label, "Default (Menu)", "the button's real default")
            verify(find(picker, "pick:down").selected)
            post("remoteLearn", { id: "shield", code: "KEY_BLUE", label: "Blue", action: "mute" })
            wait(200)
            compare(w.dialogs.count, 2, "a press while the picker is open is ignored")
            shoot(w, "learn-picker")
            keyClick(Qt.Key_Escape)
            tryCompare(w.dialogs, "count", 1, 2000)
            compare(find(learn, "learnResult").text, "Got it: Red → Down", "cancelling keeps the last result")
            post("remoteLearn", { id: "shield", code: "KEY_BLUE", label: "Blue", action: "mute" })
            picker = find(w.dialogs, "actionPicker")
            press(w, find(picker, "pick:search"))
            tryCompare(find(learn, "learnResult"), "text", "Got it: Blue → Search", 2000)
            compare(calls(Cmd.remotes_setAction), sets + 1)
            tryVerify(function() { return find(learn, "learnFinish").activeFocus }, 2000)
            keyClick(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0, 2000)
            tryVerify(function() { return calls(Cmd.remotes_learn) === learns + 2 }, 2000, "learning stops")

            // Back closes it too, and stops learning.
            press(w, find(page, "learn:shield"))
            tryCompare(w.dialogs, "count", 1, 2000)
            tryVerify(function() { return calls(Cmd.remotes_learn) === learns + 3 }, 2000)
            keyClick(Qt.Key_Escape)
            tryCompare(w.dialogs, "count", 0, 2000)
            tryVerify(function() { return calls(Cmd.remotes_learn) === learns + 4 }, 2000)
        }
    }
}
