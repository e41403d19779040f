import QtQuick
import QtTest
import Vantrel

// The calendar tab on the main screen against the fake core, driven by keys through remote
// input as in the program: where the focus goes and that its ring shows, what OK opens, the
// export dialog, the tab check, plain-text names, and the PNGs under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: mainWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; MainScreen { id: screen; anchors.fill: parent } } } }

    // Days of the shown (current) month.
    function day(n) { var t = new Date(); return new Date(t.getFullYear(), t.getMonth(), n) }
    function lastDay() { var t = new Date(); return new Date(t.getFullYear(), t.getMonth() + 1, 0).getDate() }
    function iso(d) {
        function two(n) { return n < 10 ? "0" + n : "" + n }
        return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate())
    }
    readonly property string markup: "<b>Bold</b> <img src=\"http://127.0.0.1:" + strayPort + "/x.png\">"
    function show(n) {
        return { id: "tt" + n, type: "series", name: n === 5 ? stage.markup : "Show " + n, poster: "http://img/tt" + n }
    }
    function episode(n, season, number, date, hour) {
        var at = new Date(date.getTime())
        if (hour !== undefined) at.setHours(hour, 0, 0, 0)
        return { kind: "episode", series: show(n), day: iso(date), airsAt: at.getTime(), timeKnown: hour !== undefined,
                 video: { id: "tt" + n + ":" + season + ":" + number, season: season, episode: number, title: "Part " + number } }
    }
    function film(date) {
        return { kind: "movie", series: { id: "tt6", type: "movie", name: "A Film", poster: "http://img/tt6" },
                 release: "Digital", country: "US", note: null, day: iso(date), airsAt: date.getTime(), timeKnown: false }
    }
    function filled() {
        var e = []
        for (var n = 1; n <= 5; ++n) e.push(episode(n, 1, 1, day(12)))
        e.push(episode(1, 1, 2, day(12)))
        e.push(episode(3, 2, 4, day(3)))
        e.push(episode(2, 3, 1, day(20), 21))
        e.push(film(day(20)))
        e.push(episode(4, 1, 9, day(lastDay())))
        return { loading: false, seriesCount: 5, movieCount: 1, failed: [], episodes: e }
    }

    TestCase {
        name: "Calendar"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: "calendar", v: value })] })
        }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function shoot(w, name) {
            wait(400)
            grabImage(w.contentItem).save(screensDir + "/" + name + ".png")
        }
        function page(w) {
            var p = null
            tryVerify(function() { p = findChild(w.screen, "calendarGrid"); return p !== null }, 3000, "the calendar page")
            return p.parent
        }
        function open(state) {
            Nav.reset(AppTab.calendar)
            if (state) post(state)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            page(w)
            tryVerify(function() { return w.activeFocusItem && w.activeFocusItem.tab === AppTab.calendar }, 2000,
                      "the calendar tab's button has the focus")
            return w
        }
        function focused(w) { return w.activeFocusItem ? w.activeFocusItem.objectName : "" }
        function ringShows(w) {
            var item = w.activeFocusItem
            return item && item.ringItem !== undefined && item.ringShown
                   && Qt.colorEqual(item.ringItem.border.color, item.ringColor)
        }
        function verifyRing(w, what) { tryVerify(function() { return ringShows(w) }, 1000, what + ": the ring shows") }
        function pressUntil(w, key, name, max) {
            for (var i = 0; i < max; ++i) {
                if (focused(w) === name) return
                keyClick(key)
                wait(20)
            }
            compare(focused(w), name, "after " + max + " presses")
        }
        // Down from the top menu into the page, then to a day of the month by the arrows.
        function toDay(w, n) {
            for (var i = 0; i < 4 && focused(w).indexOf("day ") !== 0; ++i) keyClick(Qt.Key_Down)
            verify(focused(w).indexOf("day ") === 0, "a day has the focus: " + focused(w))
            var target = "day " + iso(day(n))
            var key = Number(focused(w).substring(12)) < n ? Qt.Key_Right : Qt.Key_Left
            pressUntil(w, key, target, 31)
            verifyRing(w, target)
        }
        function postersDrawn(item) {
            var n = 0
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.objectName === "stackPoster" && c.status === Image.Ready) ++n
                n += postersDrawn(c)
            }
            return n
        }

        function test_loading_and_empty() {
            var w = open({ loading: true, seriesCount: 3, movieCount: 0, episodes: [] })
            var p = page(w)
            tryCompare(findChild(p, "calendarSummary"), "text", "Finding release dates for 3 shows…")
            compare(findChild(p, "stripEmpty").text, "Still loading…")
            shoot(w, "calendar-loading")
            post({ loading: false, seriesCount: 0, movieCount: 0, episodes: [] })
            tryCompare(findChild(p, "calendarSummary"), "text",
                       "Add shows and movies to your library to see their new episodes and releases here.")
            compare(findChild(p, "stripEmpty").text, "Nothing airing")
            verify(!findChild(p, "nextRelease").visible)
            shoot(w, "calendar-empty")
        }

        function test_filled_and_plain_text() {
            var w = open(filled())
            var p = page(w)
            tryCompare(findChild(p, "calendarSummary"), "text", "10 releases this month from 5 shows and 1 movie")
            var cell = findChild(p, "day " + iso(day(12)))
            tryVerify(function() { return postersDrawn(cell) === 4 }, 5000, "four posters on the 12th")
            toDay(w, 12)
            compare(findChild(p, "stripTitle").text.indexOf("  ·  6 releases") > 0, true)
            var list = findChild(p, "stripCards")
            tryCompare(list, "count", 6)
            var names = []
            for (var i = 0; i < list.count; ++i) {
                var c = list.itemAtIndex(i)
                if (c) names.push(c.entry.name)
            }
            verify(names.indexOf(stage.markup) >= 0, "the markup name shows as it is: " + names)
            shoot(w, "calendar-filled")
            compare(strayRequests, 0, "nothing fetched the address inside the name")
        }

        function test_failed_and_retry_by_keys() {
            var w = open({ loading: false, seriesCount: 3, movieCount: 0, failed: ["Lost Show", "Gone"], episodes: [] })
            var p = page(w)
            tryCompare(findChild(p, "calendarFailed"), "text", "Couldn't load release dates for Lost Show, Gone.")
            compare(findChild(p, "calendarRetry").title, "Retry 2 titles")
            shoot(w, "calendar-failed")
            var before = calls(Cmd.calendar_retry)
            toDay(w, 1)
            pressUntil(w, Qt.Key_Up, "calendarPrevious", 7)
            keyClick(Qt.Key_Left)
            compare(focused(w), "calendarRetry")
            verifyRing(w, "Retry")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.calendar_retry) === before + 1 }, 2000, "Retry sends calendar.retry")
        }

        function test_moves_by_keys() {
            var w = open(filled())
            var p = page(w)
            var calendar = p.model
            // OK on a day hands the focus to its first card; Up goes back to the day.
            toDay(w, 12)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focused(w).indexOf("card ") === 0 }, 1000, "OK moves into the strip")
            verifyRing(w, "first card")
            keyClick(Qt.Key_Right)
            verify(focused(w).indexOf("card ") === 0)
            keyClick(Qt.Key_Up)
            compare(focused(w), "day " + iso(day(12)))
            // Right stops at the month's last day; Down from the last row goes into the strip.
            var last = "day " + iso(day(lastDay()))
            pressUntil(w, Qt.Key_Right, last, 31)
            keyClick(Qt.Key_Right)
            compare(focused(w), last, "the month does not change under the focus")
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focused(w).indexOf("card episode tt4") === 0 }, 1000,
                      "Down from the last row: " + focused(w))
            verifyRing(w, "the last day's card")
            keyClick(Qt.Key_Up)
            compare(focused(w), last)
            // Up out of the month to "Previous"; Down back to the selected day.
            pressUntil(w, Qt.Key_Up, "calendarPrevious", 7)
            verifyRing(w, "Previous")
            var left = calendar.selectedKey
            keyClick(Qt.Key_Down)
            compare(focused(w), "day " + left)
            // Previous and Next change the month and keep the focus on the button.
            pressUntil(w, Qt.Key_Up, "calendarPrevious", 7)
            var title = calendar.monthTitle
            keyClick(Qt.Key_Return)
            verify(calendar.monthTitle !== title)
            compare(focused(w), "calendarPrevious")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(focused(w), "calendarNext")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            verify(calendar.monthTitle !== title)
            keyClick(Qt.Key_Left)
            compare(focused(w), "calendarToday")
            keyClick(Qt.Key_Return)
            compare(calendar.monthTitle, title)
            compare(calendar.selectedKey, iso(new Date()))
        }

        function test_cards_open_by_keys() {
            var w = open(filled())
            var p = page(w)
            toDay(w, 20)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focused(w).indexOf("card episode tt2") === 0 }, 1000, "the episode first")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return p.dialogs.open }, 2000, "OK opens the episode dialog")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !p.dialogs.open }, 2000, "Back closes it")
            tryVerify(function() { return focused(w).indexOf("card episode tt2") === 0 }, 1000, "the focus comes back")
            keyClick(Qt.Key_Right)
            compare(focused(w).indexOf("card movie tt6"), 0)
            keyClick(Qt.Key_Return)
            tryCompare(Nav.top, "kind", RouteKind.details, 1000)
            compare(Nav.top.type, "movie")
            compare(Nav.top.id, "tt6")
            Nav.pop()
        }

        function test_export_by_keys() {
            var w = open(filled())
            var p = page(w)
            toDay(w, 12)
            pressUntil(w, Qt.Key_Up, "calendarPrevious", 7)
            pressUntil(w, Qt.Key_Right, "calendarExport", 4)
            verifyRing(w, "Add to calendar")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return p.dialogs.open }, 2000, "the export dialog opens")
            tryCompare(w, "activeFocusItem", findChild(w.contentItem, "exportApp"), 2000)
            verifyRing(w, "Calendar app")
            var intro = findChild(w.contentItem, "exportIntro")
            verify(intro.text.indexOf(" releases from your library, each linking back to Vantrel.") > 0, intro.text)
            shoot(w, "calendar-export")
            var before = fileOpens.paths.length
            keyClick(Qt.Key_Return)
            tryVerify(function() { return fileOpens.paths.length === before + 1 }, 2000, "a file went to the opener")
            verify(/\/Vantrel episodes\.ics$/.test(fileOpens.paths[before]), fileOpens.paths[before])
            tryCompare(findChild(w.contentItem, "exportStatus"), "text",
                       "Opened in your calendar app. Choose Import or Save there.")
            keyClick(Qt.Key_Down)
            compare(focused(w), "exportGoogle")
            keyClick(Qt.Key_Down)
            compare(focused(w), "exportDone")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !p.dialogs.open }, 2000, "Done closes the dialog")
            tryCompare(w, "activeFocusItem", findChild(p, "calendarExport"), 2000)
        }

        function test_one_load_each_time_the_tab_is_entered() {
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(mainWindow, stage)
            waitForRendering(w.contentItem)
            var before = calls(Cmd.calendar_load)
            Nav.tab = AppTab.calendar
            page(w)
            tryVerify(function() { return calls(Cmd.calendar_load) === before + 1 }, 2000, "entering the tab loads")
            Nav.push(Nav.route(RouteKind.details, { type: "movie", id: "tt6" }))
            Nav.pop()
            Nav.tab = AppTab.library
            wait(100)
            compare(calls(Cmd.calendar_load), before + 1, "a title page over the tab and leaving it load nothing")
            Nav.tab = AppTab.calendar
            tryVerify(function() { return calls(Cmd.calendar_load) === before + 2 }, 2000, "coming back loads again")
        }
    }
}
