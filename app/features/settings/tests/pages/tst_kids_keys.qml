import QtQuick
import QtTest
import Vantrel

// The kids lock of the TMDB and profiles pages, the "Kids" confirmation and the PIN dialog, by
// keys alone through remote input: the arrows pass over what a kids profile can't change while
// its reason shows, and the dialogs answer OK and Back with the focus where the user was.
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: pageWindow
        Window {
            id: win
            width: 1100
            height: 1000
            visible: true
            color: VT.bg
            property alias loader: loader
            property Component content
            Loader { id: loader; x: 40; y: 20; width: win.width - 80; focus: true; sourceComponent: win.content }
        }
    }
    Component { id: tmdbPage; TmdbSettings {} }
    Component { id: profilesPage; ProfileSettings {} }

    function profile(id, name, kids) { return { id: id, name: name, kids: kids === true, hasPin: false } }
    function household(current) {
        var list = [profile("me", "Ada"), profile("kid", "Tom", true)]
        return { list: list, current: list.filter(function(p) { return p.id === current })[0] }
    }

    TestCase {
        name: "KidsKeys"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) { core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] }) }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function open(content) {
            var w = createTemporaryObject(pageWindow, stage, { content: content })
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
        function focused(w) { return w.activeFocusItem }
        function ringShows(w) {
            var item = focused(w)
            return item !== null && item.ringItem !== undefined && item.ringShown
                && Qt.colorEqual(item.ringItem.border.color, item.ringColor)
        }
        function isNamed(w, name) { return function() { var f = focused(w); return f !== null && f.objectName === name } }
        // Presses key until test() holds, at most max times.
        function pressUntil(key, test, max, what) {
            for (var i = 0; i < max && !test(); ++i) { keyClick(key); wait(40) }
            verify(test(), what + " after " + max + " presses")
        }
        // Walks the page with key, max presses, and answers the names of the controls focused.
        function walk(w, key, max) {
            var seen = []
            for (var i = 0; i < max; ++i) {
                keyClick(key)
                wait(40)
                var f = focused(w)
                var name = f ? (f.objectName || f.title || f.label || f.toString()) : "none"
                if (seen.indexOf(name) < 0) seen.push(name)
            }
            return seen
        }

        // Not connected, on a kids profile: the arrows pass over the off "Add key" to "Get a
        // key", and the reason shows; a grown-up profile can reach it again.
        function test_tmdb_locked_by_keys() {
            core("fake.script", { replies: { [Cmd.tmdb_status]: { ok: true, v: { hasKey: false } } } })
            post("profiles", stage.household("kid"))
            var w = open(tmdbPage)
            var add = find(w, "tmdbAdd")
            tryCompare(find(w, "tmdbStatus"), "text", "Not connected", 3000)
            var lock = find(w, "kidsLock")
            verify(lock.visible)
            compare(lock.text, "A kids profile can't change this.")
            verify(!add.enabled)
            var seen = walk(w, Qt.Key_Down, 3).concat(walk(w, Qt.Key_Right, 3), walk(w, Qt.Key_Left, 3))
            verify(seen.indexOf("tmdbAdd") < 0, "the off button is never focused: " + seen)
            verify(focused(w) && focused(w).title === "Get a key", "Get a key has the focus: " + seen)
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Get a key")

            post("profiles", stage.household("me"))
            tryCompare(add, "enabled", true, 2000)
            verify(!lock.visible)
            pressUntil(Qt.Key_Left, isNamed(w, "tmdbAdd"), 3, "Add key by Left")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Add key")
        }

        // On a kids profile the profile changes the core refuses are off: walking the page
        // down and up never lands on them, and the page says why.
        function test_profiles_locked_by_keys() {
            post("profiles", stage.household("kid"))
            var w = open(profilesPage)
            tryCompare(find(w, "profileName"), "text", "Tom", 2000)
            var locked = ["typePersonal", "typeKids", "changePin", "askRemove"]
            for (var i = 0; i < locked.length; ++i) verify(!find(w, locked[i]).enabled, locked[i] + " is off")
            compare(find(w, "pinNote").text, "A kids profile can't change profiles.")
            verify(find(w, "pinNote").visible)
            var seen = walk(w, Qt.Key_Down, 12).concat(walk(w, Qt.Key_Up, 12))
            verify(seen.length >= 2, "the arrows move: " + seen)
            for (var j = 0; j < locked.length; ++j)
                verify(seen.indexOf(locked[j]) < 0, locked[j] + " is never focused: " + seen)
            verify(ringShows(w), "the ring shows on " + focused(w))
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }

        // "Kids" on the current personal profile, by keys: OK opens the confirmation on "Keep
        // it personal"; Back closes it, sends nothing and gives the focus back to "Kids"; the
        // second time Left and OK make it a kids profile.
        function test_profiles_kids_confirmation_by_keys() {
            post("profiles", stage.household("me"))
            var w = open(profilesPage)
            var page = w.loader.item
            tryCompare(find(w, "profileName"), "text", "Ada", 2000)
            var kids = find(w, "typeKids")
            pressUntil(Qt.Key_Down, function() { var f = focused(w); return f && f.objectName.indexOf("type") === 0 },
                       12, "the profile type chips")
            pressUntil(Qt.Key_Right, isNamed(w, "typeKids"), 2, "Kids")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Kids")
            var sent = calls(Cmd.profiles_setKids)
            var top = Nav.top

            keyClick(Qt.Key_Return)
            tryVerify(isNamed(w, "keepPersonal"), 2000, "Keep it personal has the focus")
            verify(find(w, "kidsWarning").visible)
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Keep it personal")

            keyClick(Qt.Key_Escape)
            tryCompare(page.model, "confirmingKids", false, 2000)
            tryVerify(isNamed(w, "typeKids"), 2000, "Back gives the focus back to Kids")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Kids again")
            verify(!find(w, "kidsWarning").visible)
            compare(Nav.top, top, "Back stays on the page")
            compare(calls(Cmd.profiles_setKids), sent, "Back sends nothing")

            keyClick(Qt.Key_Return)
            tryVerify(isNamed(w, "keepPersonal"), 2000)
            pressUntil(Qt.Key_Left, isNamed(w, "confirmKids"), 2, "Make it a kids profile")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on Make it a kids profile")
            keyClick(Qt.Key_Return)
            tryCompare(page.model, "confirmingKids", false, 2000)
            compare(calls(Cmd.profiles_setKids), sent + 1, "OK on it sends the change")
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }

        // A profile with a PIN, by keys: OK on its row opens the PIN pad on "1"; a wrong PIN
        // shows the core's sentence and empties the dots; Back closes the pad onto the row;
        // the arrows and OK then enter the right PIN and the pad closes.
        function test_pin_dialog_by_keys() {
            var list = [profile("me", "Ada"), { id: "locked", name: "Bea", kids: false, hasPin: true }]
            post("profiles", { list: list, current: list[0] })
            var w = open(profilesPage)
            var page = w.loader.item
            pressUntil(Qt.Key_Down, isNamed(w, "profileRow:locked"), 12, "Bea's row")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on the row")
            keyClick(Qt.Key_Return)
            tryCompare(page.dialogs, "count", 1, 2000)
            tryVerify(isNamed(w, "pinKey:1"), 2000, "the pad opens on 1")
            tryVerify(function() { return ringShows(w) }, 1000, "the ring shows on 1")

            var selects = calls(Cmd.profiles_select)
            for (var i = 0; i < 4; ++i) keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.profiles_select) === selects + 1 }, 2000, "four digits send")
            tryCompare(find(w, "pinError"), "text", "Wrong PIN", 2000)
            compare(page.dialogs.count, 1, "a wrong PIN keeps the pad")

            keyClick(Qt.Key_Escape)
            tryCompare(page.dialogs, "count", 0, 2000)
            tryVerify(isNamed(w, "profileRow:locked"), 2000, "Back gives the focus back to the row")

            keyClick(Qt.Key_Return)
            tryVerify(isNamed(w, "pinKey:1"), 2000)
            // 1 → 9: Down, Down, Right, Right; 9 → 7: Left, Left; 7 → 5: Up, Right; 5 → 3: Up, Right.
            var moves = [[Qt.Key_Down, Qt.Key_Down, Qt.Key_Right, Qt.Key_Right], [Qt.Key_Left, Qt.Key_Left],
                         [Qt.Key_Up, Qt.Key_Right], [Qt.Key_Up, Qt.Key_Right]]
            var digits = ["9", "7", "5", "3"]
            for (var d = 0; d < digits.length; ++d) {
                for (var m = 0; m < moves[d].length; ++m) keyClick(moves[d][m])
                verify(isNamed(w, "pinKey:" + digits[d])(), "the arrows reach " + digits[d])
                keyClick(Qt.Key_Return)
            }
            tryCompare(page.dialogs, "count", 0, 3000)
            compare(calls(Cmd.profiles_select), selects + 2)
            post("profiles", { list: [], current: { id: "default", name: "Me" } })
        }
    }
}
