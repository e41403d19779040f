import QtQuick
import QtTest
import Vantrel

// The live tab against the fake core, by keys: the welcome view giving way to the groups when a
// source comes, the arrows through the groups, the header, a channel and its programmes with
// the ring on each, "Earlier" moving the window under the same rows with the focus kept, and
// the providers' names and titles as plain text.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: LiveTvScreen {} } } }

    readonly property var withSource: ({ sources: [{ id: "s1", kind: "m3u", name: "Home", detail: "http://127.0.0.1/list.m3u" }],
                                         guide: 3 })
    readonly property var channels: [
        { id: "c0", name: "<b>Bold</b> One", number: "101", group: "News" },
        { id: "c1", name: "Two", number: "102", group: "News" },
        { id: "c2", name: "Three", number: "103", group: "Sport" }]

    // Two-hour programmes from a day back to a day on, for every channel; the first channel's
    // titles carry markup.
    function guideOf() {
        var hour = Math.floor(Date.now() / 3600000) * 3600000
        var out = {}
        for (var c = 0; c < stage.channels.length; ++c) {
            var list = []
            for (var k = -12; k < 12; ++k) {
                var start = hour + k * 7200000
                list.push({ start: start, end: start + 7200000,
                            title: (c === 0 ? "<i>Show</i> " : "Show ") + k,
                            desc: "About show " + k })
            }
            out[stage.channels[c].id] = list
        }
        return out
    }

    TestCase {
        name: "LiveTab"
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
        // The provider's channels and guide, and the state the core answers with; opening
        // the screen makes the live TV model, which asks for that state, and post() follows.
        function scriptProvider(state) {
            core("fake.script", { replies: {
                [Cmd.livetv_state]: { ok: true, v: state },
                [Cmd.livetv_channels]: { ok: true, v: { channels: stage.channels, groups: [],
                                                    favorites: [], recent: [] } },
                [Cmd.livetv_guide]: { ok: true, v: stage.guideOf() } } })
        }
        function open() {
            var w = createTemporaryObject(screenWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        // The nearest named item holding the focus (a text box's own input has no name).
        function focusedItem(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i
            return null
        }
        function focusedName(w) { var i = focusedItem(w); return i ? i.objectName : "" }
        function ringShows(w) {
            var item = focusedItem(w)
            return item !== null && item.ringItem !== undefined && item.ringShown
                   && item.ringItem.visible && Qt.colorEqual(item.ringItem.border.color, item.ringColor)
        }
        // Presses key until the focused item's name starts with name, each press given a
        // moment to move the focus; true when it got there.
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w).indexOf(name) === 0
        }
        function stripShows(screen, text) {
            var strip = findChild(screen, "liveTimeStrip")
            for (var i = 0; i < strip.children.length; ++i)
                if (strip.children[i].text === text) return true
            return false
        }
        function shoot(w, name) {
            wait(400)
            grabImage(w.contentItem).save(screensDir + "/" + name + ".png")
        }

        // No source: the welcome view by keys, the password as bullets; a source arriving
        // brings the groups, and the focus with them.
        function test_welcome_then_groups() {
            scriptProvider({ sources: [] })
            var w = open()
            post("livetv", { sources: [] })
            var screen = w.loader.item
            tryVerify(function() { return findChild(screen, "liveWelcome") !== null }, 3000)
            verify(!findChild(screen, "liveGroups").visible, "no groups without a source")
            // A click into "Playlist link" takes the typing there, on its box's edge too.
            tryVerify(function() { return focusedName(w).indexOf("liveKind") === 0 }, 2000, focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "liveUrl", 1), "Down from the first chip: " + focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "liveKind", 1), focusedName(w))
            var url = findChild(screen, "liveUrl")
            mouseClick(url, 6, url.height - 6)
            tryVerify(function() { return focusedName(w) === "liveUrl" }, 1000, "the click focuses the box: " + focusedName(w))
            keyClick(Qt.Key_H); keyClick(Qt.Key_T)
            compare(url.text, "ht")
            url.text = ""
            verify(pressUntil(w, Qt.Key_Up, "liveKind", 3), focusedName(w))
            mouseClick(url, url.width / 2, url.height - 12)
            tryVerify(function() { return focusedName(w) === "liveUrl" }, 1000, "a click on the text focuses it: " + focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "liveKind", 3), focusedName(w))
            // One Down from the chip is the link; Return in it adds the playlist.
            verify(pressUntil(w, Qt.Key_Down, "liveUrl", 1), "Down from the chip: " + focusedName(w))
            var form = findChild(screen, "liveAddSource").form
            keyClick(Qt.Key_Return)
            tryVerify(function() { return form.busy || form.message !== "" }, 2000, "Return adds the playlist")
            tryVerify(function() { return !form.busy }, 3000)
            verify(pressUntil(w, Qt.Key_Up, "liveKind", 3), focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the chip shows the ring")
            verify(pressUntil(w, Qt.Key_Right, "liveKindXtream", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(screen, "liveServer").visible }, 1000, "the login's boxes")
            waitForRendering(w.contentItem) // the column lays the boxes out at the next frame
            verify(pressUntil(w, Qt.Key_Down, "liveServer", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "liveUsername", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "livePassword", 1), focusedName(w))
            compare(findChild(screen, "livePassword").input.echoMode, TextInput.Password)

            post("livetv", stage.withSource)
            post("livetvChannels", null)
            tryVerify(function() { return findChild(screen, "liveGroups").visible }, 3000)
            tryVerify(function() { return focusedName(w).indexOf("liveGroup") === 0 }, 3000,
                      "the focus comes to the groups: " + focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the group shows the ring")
            compare(findChild(screen, "liveWelcome"), null)
        }

        function test_grid_by_keys_and_earlier() {
            scriptProvider(stage.withSource)
            var w = open()
            post("livetv", stage.withSource)
            var screen = w.loader.item
            var rows = null
            tryVerify(function() { rows = findChild(screen, "liveRows"); return rows !== null && rows.count === 3 }, 3000)
            tryVerify(function() { var r = rows.itemAtIndex(0); var b = r ? findChild(r, "liveBlock0_0") : null
                                   return b !== null && b.visible }, 3000, "the first row's programmes")

            // Groups, then the header's search box, a channel and its programmes.
            tryVerify(function() { return focusedName(w).indexOf("liveGroup") === 0 }, 3000, focusedName(w))
            verify(pressUntil(w, Qt.Key_Up, "liveGroup0", 8), focusedName(w))
            // The groups move by the focus engine, one row a press, with no current row of
            // the list's own.
            verify(pressUntil(w, Qt.Key_Down, "liveGroup1", 1), focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the second group shows the ring")
            compare(findChild(screen, "liveGroupList").currentIndex, -1)
            verify(pressUntil(w, Qt.Key_Up, "liveGroup0", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "liveSearch", 1), focusedName(w))
            verify(pressUntil(w, Qt.Key_Down, "liveChannel", 3), focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the channel shows the ring")
            verify(pressUntil(w, Qt.Key_Right, "liveBlock", 2), focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the programme shows the ring")
            shoot(w, "livetv-quick-grid")

            // The providers' texts show as they stand.
            var row0 = rows.itemAtIndex(0)
            var marked = 0
            function walk(item) {
                if (item.text !== undefined && ("" + item.text).indexOf("<") >= 0) {
                    compare(item.textFormat, Text.PlainText, item.text)
                    ++marked
                }
                for (var i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(row0)
            verify(marked >= 2, "the name and a title with markup: " + marked)

            // Up to "Earlier": each press moves the window two hours under the same rows and
            // blocks, asks the guide once, and leaves the focus and its ring where they were.
            verify(pressUntil(w, Qt.Key_Left, "liveBlock0_0", 4), focusedName(w))
            keyClick(Qt.Key_Up)
            verify(pressUntil(w, Qt.Key_Left, "liveEarlier", 3), focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "Earlier shows the ring")
            var guide = screen.model.guide
            var block = findChild(row0, "liveBlock0_0")
            for (var press = 1; press <= 3; ++press) {
                var label = guide.labels[0].text
                var title = block.block.title
                var asked = calls(Cmd.livetv_guide)
                keyClick(Qt.Key_Return)
                compare(focusedName(w), "liveEarlier")
                verify(ringShows(w), "Earlier keeps the ring")
                compare(screen.model.guide, guide)
                verify(guide.labels[0].text !== label, "the labels moved")
                verify(stripShows(screen, guide.labels[0].text), "the strip shows the new labels")
                tryVerify(function() { return calls(Cmd.livetv_guide) === asked + 1 }, 3000, "one request")
                tryVerify(function() { return block.visible && block.block.title !== title }, 3000,
                          "the new window's programme in the same block")
                compare(rows.itemAtIndex(0), row0)
                compare(findChild(row0, "liveBlock0_0"), block)
                wait(150)
                compare(calls(Cmd.livetv_guide), asked + 1)
            }
            // Down from the header returns to the rows.
            verify(pressUntil(w, Qt.Key_Down, "liveChannel", 3) || focusedName(w).indexOf("liveBlock") === 0,
                   focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "the row shows the ring")
        }
    }
}
