import QtQuick
import QtTest
import Vantrel

// The settings screen, the Add-ons page and the add-on browser against the fake core, driven
// by keys through remote input; every state saved as a PNG under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; SettingsScreen { id: screen; anchors.fill: parent; focus: true } } } }

    // The whole interface: remote input puts the on-screen keyboard over this root.
    Component { id: rootWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent; AppRoot { id: root; anchors.fill: parent } } } }

    function addons() {
        return [{ url: "https://cinemeta.example/manifest.json", displayName: "Cinemeta", streamsEnabled: true,
                  manifest: { name: "Cinemeta", version: "3.0.13", description: "The official addon for movie and series catalogs",
                              logo: "http://img/logo" } },
                { url: "https://peer.example/manifest.json", displayName: "peer.example", streamsEnabled: false },
                { url: "https://subs.example/manifest.json", displayName: "Subs", streamsEnabled: true,
                  manifest: { name: "<b>Subs</b> <img src='http://x/y.png'>", version: "" } }]
    }
    function catalogue() {
        return [{ url: "https://torrent.example/manifest.json", name: "Torrent Source", description: "Streams from public trackers",
                  logo: "http://img/logo", resources: ["stream"], installed: false, configure: false,
                  configureUrl: "https://torrent.example/configure" },
                { url: "https://cinemeta.example/manifest.json", name: "Cinemeta", description: "Catalogs and metadata",
                  resources: ["catalog", "meta"], installed: true, configure: false },
                { url: "https://conf.example/manifest.json", name: "Configurable", description: "Needs a key first",
                  resources: ["stream"], installed: false, configure: true, configureUrl: "https://conf.example/configure" },
                { url: "https://opensubs.example/manifest.json", name: "Open Subtitles", resources: ["subtitles"],
                  installed: false, configure: false }]
    }

    TestCase {
        name: "Settings"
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
        function shoot(window, name, settle) {
            wait(settle || 450)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open() {
            var w = createTemporaryObject(screenWindow, stage)
            waitForRendering(w.contentItem)
            return w
        }
        function focusedName(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.objectName !== "") return p.objectName
            return ""
        }
        // The focused control, or the surface around it, draws its ring.
        function ringOn(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.ringShown !== undefined) return p.ringShown
            return false
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }

        function test_1_rail_search_and_results() {
            var w = open()
            var state = w.screen.model
            compare(state.section, 0)
            compare(SettingsHolder.currentName, "account")
            tryVerify(function() { return findChild(w.screen, "accountSettings") !== null }, 3000, "the Account page")
            verify(!findChild(w.screen, "settingsNotYet").visible)
            shoot(w, "settings-account")

            // Focus only restyles; Enter opens.
            var home = findChild(w.screen, "rail-home")
            home.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "rail-addons")
            compare(state.section, 0)
            for (var up = 0; up < 4; ++up) keyClick(Qt.Key_Up)
            compare(focusedName(w), "settingsSearch", "up from the first item reaches the search box")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "rail-account")
            findChild(w.screen, "rail-display").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(state.section, 9)
            compare(findChild(w.screen, "settingsEyebrow").text, "Display")
            shoot(w, "settings-display")

            findChild(w.screen, "settingsSearch").input.forceActiveFocus()
            typeText("sub")
            compare(state.query, "sub")
            compare(state.resultItems.count, 21)
            compare(findChild(w.screen, "settingsHeading").text, "Settings matching \u201Csub\u201D")
            shoot(w, "settings-search")
            typeText(" purple")
            compare(state.resultItems.count, 0)
            var none = findChild(w.screen, "settingsNoMatches")
            verify(none.visible)
            compare(none.text, "No settings match \"sub purple\".")
            shoot(w, "settings-search-none")
            mouseClick(findChild(w.screen, "settingsSearchClear"))
            compare(state.searchText, "")
            compare(findChild(w.screen, "settingsSearch").text, "")
            compare(findChild(w.screen, "settingsEyebrow").text, "Display")

            // A result by the keys: down from the box into the results, Enter opens its section.
            findChild(w.screen, "settingsSearch").input.forceActiveFocus()
            typeText("tv remote")
            compare(state.resultItems.count, 1)
            // The row is laid out on the next frame; a key before it finds nothing to the right.
            tryVerify(function() { var r = findChild(w.screen, "result-0"); return r !== null && r.visible && r.width > 0 })
            waitForRendering(w.contentItem)
            keyClick(Qt.Key_Down) // leaves the box for the rail, whose Right enters the results
            keyClick(Qt.Key_Right)
            tryVerify(function() { return focusedName(w) === "result-0" }, 2000, "right from the rail reaches the result")
            keyClick(Qt.Key_Return)
            compare(state.section, 8)
            compare(state.searchText, "")
            compare(findChild(w.screen, "settingsSearch").text, "", "the box is emptied")
            compare(findChild(w.screen, "settingsHeading").text, "Lean back and use a remote.")

            // Right from the box, its caret at the end, puts the ring on the best match, the
            // first of many, however the keystrokes re-sorted the rows.
            var bad = []
            var words = ["sub", "s", "p", "a", "co", "t"]
            for (var k = 0; k < words.length; ++k) {
                findChild(w.screen, "settingsSearch").input.forceActiveFocus()
                typeText(words[k])
                if (state.resultItems.count < 2) { mouseClick(findChild(w.screen, "settingsSearchClear")); continue }
                tryVerify(function() { var r = findChild(w.screen, "result-1"); return r !== null && r.visible && r.width > 0 })
                waitForRendering(w.contentItem)
                keyClick(Qt.Key_Right)
                wait(100)
                if (focusedName(w) !== "result-0" || !ringOn(w)) bad.push(words[k] + ":" + focusedName(w) + (ringOn(w) ? "" : " (no ring)"))
                mouseClick(findChild(w.screen, "settingsSearchClear"))
            }
            compare(bad.join(" "), "")
        }

        // The rail by keys: OK on a rail item enters its page, Left from the page returns to the
        // rail item of the page shown, and Right on another rail item enters that item's page.
        function test_3_rail_enters_pages_and_takes_the_focus_back() {
            post("addons", stage.addons())
            var w = open()
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            var state = w.screen.model
            var ringOnFocus = function() {
                for (var i = w.activeFocusItem; i; i = i.parent)
                    if (i.ringShown !== undefined) return i.ringShown
                return false
            }
            var inPage = function() { var n = focusedName(w); return n !== "" && n.indexOf("rail-") !== 0 && n !== "settingsSearch" }

            findChild(w.screen, "rail-addons").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(state, "section", 3)
            tryVerify(inPage, 2000, "OK entered the page, not " + focusedName(w))
            verify(ringOnFocus(), "the ring on the page's first control")

            // From the link field at its start, Left goes to Addons (the rail item beside the
            // field is another).
            findChild(w.screen, "manifestLink").input.forceActiveFocus()
            keyClick(Qt.Key_Left)
            tryVerify(function() { return focusedName(w) === "rail-addons" }, 2000, "left from the field: " + focusedName(w))
            verify(ringOnFocus())

            // Up twice to Profiles, Right: the Profiles page, entered.
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            tryVerify(function() { return focusedName(w) === "rail-profiles" }, 2000, focusedName(w))
            compare(state.section, 3, "moving along the rail opens nothing")
            keyClick(Qt.Key_Right)
            tryCompare(state, "section", 1)
            tryVerify(inPage, 2000, "right entered the Profiles page, not " + focusedName(w))
            verify(ringOnFocus())
            // Left from that page comes back to Profiles.
            for (var n = 0; n < 4 && focusedName(w).indexOf("rail-") !== 0; ++n) keyClick(Qt.Key_Left)
            compare(focusedName(w), "rail-profiles")
        }

        // At interface size 130 % the About page is taller than its column: Down on its last
        // control brings its closing lines ("Keyboard" and the notice) into view.
        function test_4_about_read_to_its_end_at_130() {
            post("playerSettings", { uiZoom: 1.3 })
            tryVerify(function() { return Math.abs(AppState.settingReal("uiZoom", 1.0) - 1.3) < 0.001 }, 3000)
            var w = open()
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            findChild(w.screen, "rail-about").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.screen, "aboutSettings") !== null }, 3000, "the About page")
            var inPage = function() { var n = focusedName(w); return n !== "" && n.indexOf("rail-") !== 0 && n !== "settingsSearch" }
            tryVerify(inPage, 2000, "OK entered the page, not " + focusedName(w))

            var list = findChild(w.screen, "settingsPageList")
            var notice = findChild(w.screen, "aboutNotice")
            var keys = findChild(w.screen, "aboutKeys")
            var whole = function(item) {
                var top = item.mapToItem(list, 0, 0).y
                return top >= 0 && top + item.height <= list.height
            }
            // Whether any item still waits for its layout (a polish): the arrows and the places
            // read here are judged from it.
            var polishing = function(item) {
                if (isPolishScheduled(item)) return true
                for (var i = 0; i < item.children.length; ++i)
                    if (polishing(item.children[i])) return true
                return false
            }
            var laidOut = function() {
                tryVerify(function() { return !polishing(w.contentItem) }, 3000, "the page laid out")
                return true
            }
            // Down to the last control: the closing lines lie below the column.
            for (var n = 0; n < 10 && laidOut() && FocusNav.nearest(w.activeFocusItem, FocusNav.Down) !== null; ++n) {
                keyClick(Qt.Key_Down)
                waitForRendering(w.contentItem)
            }
            laidOut()
            compare(FocusNav.nearest(w.activeFocusItem, FocusNav.Down), null)
            var last = w.activeFocusItem
            verify(inPage(), "the focus stays in the page: " + focusedName(w))
            verify(!whole(notice), "at 130 % the notice starts below the column")
            // Down again until the notice shows whole; the focus stays where it was.
            for (var m = 0; m < 6 && laidOut() && !whole(notice); ++m) {
                keyClick(Qt.Key_Down)
                waitForRendering(w.contentItem)
            }
            laidOut()
            verify(whole(notice), "the notice in view, the list at " + list.contentY + " of " + list.contentHeight)
            verify(keys.mapToItem(list, 0, 0).y + keys.height <= list.height, "the keys' text above the bottom")
            compare(w.activeFocusItem, last)
            shoot(w, "settings-about-130")
        }
        // Every case after it at the usual size, also when it failed.
        function cleanup() {
            if (Math.abs(AppState.settingReal("uiZoom", 1.0) - 1.0) < 0.001) return
            post("playerSettings", {})
            tryVerify(function() { return Math.abs(AppState.settingReal("uiZoom", 1.0) - 1.0) < 0.001 }, 3000)
        }

        function test_2_addons_page() {
            post("addons", stage.addons())
            post("plenwick", { signedIn: true })
            post("stremio", { connected: true, email: "me@example.com" })
            script({ [Cmd.addons_manifest]: { ok: true, v: { name: "Peer", version: "1.0.0", description: "Streams for every title" } } })
            var w = open()
            SettingsHolder.open(3)
            var state = w.screen.model
            compare(state.section, 3)
            var page = null
            tryVerify(function() { page = findChild(w.screen, "settingsPageLoader").item; return page !== null })
            tryCompare(page.model.items, "count", 3)
            verify(!findChild(findChild(w.screen, "addonRow-0"), "upButton").visible, "no Up on the first row")
            verify(findChild(findChild(w.screen, "addonRow-1"), "upButton").visible)
            tryVerify(function() { return page.model.items.at(1).name === "Peer" }, 3000, "the fetched manifest")
            compare(findChild(w.screen, "installedTitle").text, "Installed · 3")
            compare(findChild(w.screen, "syncNote").text,
                    "Stremio addons work here. Your list syncs with plenwick.app. It also syncs with Stremio (me@example.com).")
            var peerRow = findChild(w.screen, "addonRow-1")
            verify(findChild(peerRow, "streamsOffLine").visible)
            compare(findChild(peerRow, "streamsButton").title, "Streams off")
            compare(peerRow.subtitle, "Streams for every title · Streams off")
            shoot(w, "settings-addons", 700)

            // Arrows reach every control of the page, from the rail on; Enter presses.
            findChild(w.screen, "rail-addons").forceActiveFocus()
            keyClick(Qt.Key_Right)
            verify(focusedName(w).indexOf("rail-") !== 0, "right from the rail enters the page")
            findChild(w.screen, "manifestLink").input.forceActiveFocus()
            var seen = {}
            seen[focusedName(w)] = true
            keyClick(Qt.Key_Down) // the browse button under the link, and back
            seen[focusedName(w)] = true
            keyClick(Qt.Key_Up)
            seen[focusedName(w)] = true
            keyClick(Qt.Key_Right) // at the end of the empty link: on to Install
            seen[focusedName(w)] = true
            // Down to the first add-on, along it, down to the second and back along it: Down
            // keeps to the column it comes from.
            for (var key of [Qt.Key_Down, Qt.Key_Right, Qt.Key_Down, Qt.Key_Left, Qt.Key_Left]) {
                keyClick(key)
                seen[focusedName(w)] = true
            }
            for (var name of ["manifestLink", "installButton", "browseButton", "upButton", "streamsButton", "removeButton"])
                verify(seen[name], name + " reached: " + JSON.stringify(seen))

            // Up and Remove only send; the list waits for the next event.
            findChild(peerRow, "upButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            findChild(findChild(w.screen, "addonRow-2"), "removeButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.addons_moveUp) === 1 && calls(Cmd.addons_remove) === 1 })
            compare(page.model.items.count, 3)
            post("addons", [stage.addons()[1], stage.addons()[0]])
            tryCompare(page.model.items, "count", 2)
            verify(!findChild(findChild(w.screen, "addonRow-0"), "upButton").visible)

            // The rail scrolled to its end (the icons' clip is checked below).
            findChild(w.screen, "rail-about").forceActiveFocus()
            waitForRendering(w.contentItem)

            // A blank link sends nothing; a failure shows the core's text and keeps the link.
            var field = findChild(w.screen, "manifestLink")
            field.input.forceActiveFocus()
            keyClick(Qt.Key_Return)
            var before = calls(Cmd.addons_install)
            script({ [Cmd.addons_install]: { ok: false, e: "Use an http(s) manifest link." } })
            typeText("ftp://x")
            keyClick(Qt.Key_Return)
            tryCompare(findChild(w.screen, "installMessage"), "text", "Use an http(s) manifest link.")
            compare(calls(Cmd.addons_install), before + 1)
            compare(field.text, "ftp://x")
            compare(String(findChild(w.screen, "installMessage").color), "#ff6b6b")
            // The rail is scrolled here: the icons of the items above its top must not show
            // over the heading.
            verify(!findChild(w.screen, "rail-account").iconShown)
            verify(findChild(w.screen, "rail-addons").iconShown)
            shoot(w, "settings-addons-error")

            script({ [Cmd.addons_install]: { ok: true, v: null } })
            field.text = "https://new.example/manifest.json"
            mouseClick(findChild(w.screen, "installButton"))
            tryCompare(findChild(w.screen, "installMessage"), "text", "Addon installed.")
            compare(field.text, "")
            compare(String(findChild(w.screen, "installMessage").color), "#4ade80")
            shoot(w, "settings-addons-installed")

            script({ [Cmd.addons_install]: [] }) // no answer: the install stays running
            field.text = "https://slow.example/manifest.json"
            keyClick(Qt.Key_Return)
            tryCompare(findChild(w.screen, "installButton"), "title", "Installing…")
            verify(!findChild(w.screen, "installButton").enabled)
            var during = calls(Cmd.addons_install)
            keyClick(Qt.Key_Return)
            compare(calls(Cmd.addons_install), during, "Enter while busy sends nothing")
            shoot(w, "settings-addons-installing")
            post("plenwick", { signedIn: false })
            post("stremio", {})
        }

        function test_3_browser() {
            post("addons", stage.addons())
            script({ [Cmd.addons_community]: [] }) // no answer yet
            var w = open()
            SettingsHolder.open(3)
            var browse = null
            tryVerify(function() { browse = findChild(w.screen, "browseButton"); return browse !== null })
            browse.forceActiveFocus()
            keyClick(Qt.Key_Return)
            var dialog = null
            tryVerify(function() { dialog = findChild(w.screen, "addonBrowser"); return dialog !== null })
            verify(findChild(dialog, "browserLoading").visible)
            shoot(w, "settings-browser-loading")
            keyClick(Qt.Key_Escape) // Back closes it
            tryVerify(function() { return findChild(w.screen, "addonBrowser") === null })
            tryVerify(function() { return browse.activeFocus }, 1000, "the focus goes back to Browse addons")

            script({ [Cmd.addons_community]: { ok: false, e: "Couldn't load the addon list. Try again in a moment." } })
            keyClick(Qt.Key_Return)
            tryVerify(function() { dialog = findChild(w.screen, "addonBrowser"); return dialog !== null })
            tryCompare(findChild(dialog, "browserError"), "text", "Couldn't load the addon list. Try again in a moment.")
            verify(!findChild(dialog, "browserLoading").visible)
            shoot(w, "settings-browser-error")
            mouseClick(findChild(dialog, "closeButton"))
            tryVerify(function() { return findChild(w.screen, "addonBrowser") === null })

            script({ [Cmd.addons_community]: { ok: true, v: stage.catalogue() },
                     [Cmd.addons_install]: { ok: false, e: "This link does not contain a valid addon manifest." } })
            keyClick(Qt.Key_Return)
            tryVerify(function() { dialog = findChild(w.screen, "addonBrowser"); return dialog !== null })
            tryCompare(dialog.model.items, "count", 4)
            var first = null
            tryVerify(function() { first = findChild(dialog, "browserRow-0"); return first !== null && findChild(first, "installButton") !== null })
            wait(300)
            compare(focusedName(w), "installButton", "the first row's button takes the focus")
            verify(findChild(first, "installButton").activeFocus)
            verify(findChild(findChild(dialog, "browserRow-1"), "installedMark").visible)
            verify(findChild(findChild(dialog, "browserRow-2"), "setUpButton").visible)
            verify(!findChild(findChild(dialog, "browserRow-2"), "installButton").visible)
            shoot(w, "settings-browser")

            keyClick(Qt.Key_Return)
            tryCompare(findChild(first, "installFailure"), "text", "This link does not contain a valid addon manifest.")
            verify(findChild(first, "installButton").enabled)
            shoot(w, "settings-browser-failed")

            // Set up goes to the opener, by the keys.
            findChild(findChild(dialog, "browserRow-2"), "setUpButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(openedLinks.opened(), ["https://conf.example/configure"])

            // Up from the list reaches the chips and the field; a chip filters.
            findChild(first, "installButton").forceActiveFocus()
            keyClick(Qt.Key_Up)
            var upName = focusedName(w)
            verify(upName.indexOf("chip-") === 0 || upName === "findField", upName)
            findChild(dialog, "chip-subtitles").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(dialog.model.items, "count", 1)
            shoot(w, "settings-browser-subtitles")
            findChild(dialog, "chip-all").forceActiveFocus()
            keyClick(Qt.Key_Return)
            findChild(dialog, "findField").input.forceActiveFocus()
            typeText("zzz")
            tryVerify(function() { return findChild(dialog, "browserNoMatches").visible })
            shoot(w, "settings-browser-none")

            script({ [Cmd.addons_install]: { ok: true, v: null } })
            findChild(dialog, "findField").text = "torrent"
            tryCompare(dialog.model.items, "count", 1)
            var button = null
            tryVerify(function() {
                var row = findChild(dialog, "browserRow-0")
                button = row ? findChild(row, "installButton") : null
                return button !== null && button.visible
            })
            button.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(findChild(dialog, "browserRow-0"), "installedMark").visible })
            shoot(w, "settings-browser-installed")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.screen, "addonBrowser") === null })
        }

        // Select on a text box reaches the keyboard that remote input's overlays show; Done
        // closes it and runs the install with the typed link.
        function test_4_select_on_the_link_opens_the_keyboard() {
            Nav.reset(AppTab.settings)
            var w = createTemporaryObject(rootWindow, stage)
            tryVerify(function() { return findChild(w.root, "settingsRail") !== null }, 5000)
            SettingsHolder.open(3)
            compare(SettingsHolder.currentName, "addons")
            var field = null
            tryVerify(function() { field = findChild(w.root, "manifestLink"); return field !== null }, 5000)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000)
            field.input.forceActiveFocus()
            RemoteInput.runByName("select", "test")
            var done = null
            tryVerify(function() { done = findChild(w.contentItem, "key-done"); return done !== null }, 3000,
                      "the on-screen keyboard opens")
            var link = "http://peer.example/manifest.json"
            // A real keyboard types too while it is open, each character as it comes.
            var typed = "http://Peer"
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.objectName === "key-q" }, 3000,
                      "the keyboard opens on q")
            for (var t = 0; t < typed.length; ++t) keyClick(typed[t])
            compare(field.text, typed)
            verify(findChild(w.contentItem, "key-done") !== null, "the keyboard stays open")
            findChild(w.contentItem, "key-clear").activate()
            for (var i = 0; i < link.length; ++i) findChild(w.contentItem, "key-" + link[i]).activate()
            compare(field.text, link)
            // A hovered key draws its label dark on its light fill, as a focused one does.
            var key = findChild(w.contentItem, "key-m")
            mouseMove(key, 4, 4)
            mouseMove(key, key.width - 4, key.height - 4)
            mouseMove(key, 8, 8)
            tryVerify(function() { return key.hovered })
            tryVerify(function() { return key.active }, 1000, "the moved pointer lights the key")
            verify(Qt.colorEqual(key.ink, VT.bg), "the hovered key's label shows")
            script({ [Cmd.addons_install]: { ok: true, v: null } })
            var before = calls(Cmd.addons_install)
            done.activate()
            tryVerify(function() { return findChild(w.contentItem, "key-done") === null }, 3000, "Done closes it")
            tryCompare(findChild(w.root, "installMessage"), "text", "Addon installed.")
            compare(calls(Cmd.addons_install), before + 1)
        }

        // The player page draws only the blocks in view; a control of a block below reached
        // by focus scrolls into view and is drawn again.
        function test_5_player_page_draws_the_blocks_in_view() {
            var w = open()
            SettingsHolder.open(6)
            var page = null
            tryVerify(function() { page = findChild(w.screen, "settingsPageLoader").item; return page !== null })
            var list = findChild(w.screen, "settingsPageList")
            var top = findChild(page, "subtitlePreview").parent
            var bottom = null
            tryVerify(function() { bottom = findChild(page, "choice:skipIntro"); return bottom !== null })
            tryCompare(top, "opacity", 1)
            tryCompare(bottom.parent, "opacity", 0, 2000, "a block below the fold")
            findChild(page, "chip:skipIntro:0").forceActiveFocus()
            tryVerify(function() { return list.contentY > 0 }, 2000, "the list scrolls to the chip")
            tryCompare(bottom.parent, "opacity", 1)
            tryCompare(top, "opacity", 0)
            shoot(w, "settings-player-scrolled")
        }
    }
}
