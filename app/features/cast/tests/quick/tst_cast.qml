import QtQuick
import QtTest
import Vantrel

// The device picker and the cast screen against the fake core: the picker's rows, defaults and
// keys; the screen's states as "cast" events bring them, every control reached with the remote,
// the error view's focus; receivers' names drawn as plain text; PNGs under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        property alias dialogs: dialogs
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content }
        VtDialogHost { id: dialogs } } }
    Component { id: blank; FocusScope { focus: true } }
    Component { id: pickerDialog; CastDevicePicker {} }
    property var castRoute: null
    Component { id: castScreen; CastScreen { route: stage.castRoute } }

    readonly property var tv: ({ id: "tv-1", name: "Living <b>Room</b> TV", model: "Google TV", address: "10.0.0.5:8009" })

    TestCase {
        name: "Cast"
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
        function discoverAnswers(list) {
            core("fake.script", { replies: { [Cmd.cast_discover]: list === null ? [] : { ok: true, v: list } } })
        }
        function shoot(window, name, settle) {
            wait(settle || 400)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        function focusedName(w) { return w.activeFocusItem ? w.activeFocusItem.objectName : "" }
        function ringShows(w) {
            var item = w.activeFocusItem
            return item && item.ringItem !== undefined && item.ringShown
        }
        function find(parent, name) {
            if (!parent) return null
            if (parent.objectName === name) return parent
            var kids = parent.children
            for (var i = 0; i < kids.length; ++i) {
                var found = find(kids[i], name)
                if (found) return found
            }
            return null
        }
        // Presses key until name has the focus (a line holds at most five controls).
        function reach(w, name, key) {
            for (var i = 0; i < 6 && focusedName(w) !== name; ++i)
                keyClick(key)
            compare(focusedName(w), name, "reached with the arrows")
        }
        function event(state, position, duration, volume, error) {
            post("cast", { device: "Living <b>Room</b> TV", state: state, position: position, duration: duration,
                           volume: volume === undefined ? 1 : volume, error: error === undefined ? null : error })
        }

        function test_picker() {
            discoverAnswers([ stage.tv, { id: "tv-2", address: "10.0.0.6:8009", model: "" } ])
            var w = open(blank)
            var chosen = { done: false, device: undefined }
            w.dialogs.show(pickerDialog, {}, function(d) { chosen.done = true; chosen.device = d })
            tryCompare(w.dialogs, "count", 1)
            tryVerify(function() { return focusedName(w) === "castDevice0" }, 6000, "the first receiver focused")
            verify(ringShows(w), "the ring shows on it")
            var first = w.activeFocusItem
            compare(first.title, "Living <b>Room</b> TV")
            compare(first.subtitle, "Google TV")
            var second = find(w.dialogs, "castDevice1")
            compare(second.title, "TV")
            compare(second.subtitle, "Chromecast")
            shoot(w, "cast-picker")
            // The card fills the dialog's box out to its edges (its padding is card, not shade).
            var box = find(w.dialogs, "castPicker")
            var picture = grabImage(w.contentItem)
            var edge = box.mapToItem(w.contentItem, 6, box.height / 2)
            var corner = box.mapToItem(w.contentItem, box.width - 6, box.height - 30)
            verify(Qt.colorEqual(picture.pixel(edge.x, edge.y), VT.dialog), "card at the left edge")
            verify(Qt.colorEqual(picture.pixel(corner.x, corner.y), VT.dialog), "card near the bottom right")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "castDevice1")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "castSearchAgain")
            keyClick(Qt.Key_Right)
            compare(focusedName(w), "castCancel")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(focusedName(w), "castDevice0")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return chosen.done })
            compare(chosen.device.address, "10.0.0.5:8009")
            compare(w.dialogs.count, 0)
        }

        function test_picker_searching_and_none() {
            discoverAnswers(null) // no answer: searching
            var w = open(blank)
            var chosen = { done: false, device: undefined }
            w.dialogs.show(pickerDialog, {}, function(d) { chosen.done = true; chosen.device = d })
            tryVerify(function() { var s = find(w.dialogs, "castSearching"); return s && s.visible })
            verify(!find(w.dialogs, "castSearchAgain").visible, "no Search again while searching")
            tryVerify(function() { return focusedName(w) === "castCancel" }, 3000)
            shoot(w, "cast-picker-searching")
            // Closing while a search runs answers no receiver.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return chosen.done })
            compare(chosen.device, null)

            discoverAnswers([])
            chosen.done = false
            w.dialogs.show(pickerDialog, {}, function(d) { chosen.done = true; chosen.device = d })
            tryVerify(function() { var s = find(w.dialogs, "castNoneFound"); return s && s.visible }, 3000)
            shoot(w, "cast-picker-none")
            var before = calls(Cmd.cast_discover)
            tryVerify(function() { return focusedName(w) === "castSearchAgain" || focusedName(w) === "castCancel" })
            if (focusedName(w) !== "castSearchAgain") keyClick(Qt.Key_Left)
            compare(focusedName(w), "castSearchAgain")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.cast_discover) === before + 1 })
            w.dialogs.closeTop()
        }

        function test_screen() {
            stage.castRoute = castRoutes.make(stage.tv, "Heat", "S1 E2", 90000)
            var before = calls(Cmd.cast_start)
            var w = open(castScreen)
            var screen = w.loader.item
            tryVerify(function() { return calls(Cmd.cast_start) === before + 1 })
            compare(find(screen, "castStatus").text, "Connecting to Living <b>Room</b> TV\u2026")
            compare(find(screen, "castStatus").textFormat, Text.PlainText)
            tryVerify(function() { return focusedName(w) === "castPlay" }, 3000, "Play has the focus")
            verify(ringShows(w))
            verify(!find(screen, "castSlider").visible, "no slider before the duration")
            shoot(w, "cast-connecting")

            event("playing", 754.6, 5400, 0.5)
            tryCompare(find(screen, "castStatus"), "text", "Playing on Living <b>Room</b> TV")
            verify(find(screen, "castSlider").visible)
            compare(find(screen, "castSlider").focusPolicy, Qt.NoFocus)
            compare(find(screen, "castTime").text, "12:35 of 1:30:00")
            compare(find(screen, "castPlay").title, "Pause")
            shoot(w, "cast-playing")

            // Every control with the arrows, the slider never: along the first line, down to the
            // second (the buttons wrap onto two lines in the 640-wide column), along it and back
            // up. Each control reached shows the ring.
            var seen = {}
            seen[focusedName(w)] = true
            function note(key) {
                keyClick(key)
                var name = focusedName(w)
                verify(name !== "castSlider", "the slider never takes the focus")
                verify(ringShows(w), "the ring shows on " + name)
                seen[name] = true
            }
            var walk = [Qt.Key_Right, Qt.Key_Right, Qt.Key_Right, Qt.Key_Right, Qt.Key_Down, Qt.Key_Left, Qt.Key_Up]
            for (var k = 0; k < walk.length; ++k)
                note(walk[k])
            var names = ["castPlay", "castBack10", "castForward30", "castQuieter", "castLouder", "castPlayHere", "castStop"]
            for (var n = 0; n < names.length; ++n)
                verify(seen[names[n]] === true, names[n] + " reached with the remote: " + Object.keys(seen).join(" "))

            // A press reaches the core: to the start of the first line, then right to Louder.
            reach(w, "castPlay", Qt.Key_Left)
            reach(w, "castLouder", Qt.Key_Right)
            var controls = calls(Cmd.cast_control)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.cast_control) === controls + 1 })

            event("paused", 760, 5400, 0.6)
            tryCompare(find(screen, "castStatus"), "text", "Paused on Living <b>Room</b> TV")
            compare(find(screen, "castPlay").title, "Play")
            event("buffering", 760, 5400, 0.6)
            tryCompare(find(screen, "castStatus"), "text", "Loading on Living <b>Room</b> TV\u2026")

            // The error view: the sentence, only the two hand-back buttons, the first focused
            // (the focus was on Play, which the error takes away).
            reach(w, "castPlay", Qt.Key_Left)
            event("error", 0, 0, 1, "Couldn't reach Living <b>Room</b> TV")
            tryCompare(find(screen, "castStatus"), "text", "Couldn't cast to Living <b>Room</b> TV")
            compare(find(screen, "castError").text, "Couldn't reach Living <b>Room</b> TV")
            compare(find(screen, "castError").textFormat, Text.PlainText)
            verify(!find(screen, "castPlay").visible)
            verify(!find(screen, "castLouder").visible)
            tryVerify(function() { return focusedName(w) === "castPlayHere" }, 2000, "Play here instead focused")
            verify(ringShows(w))
            shoot(w, "cast-error")
        }
    }
}
