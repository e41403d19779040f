import QtQuick
import QtTest
import Vantrel

// The party dialog, the join dialog and the chat against the fake core, whose "party.call"
// answers are scripted per action; every control reached and pressed with keys; other people's
// texts drawn as plain text; PNGs under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias dialogs: dialogs
        property alias loader: loader
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content }
        VtDialogHost { id: dialogs } } }
    // The whole interface: remote input puts its dialogs (the profile menu, the join dialog and
    // the on-screen keyboard) over this root.
    Component { id: rootWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent; AppRoot { id: root; anchors.fill: parent } } } }
    Component { id: blank; FocusScope { focus: true } }
    Component { id: partyDialog; PartyDialog {} }
    Component { id: joinDialog; JoinPartyDialog {} }
    Component { id: chatPanel; Item { focus: true
        PartyChat { objectName: "chat"; anchors { right: parent.right; top: parent.top; bottom: parent.bottom } } } }

    readonly property var members: [{ name: "Ann", host: true }, { name: "Bo <i>x</i>", host: false }]

    TestCase {
        name: "Party"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        // One answer for each action: {action: reply}, a reply being {ok, v} or {ok: false, e}.
        function script(byAction) {
            core("fake.script", { byArg: { [Cmd.party_call]: { action: byAction } } })
        }
        function shoot(window, name) {
            wait(400)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        function find(parent, name) {
            if (!parent) return null
            if (parent.objectName === name) return parent
            var kids = parent.children
            for (var i = 0; i < kids.length; ++i) {
                var found = find(kids[i], name)
                if (found) return found
            }
            return null
        }
        function within(item, name) {
            for (var i = item; i; i = i.parent)
                if (i.objectName === name) return true
            return false
        }
        function focusIn(w, name) { return w.activeFocusItem && within(w.activeFocusItem, name) }
        function type(text) { for (var i = 0; i < text.length; ++i) keyClick(text[i]) }
        function joinAsGuest(party) {
            script({ join: { ok: true, v: { memberId: "m2", party: party } },
                     poll: { ok: true, v: { party: party } }, leave: { ok: true, v: {} } })
            var done = { value: undefined }
            WatchParty.join("abcdef", null, function(e) { done.value = e })
            tryVerify(function() { return done.value === null }, 3000, "joined")
        }

        function cleanup() {
            WatchParty.leaveParty()
        }

        function test_join_dialog() {
            script({ join: { ok: false, e: "No party with <b>that</b> code." } })
            var w = open(blank)
            w.dialogs.show(joinDialog, {})
            tryVerify(function() { return focusIn(w, "partyCodeField") }, 3000, "the code box has the focus")
            var field = find(w.contentItem, "partyCodeField")
            type("abcdefg")
            compare(field.text, "abcdef", "a seventh letter is refused")
            for (var i = 0; i < 1; ++i) keyClick(Qt.Key_Backspace)
            const before = calls(Cmd.party_call)
            keyClick(Qt.Key_Return)
            compare(find(w.contentItem, "joinError").text, "A party code is 6 letters.")
            compare(calls(Cmd.party_call), before, "nothing is sent")
            shoot(w, "party-join-dialog")

            type("f")
            keyClick(Qt.Key_Down) // to Join
            tryVerify(function() { return focusIn(w, "joinButton") }, 2000)
            keyClick(Qt.Key_Return)
            const error = find(w.contentItem, "joinError")
            tryCompare(error, "text", "No party with <b>that</b> code.")
            compare(error.textFormat, Text.PlainText)
            compare(find(w.contentItem, "joinStatus").visible, false, "the progress line is cleared")
            compare(w.dialogs.count, 1, "the dialog stays open")
            compare(WatchParty.inParty, false)

            // A party without a video yet: joined, the dialog closes and no player opens.
            script({ join: { ok: true, v: { memberId: "m2", party: { members: stage.members } } },
                     poll: { ok: true, v: { party: { members: stage.members } } } })
            keyClick(Qt.Key_Return)
            tryCompare(w.dialogs, "count", 0)
            compare(WatchParty.code, "ABCDEF")
            compare(WatchParty.isHost, false)
        }

        // From the settings tab with the remote's keys alone: OK on the profile button, down to
        // "Join a watch party", OK; OK on the untouched code box opens the on-screen keyboard,
        // whose keys the arrows and OK type, and Done submits the box, which joins.
        function test_join_by_remote_through_the_on_screen_keyboard() {
            const party = { members: stage.members }
            script({ join: { ok: true, v: { memberId: "m2", party: party } },
                     poll: { ok: true, v: { party: party } }, leave: { ok: true, v: {} } })
            Nav.reset(AppTab.settings)
            var w = createTemporaryObject(rootWindow, stage)
            tryVerify(function() { return findChild(w.root, "settingsRail") !== null }, 5000)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000, "the window takes the keys")
            waitForRendering(w.contentItem)
            const focused = function() { return w.activeFocusItem }
            const named = function(name) {
                return function() { return focused() !== null && focused().objectName === name }
            }
            tryVerify(named("profileButton"), 3000, "the settings tab opens on the profile button")
            verify(focused().ringShown)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focused() && focused().label === "Settings" }, 3000,
                      "the profile menu opens on Settings")
            keyClick(Qt.Key_Down)
            compare(focused().label, "Join a watch party")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focusIn(w, "partyCodeField") }, 3000, "the code box has the focus")
            const field = find(w.contentItem, "partyCodeField")
            keyClick(Qt.Key_Return)
            tryVerify(named("key-q"), 3000, "OK on the box opens the keyboard on q")
            // The keys' places settle once the keyboard has grown in: the arrows pick by place.
            const grown = function() {
                for (var i = focused(); i; i = i.parent)
                    if (i.modalLayer && (i.opacity < 1 || i.scale < 1)) return false
                return true
            }
            tryVerify(grown, 2000, "the keyboard has grown in")
            // Each step: the key pressed, then the key that must have the focus; OK types it.
            const typing = [[Qt.Key_Down, "key-a"], [Qt.Key_Return, "key-a"],
                            [Qt.Key_Right, "key-s"], [Qt.Key_Down, "key-z"], [Qt.Key_Right, "key-x"],
                            [Qt.Key_Right, "key-c"], [Qt.Key_Right, "key-v"], [Qt.Key_Right, "key-b"],
                            [Qt.Key_Return, "key-b"], [Qt.Key_Left, "key-v"], [Qt.Key_Left, "key-c"],
                            [Qt.Key_Return, "key-c"], [Qt.Key_Up, "key-f"], [Qt.Key_Left, "key-d"],
                            [Qt.Key_Return, "key-d"], [Qt.Key_Up, "key-e"], [Qt.Key_Return, "key-e"],
                            [Qt.Key_Down, "key-s"], [Qt.Key_Right, "key-d"], [Qt.Key_Right, "key-f"],
                            [Qt.Key_Return, "key-f"]]
            const toDone = [[Qt.Key_Down, "key-c"], [Qt.Key_Down, "key-@"], [Qt.Key_Down, "key-space"],
                            [Qt.Key_Right, "key-delete"], [Qt.Key_Right, "key-clear"], [Qt.Key_Right, "key-done"]]
            const walk = function(steps) {
                for (var i = 0; i < steps.length; ++i) {
                    keyClick(steps[i][0])
                    tryVerify(named(steps[i][1]), 2000, "step " + i + " focuses " + steps[i][1])
                    verify(focused().ringShown, steps[i][1] + " shows its focus")
                }
            }
            walk(typing)
            compare(field.text, "abcdef", "the keys typed into the code box")
            compare(WatchParty.inParty, false, "nothing is sent before Done")
            walk(toDone)
            const before = calls(Cmd.party_call)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find(w.contentItem, "joinPartyDialog") === null }, 3000,
                      "Done submits the code and the joined dialog closes")
            tryCompare(WatchParty, "code", "ABCDEF")
            verify(calls(Cmd.party_call) > before, "the join was sent")
            compare(WatchParty.isHost, false)
            tryVerify(function() { return find(w.contentItem, "key-done") === null }, 2000, "the keyboard is gone")
        }

        function test_start_twice_makes_one_party() {
            script({ create: [] }) // never answers
            core("fake.script", { replies: { [Cmd.party_call]: [] } })
            core("fake.script", { byArg: { [Cmd.party_call]: {} } })
            var w = open(blank)
            w.dialogs.show(partyDialog, { route: partyRoutes.make(), position: 61000, playing: true })
            tryVerify(function() { return focusIn(w, "partyStart") }, 3000, "Start a party focused first")
            const before = calls(Cmd.party_call)
            keyClick(Qt.Key_Return)
            const start = find(w.contentItem, "partyStart")
            tryCompare(start, "title", "Starting…")
            compare(start.enabled, false)
            keyClick(Qt.Key_Return)
            wait(200)
            compare(calls(Cmd.party_call), before + 1, "one create")
            core("fake.script", { replies: { [Cmd.party_call]: { ok: true, v: {} } } })
        }

        function test_host_dialog_after_a_start() {
            script({ create: { ok: true, v: { code: "QWERTY", hostKey: "hk", memberId: "m1" } },
                     poll: { ok: true, v: { party: { members: [stage.members[0]] } } },
                     leave: { ok: true, v: {} } })
            var w = open(blank)
            w.dialogs.show(partyDialog, { route: partyRoutes.make(), position: 61000, playing: true })
            tryVerify(function() { return focusIn(w, "partyStart") }, 3000)
            keyClick(Qt.Key_Return)
            tryCompare(find(w.contentItem, "partyLine"), "text", "Your party is on. Friends join with this code:")
            compare(find(w.contentItem, "partyCode").text, "QWERTY")
            compare(w.dialogs.count, 1, "the dialog stays open after the start")
            tryVerify(function() { return focusIn(w, "partyDone") }, 3000, "Done focused first")
            compare(find(w.contentItem, "partyLeave").title, "End party")
            shoot(w, "party-dialog-host")

            keyClick(Qt.Key_Left)
            tryVerify(function() { return focusIn(w, "partyLeave") }, 2000)
            keyClick(Qt.Key_Left)
            tryVerify(function() { return focusIn(w, "partyCopy") }, 2000)
            keyClick(Qt.Key_Return)
            const note = find(w.contentItem, "partyCopied")
            verify(note, "the copied note")
            compare(note.children[0].text, "Party code copied")
            tryVerify(function() { return note.opacity > 0 }, 1000, "the note shows")
            keyClick(Qt.Key_Right)
            tryVerify(function() { return focusIn(w, "partyLeave") }, 2000)
            keyClick(Qt.Key_Return)
            compare(w.dialogs.count, 0, "End party closes at once")
            compare(WatchParty.inParty, false)
        }

        function test_guest_dialog_leaves_at_once() {
            joinAsGuest({ members: stage.members })
            var w = open(blank)
            w.dialogs.show(partyDialog, { route: partyRoutes.make(), position: 0, playing: false })
            tryVerify(function() { return focusIn(w, "partyDone") }, 3000)
            compare(find(w.contentItem, "partyLine").text, "You're in a party. Its code:")
            compare(find(w.contentItem, "partyLeave").title, "Leave party")
            keyClick(Qt.Key_Left)
            tryVerify(function() { return focusIn(w, "partyLeave") }, 2000)
            keyClick(Qt.Key_Return)
            compare(w.dialogs.count, 0)
            compare(WatchParty.inParty, false)
        }

        function test_chat() {
            const party = { members: stage.members }
            script({ join: { ok: true, v: { memberId: "m2", party: party } },
                     poll: { ok: true, v: { party: party, messages: [
                         { id: 1, from: "", text: "Bo joined the party" },
                         { id: 2, from: "Ann", text: "<b>popcorn</b> ready" } ] } },
                     chat: { ok: true, v: {} }, leave: { ok: true, v: {} } })
            var done = { value: undefined }
            WatchParty.join("abcdef", null, function(e) { done.value = e })
            tryVerify(function() { return done.value === null }, 3000)
            var w = open(chatPanel)
            tryVerify(function() { return focusIn(w, "chatField") }, 3000, "typing starts at once")
            compare(find(w.contentItem, "chatHeader").text, "Party ABCDEF")
            compare(find(w.contentItem, "chatMembers").text, "Ann (host), Bo <i>x</i>")
            tryCompare(WatchParty.messages, "length", 2)
            const list = find(w.contentItem, "chatMessages")
            tryCompare(list, "count", 2)
            waitForRendering(w.contentItem)
            // Newest at the bottom: the list runs bottom to top from the newest.
            const newest = list.itemAtIndex(0), notice = list.itemAtIndex(1)
            compare(newest.text, "Ann  <b>popcorn</b> ready")
            compare(newest.textFormat, Text.PlainText)
            verify(newest.y > notice.y, "the newest message is below")
            compare(notice.notice, true)
            compare(notice.text, "Bo joined the party")
            verify(notice.opacity < 1, "a notice is dimmer")
            shoot(w, "party-chat")

            const field = find(w.contentItem, "chatField")
            type("   ")
            keyClick(Qt.Key_Return)
            compare(field.text, "", "the box is emptied all the same")
            type("hello")
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            verify(focusIn(w, "chatField"), "the focus stays in the box")
            // The close control is reached with the arrows.
            keyClick(Qt.Key_Up)
            tryVerify(function() { return focusIn(w, "chatClose") || focusIn(w, "chatSend") }, 2000)
        }
    }
}
