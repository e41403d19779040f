import QtQuick
import QtTest
import Vantrel

// The top menu's profile button: the profile's avatar, the account's dot and the tooltip,
// following the core's "profiles" and "plenwick" states.
Item {
    id: top
    width: 400
    height: 200

    Component { id: buttonComponent; ProfileButton { x: 40; y: 40 } }

    TestCase {
        name: "ProfileButton"
        when: windowShown

        function core(name, args) {
            var reply = { done: false }
            CoreBridge.call(name, args, function(r) { reply.done = true })
            tryVerify(function() { return reply.done }, 3000, name)
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        function cleanup() {
            post("plenwick", null)
            post("profiles", { list: [], current: { id: "default", name: "Me", kids: false } })
        }

        function test_avatar_dot_and_tooltip_data() {
            return [
                { tag: "signed out", name: "ada", account: { signedIn: false }, initial: "A", tip: "ada", dot: VT.muted },
                { tag: "signed in", name: "  bo", account: { signedIn: true }, initial: "B",
                  tip: "  bo · synced with plenwick.app", dot: VT.good },
                { tag: "no account", name: "Cy", account: null, initial: "C", tip: "Cy", dot: VT.muted },
                { tag: "blank name", name: "   ", account: { signedIn: false }, initial: "M", tip: "", dot: VT.muted },
            ]
        }
        function test_avatar_dot_and_tooltip(data) {
            post("plenwick", data.account)
            post("profiles", { list: [], current: { id: "p1", name: data.name, kids: false } })
            var button = createTemporaryObject(buttonComponent, top)
            var avatar = findChild(button, "avatar")
            tryCompare(avatar, "name", data.name)
            compare(avatar.size, 38)
            compare(findChild(avatar, "initial").text, data.initial)
            compare(findChild(button, "syncDot").color, data.dot)

            // The tooltip is made on the first hover.
            var before = findChild(button, "tooltip")
            verify(!before || !before.visible, "no tooltip before the pointer comes")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(function() { return findChild(button, "tooltip") !== null })
            var tooltip = findChild(button, "tooltip")
            if (data.tip === "") {
                wait(800)
                verify(!tooltip.visible, "a blank name has no tooltip")
                return
            }
            tryVerify(function() { return tooltip.opened }, 3000)
            compare(tooltip.text, data.tip)
            mouseMove(top, 380, 180)
            tryVerify(function() { return !tooltip.visible })
        }

        // A change of profile while the button is on screen updates it in place.
        function test_follows_a_profile_change() {
            post("profiles", { list: [], current: { id: "p1", name: "Me", kids: false } })
            var button = createTemporaryObject(buttonComponent, top)
            tryCompare(findChild(findChild(button, "avatar"), "initial"), "text", "M")
            post("profiles", { list: [], current: { id: "p2", name: "zoë", kids: false } })
            tryCompare(findChild(findChild(button, "avatar"), "initial"), "text", "Z")
            compare(button.tip, "zoë")
        }
    }
}
