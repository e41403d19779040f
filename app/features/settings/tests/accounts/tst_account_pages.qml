import QtQuick
import QtTest
import Vantrel

// The Account and Integrations pages against the fake core, driven by keys: each state the
// core posts, where the focus goes and that it shows, what the controls send, that arrows
// reach every control, that no password or key reaches the remote log, and a PNG of every
// state under build/test-screens/.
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

    Component { id: accountPage; AccountSettings {} }
    Component { id: integrationsPage; IntegrationSettings {} }

    TestCase {
        name: "AccountPages"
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
        function inPanel(w, panel, name) {
            var p = find(w, panel)
            var item = null
            tryVerify(function() { item = findChild(p, name); return item !== null }, 3000, panel + " " + name)
            return item
        }
        // The focus is on item, and its ring shows.
        function focusedOn(item, what) {
            tryVerify(function() { return item.activeFocus }, 3000, what + " has the focus")
            if (item.ringItem !== undefined)
                tryVerify(function() { return item.ringShown && Qt.colorEqual(item.ringItem.border.color, item.ringColor) },
                          2000, what + " shows its ring")
            else if (item.parent && item.parent.border !== undefined)
                tryVerify(function() { return Qt.colorEqual(item.parent.border.color, VT.coral) }, 2000,
                          what + " shows its focused border")
        }
        // The page's first control takes the focus as the rail hands it over.
        function enter(item) {
            item.forceActiveFocus()
            verify(item.activeFocus)
        }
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
        // Pressing the arrows from the first control reaches every control of the page.
        function verifyReachable(w) {
            var all = controls(w.loader.item)
            verify(all.length > 0)
            var keys = [Qt.Key_Up, Qt.Key_Down, Qt.Key_Left, Qt.Key_Right]
            var seen = [all[0]], queue = [all[0]]
            while (queue.length > 0) {
                var from = queue.shift()
                for (var k = 0; k < keys.length; ++k) {
                    from.forceActiveFocus()
                    keyClick(keys[k])
                    var to = w.activeFocusItem
                    if (to && seen.indexOf(to) < 0 && all.indexOf(to) >= 0) { seen.push(to); queue.push(to) }
                }
            }
            var missed = all.filter(function(c) { return seen.indexOf(c) < 0 })
                            .map(function(c) { return c.objectName || c.parent.objectName || c.toString() })
            compare(missed, [], "every control is reachable by arrows")
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }

        // ---- Account ----------------------------------------------------------------------

        function test_account_link_then_signed_in() {
            post("plenwick", {})
            post("stremio", {})
            var w = open(accountPage, 900)
            var link = find(w, "linkComputer")
            verify(link.visible)
            compare(find(w, "vantrelEyebrow").text, "Vantrel account · account.plenwick.test")
            verifyReachable(w)
            shoot(w, "account-signed-out")

            enter(link)
            var starts = calls(Cmd.plenwick_startLink)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.plenwick_startLink) === starts + 1 }, 2000)

            // The link without its code yet.
            post("plenwick", { signedIn: false, link: { userCode: "", url: "https://account.plenwick.test/link", expiresAt: 0, error: null } })
            var status = find(w, "linkStatus")
            tryCompare(status, "text", "Getting a code…", 2000)
            verify(!find(w, "linkQr").visible, "no QR code without a code")
            verify(!find(w, "linkOpen").visible, "no Open in browser without a code")
            verify(!find(w, "linkUserCode").parent.visible, "no code row")
            focusedOn(find(w, "linkNewCode"), "New code")
            shoot(w, "account-getting-code")

            // The code: in groups of four, counting down every second.
            var url = "https://account.plenwick.test/link?code=ABCDEFGHIJ"
            post("plenwick", { signedIn: false, link: { userCode: "ABCDEFGHIJ", url: url, expiresAt: Date.now() + 125500, error: null } })
            tryCompare(find(w, "linkUserCode"), "text", "ABCD EFGH IJ", 2000)
            compare(find(w, "linkQr").text, url)
            compare(find(w, "linkPage").text, "account.plenwick.test/account")
            focusedOn(find(w, "linkOpen"), "Open in browser")
            verify(status.text.indexOf("Waiting for approval · code expires in 2:0") === 0, status.text)
            var first = status.text
            tryVerify(function() { return status.text !== first }, 2500, "the countdown moves")
            verifyReachable(w)
            shoot(w, "account-link")
            find(w, "linkOpen").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return coreLog.opened().indexOf(url) >= 0 }, 2000, "the link opens")
            keyClick(Qt.Key_Up)
            focusedOn(find(w, "linkCopy"), "Copy")
            keyClick(Qt.Key_Return)
            compare(coreLog.clipboard(), "ABCDEFGHIJ", "copied without spaces")
            var note = findChild(w.contentItem, "linkCopied")
            tryCompare(note, "visible", true, 2000)
            compare(note.children[0].text, "Code copied")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            focusedOn(find(w, "linkCancel"), "Cancel")
            var cancels = calls(Cmd.plenwick_cancelLink)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.plenwick_cancelLink) === cancels + 1 }, 2000)

            // The link's error: the focused control stays.
            post("plenwick", { signedIn: false, link: { userCode: "ABCDEFGHIJ", url: url, expiresAt: Date.now() - 5000,
                                                        error: "That code expired. Start again for a new one." } })
            tryCompare(status, "text", "That code expired. Start again for a new one.", 2000)
            compare(status.color, VT.error)
            verify(find(w, "linkCancel").activeFocus)
            shoot(w, "account-link-expired")

            // Approved: signed in wins over the link still there.
            post("plenwick", { signedIn: true, name: "Ada <b>L</b>", email: "ada@example.org", lastSync: 0, syncing: false,
                               error: null, link: { userCode: "ABCDEFGHIJ", url: url, expiresAt: 0 } })
            var name = find(w, "accountName")
            tryCompare(name, "text", "Ada <b>L</b>", 2000)
            compare(name.textFormat, Text.PlainText)
            verify(!find(w, "linkStatus").visible)
            compare(find(w, "accountStatus").text, "Library, watch progress, addons and profiles in sync · last synced never")
            focusedOn(find(w, "accountSync"), "Sync now")
            verifyReachable(w)
            shoot(w, "account-signed-in")
            find(w, "accountSync").forceActiveFocus()
            var syncs = calls(Cmd.plenwick_sync), outs = calls(Cmd.plenwick_signOut)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Right)
            focusedOn(find(w, "accountSignOut"), "Sign out")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.plenwick_sync) === syncs + 1 && calls(Cmd.plenwick_signOut) === outs + 1 }, 2000)

            post("plenwick", { signedIn: true, name: "Ada", error: "Your session ended. Link this computer again to keep syncing." })
            tryCompare(find(w, "accountStatus"), "color", VT.error, 2000)
            verify(find(w, "accountSignOut").activeFocus, "an event keeps the focus")
            post("plenwick", { signedIn: false, error: "Your session ended. Link this computer again to keep syncing." })
            tryCompare(find(w, "accountError"), "visible", true, 2000)
            focusedOn(find(w, "linkComputer"), "Link this computer")
            shoot(w, "account-session-ended")
            post("plenwick", {})
        }

        function test_stremio_sign_in() {
            post("plenwick", {})
            post("stremio", { connected: false, busy: false })
            var w = open(accountPage, 900)
            enter(find(w, "linkComputer"))
            keyClick(Qt.Key_Down)
            var email = find(w, "stremioEmail"), password = find(w, "stremioPassword")
            focusedOn(email.input, "the e-mail box")
            typeText(" ada@example.org ")
            var logins = calls(Cmd.stremio_login)
            keyClick(Qt.Key_Return) // Enter in the e-mail box does nothing
            keyClick(Qt.Key_Down)
            focusedOn(password.input, "the password box")
            compare(password.input.echoMode, TextInput.Password)
            keyClick(Qt.Key_Return) // no password: nothing
            typeText("Zq81pw")
            verifyReachable(w)
            password.input.forceActiveFocus()
            post("stremio", { connected: false, busy: true })
            var signIn = find(w, "stremioSignIn")
            tryCompare(signIn, "title", "Signing in…", 2000)
            verify(!signIn.enabled)
            keyClick(Qt.Key_Return) // busy: nothing
            shoot(w, "stremio-signing-in")
            wait(200)
            compare(calls(Cmd.stremio_login), logins, "nothing sent yet")

            post("stremio", { connected: false, busy: false, error: "Stremio did not return a session." })
            tryCompare(find(w, "stremioError"), "text", "Stremio did not return a session.", 2000)
            verify(password.input.activeFocus, "the event keeps the focus")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.stremio_login) === logins + 1 }, 2000, "Enter signs in")
            shoot(w, "stremio-error")

            post("stremio", { connected: true, email: "ada@example.org", busy: false, message: "4 addons in sync", lastSync: Date.now() })
            tryCompare(find(w, "stremioAccount"), "text", "ada@example.org", 2000)
            compare(find(w, "stremioStatus").text, "4 addons in sync · last synced just now")
            focusedOn(find(w, "stremioSync"), "Sync addons now")
            shoot(w, "stremio-connected")
            var syncs = calls(Cmd.stremio_sync), disconnects = calls(Cmd.stremio_disconnect)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Right)
            focusedOn(find(w, "stremioDisconnect"), "Disconnect")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.stremio_sync) === syncs + 1 && calls(Cmd.stremio_disconnect) === disconnects + 1 }, 2000)
            post("stremio", { connected: false })
            tryVerify(function() { return email.visible }, 2000)
            compare(email.text, " ada@example.org ", "the fields keep their text")
            compare(password.text, "Zq81pw")
            focusedOn(email.input, "the e-mail box")

            // Remote presses on the password box are logged; what it holds is not.
            password.input.forceActiveFocus()
            RemoteInput.runByName("select", "remote")
            RemoteInput.runByName("down", "remote")
            wait(1500) // the remote's log lines are written a moment after each press
            var log = coreLog.read()
            verify(log.indexOf("remotes.log select (remote)") >= 0, "the presses were logged")
            verify(log.indexOf("Zq81pw") < 0, "no password in the log")
            post("stremio", {})
        }

        // ---- Integrations -----------------------------------------------------------------

        function test_integrations_trakt_simkl_and_discord() {
            post("trakt", { connected: false, configured: true, code: null })
            post("simkl", { connected: false, configured: true, code: null })
            post("playerSettings", { discord: true })
            var w = open(integrationsPage, 1700)
            var trakt = find(w, "servicePanel:trakt")
            verifyReachable(w)
            shoot(w, "integrations")

            enter(inPanel(w, "servicePanel:trakt", "serviceConnect"))
            var connects = calls(Cmd.trakt_connect)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.trakt_connect) === connects + 1 }, 2000)
            post("trakt", { connected: false, configured: true, code: { userCode: "5055CC52", url: "https://trakt.tv/activate", expiresAt: Date.now() + 600000 } })
            tryCompare(inPanel(w, "servicePanel:trakt", "serviceGoTo"), "text", "Go to trakt.tv/activate and enter", 2000)
            compare(inPanel(w, "servicePanel:trakt", "serviceQr").text, "https://trakt.tv/activate")
            compare(inPanel(w, "servicePanel:trakt", "serviceUserCode").text, "5055CC52")
            focusedOn(inPanel(w, "servicePanel:trakt", "serviceOpen"), "Open in browser")
            shoot(w, "integrations-trakt-code")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return coreLog.opened().indexOf("https://trakt.tv/activate") >= 0 }, 2000)
            keyClick(Qt.Key_Right)
            focusedOn(inPanel(w, "servicePanel:trakt", "serviceCancel"), "Cancel")
            var cancels = calls(Cmd.trakt_cancel)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.trakt_cancel) === cancels + 1 }, 2000)

            post("trakt", { connected: true, configured: true, user: "ada", lastSync: 0, code: null })
            tryCompare(inPanel(w, "servicePanel:trakt", "serviceHeader"), "text", "Connected as ada · synced never", 2000)
            focusedOn(inPanel(w, "servicePanel:trakt", "serviceSync"), "Sync now")
            shoot(w, "integrations-trakt-connected")

            // A SIMKL failure shows under SIMKL only.
            enter(inPanel(w, "servicePanel:simkl", "serviceConnect"))
            keyClick(Qt.Key_Return)
            tryCompare(inPanel(w, "servicePanel:simkl", "serviceError"), "text", "SIMKL isn't set up in this build yet.", 2000)
            verify(!inPanel(w, "servicePanel:trakt", "serviceError").visible)
            verify(inPanel(w, "servicePanel:simkl", "serviceConnect").activeFocus)
            shoot(w, "integrations-simkl-failed")
            post("simkl", { connected: false, configured: false })
            tryCompare(inPanel(w, "servicePanel:simkl", "serviceNotSetUp"), "visible", true, 2000)

            // Discord: Enter on the row flips the setting.
            var row = find(w, "discordRow")
            enter(row)
            focusedOn(row, "the Discord row")
            verify(findChild(row, "discordSwitch").checked)
            var sets = calls(Cmd.player_set)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.player_set) === sets + 1 }, 2000)
            post("playerSettings", { discord: false })
            tryCompare(findChild(row, "discordSwitch"), "checked", false, 2000)
            verify(row.activeFocus)
            post("trakt", {}); post("simkl", {})
        }

        function test_integrations_discord_not_set_up() {
            core("fake.script", { replies: { [Cmd.integrations_info]: { ok: true, v: { discord: false, trakt: true, simkl: false } } } })
            var w = open(integrationsPage, 1700)
            var row = find(w, "discordRow")
            tryCompare(row, "subtitle", "Not set up in this build yet.", 2000)
            verify(findChild(row, "discordSwitch") === null, "no switch")
            enter(row)
            var sets = calls(Cmd.player_set)
            keyClick(Qt.Key_Return)
            wait(200)
            compare(calls(Cmd.player_set), sets, "the row does nothing")
            shoot(w, "integrations-discord-not-set-up")
            core("fake.script", { replies: { [Cmd.integrations_info]: { ok: true, v: { discord: true, trakt: true, simkl: false } } } })
        }

        function test_integrations_keys() {
            core("fake.script", { replies: { [Cmd.mdblist_status]: [{ ok: true, v: { hasKey: false } },
                                                               { ok: true, v: { hasKey: true, ending: "k123" } }] } })
            var w = open(integrationsPage, 1700)
            var panel = "keyPanel:Ratings (MDBList)"
            var edit = inPanel(w, panel, "keyEdit")
            tryCompare(edit, "title", "Add MDBList key", 2000)
            enter(edit)
            keyClick(Qt.Key_Return)
            var field = inPanel(w, panel, "keyField")
            focusedOn(field.input, "the key box")
            compare(field.input.echoMode, TextInput.Password, "the key is obscured")
            typeText("bad-key")
            keyClick(Qt.Key_Return)
            var error = inPanel(w, panel, "keyError")
            tryCompare(error, "text", "MDBList didn't accept that key. Copy it from mdblist.com › Preferences › API.", 3000)
            compare(field.text, "bad-key", "the typed key stays")
            shoot(w, "integrations-key-refused")
            field.text = ""
            typeText("goodkeyk123")
            keyClick(Qt.Key_Down)
            focusedOn(inPanel(w, panel, "keyGet"), "the button under the box's middle")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            focusedOn(inPanel(w, panel, "keySave"), "Save")
            keyClick(Qt.Key_Return)
            tryCompare(inPanel(w, panel, "keyHeader"), "text",
                       "Connected · key ending in k123. Title pages show IMDb, Rotten Tomatoes, Metacritic and Letterboxd scores.", 3000)
            compare(field.text, "", "the field is emptied")
            focusedOn(edit, "the button that opened the form")
            compare(edit.title, "Change key")
            verify(inPanel(w, panel, "keyRemove").visible)
            shoot(w, "integrations-key-stored")

            wait(1500)
            var log = coreLog.read()
            verify(log.indexOf("goodkeyk123") < 0 && log.indexOf("bad-key") < 0, "no key in the log")
            core("fake.script", { replies: { [Cmd.mdblist_status]: { ok: true, v: { hasKey: false } } } })
        }
    }
}
