import QtQuick
import QtTest
import Vantrel

// "--settings home", "--settings display" and "--settings screensaver" on the real core, by
// keys alone: the peer's rows are moved, hidden and renamed and "home.layout" holds each edit; a
// collections file is imported by its link; "Back to the addons' order" leaves {}. The Display
// page's theme and size land in prefs.json and a picked monitor in window.json; a minute chip
// changes "ambient".
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: appWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent
            AppRoot { id: root; anchors.fill: parent } } } }

    TestCase {
        name: "LayoutCore"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined, ok: false }
            CoreBridge.call(name, args || {}, function(r) { reply.done = true; reply.ok = r.ok; reply.value = r.value })
            tryVerify(function() { return reply.done }, 15000, name)
            verify(reply.ok, name + " succeeds")
            return reply.value
        }
        function shoot(w, name) {
            wait(500)
            grabImage(w.contentItem).save(screensDir + "/settings-" + name + "-core.png")
        }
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
        function ringShows(w) {
            for (var p = w.activeFocusItem; p; p = p.parent)
                if (p.ringItem !== undefined) return p.ringShown
            return false
        }
        // Presses key until ok() holds, at most max times.
        function until(key, ok, max) {
            for (var i = 0; i < max && !ok(); ++i) { keyClick(key); wait(60) }
            return ok()
        }
        // Presses key until the focus is on the control named `name`, at most max times.
        function reach(w, key, name, max) {
            until(key, function() { return focusedName(w) === name }, max)
            compare(focusedName(w), name, "the arrows reach " + name)
            tryVerify(function() { return ringShows(w) || w.activeFocusItem instanceof TextInput }, 1000,
                      name + " shows the focus")
        }
        // `vertical` (Down or Up) to the first control whose name starts with `group`, then Left
        // or Right along its row to `name`; `order` holds the row's names from left to right.
        function reachInRow(w, vertical, group, name, order) {
            verify(until(vertical, function() { return focusedName(w).indexOf(group) === 0 }, 30),
                   "the arrows reach " + group + " (" + focusedName(w) + ")")
            var step = order.indexOf(name) > order.indexOf(focusedName(w)) ? Qt.Key_Right : Qt.Key_Left
            reach(w, step, name, order.length)
        }
        function typeText(text) { for (var i = 0; i < text.length; ++i) keyClick(text[i]) }
        // The program's window on the section the start-up option names, the page entered by Right.
        function openPage(section, pageName) {
            startup.run(["vantrel", "--settings", section])
            var w = createTemporaryObject(appWindow, stage)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000, "the window is active")
            startup.watch(w)
            var page = null
            tryVerify(function() { page = findChild(w.root, pageName); return page !== null }, 10000, pageName)
            // The program starts in the page the option named, its ring shown, and the rail marks
            // that section.
            tryVerify(function() { return inside(w, "settingsPageLoader") }, 8000,
                      "the page has the focus (" + focusedName(w) + ")")
            tryVerify(function() { return ringShows(w) || w.activeFocusItem instanceof TextInput }, 1000,
                      "the page's control shows the focus")
            verify(findChild(w.root, "rail-" + section).selected, "the rail marks " + section)
            return { window: w, page: page }
        }
        function peerKeys(page) {
            var out = []
            for (var i = 0; i < page.model.rowList.count; ++i) {
                var key = page.model.rowList.at(i).key
                if (key.indexOf("org.vantrel.layoutaddon") === 0) out.push(key)
            }
            return out
        }
        function layout() { return core(Cmd.home_layout) }
        function before(list, a, b) { return list.indexOf(a) >= 0 && list.indexOf(a) < list.indexOf(b) }

        function test_1_home_rows_moved_hidden_renamed_and_reset() {
            core(Cmd.addons_install, { url: peerLink })
            var at = openPage("home", "homeSettings")
            var w = at.window, page = at.page
            tryVerify(function() { return peerKeys(page).length === 3 }, 20000, "the peer's three rows")
            var keys = peerKeys(page)
            var third = keys[2], second = keys[1]

            // Up on the third row: it goes before the second, here and in the stored layout.
            var line = ["rowUp:", "rowDown:", "rowToggle:", "rowRename:"].map(function(b) { return b + third })
            verify(until(Qt.Key_Down, function() { return line.indexOf(focusedName(w)) >= 0 }, 40),
                   "Down reaches the third row (" + focusedName(w) + ")")
            reach(w, Qt.Key_Left, "rowUp:" + third, 4)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return before(peerKeys(page), third, second) }, 5000, "the row moved")
            tryVerify(function() { return before(layout().order || [], third, second) }, 10000,
                      "home.layout holds the move")

            // Hide it.
            reach(w, Qt.Key_Right, "rowToggle:" + third, 4)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return (layout().hidden || []).indexOf(third) >= 0 }, 10000,
                      "home.layout holds the hidden row")
            compare(findChild(w.root, "rowToggle:" + third).title, "Show")

            // Rename it on the dialog's field.
            reach(w, Qt.Key_Right, "rowRename:" + third, 4)
            keyClick(Qt.Key_Return)
            var field = null
            tryVerify(function() { field = findChild(w.contentItem, "renameField"); return field !== null }, 3000)
            tryVerify(function() { return field.input.activeFocus }, 3000, "the name field takes the focus")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            typeText("Peer favourites")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return findChild(w.contentItem, "renameField") === null }, 3000, "the dialog closes")
            tryVerify(function() { var n = layout().names; return n !== undefined && n[third] === "Peer favourites" }, 10000,
                      "home.layout holds the name")
            compare(findChild(findChild(w.root, "homeRow:" + third), "homeRowTitle").text, "Peer favourites")
            shoot(w, "home")

            // A collections file by its link: up to the field, type, then the Import button.
            reach(w, Qt.Key_Up, "collectionsImport", 40)
            reach(w, Qt.Key_Left, "collectionsField", 2)
            typeText(packLink)
            reach(w, Qt.Key_Right, "collectionsImport", 3)
            keyClick(Qt.Key_Return)
            tryCompare(findChild(w.root, "collectionsMessage"), "text",
                       "Added \"Peer picks\" with 1 folders. They're on Home now.", 15000)
            verify(findChild(w.root, "collectionsPack:" + core(Cmd.collections_list).packs[0].id) !== null,
                   "the pack's row")

            // Back to the add-ons' order: the stored layout is empty.
            reach(w, Qt.Key_Down, "homeReset", 80)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return JSON.stringify(layout()) === "{}" }, 10000, "home.layout is {}")
            tryVerify(function() { return peerKeys(page).length === 3 && before(peerKeys(page), second, third) }, 10000,
                      "the rows come back in the add-ons' order")
        }

        function test_2_display_theme_size_and_monitor() {
            var at = openPage("display", "displaySettings")
            var w = at.window, page = at.page
            var theme = page.model.themes[1].id
            var themes = page.model.themes.map(function(t) { return "theme:" + t.id })
            reachInRow(w, Qt.Key_Down, "theme:", "theme:" + theme, themes)
            keyClick(Qt.Key_Return)
            tryVerify(function() { var p = JSON.parse(files.read("prefs.json") || "{}");
                                   return p.player !== undefined && p.player.theme === theme }, 10000,
                      "prefs.json holds the theme")

            reachInRow(w, Qt.Key_Down, "zoom:", "zoom:3", ["zoom:0", "zoom:1", "zoom:2", "zoom:3", "zoom:4"])
            keyClick(Qt.Key_Return)
            tryVerify(function() { var p = JSON.parse(files.read("prefs.json") || "{}");
                                   return p.player !== undefined && Math.abs(p.player.uiZoom - 1.3) < 0.001 }, 10000,
                      "prefs.json holds the interface size")

            // The first monitor, picked: window.json remembers it.
            verify(files.read("window.json") === "", "no monitor is remembered yet")
            reach(w, Qt.Key_Up, "monitor:0", 20)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return files.read("window.json").indexOf("\"monitor\"") >= 0 }, 10000,
                      "window.json holds the monitor")
            tryVerify(function() { return findChild(w.root, "mark:0").on }, 3000, "the row is marked")
            shoot(w, "display")
        }

        function test_3_screensaver_minutes() {
            var at = openPage("screensaver", "screensaverSettings")
            var w = at.window, page = at.page
            // The chips show while the screensaver is on: the switch first when it is off. The
            // page is entered at its top, the switch, with the chips under it.
            var toChips = focusedName(w) === "ambientSwitch" ? Qt.Key_Down : Qt.Key_Up
            if (!page.model.enabled) {
                reach(w, Qt.Key_Up, "ambientSwitch", 4)
                toChips = Qt.Key_Down
                keyClick(Qt.Key_Return)
                tryVerify(function() { return page.model.enabled }, 10000, "the switch turns it on")
            }
            // A chip other than the stored time, so that the event shows the press.
            var labels = page.model.optionLabels
            var pick = page.model.selectedIndex === 0 ? 1 : 0
            var minutes = parseInt(labels[pick])
            var chips = labels.map(function(label, i) { return "minutes:" + i })
            reachInRow(w, toChips, "minutes:", "minutes:" + pick, chips)
            keyClick(Qt.Key_Return)
            // The "ambient" event the page follows, and prefs.json where the core keeps it.
            tryVerify(function() { return page.model.enabled && page.model.timeoutMinutes === minutes }, 10000,
                      "ambient follows the chip")
            compare(page.model.selectedIndex, pick, "the chip shows as chosen")
            tryVerify(function() { var p = JSON.parse(files.read("prefs.json") || "{}");
                                   return p.ambient_enabled === true && p.ambient_timeout === minutes }, 10000,
                      "prefs.json holds the time")
            shoot(w, "screensaver")
        }
    }
}
