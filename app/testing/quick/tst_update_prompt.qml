import QtQuick
import QtTest
import Vantrel

// The update prompt with keys only: fed an offer through the fake core, it takes the focus
// on "Install now", the arrows stay inside it (the top menu behind never takes the focus) and
// Enter reaches the core's install.
Rectangle {
    id: stage
    width: 1280
    height: 720
    color: VT.bg

    PillButton { id: behind; x: 40; y: 20; title: "Home" }
    UpdatePrompt { id: prompt }

    TestCase {
        name: "UpdatePrompt"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function inside(item, layer) {
            for (var p = item; p; p = p.parent) if (p === layer) return true
            return false
        }
        function offer(update) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: "update", v: update })] })
        }
        function installCalls() {
            var stats = core("fake.stats", {})
            return stats && stats.calls ? (stats.calls[Cmd.update_install] || 0) : -1
        }

        // "behind" stands for the current tab's top-menu button, where Up goes when nothing
        // above can take the focus and no dialog is open. Without notes nothing is above the
        // buttons.
        function test_arrows_never_leave_the_prompt() {
            Shell.registerMenuNode(Nav.tab, behind)
            behind.forceActiveFocus()
            offer({ currentVersion: "0.3.11", ready: true,
                    available: { version: "0.3.13", notes: "" } })
            tryVerify(function() { return prompt.visible })
            var install = findChild(prompt, "installButton"), later = findChild(prompt, "laterButton")
            tryVerify(function() { return install.activeFocus }, 2000)
            var keys = [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Left, Qt.Key_Down, Qt.Key_Down,
                        Qt.Key_Right, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down, Qt.Key_Down]
            for (var i = 0; i < keys.length; ++i) {
                keyClick(keys[i])
                verify(!behind.activeFocus, "key " + i + " reached the page behind")
                verify(inside(prompt.Window.activeFocusItem, prompt), "key " + i)
            }
            verify(install.activeFocus || later.activeFocus, "the focus is on a button")
            if (!later.activeFocus) keyClick(Qt.Key_Right)
            verify(later.activeFocus, "Right reaches Later")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !prompt.visible })
            Shell.unregisterMenuNode(Nav.tab, behind)
        }

        function test_remote_reaches_both_buttons_and_installs() {
            behind.forceActiveFocus()
            offer({ currentVersion: "0.3.11", ready: true,
                    available: { version: "0.3.12", notes: "• Sharper posters\n• Faster start" } })
            tryVerify(function() { return prompt.visible })
            var install = findChild(prompt, "installButton"), later = findChild(prompt, "laterButton")
            tryVerify(function() { return install.activeFocus }, 2000, "Install now takes the focus")
            compare(install.title, "Install now")
            wait(400)
            grabImage(stage).save(screensDir + "/update-prompt.png")

            keyClick(Qt.Key_Right); verify(later.activeFocus, "Right reaches Later")
            keyClick(Qt.Key_Left); verify(install.activeFocus, "Left returns to Install now")

            var before = installCalls()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return installCalls() === before + 1 }, 3000, "Enter installs")
            offer({})
            tryVerify(function() { return !prompt.visible })
        }
    }
}
