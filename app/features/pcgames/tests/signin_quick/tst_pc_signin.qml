import QtQuick
import QtTest
import Vantrel

// The Stores page and the Steam dialog against the fake core, by keys through remote input:
// where the focus goes and that it shows, what each button sends (nothing from "Refreshing…"),
// the states' texts, the folder picker's cancel and answer, and the Steam dialog's fields,
// Send, QR code, Cancel and Back. The functions run in the order of their names.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: storesWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: PcStoresScreen {} } } }

    function st(id, name, more) {
        var s = more || {}
        s.id = id
        s.name = name
        return s
    }
    function pcState(stores, extra) {
        var s = { stores: stores, games: [], downloads: [], installDir: "/home/ann/Games/Vantrel", toolDownloading: null }
        for (var k in extra || {}) s[k] = extra[k]
        return s
    }
    readonly property var signedOut: [st("epic", "Epic Games"), st("gog", "GOG"), st("amazon", "Amazon Games"), st("steam", "Steam")]

    TestCase {
        name: "PcSignIn"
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
        function lastArgs(name) { return core("fake.stats", {}).lastArgs[name] }
        function focusedName(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i.objectName
            return ""
        }
        function waitFocus(w, name) {
            tryVerify(function() { return focusedName(w) === name }, 3000, "focus on " + name + ", not " + focusedName(w))
            var item = w.activeFocusItem
            while (item && item.objectName !== name) item = item.parent
            if (item && item.ringItem !== undefined)
                tryVerify(function() { return item.ringShown && Qt.colorEqual(item.ringItem.border.color, item.ringColor) },
                          2000, name + " shows its ring")
        }
        function press(w, key, name) {
            keyClick(key)
            waitFocus(w, name)
        }
        function find(w, name) {
            var item = null
            tryVerify(function() { item = findChild(w.contentItem, name); return item !== null }, 3000, name)
            return item
        }
        function show(states) {
            post("pcgames", states)
            var w = createTemporaryObject(storesWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            return w
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }
        function cleanup() { while (Nav.pop()) {} }
        function steamDialog(w) {
            // Three cards to a row here: Steam's is below Epic's. A closed dialog gives the focus
            // back to the Sign in that opened it.
            wait(300)
            if (focusedName(w) !== "storeSignIn_steam") {
                waitFocus(w, "storeSignIn_epic")
                press(w, Qt.Key_Down, "storeSignIn_steam")
            }
            keyClick(Qt.Key_Return)
            var d = find(w, "steamLoginDialog")
            waitFocus(w, "steamName")
            return d
        }

        function test_1_signed_out_cards_and_the_web_sign_in() {
            var w = show(pcState(signedOut, { toolDownloading: "legendary" }))
            waitFocus(w, "storeSignIn_epic")
            compare(findChild(find(w, "storeCard_epic"), "storeStatus").text, "Not signed in")
            compare(find(w, "toolLine").text, "Getting legendary, the tool this store needs…")
            verify(find(w, "toolLine").visible)
            compare(find(w, "installFolder").text, "/home/ann/Games/Vantrel")
            press(w, Qt.Key_Right, "storeSignIn_gog")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Nav.top && Nav.top.identity === "pc login gog" }, 2000, "GOG's web sign-in opens")
            grabImage(w.contentItem).save(screensDir + "/pc-stores-signed-out.png")
        }

        function test_2_signed_in_cards_refresh_and_sign_out() {
            var stores = [st("epic", "Epic Games", { signedIn: true, user: "Ann", error: "legendary: ERROR: token expired" }),
                          st("gog", "GOG", { signedIn: true, refreshing: true }), st("amazon", "Amazon Games"), st("steam", "Steam")]
            var w = show(pcState(stores))
            var epic = find(w, "storeCard_epic"), gog = find(w, "storeCard_gog")
            compare(findChild(epic, "storeStatus").text, "Signed in as Ann")
            compare(findChild(epic, "storeError").text, "legendary: ERROR: token expired")
            compare(findChild(gog, "storeStatus").text, "Signed in")
            verify(!find(w, "toolLine").visible)
            // The first store is signed in: no Sign in takes the first focus.
            wait(300)
            verify(focusedName(w).indexOf("storeSignIn") !== 0, focusedName(w))
            find(w, "storeRefresh_epic").forceActiveFocus()
            waitFocus(w, "storeRefresh_epic")
            var refreshes = calls(Cmd.pcgames_refresh)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_refresh) === refreshes + 1 }, 2000)
            compare(lastArgs(Cmd.pcgames_refresh), { store: "epic" })
            press(w, Qt.Key_Right, "storeSignOut_epic")
            press(w, Qt.Key_Right, "storeRefresh_gog")
            compare(find(w, "storeRefresh_gog").title, "Refreshing…")
            keyClick(Qt.Key_Return)
            wait(300)
            compare(calls(Cmd.pcgames_refresh), refreshes + 1, "Refreshing… sends nothing")
            stores[1] = st("gog", "GOG", { signedIn: true })
            post("pcgames", pcState(stores))
            tryCompare(find(w, "storeRefresh_gog"), "title", "Refresh", 2000)
            waitFocus(w, "storeRefresh_gog")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_refresh) === refreshes + 2 }, 2000)
            var logouts = calls(Cmd.pcgames_logout)
            press(w, Qt.Key_Right, "storeSignOut_gog")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_logout) === logouts + 1 }, 2000)
            compare(lastArgs(Cmd.pcgames_logout), { store: "gog" })
            grabImage(w.contentItem).save(screensDir + "/pc-stores-signed-in.png")
        }

        function test_3_the_install_folder() {
            var w = show(pcState(signedOut, { installDir: "/usr/share" }))
            waitFocus(w, "storeSignIn_epic")
            var change = find(w, "installFolderChange")
            for (var n = 0; n < 4 && focusedName(w) !== "installFolderChange"; ++n) keyClick(Qt.Key_Down)
            waitFocus(w, "installFolderChange")
            var sets = calls(Cmd.pcgames_setInstallDir)
            keyClick(Qt.Key_Return)
            var picker = null
            tryVerify(function() { picker = objects.find(find(w, "pcStoresScreen"), "installFolderPicker"); return picker !== null }, 3000, "the picker opens")
            compare(picker.acceptLabel, "Install games here")
            compare(picker.currentFolder.toString(), "file:///usr/share")
            tryVerify(function() { return picker.visible }, 3000, "the picker shows over the page")
            // The system dialog's own Cancel (its keys are the dialog's, not the program's).
            picker.reject()
            tryVerify(function() { return objects.find(find(w, "pcStoresScreen"), "installFolderPicker") === null }, 3000,
                      "the cancelled picker goes")
            compare(calls(Cmd.pcgames_setInstallDir), sets, "a cancelled picker sends nothing")
            waitFocus(w, "installFolderChange")
            keyClick(Qt.Key_Return)
            tryVerify(function() { picker = objects.find(find(w, "pcStoresScreen"), "installFolderPicker"); return picker !== null }, 3000)
            picker.currentFolder = "file:///tmp"
            picker.selectedFolder = "file:///tmp"
            picker.accept()
            tryVerify(function() { return calls(Cmd.pcgames_setInstallDir) === sets + 1 }, 2000)
            compare(lastArgs(Cmd.pcgames_setInstallDir), { path: "/tmp" })
            post("pcgames", pcState(signedOut, { installDir: "/tmp" }))
            tryCompare(find(w, "installFolder"), "text", "/tmp", 2000)
        }

        function test_4_steam_by_password_with_a_guard_code() {
            var w = show(pcState(signedOut))
            var d = steamDialog(w)
            verify(find(w, "steamUseQr").visible)
            verify(!find(w, "steamGuardRow").visible)
            typeText("pending")
            press(w, Qt.Key_Down, "steamPassword")
            typeText("s3cret pw")
            compare(find(w, "steamPassword").input.displayText, "•••••••••", "the password shows as bullets")
            // Remote presses on the password box are logged; what it holds is not.
            RemoteInput.runByName("left", "remote")
            RemoteInput.runByName("right", "remote")
            waitFocus(w, "steamPassword")
            // Return (the keyboard's Done) is done typing: the focus moves on to Sign in.
            press(w, Qt.Key_Return, "steamSignIn")
            compare(calls(Cmd.pcgames_steamLogin), 0, "nothing sent yet")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_steamLogin) > 0 }, 2000)
            compare(lastArgs(Cmd.pcgames_steamLogin), { username: "pending", password: "s3cret pw" })
            tryCompare(find(w, "steamSignIn"), "title", "Signing in…", 2000)
            verify(!find(w, "steamUseQr").visible, "no QR code while a request runs")
            var logins = calls(Cmd.pcgames_steamLogin)
            keyClick(Qt.Key_Return)
            wait(300)
            compare(calls(Cmd.pcgames_steamLogin), logins, "one request at a time")

            post("pcgamesLogin", { event: "guard", kind: "email" })
            tryCompare(find(w, "steamStatus"), "text", "Enter the Steam Guard code Steam emailed you.", 2000)
            verify(find(w, "steamGuardRow").visible)
            waitFocus(w, "steamGuard")
            typeText(" 7QX2K")
            press(w, Qt.Key_Return, "steamSend")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_steamGuard) > 0 }, 2000)
            compare(lastArgs(Cmd.pcgames_steamGuard), { code: "7QX2K" })
            tryCompare(find(w, "steamStatus"), "text", "Checking the code…", 2000)
            verify(!find(w, "steamGuardRow").visible, "the code row goes")
            post("pcgamesLogin", { event: "confirm" })
            tryCompare(find(w, "steamStatus"), "text", "Approve the sign-in in the Steam app.", 2000)
            grabImage(w.contentItem).save(screensDir + "/pc-steam-signing-in.png")

            wait(1200) // the remote's log lines are written a moment after each press
            var log = coreLog.read()
            verify(log.indexOf(Cmd.remotes_log) >= 0, "the presses were logged")
            verify(log.indexOf("s3cret") < 0 && log.indexOf("7QX2K") < 0, "no password or code in the log")

            // Cancel while the request runs stops the sign-in in the core.
            var cancels = calls(Cmd.pcgames_cancelLogin)
            var field = find(w, "steamPassword")
            find(w, "steamCancel").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "steamLoginDialog") === null }, 2000)
            tryVerify(function() { return calls(Cmd.pcgames_cancelLogin) === cancels + 1 }, 2000)
        }

        function test_5_steam_failures_and_success() {
            var w = show(pcState(signedOut))
            steamDialog(w)
            typeText("bad")
            press(w, Qt.Key_Down, "steamPassword")
            typeText("pw")
            press(w, Qt.Key_Return, "steamSignIn")
            keyClick(Qt.Key_Return)
            tryCompare(find(w, "steamError"), "text", "Steam didn't sign in. Try again.", 2000)
            compare(find(w, "steamSignIn").title, "Sign in")
            compare(find(w, "steamName").text, "bad", "the fields keep what was typed")
            // A sign-in stopped by the core shows nothing.
            find(w, "steamName").text = "stopped"
            keyClick(Qt.Key_Return)
            tryVerify(function() { return lastArgs(Cmd.pcgames_steamLogin).username === "stopped" }, 2000)
            tryCompare(find(w, "steamError"), "visible", false, 2000)
            // Closing the idle form cancels nothing; Back (from the buttons) closes it.
            var cancels = calls(Cmd.pcgames_cancelLogin)
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedName(w).indexOf("steam") === 0 && !find(w, "steamPassword").input.activeFocus }, 2000,
                      "out of the password box")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.contentItem, "steamLoginDialog") === null }, 2000, "Back closes the dialog")
            wait(300)
            compare(calls(Cmd.pcgames_cancelLogin), cancels)

            steamDialog(w)
            typeText("  gabe ")
            press(w, Qt.Key_Down, "steamPassword")
            typeText("pw")
            keyClick(Qt.Key_Down)
            for (var n = 0; n < 3 && focusedName(w) !== "steamSignIn"; ++n) keyClick(Qt.Key_Right)
            waitFocus(w, "steamSignIn")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "steamLoginDialog") === null }, 2000, "a success closes it")
            compare(lastArgs(Cmd.pcgames_steamLogin), { username: "gabe", password: "pw" })
            wait(300)
            compare(calls(Cmd.pcgames_cancelLogin), cancels)
        }

        // A sign-in turns the card's Sign in into Refresh under the focus, a sign out back.
        function test_7_the_focus_after_a_sign_in_and_out() {
            var w = show(pcState(signedOut))
            waitFocus(w, "storeSignIn_epic")
            var epicIn = [st("epic", "Epic Games", { signedIn: true, user: "Ann" }), st("gog", "GOG"),
                          st("amazon", "Amazon Games"), st("steam", "Steam")]
            post("pcgames", pcState(epicIn))
            waitFocus(w, "storeRefresh_epic")
            // Sign out joins Refresh on the card: the move is made once its row has placed it.
            tryVerify(function() {
                var out = find(w, "storeSignOut_epic")
                return out !== null && out.visible && !isPolishScheduled(out.parent)
            }, 3000)
            press(w, Qt.Key_Right, "storeSignOut_epic")
            keyClick(Qt.Key_Return)
            post("pcgames", pcState(signedOut))
            waitFocus(w, "storeSignIn_epic")
            // Steam's dialog closes on its success; the card then reads Refresh, focused.
            steamDialog(w)
            typeText("gabe")
            press(w, Qt.Key_Down, "steamPassword")
            typeText("pw")
            press(w, Qt.Key_Return, "steamSignIn")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "steamLoginDialog") === null }, 2000)
            post("pcgames", pcState([st("epic", "Epic Games"), st("gog", "GOG"), st("amazon", "Amazon Games"),
                                     st("steam", "Steam", { signedIn: true, user: "gabe" })]))
            waitFocus(w, "storeRefresh_steam")
        }

        function test_6_steam_by_qr_code() {
            var w = show(pcState(signedOut))
            steamDialog(w)
            for (var n = 0; n < 4 && focusedName(w) !== "steamUseQr"; ++n) keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Left)
            if (focusedName(w) !== "steamUseQr") keyClick(Qt.Key_Left)
            waitFocus(w, "steamUseQr")
            var qrs = calls(Cmd.pcgames_steamQr)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.pcgames_steamQr) === qrs + 1 }, 2000)
            tryVerify(function() { return find(w, "steamQrWaiting").visible }, 2000)
            compare(find(w, "steamQrWaiting").text, "Getting a QR code…")
            verify(!find(w, "steamName").visible && !find(w, "steamSignIn").visible && !find(w, "steamUseQr").visible)
            waitFocus(w, "steamCancel")
            post("pcgamesLogin", { event: "qr", url: "https://s.team/q/1/2" })
            tryCompare(find(w, "steamQr"), "text", "https://s.team/q/1/2", 2000)
            compare(find(w, "steamStatus").text, "Scan this with the Steam app on your phone.")
            post("pcgamesLogin", { event: "qrScanned" })
            tryCompare(find(w, "steamStatus"), "text", "Scanned. Approve the sign-in in the Steam app.", 2000)
            grabImage(w.contentItem).save(screensDir + "/pc-steam-qr.png")
            var cancels = calls(Cmd.pcgames_cancelLogin)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return findChild(w.contentItem, "steamLoginDialog") === null }, 2000)
            tryVerify(function() { return calls(Cmd.pcgames_cancelLogin) === cancels + 1 }, 2000, "closing while running cancels")
        }
    }
}
