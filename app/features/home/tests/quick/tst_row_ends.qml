import QtQuick
import QtTest
import Vantrel

// The ends of rows by keys through remote input, on the whole main screen with its top menu:
// a press past a row's last control stays where it is instead of landing in the top menu, the
// rail or the guide, and Down and Up on the home go to the next row whether or not its cards
// sit under the focused one.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: mainWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; MainScreen { id: screen; anchors.fill: parent } } } }

    function titles(prefix, n) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push({ id: prefix + i, type: "movie", name: prefix + " title " + (i + 1),
                       poster: "http://img/poster", background: "http://img/wide", releaseInfo: "" + (2001 + i) })
        return out
    }
    function row(key, title, n) {
        return { key: key, title: title, addonName: "Cinemeta", loading: false, items: stage.titles(key, n) }
    }

    TestCase {
        name: "RowEnds"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) { core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] }) }
        function open(tab) {
            Nav.reset(tab)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            tryVerify(function() { return inTopMenu(w) }, 2000, "the top menu has the focus")
            return w
        }
        function within(w, name) {
            for (var p = w.activeFocusItem; p; p = p.parent) if (p.objectName === name) return true
            return false
        }
        function inTopMenu(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.focusRow === true) return true
            return false
        }
        function focusedName(w) {
            for (var p = w.activeFocusItem; p; p = p.parent) if (p.objectName !== "") return p.objectName
            return ""
        }
        function cardId(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.cardWidth !== undefined && p.title !== undefined) return p.title ? p.title.id : ""
            return ""
        }
        function press(key, times) {
            for (var i = 0; i < (times || 1); ++i) { keyClick(key); wait(40) }
        }
        function pressUntil(w, key, test, max, what) {
            for (var i = 0; i < max && !test(); ++i) press(key)
            verify(test(), what + " after " + max + " presses (focus on " + focusedName(w) + ")")
        }
        // Right (or the key given) pressed three times more at a row's end leaves the focus on it.
        function staysAtEnd(w, key, what) {
            var at = w.activeFocusItem
            verify(at !== null, what)
            press(key, 3)
            compare(w.activeFocusItem, at, what + ": the focus stays, it went to " + focusedName(w) + " " + cardId(w))
        }
        // The settings page named, opened from its rail item by keys.
        function openSettings(w, name) {
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedName(w).indexOf("rail-") === 0 || within(w, "settingsRail") }, 2000,
                      "Down enters the rail: " + focusedName(w))
            pressUntil(w, Qt.Key_Down, function() { return focusedName(w) === "rail-" + name }, 14, "rail-" + name)
            keyClick(Qt.Key_Return)
            tryCompare(SettingsHolder, "currentName", name, 2000)
            waitForRendering(w.contentItem)
        }

        // Rows of 20, 1, 5 and 20 cards: each Down lands in the next row, the one-card row
        // included, on the card nearest across; Up walks them back; Right at the end of the
        // five stays there.
        function test_home_rows_of_one_five_and_twenty() {
            post("progress", { all: [], continue: [] })
            post("home", [stage.row("ttA", "Popular", 20), stage.row("ttB", "Road Series", 1),
                          stage.row("ttC", "Five", 5), stage.row("ttD", "Long", 20)])
            var w = open(AppTab.home)
            var rows = null
            tryVerify(function() { rows = findChild(w.screen, "homeRows"); return rows !== null && rows.count >= 4 }, 3000)
            keyClick(Qt.Key_Down)
            tryVerify(function() { return cardId(w).indexOf("ttA") === 0 }, 1000, "Down enters the first row")
            pressUntil(w, Qt.Key_Right, function() { return cardId(w) === "ttA3" }, 6, "the fourth card")
            press(Qt.Key_Down)
            compare(cardId(w), "ttB0", "the one-card row is the next")
            // (the collections' rail may sit between)
            pressUntil(w, Qt.Key_Down, function() { return cardId(w).indexOf("ttC") === 0 }, 3, "the five")
            compare(cardId(w), "ttC0", "the five, at its card across")
            pressUntil(w, Qt.Key_Right, function() { return cardId(w) === "ttC4" }, 6, "the five's last card")
            staysAtEnd(w, Qt.Key_Right, "the five's last card")
            press(Qt.Key_Down)
            compare(cardId(w), "ttD4", "the long row under it")
            press(Qt.Key_Up)
            compare(cardId(w), "ttC4")
            pressUntil(w, Qt.Key_Up, function() { return cardId(w).indexOf("ttB") === 0 }, 3, "Up finds the one-card row too")
            press(Qt.Key_Up)
            verify(cardId(w).indexOf("ttA") === 0, "and the first row: " + cardId(w))
            post("home", [])
        }

        // Settings › Profiles after the kids confirmation: Right past "Keep it personal" stays;
        // so does Right past the page's rows on Settings › Screensaver (below).
        function test_settings_row_ends() {
            var list = [{ id: "me", name: "Ada", kids: false, hasPin: false }]
            post("profiles", { list: list, current: list[0] })
            var w = open(AppTab.settings)
            openSettings(w, "profiles")
            press(Qt.Key_Right)
            verify(within(w, "settingsPage"), "Right enters the page: " + focusedName(w))
            // Down goes line by line, entering the type line at its first chip.
            pressUntil(w, Qt.Key_Down, function() { return focusedName(w) === "typePersonal" }, 8, "the Personal chip")
            pressUntil(w, Qt.Key_Right, function() { return focusedName(w) === "typeKids" }, 1, "the Kids chip")
            keyClick(Qt.Key_Return)
            var keep = null
            tryVerify(function() { keep = findChild(w.screen, "keepPersonal"); return keep !== null && keep.visible }, 2000)
            pressUntil(w, Qt.Key_Down, function() { return focusedName(w) === "confirmKids" || focusedName(w) === "keepPersonal" },
                       4, "the confirmation's buttons")
            pressUntil(w, Qt.Key_Right, function() { return focusedName(w) === "keepPersonal" }, 2, "Keep it personal")
            staysAtEnd(w, Qt.Key_Right, "Keep it personal")
            verify(!inTopMenu(w))
            compare(Nav.tab, AppTab.settings)

        }
        function test_settings_screensaver_row_end() {
            var w = open(AppTab.settings)
            openSettings(w, "screensaver")
            press(Qt.Key_Right)
            verify(within(w, "settingsPage"), "Right enters the page: " + focusedName(w))
            staysAtEnd(w, Qt.Key_Right, "the screensaver page's row")
            verify(!inTopMenu(w))
        }

        function sectionIndex(name) {
            const rows = SettingsSections.rows
            for (var i = 0; i < rows.length; ++i) if (rows[i].name === name) return i
            return -1
        }
        function ringShows(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.ringItem !== undefined) return p.ringShown && Qt.colorEqual(p.ringItem.border.color, p.ringColor)
            return false
        }
        // The rail item lies wholly inside the rail's visible part.
        function railShows(w, name) {
            const item = findChild(w.screen, "rail-" + name)
            const rail = findChild(w.screen, "settingsRail")
            const a = item.mapToItem(rail, 0, 0)
            return item.selected && a.y >= 0 && a.y + item.height <= rail.height
        }

        // Settings opened on a page, as "--settings screensaver" does before the screen is made and
        // the empty home's "Open add-on settings" does with it made: the page's first control
        // has the focus with its ring, and the rail shows that section.
        function test_settings_opened_on_a_page() {
            SettingsHolder.open(sectionIndex("screensaver"))
            Nav.reset(AppTab.settings)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return within(w, "settingsPage") }, 3000, "the page has the focus: " + focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "its ring shows")
            compare(SettingsHolder.currentName, "screensaver")
            tryVerify(function() { return railShows(w, "screensaver") }, 1000, "the rail shows Screensaver")

            press(Qt.Key_Left, 2)
            verify(within(w, "settingsRail"), "Left reaches the rail: " + focusedName(w))
            SettingsHolder.open(sectionIndex("addons"))
            tryVerify(function() { return within(w, "settingsPage") && SettingsHolder.currentName === "addons" }, 3000,
                      "Add-ons' page has the focus: " + focusedName(w))
            tryVerify(function() { return ringShows(w) }, 1000, "its ring shows")
            verify(railShows(w, "addons"))
            SettingsHolder.open(sectionIndex("account"))
        }

        // The Live TV tab: Right past the top menu's last tab stays in the menu, never the guide.
        function test_live_top_menu_end() {
            core("fake.script", { replies: {
                [Cmd.livetv_state]: { ok: true, v: { sources: [{ id: "s1", kind: "m3u", name: "Home", detail: "http://127.0.0.1/x.m3u" }], guide: 1 } },
                [Cmd.livetv_channels]: { ok: true, v: { channels: [{ id: "c0", name: "One", number: "1", group: "News" },
                                                               { id: "c1", name: "Two", number: "2", group: "News" }],
                                                    groups: [], favorites: [], recent: [] } },
                [Cmd.livetv_guide]: { ok: true, v: {} } } })
            var w = open(AppTab.live)
            tryVerify(function() { var g = findChild(w.screen, "liveGroups"); return g !== null && g.visible }, 3000)
            for (var i = 0; i < 10; ++i) press(Qt.Key_Right)
            verify(inTopMenu(w), "Right along the menu stays in it: " + focusedName(w))
            staysAtEnd(w, Qt.Key_Right, "the top menu's end")
            verify(inTopMenu(w))
            compare(Nav.tab, AppTab.live)
        }
    }
}
