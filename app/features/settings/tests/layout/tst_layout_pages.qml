import QtQuick
import QtTest
import Vantrel

// The Home layout, Display, Screensaver and About pages against the fake core, by keys: the
// focus after each press and that it shows, arrows reaching every control, state events
// changing controls in place, and a PNG of every page and dialog under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: pageWindow
        Window {
            id: win
            width: 1100
            property real pageHeight: 720
            height: pageHeight
            visible: true
            color: VT.bg
            property alias loader: loader
            property alias dialogs: dialogs
            property Component content
            Loader {
                id: loader
                x: 40; y: 20; width: win.width - 80
                focus: true
                sourceComponent: win.content
                onLoaded: if (item.hasOwnProperty("dialogHost")) item.dialogHost = dialogs
            }
            VtDialogHost { id: dialogs }
        }
    }

    Component { id: homePage; HomeSettings {} }
    Component { id: displayPage; DisplaySettings {} }
    Component { id: screensaverPage; ScreensaverSettings {} }
    Component { id: aboutPage; AboutSettings {} }

    TestCase {
        name: "LayoutPages"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 5000, name)
            return reply.value
        }
        function post(name, value) { core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function shoot(w, name) {
            wait(300)
            grabImage(w.contentItem).save(screensDir + "/settings-" + name + ".png")
        }
        function open(content, height) {
            var w = createTemporaryObject(pageWindow, stage, { content: content, pageHeight: height || 720 })
            w.requestActivate()
            tryVerify(function() { return w.loader.status === Loader.Ready }, 3000)
            waitForRendering(w.contentItem)
            return w
        }
        function find(w, name) {
            var item = null
            tryVerify(function() { item = findChild(w.contentItem, name); return item !== null }, 3000, name)
            return item
        }
        function focused(w) { return w.activeFocusItem }
        function focusedName(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.objectName !== "") return p.objectName
            return ""
        }
        // The focused control shows its ring.
        function ringShows(w) {
            var item = focused(w)
            return item !== null && item.ringItem !== undefined && item.ringShown
        }
        function verifyFocus(w, name, what) {
            tryVerify(function() { return focusedName(w) === name }, 2000,
                      what + ": " + name + " has the focus, not " + focusedName(w))
            verify(ringShows(w) || focused(w) instanceof TextInput, what + ": the focus shows")
        }
        function press(key, times) { for (var i = 0; i < (times || 1); ++i) { keyClick(key); wait(30) } }
        function typeText(text) { for (var i = 0; i < text.length; ++i) keyClick(text[i]) }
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
        function verifyReachable(w) {
            var all = controls(w.loader.item)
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
        function rowKeys(page) {
            var out = []
            for (var i = 0; i < page.model.rowList.count; ++i) out.push(page.model.rowList.at(i).key)
            return out
        }

        // ---- Home -------------------------------------------------------------------------

        function test_home_rows() {
            post("playerSettings", {})
            var w = open(homePage, 1300)
            var page = w.loader.item
            tryCompare(page.model, "hasRows", true, 3000)
            compare(rowKeys(page), ["cin:movie:top", "cin:series:top", "cin:movie:year"])
            compare(findChild(find(w, "homeRow:cin:series:top"), "homeRowTitle").text, "<b>Mine</b>")
            compare(findChild(find(w, "homeRow:cin:series:top"), "homeRowTitle").textFormat, Text.PlainText)
            verify(!find(w, "rowUp:cin:movie:top").enabled, "Up is off on the first row")
            verify(!find(w, "rowDown:cin:movie:year").enabled, "Down is off on the last row")
            compare(find(w, "homeRow:cin:movie:year").opacity, 0.5)
            compare(find(w, "rowToggle:cin:movie:year").title, "Show")
            compare(find(w, "homeRow:cin:series:top").title, "2. <b>Mine</b>")
            find(w, "collectionsPack:p2") // the panel above has its packs: the page is laid out
            waitForRendering(w.contentItem)
            verifyReachable(w)
            shoot(w, "home")

            // Up on the second row: it becomes the first, its Up goes off and the focus stays
            // in its line, on Down.
            var stored = calls(Cmd.home_setLayout)
            find(w, "rowUp:cin:series:top").forceActiveFocus()
            press(Qt.Key_Return)
            compare(rowKeys(page), ["cin:series:top", "cin:movie:top", "cin:movie:year"])
            verifyFocus(w, "rowDown:cin:series:top", "after moving to the top")
            tryVerify(function() { return calls(Cmd.home_setLayout) === stored + 1 }, 3000)
            press(Qt.Key_Down)
            verifyFocus(w, "rowDown:cin:movie:top", "Down from the first line's Down")

            // Hide, then show again, by keys.
            press(Qt.Key_Right)
            verifyFocus(w, "rowToggle:cin:movie:top", "Right from Down")
            press(Qt.Key_Return)
            compare(find(w, "rowToggle:cin:movie:top").title, "Show")
            compare(find(w, "homeRow:cin:movie:top").opacity, 0.5)
            verifyFocus(w, "rowToggle:cin:movie:top", "the toggled button keeps the focus")
            press(Qt.Key_Return)
            compare(find(w, "homeRow:cin:movie:top").opacity, 1)
            tryVerify(function() { return calls(Cmd.home_setLayout) === stored + 3 }, 3000)
        }

        function test_home_rename_and_reset() {
            post("playerSettings", {})
            var w = open(homePage, 1300)
            var page = w.loader.item
            tryCompare(page.model, "hasRows", true, 3000)
            find(w, "rowRename:cin:movie:top").forceActiveFocus()
            press(Qt.Key_Return)
            var field = find(w, "renameField")
            tryVerify(function() { return field.input.activeFocus }, 2000, "the name field takes the focus")
            compare(field.text, "Popular movies")
            compare(field.input.maximumLength, 60)
            compare(find(w, "renameDefault").title, "Use \"Popular movies\"")
            shoot(w, "home-rename")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            typeText("  Top picks ")
            press(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0, 2000)
            var title = findChild(find(w, "homeRow:cin:movie:top"), "homeRowTitle")
            compare(title.text, "Top picks")
            compare(findChild(find(w, "homeRow:cin:movie:top"), "homeRowDetail").text,
                    "Cinemeta \u00b7 was \"Popular movies\"")
            verifyFocus(w, "rowRename:cin:movie:top", "the focus comes back to Rename")

            // The default-name button gives the row its own name back; Cancel changes nothing.
            press(Qt.Key_Return)
            find(w, "renameField")
            find(w, "renameDefault").forceActiveFocus()
            press(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0, 2000)
            compare(title.text, "Popular movies")
            press(Qt.Key_Return)
            find(w, "renameCancel").forceActiveFocus()
            press(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0, 2000)
            compare(title.text, "Popular movies")

            // Reset: "Loading your rows…", then the rows again.
            var loads = calls(Cmd.home_rows)
            find(w, "homeReset").forceActiveFocus()
            press(Qt.Key_Return)
            tryCompare(find(w, "homeRowsLoading"), "visible", true, 1000)
            tryVerify(function() { return calls(Cmd.home_rows) === loads + 1 }, 3000, "the rows load again")
            tryCompare(page.model, "hasRows", true, 3000)
        }

        function test_home_hover_switches() {
            post("playerSettings", { hoverPreviews: true })
            var w = open(homePage, 1300)
            var trailers = find(w, "hoverTrailers")
            verify(trailers.visible)
            var sets = calls(Cmd.player_set)
            find(w, "hoverPreviews").forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.player_set) === sets + 1 }, 3000)
            verify(trailers.visible, "nothing changes before the event")
            post("playerSettings", { hoverPreviews: false, hoverTrailers: true })
            tryCompare(trailers, "visible", false, 2000)
            verifyFocus(w, "hoverPreviews", "the switch keeps the focus")
            post("playerSettings", {})
        }

        function test_collections_panel() {
            var w = open(homePage, 1300)
            var builtin = find(w, "collectionsBuiltin")
            tryVerify(function() { return findChild(w.contentItem, "collectionsPack:p2") !== null }, 3000)
            compare(builtin.subtitle, "The collections Vantrel comes with. They need a TMDB key (Settings \u203a TMDB) to find their titles.")
            compare(find(w, "collectionsPack:p1").title, "Imported collections")
            compare(find(w, "collectionsPack:p1").subtitle, "3 folders")
            compare(find(w, "collectionsPack:p2").subtitle, "12 folders  \u00b7  https://example.test/ghibli.json")

            var lists = calls(Cmd.collections_list)
            builtin.forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.collections_list) === lists + 1 }, 3000, "a refresh follows the switch")
            verifyFocus(w, "collectionsBuiltin", "the switch keeps the focus")

            // A blank field sends nothing; a refused file shows the core's sentence.
            var imports = calls(Cmd.collections_import)
            var field = find(w, "collectionsField")
            field.input.forceActiveFocus()
            press(Qt.Key_Return)
            wait(200)
            compare(calls(Cmd.collections_import), imports)
            typeText("too-big")
            press(Qt.Key_Return)
            var message = find(w, "collectionsMessage")
            tryCompare(message, "text", "That file is too big.", 3000)
            verify(Qt.colorEqual(message.color, "#FF6B6B"))
            compare(field.text, "too-big")
            shoot(w, "home-collections-error")
            field.text = "https://example.test/studios.json"
            find(w, "collectionsImport").forceActiveFocus()
            press(Qt.Key_Return)
            tryCompare(message, "text", "Added \"Studios\" with 7 folders. They're on Home now.", 3000)
            compare(field.text, "")
            verify(!Qt.colorEqual(message.color, "#FF6B6B"))
            shoot(w, "home-collections")
        }

        // ---- Display ----------------------------------------------------------------------

        function test_display() {
            post("playerSettings", { uiZoom: 1.005 })
            var w = open(displayPage, 1300)
            var page = w.loader.item
            verify(find(w, "markMouse").on, "no choice: the mouse")
            verify(find(w, "zoom:1").selected, "1.005 is Normal")
            verify(find(w, "theme:dusk").selected)
            verifyReachable(w)
            shoot(w, "display")

            find(w, "monitor:0").forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return find(w, "mark:0").on }, 2000)
            verify(!find(w, "markMouse").on)
            verifyFocus(w, "monitor:0", "the picked monitor keeps the focus")
            press(Qt.Key_Up)
            verifyFocus(w, "monitorMouse", "Up from the monitor")
            press(Qt.Key_Return)
            tryVerify(function() { return find(w, "markMouse").on }, 2000)

            // A theme chip and a size chip move only with the next event, keeping the focus.
            var sets = calls(Cmd.player_set)
            find(w, "theme:ocean").forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.player_set) === sets + 1 }, 3000)
            verify(!find(w, "theme:ocean").selected)
            post("playerSettings", { theme: "ocean", uiZoom: 1.2 })
            tryVerify(function() { return find(w, "theme:ocean").selected }, 2000)
            verifyFocus(w, "theme:ocean", "the chip keeps the focus")
            for (var i = 0; i < 5; ++i) verify(!find(w, "zoom:" + i).selected, "1.2 selects no size")
            shoot(w, "display-ocean")
            post("playerSettings", {})
        }

        // ---- Screensaver and About --------------------------------------------------------

        function test_screensaver() {
            post("ambient", { enabled: false, timeoutMinutes: 5 })
            var w = open(screensaverPage)
            var page = w.loader.item
            verify(!find(w, "ambientMinutes").visible, "off: only the switch")
            verify(!find(w, "ambientPreview").visible)
            shoot(w, "screensaver-off")
            var sets = calls(Cmd.ambient_set)
            find(w, "ambientSwitch").forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.ambient_set) === sets + 1 }, 3000)
            verify(!find(w, "ambientMinutes").visible, "nothing before the event")
            post("ambient", { enabled: true, timeoutMinutes: 7 })
            tryCompare(find(w, "ambientMinutes"), "visible", true, 2000)
            verifyFocus(w, "ambientSwitch", "the switch keeps the focus")
            compare(find(w, "minutes:5").label, "30 min")
            for (var i = 0; i < 6; ++i) verify(!find(w, "minutes:" + i).selected, "7 selects no chip")
            press(Qt.Key_Down)
            var chip = focusedName(w)
            verify(chip.indexOf("minutes:") === 0, "Down from the switch reaches a chip, not " + chip)
            verify(ringShows(w))
            post("ambient", { enabled: true, timeoutMinutes: 10 })
            tryVerify(function() { return find(w, "minutes:3").selected }, 2000)
            verifyFocus(w, chip, "an event keeps the focus")
            verifyReachable(w)
            shoot(w, "screensaver")
            find(w, "ambientPreview").forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return AmbientController.showing }, 2000, "the preview shows the screensaver")
            AmbientController.dismiss()
        }

        function test_about() {
            post("plenwick", { signedIn: true, email: null })
            var w = open(aboutPage, 900)
            compare(find(w, "aboutVersion").text, "Version 0.3.12")
            compare(find(w, "aboutPlatform").text, "Linux")
            tryVerify(function() { return find(w, "aboutAccount").subtitle.indexOf("Signed in \u00b7 ") === 0 }, 2000)
            verify(find(w, "aboutAccount").subtitle.endsWith("/account"))
            compare(find(w, "aboutNotice").text, "Vantrel is independent and not affiliated with Stremio. Content comes from the addons you install.")
            verifyReachable(w)
            shoot(w, "about")
            post("plenwick", { signedIn: false })
            tryVerify(function() { return find(w, "aboutAccount").subtitle.indexOf("Not linked \u00b7 ") === 0 }, 2000)
        }
    }
}
