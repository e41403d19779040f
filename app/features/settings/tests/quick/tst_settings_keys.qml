import QtQuick
import QtTest
import Vantrel

// The Add-ons, Debrid and Player pages and the add-on browser by keys alone, the way a remote
// drives them: the rail's arrows and OK open a page, Right enters it, the arrows reach each
// control with its ring showing, OK presses and Back closes the browser onto the button that
// opened it. Nothing here moves the focus from code.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; SettingsScreen { id: screen; anchors.fill: parent; focus: true } } } }

    function addons() {
        return [{ url: "https://cinemeta.example/manifest.json", displayName: "Cinemeta", streamsEnabled: true,
                  manifest: { name: "Cinemeta", version: "3.0.13", description: "Catalogs and metadata" } },
                { url: "https://peer.example/manifest.json", displayName: "Peer", streamsEnabled: true,
                  manifest: { name: "Peer", version: "1.0.0", description: "Streams for every title" } }]
    }
    function catalogue() {
        return [{ url: "https://torrent.example/manifest.json", name: "Torrent Source", description: "Streams",
                  resources: ["stream"], installed: false, configure: false },
                { url: "https://conf.example/manifest.json", name: "Configurable", description: "Needs a key first",
                  resources: ["stream"], installed: false, configure: true, configureUrl: "https://conf.example/configure" },
                { url: "https://opensubs.example/manifest.json", name: "Open Subtitles", resources: ["subtitles"],
                  installed: false, configure: false }]
    }
    function service(id, name, code) {
        return { id: id, displayName: name, shortName: "XX", keyUrl: id + ".example/apikey", codeSignIn: code,
                 checksCache: false, account: null }
    }

    TestCase {
        name: "SettingsKeys"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) { core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] }) }
        function script(replies) { core("fake.script", { replies: replies }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }

        // The nearest named item around the focus: the control, or the row holding it.
        function focusedName(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.objectName !== "") return p.objectName
            return ""
        }
        function inside(w, name) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.objectName === name) return true
            return false
        }
        // The focused control draws its ring (text boxes draw their own frame instead).
        function ringShows(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.ringItem !== undefined)
                    return p.ringShown && Qt.colorEqual(p.ringItem.border.color, p.ringColor)
            return false
        }
        function press(key, times) {
            for (var i = 0; i < (times || 1); ++i) { keyClick(key); wait(40) }
        }
        // Presses key until test() holds, at most max times.
        function pressUntil(w, key, test, max, what) {
            for (var i = 0; i < max && !test(); ++i) { keyClick(key); wait(60) }
            verify(test(), what + " after " + max + " presses (focus on " + focusedName(w) + ")")
        }
        function named(w, name) { return function() { return focusedName(w) === name } }

        // The screen with its rail focused, then Down on the rail to a section and OK on it.
        function openSection(name) {
            var w = createTemporaryObject(screenWindow, stage)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000)
            waitForRendering(w.contentItem)
            tryVerify(function() { return focusedName(w).indexOf("rail-") === 0 }, 3000, "the rail has the focus")
            pressUntil(w, Qt.Key_Down, named(w, "rail-" + name), 12, "rail-" + name)
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on the rail item")
            keyClick(Qt.Key_Return)
            tryCompare(SettingsHolder, "currentName", name, 2000)
            var loader = findChild(w.screen, "settingsPageLoader")
            tryVerify(function() { return loader.item !== null && loader.status === Loader.Ready }, 3000)
            waitForRendering(w.contentItem)
            return w
        }
        function enterPage(w) {
            keyClick(Qt.Key_Right)
            tryVerify(function() { return inside(w, "settingsPageLoader") }, 2000, "Right enters the page")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows in the page")
        }

        // Add-ons: down the rows to the second add-on's Up and OK on it; then Remove; the
        // manifest link typed and installed by OK, all from the keys.
        function test_addons_page() {
            post("addons", stage.addons())
            var w = openSection("addons")
            var page = findChild(w.screen, "settingsPageLoader").item
            tryCompare(page.model.items, "count", 2)
            enterPage(w)

            pressUntil(w, Qt.Key_Down, function() { return inside(w, "addonRow-1") }, 12, "the second add-on's row")
            pressUntil(w, Qt.Key_Left, named(w, "upButton"), 4, "its Up")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Up")
            var moved = calls(Cmd.addons_moveUp)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.addons_moveUp) === moved + 1 }, 2000, "OK on Up sends it")
            pressUntil(w, Qt.Key_Right, named(w, "removeButton"), 4, "its Remove")
            verify(inside(w, "addonRow-1"), "Remove of the same row")
            var removed = calls(Cmd.addons_remove)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.addons_remove) === removed + 1 }, 2000, "OK on Remove sends it")

            // Up to the link, type, OK installs; the focus stays in the link.
            pressUntil(w, Qt.Key_Up, named(w, "manifestLink"), 12, "the manifest link")
            script({ [Cmd.addons_install]: { ok: true, v: null } })
            var installs = calls(Cmd.addons_install)
            var link = "https://new.example/manifest.json"
            for (var i = 0; i < link.length; ++i) keyClick(link[i])
            compare(findChild(w.screen, "manifestLink").text, link)
            keyClick(Qt.Key_Return)
            tryCompare(findChild(w.screen, "installMessage"), "text", "Addon installed.", 3000)
            compare(calls(Cmd.addons_install), installs + 1)
            compare(focusedName(w), "manifestLink", "the focus stays in the link")
        }

        // The browser: OK on "Browse addons" opens it on the first row's Install; Down to the
        // row that needs setting up and OK opens its page; Up to the chips, Right to Subtitles
        // and OK filters; OK on Install installs; Back closes it onto "Browse addons".
        function test_addon_browser() {
            post("addons", stage.addons())
            script({ [Cmd.addons_community]: { ok: true, v: stage.catalogue() }, [Cmd.addons_install]: { ok: true, v: null } })
            var w = openSection("addons")
            enterPage(w)
            // The page's first control is Install, beside the link; Browse lies under the link.
            if (focusedName(w) === "installButton") keyClick(Qt.Key_Left)
            pressUntil(w, Qt.Key_Down, named(w, "browseButton"), 2, "Browse addons")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Browse addons")
            keyClick(Qt.Key_Return)
            var dialog = null
            tryVerify(function() { dialog = findChild(w.screen, "addonBrowser"); return dialog !== null }, 3000)
            tryCompare(dialog.model.items, "count", 3, 3000)
            tryVerify(function() { return focusedName(w) === "installButton" && inside(w, "browserRow-0") }, 3000,
                      "the first row's Install takes the focus")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Install")

            pressUntil(w, Qt.Key_Down, function() { return inside(w, "browserRow-1") }, 3, "the second row")
            compare(focusedName(w), "setUpButton")
            var opened = openedLinks.opened().length
            keyClick(Qt.Key_Return)
            compare(openedLinks.opened().slice(opened), ["https://conf.example/configure"], "Set up opens the add-on's page")

            pressUntil(w, Qt.Key_Up, function() { return focusedName(w).indexOf("chip-") === 0 }, 4, "the chips")
            // Up lands on the chip nearest above; Subtitles is found along the row of chips.
            var subtitles = findChild(dialog, "chip-subtitles")
            var toward = subtitles.mapToItem(null, 0, 0).x > w.activeFocusItem.mapToItem(null, 0, 0).x
                       ? Qt.Key_Right : Qt.Key_Left
            pressUntil(w, toward, named(w, "chip-subtitles"), 4, "the Subtitles chip")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on the chip")
            keyClick(Qt.Key_Return)
            tryCompare(dialog.model.items, "count", 1, 2000)
            compare(focusedName(w), "chip-subtitles", "the chip keeps the focus")

            pressUntil(w, Qt.Key_Down, function() { return inside(w, "browserRow-0") }, 3, "the one row left")
            compare(focusedName(w), "installButton")
            var installs = calls(Cmd.addons_install)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.addons_install) === installs + 1 }, 2000, "OK installs")
            tryVerify(function() { return findChild(findChild(dialog, "browserRow-0"), "installedMark").visible }, 3000)

            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.screen, "addonBrowser") === null }, 2000, "Back closes it")
            tryVerify(named(w, "browseButton"), 2000, "the focus goes back to Browse addons")
            tryVerify(function() { return ringShows(w) }, 1000)
        }

        // Debrid: Down to TorBox's "Enter key", OK opens the key box with the focus in it, a
        // refused key shows the service's sentence; Up to Real-Debrid's code sign-in, OK shows
        // the code with the focus on "Open in browser", and OK opens the address.
        function test_debrid_page() {
            post("debrid", [service("realdebrid", "Real-Debrid", true), service("torbox", "TorBox", true)])
            script({ [Cmd.debrid_connectKey]: { ok: false, e: "TorBox didn't accept that key." },
                     [Cmd.debrid_startCode]: { ok: true, v: { provider: "realdebrid", userCode: "ABCD1234",
                                                          verifyUrl: "https://real-debrid.com/device",
                                                          qrUrl: "https://real-debrid.com/device?code=ABCD1234",
                                                          deviceCode: "DEV", intervalSeconds: 60,
                                                          expiresAt: 4102444800000 } },
                     [Cmd.debrid_pollCode]: { ok: true, v: { status: "pending" } } })
            var w = openSection("debrid")
            enterPage(w)
            pressUntil(w, Qt.Key_Down, function() { return inside(w, "debridPanel:torbox") }, 8, "the TorBox panel")
            pressUntil(w, Qt.Key_Right, named(w, "enterKey"), 3, "Enter key")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Enter key")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focusedName(w) === "debridKeyField" }, 2000, "the key box takes the focus")
            var tb = findChild(w.screen, "debridPanel:torbox")
            for (var c of "bad-key") keyClick(c)
            keyClick(Qt.Key_Return)
            tryCompare(findChild(tb, "debridMessage"), "text", "TorBox didn't accept that key.", 3000)

            pressUntil(w, Qt.Key_Up, function() { return inside(w, "debridPanel:realdebrid") }, 8, "the Real-Debrid panel")
            pressUntil(w, Qt.Key_Left, named(w, "signInWithCode"), 3, "Sign in with a code")
            keyClick(Qt.Key_Return)
            var rd = findChild(w.screen, "debridPanel:realdebrid")
            tryVerify(named(w, "openInBrowser"), 3000, "the code takes the focus")
            compare(findChild(rd, "userCode").text, "ABCD1234")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Open in browser")
            var before = openedLinks.opened().length
            keyClick(Qt.Key_Return)
            tryVerify(function() { return openedLinks.opened().length === before + 1 }, 2000)
            compare(openedLinks.opened()[before], "https://real-debrid.com/device?code=ABCD1234")
            pressUntil(w, Qt.Key_Right, named(w, "cancelCode"), 3, "Cancel")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !findChild(rd, "userCode") || !findChild(rd, "userCode").visible }, 2000,
                      "Cancel closes the code")
            post("debrid", [])
        }

        // Player: Down from the first block to the skip-intro choice scrolls the page to it;
        // OK on a chip sends the change and the chip keeps the focus when the core's event
        // selects it.
        function test_player_page() {
            post("playerSettings", { skipIntro: "button" })
            var w = openSection("player")
            enterPage(w)
            var list = findChild(w.screen, "settingsPageList")
            pressUntil(w, Qt.Key_Down, function() { return focusedName(w).indexOf("chip:skipIntro:") === 0 }, 30,
                       "the skip-intro chips")
            tryVerify(function() { return list.contentY > 0 }, 2000, "the page scrolls to the chip")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on the chip")
            pressUntil(w, Qt.Key_Right, named(w, "chip:skipIntro:1"), 3, "the second skip-intro chip")
            var sets = calls(Cmd.player_set)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.player_set) === sets + 1 }, 2000, "OK sends the change")
            post("playerSettings", { skipIntro: "auto" })
            var chip = findChild(w.screen, "chip:skipIntro:1")
            tryVerify(function() { return chip.selected }, 2000)
            compare(focusedName(w), "chip:skipIntro:1", "the chip keeps the focus")
            post("playerSettings", {})
        }

        // Profiles: Down through the page reaches the kind chips of a new profile, in reading
        // order, then its name and "Add profile"; Up from the button is the name, not a chip.
        // OK adds a kids profile, and the focus goes to its row, not nowhere.
        function test_profiles_add() {
            var me = { id: "me", name: "Ada", kids: false, hasPin: false }
            post("profiles", { list: [me], current: me })
            var w = openSection("profiles")
            enterPage(w)
            pressUntil(w, Qt.Key_Down, named(w, "addName"), 20, "the new profile's name")
            keyClick(Qt.Key_Up)
            tryVerify(function() { return focusedName(w) === "addPersonal" || focusedName(w) === "addKids" }, 1000,
                      "Up from the name: its kind, not " + focusedName(w))
            pressUntil(w, Qt.Key_Left, named(w, "addPersonal"), 2, "Personal")
            keyClick(Qt.Key_Right)
            tryVerify(named(w, "addKids"), 1000, "Right: Kids, not " + focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.screen, "addKids").selected }, 1000)
            keyClick(Qt.Key_Down)
            tryVerify(named(w, "addName"), 1000, "Down: the name, not " + focusedName(w))
            var name = "Kiddo"
            for (var i = 0; i < name.length; ++i) keyClick(name[i])
            compare(findChild(w.screen, "addName").text, name)
            keyClick(Qt.Key_Down)
            tryVerify(named(w, "addProfile"), 1000, "Down: Add profile, not " + focusedName(w))
            keyClick(Qt.Key_Up)
            tryVerify(named(w, "addName"), 1000, "Up from Add profile: the name, not " + focusedName(w))
            verify(findChild(w.screen, "addKids").selected, "the kind is still Kids")
            keyClick(Qt.Key_Down)
            tryVerify(named(w, "addProfile"), 1000)
            script({ [Cmd.profiles_add]: { ok: true, v: "kid2" } })
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.profiles_select) > 0 }, 2000, "the new profile is selected")
            var kid = { id: "kid2", name: "Kiddo", kids: true, hasPin: false }
            post("profiles", { list: [me, kid], current: kid })
            tryVerify(named(w, "profileRow:kid2"), 3000, "the focus on the new profile's row")
            tryVerify(function() { return ringShows(w) }, 1000, "with its ring")
            post("profiles", { list: [me], current: me })
        }


        // Profiles: from the first profile's row, Down goes through every line of the page in
        // reading order, each time to the line's first control with its ring showing, and stays
        // in the page at its end (never into the rail beside it); Up goes back the same way. The
        // kids confirmation's buttons are a line of their own while they show.
        function test_profiles_lines_by_keys() {
            var me = { id: "me", name: "Ada", kids: false, hasPin: false }
            var bo = { id: "bo", name: "Bo", kids: false, hasPin: false }
            post("profiles", { list: [me, bo], current: me })
            var w = openSection("profiles")
            enterPage(w)
            compare(focusedName(w), "profileRow:me")
            // Text boxes draw their own frame, not a ring.
            var boxes = ["profileName", "addName"]
            function step(key, name) {
                keyClick(key)
                tryVerify(named(w, name), 1000, name + ", not " + focusedName(w))
                if (boxes.indexOf(name) < 0) tryVerify(function() { return ringShows(w) }, 1000, "the ring on " + name)
            }
            var down = ["profileRow:bo", "profileName", "typePersonal", "changePin", "askRemove", "addPersonal", "addName"]
            for (var d of down) step(Qt.Key_Down, d)
            // The move is made within the key press: the focus is where it will stay.
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "addName", "Down at the end stays in the page")
            verify(inside(w, "settingsPage"), "not in the rail")
            for (var u of down.slice(0, -1).reverse().concat(["profileRow:me"])) step(Qt.Key_Up, u)

            // Kids asks first: its two buttons are the line under the chips.
            pressUntil(w, Qt.Key_Down, named(w, "typePersonal"), 3, "Personal")
            step(Qt.Key_Right, "typeKids")
            keyClick(Qt.Key_Return)
            tryVerify(named(w, "keepPersonal"), 1000, "the choice to keep it personal takes the focus")
            step(Qt.Key_Down, "changePin")
            step(Qt.Key_Up, "confirmKids")
            step(Qt.Key_Up, "typePersonal")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !findChild(w.screen, "kidsWarning").visible }, 1000, "Back keeps it personal")
            post("profiles", { list: [me], current: me })
        }
    }
}
