import QtQuick
import QtTest
import Vantrel

// The TMDB, player, profiles and debrid pages against the fake core: their flows, that arrows
// reach every control, that no key or PIN reaches the remote log, and a PNG of every state
// under build/test-screens/.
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
            property Component content
            Loader { id: loader; x: 40; y: 20; width: win.width - 80; focus: true; sourceComponent: win.content }
        }
    }

    Component { id: tmdbPage; TmdbSettings {} }
    Component { id: playerPage; PlayerSettings {} }
    Component { id: profilesPage; ProfileSettings {} }
    Component { id: debridPage; DebridSettings {} }

    function profile(id, name, kids, pin) { return { id: id, name: name, kids: kids === true, hasPin: pin === true } }
    function household(current) {
        var list = [profile("me", "Ada"), profile("kid", "Tom", true), profile("locked", "Bea", false, true)]
        return { list: list, current: list.filter(function(p) { return p.id === current })[0] }
    }
    function service(id, name, code, account) {
        return { id: id, displayName: name, shortName: "XX", keyUrl: id + ".example/apikey", codeSignIn: code,
                 checksCache: false, account: account || null }
    }
    function services(rdAccount) {
        return [service("realdebrid", "Real-Debrid", true, rdAccount), service("alldebrid", "AllDebrid", true),
                service("torbox", "TorBox", true), service("premiumize", "Premiumize", false),
                service("debridlink", "Debrid-Link", false)]
    }

    TestCase {
        name: "SettingsPages"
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
            tryVerify(function() { item = findChild(w.loader.item, name); return item !== null }, 3000, name)
            return item
        }
        function activate(item) {
            item.forceActiveFocus()
            verify(item.activeFocus, item.objectName + " takes the focus")
            keyClick(Qt.Key_Return)
        }
        // Every focusable control shown in the page.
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
        // Whether any item still waits for its layout (a polish): the arrows judge by places.
        function polishing(item) {
            if (isPolishScheduled(item)) return true
            for (var i = 0; i < item.children.length; ++i)
                if (polishing(item.children[i])) return true
            return false
        }
        // From the first control, the four arrows reach every control of the page, laid out.
        function verifyReachable(w) {
            tryVerify(function() { return !polishing(w.contentItem) }, 3000, "the page laid out")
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

        // ---- TMDB -------------------------------------------------------------------------

        function test_tmdb() {
            core("fake.script", { replies: { [Cmd.tmdb_status]: [{ ok: true, v: { hasKey: false } },
                                                             { ok: true, v: { hasKey: true, ending: "k123" } }] } })
            var w = open(tmdbPage)
            var page = w.loader.item
            var status = find(w, "tmdbStatus")
            tryCompare(status, "text", "Not connected", 3000)
            verifyReachable(w)
            shoot(w, "tmdb-not-connected")
            activate(find(w, "tmdbAdd"))
            var field = find(w, "tmdbKeyField")
            tryVerify(function() { return field.input.activeFocus }, 2000, "the key box takes the focus")
            compare(field.input.echoMode, TextInput.Password, "the key is obscured")
            verifyReachable(w)
            field.text = "refused-key"
            keyClick(Qt.Key_Return) // Enter saves like Save
            var error = find(w, "tmdbError")
            tryCompare(error, "text", "TMDB didn't accept that key.", 3000)
            verify(page.model.editing)
            compare(field.text, "refused-key", "the typed key stays")
            shoot(w, "tmdb-refused")
            field.text = "good-key-k123"
            activate(find(w, "tmdbSave"))
            tryCompare(status, "text", "Connected · key ending in k123", 3000)
            compare(field.text, "", "the field is emptied")
            tryVerify(function() { return find(w, "tmdbAdd").activeFocus }, 2000, "the focus goes back to the button")
            compare(find(w, "tmdbAdd").title, "Change key")
            shoot(w, "tmdb-connected")

            // On a kids profile the household's key can't be changed: off, with the reason.
            post("profiles", stage.household("kid"))
            tryCompare(find(w, "kidsLock"), "visible", true, 2000)
            verify(!find(w, "tmdbAdd").enabled)
            verify(!find(w, "tmdbRemove").enabled)
            compare(find(w, "kidsLock").text, "A kids profile can't change this.")
            shoot(w, "tmdb-kids")
            post("profiles", stage.household("me"))
            tryCompare(find(w, "tmdbAdd"), "enabled", true, 2000)
        }

        // ---- Player -----------------------------------------------------------------------

        function test_player() {
            post("playerSettings", { subtitleSize: 48, subtitleColor: "#GG0000", subtitleBackground: 0.5, upNext: true,
                                     upNextSeconds: 15 })
            var w = open(playerPage, 2900)
            var page = w.loader.item
            for (var i = 0; i < 4; ++i)
                verify(!find(w, "chip:subtitleSize:" + i).selected, "48 selects no size chip")
            compare(findChild(page, "previewText").font.pixelSize, 24)
            compare(findChild(page, "previewText").color, Qt.rgba(1, 1, 1, 1))
            verify(findChild(page, "previewBox").visible)
            compare(findChild(page, "previewBox").opacity, 0.5)
            compare(findChild(page, "previewText").style, Text.Normal, "a box, no outline")
            verify(find(w, "chip:upNextSeconds:2").selected)
            verifyReachable(w)
            shoot(w, "player-box")

            var chip = find(w, "chip:subtitleSize:2")
            var before = calls(Cmd.player_set)
            activate(chip)
            tryVerify(function() { return calls(Cmd.player_set) === before + 1 }, 2000)
            verify(!chip.selected, "nothing changes before the core's event")
            post("playerSettings", { subtitleSize: 56, subtitleBackground: 0.0, upNext: false })
            tryVerify(function() { return chip.selected }, 2000)
            verify(chip.activeFocus, "the pressed chip keeps the focus")
            verify(!findChild(page, "previewBox").visible)
            compare(findChild(page, "previewText").style, Text.Outline, "no box: the black outline")
            compare(findChild(page, "previewText").styleColor, Qt.rgba(0, 0, 0, 1))
            tryCompare(findChild(page, "previewText"), "color", Qt.rgba(1, 1, 1, 1))
            var countdown = findChild(page, "choice:upNextSeconds")
            verify(!countdown || !countdown.parent.visible, "Up Next off hides the countdown")
            shoot(w, "player-outline")
            post("playerSettings", {})
        }

        function test_player_play_videos_in() {
            core("fake.script", { replies: { [Cmd.external_players]: { ok: true, v: [
                { id: "vlc", name: "VLC", path: "/usr/bin/vlc", tracks: true } ] } } })
            post("playerSettings", {})
            var w = open(playerPage, 2900)
            var page = w.loader.item
            tryCompare(find(w, "chip:externalPlayer:1"), "label", "VLC", 2000)
            compare(find(w, "chip:externalPlayer:0").label, "Vantrel")
            compare(find(w, "chip:externalPlayer:2").label, "Other program\u2026")
            verify(find(w, "chip:externalPlayer:0").selected)
            compare(findChild(page, "externalNote").text,
                    "Vantrel's own player. In the player, Open in\u2026 (O) sends one video to another player.")
            verifyReachable(w)
            var before = calls(Cmd.player_set)
            activate(find(w, "chip:externalPlayer:1"))
            tryVerify(function() { return calls(Cmd.player_set) === before + 1 }, 2000)
            post("playerSettings", { externalPlayer: "vlc" })
            tryVerify(function() { return find(w, "chip:externalPlayer:1").selected }, 2000)
            compare(findChild(page, "externalNote").text,
                    "Progress, Trakt and Discord keep working: Vantrel reads where you are while it plays.")
            // A program of one's own: its chip, and the last chip changes it.
            post("playerSettings", { externalPlayer: "custom", externalPlayerPath: "/opt/players/<i>Pot&amp;Player.EXE" })
            tryCompare(find(w, "chip:externalPlayer:2"), "label", "<i>Pot&amp;Player", 2000)
            verify(find(w, "chip:externalPlayer:2").selected)
            compare(find(w, "chip:externalPlayer:3").label, "Change program\u2026")
            compare(findChild(page, "externalNote").text,
                    "This player doesn't report back where you are, so mark episodes watched when you're done.")
            shoot(w, "player-play-videos-in")
            post("playerSettings", {})
        }

        // ---- Profiles ---------------------------------------------------------------------

        function test_profiles() {
            post("profiles", stage.household("me"))
            var w = open(profilesPage, 1000)
            var page = w.loader.item
            find(w, "profileRow:locked")
            verifyReachable(w)
            shoot(w, "profiles")

            var selects = calls(Cmd.profiles_select)
            activate(find(w, "profileRow:me"))
            wait(100)
            compare(page.dialogs.count, 0, "the current profile's row does nothing")
            activate(find(w, "profileRow:locked"))
            tryCompare(page.dialogs, "count", 1, 2000)
            var dialog = findChild(page.dialogs, "pinDialog")
            tryVerify(function() { return findChild(dialog, "pinKey:1").activeFocus }, 2000, "1 takes the focus")
            shoot(w, "profiles-pin")
            keyClick(Qt.Key_A)
            for (var i = 0; i < 4; ++i) keyClick(Qt.Key_1)
            var error = findChild(dialog, "pinError")
            tryCompare(error, "text", "Wrong PIN", 3000)
            compare(dialog.model.entered, 0, "the dots are cleared")
            shoot(w, "profiles-wrong-pin")
            keyClick(Qt.Key_2); keyClick(Qt.Key_4); keyClick(Qt.Key_6); keyClick(Qt.Key_8)
            tryCompare(page.dialogs, "count", 0, 3000)
            compare(calls(Cmd.profiles_select), selects + 2)
            tryVerify(function() { return find(w, "profileRow:locked").activeFocus }, 2000, "the row has the focus again")

            // Back closes the dialog without a command.
            keyClick(Qt.Key_Return)
            tryCompare(page.dialogs, "count", 1, 2000)
            keyClick(Qt.Key_Escape)
            tryCompare(page.dialogs, "count", 0, 2000)
            compare(calls(Cmd.profiles_select), selects + 2)

            // An event updates the rows in place: the focused row keeps the focus.
            var locked = find(w, "profileRow:locked")
            locked.forceActiveFocus()
            var renamed = stage.household("me")
            renamed.list[2].name = "Bea B"
            post("profiles", renamed)
            tryVerify(function() { return locked.modelData.name === "Bea B" }, 2000, "the row shows the new name")
            verify(find(w, "profileRow:locked") === locked && locked.activeFocus)

            // Two-step removal, and the add panel.
            activate(find(w, "askRemove"))
            tryVerify(function() { return find(w, "keepProfile").activeFocus }, 2000)
            shoot(w, "profiles-remove")
            keyClick(Qt.Key_Return)
            verify(!page.model.confirming)
            var add = find(w, "addName")
            add.text = "Refused"
            activate(find(w, "addProfile"))
            tryCompare(findChild(page.dialogs.parent, "profileSnack"), "visible", true, 3000)
            shoot(w, "profiles-add-failed")
            add.text = "Zoe"
            activate(find(w, "addProfile"))
            tryCompare(add, "text", "", 3000)
            // "Kids" on the current personal profile asks first; Back-free "Keep it personal"
            // sends nothing, "Make it a kids profile" sends.
            var kidsCalls = calls(Cmd.profiles_setKids)
            activate(find(w, "typeKids"))
            tryVerify(function() { return find(w, "keepPersonal").activeFocus }, 2000)
            compare(find(w, "kidsWarning").text, "Ada will become a kids profile and can't change profiles afterwards.")
            shoot(w, "profiles-kids-confirm")
            keyClick(Qt.Key_Return)
            verify(!page.model.confirmingKids)
            compare(calls(Cmd.profiles_setKids), kidsCalls)
            activate(find(w, "typeKids"))
            tryVerify(function() { return find(w, "keepPersonal").activeFocus }, 2000)
            activate(find(w, "confirmKids"))
            tryCompare(page.model, "confirmingKids", false, 2000)
            compare(calls(Cmd.profiles_setKids), kidsCalls + 1)

            post("profiles", stage.household("kid"))
            tryCompare(find(w, "profileName"), "text", "Tom", 2000)
            // On a kids profile the changes the core refuses are off, with the reason.
            verify(!find(w, "changePin").enabled)
            verify(!find(w, "typePersonal").enabled)
            verify(!find(w, "askRemove").enabled)
            compare(find(w, "pinNote").text, "A kids profile can't change profiles.")
            shoot(w, "profiles-kids")
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }

        // A renamed default profile: a page opened afterwards shows the stored name.
        function test_profiles_renamed_default() {
            var parent = { id: "default", name: "Parent", kids: false, hasPin: false }
            post("profiles", { list: [parent], current: parent })
            var w = open(profilesPage, 1000)
            tryCompare(find(w, "profileName"), "text", "Parent", 2000)
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }

        // ---- Debrid -----------------------------------------------------------------------

        function test_debrid() {
            post("debrid", stage.services(null))
            var w = open(debridPage, 1500)
            var page = w.loader.item
            tryCompare(find(w, "debridCount"), "text", "No services connected", 2000)
            var pm = find(w, "debridPanel:premiumize")
            verify(!findChild(pm, "signInWithCode").visible, "Premiumize signs in with a key only")
            verifyReachable(w)
            shoot(w, "debrid-idle")

            var rd = find(w, "debridPanel:realdebrid")
            activate(findChild(rd, "signInWithCode"))
            tryVerify(function() { return findChild(rd, "openInBrowser").activeFocus }, 3000, "the code takes the focus")
            compare(findChild(rd, "userCode").text, "ABCD1234")
            compare(findChild(rd, "codeQr").text, "https://real-debrid.com/device?code=ABCD1234")
            verify(findChild(rd, "codeStatus").text.indexOf("Waiting for approval · code expires in ") === 0)
            verifyReachable(w)
            shoot(w, "debrid-code")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return coreLog.opened().join(" ") === "https://real-debrid.com/device?code=ABCD1234" },
                      2000, "Open in browser opens the QR address")
            tryVerify(function() { return calls(Cmd.debrid_pollCode) >= 1 }, 3000, "polled one interval later")

            var tb = find(w, "debridPanel:torbox")
            activate(findChild(tb, "enterKey"))
            var key = findChild(tb, "debridKeyField")
            tryVerify(function() { return key.input.activeFocus }, 2000)
            compare(key.input.echoMode, TextInput.Password)
            key.text = "bad-key"
            keyClick(Qt.Key_Return)
            tryCompare(findChild(tb, "debridMessage"), "text", "TorBox didn't accept that key.", 3000)
            shoot(w, "debrid-key-refused")

            activate(findChild(rd, "cancelCode"))
            post("debrid", stage.services({ username: "ada", premium: true, premiumUntil: 0 }))
            tryCompare(findChild(rd, "accountLine"), "text", "ada  ·  Connected", 2000)
            verify(key.visible, "the TorBox form is kept across the event")
            compare(key.text, "bad-key")
            compare(find(w, "debridCount").text, "1 service connected")
            shoot(w, "debrid-connected")
            post("debrid", [])
        }

        // ---- Secrets stay out of the remote log ---------------------------------------------

        function test_secrets_stay_out_of_the_remote_log() {
            var w = open(tmdbPage)
            var status = find(w, "tmdbStatus")
            activate(find(w, "tmdbAdd"))
            var field = find(w, "tmdbKeyField")
            tryVerify(function() { return field.input.activeFocus }, 2000)
            field.text = "SECRETKEY42"
            RemoteInput.runByName("select", "remote")
            RemoteInput.runByName("down", "remote")
            post("profiles", stage.household("me"))
            var p = open(profilesPage, 1000)
            activate(find(p, "profileRow:locked"))
            tryCompare(p.loader.item.dialogs, "count", 1, 2000)
            var pinKeys = ["9", "7", "5", "3"]
            for (var i = 0; i < pinKeys.length; ++i) {
                findChild(p.loader.item.dialogs, "pinKey:" + pinKeys[i]).forceActiveFocus()
                RemoteInput.runByName("select", "remote")
            }
            tryCompare(p.loader.item.dialogs, "count", 0, 3000)
            wait(1500) // the remote's log lines are written a moment after each press
            var log = coreLog.read()
            verify(log.indexOf("remotes.log select (remote)") >= 0, "the presses were logged")
            verify(log.indexOf("SECRETKEY42") < 0, "no key in the log")
            verify(log.indexOf("9753") < 0, "no PIN in the log")
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }
    }
}
