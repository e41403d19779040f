import QtQuick
import QtTest
import Vantrel

// "--settings addons" on the real core: the peer's link typed on the on-screen keyboard, Done
// installs it, its row appears, and the community browser marks it "Installed".
Item {
    id: stage
    width: 1280
    height: 720

    // Remote input puts its own overlays (the keyboard's dialog host among them) over the root.
    Component { id: appWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent
            AppRoot { id: root; anchors.fill: parent } } } }

    TestCase {
        name: "SettingsCore"
        when: windowShown

        function shoot(window, name, settle) {
            wait(settle || 500)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function remote(command) { RemoteInput.runByName(command, "test") }

        function test_1_a_name_in_other_case_opens_account() {
            startup.run(["vantrel", "--settings", "Addons"])
            compare(Nav.tab, AppTab.settings)
            var w = createTemporaryObject(appWindow, stage)
            var screen = null
            tryVerify(function() { screen = findChild(w.root, "settingsRail"); return screen !== null }, 5000)
            compare(SettingsHolder.currentName, "account")
        }

        function test_2_install_the_peer_by_the_keyboard() {
            startup.run(["vantrel", "--settings", "addons"])
            var w = createTemporaryObject(appWindow, stage)
            var field = null
            tryVerify(function() { field = findChild(w.root, "manifestLink"); return field !== null }, 5000)
            compare(SettingsHolder.currentName, "addons")
            tryVerify(function() { return findChild(w.root, "addonRow-0") !== null }, 10000, "the default list")

            w.requestActivate()
            tryVerify(function() { return w.active }, 3000, "the window is active")
            startup.watch(w)
            field.input.forceActiveFocus()
            tryVerify(function() { return field.input.activeFocus }, 3000)
            remote("select")

            var done = null
            tryVerify(function() { done = findChild(w.contentItem, "key-done"); return done !== null }, 3000,
                      "the on-screen keyboard opens")
            for (var i = 0; i < peerLink.length; ++i) {
                var key = findChild(w.contentItem, "key-" + peerLink[i])
                verify(key !== null, "a key for " + peerLink[i])
                key.activate()
            }
            compare(field.text, peerLink)
            shoot(w, "settings-core-keyboard")
            done.activate()
            tryCompare(findChild(w.root, "installMessage"), "text", "Addon installed.", 15000)
            var row = null
            tryVerify(function() {
                for (var i = 0; i < 5; ++i) {
                    var r = findChild(w.root, "addonRow-" + i)
                    if (r && r.title.indexOf("Vantrel Test Addon") === 0) { row = r; return true }
                }
                return false
            }, 10000, "the peer's row")
            verify(row.title === "Vantrel Test Addon  v1.2.3" || row.title === "Vantrel Test Addon", row.title)
            shoot(w, "settings-core-installed")

            var browse = findChild(w.root, "browseButton")
            browse.forceActiveFocus()
            remote("select")
            var dialog = null
            tryVerify(function() { dialog = findChild(w.contentItem, "addonBrowser"); return dialog !== null }, 3000)
            tryCompare(dialog.model.items, "count", 1, 10000)
            verify(startup.catalogRequests() >= 1)
            tryVerify(function() { return findChild(findChild(dialog, "browserRow-0"), "installedMark").visible })
            shoot(w, "settings-core-browser")
            remote("back")
            tryVerify(function() { return findChild(w.contentItem, "addonBrowser") === null })
        }
    }
}
