import QtQuick
import QtTest
import Vantrel

TitleStage {
    id: stage

    Component { id: screen; DetailsScreen { width: 1280; height: 720 } }
    Component {
        id: stubView
        Rectangle {
            property string url
            signal finished(bool ok)
            color: "#202838"
            Text { anchors.centerIn: parent; color: "white"; text: "embed page: " + parent.url }
            Component.onCompleted: Qt.callLater(function() { finished(true) })
        }
    }

    function video(s, e, extra) {
        var v = { id: "tt9:" + s + ":" + e, season: s, episode: e, title: "Chapter " + e,
                  overview: "The crew crosses the ice shelf before the storm closes in.",
                  thumbnail: "http://img/wide", released: "2025-0" + s + "-1" + e }
        for (var k in extra) v[k] = extra[k]
        return v
    }
    function series(extra) {
        var m = { id: "tt9", type: "series", name: "The Long Winter", background: "http://img/bg",
                  releaseInfo: "2024–", imdbRating: "8.1", runtime: "52 min", genres: ["Drama", "Adventure"],
                  description: "A research station is cut off for a winter.",
                  cast: ["Ada Park", "Ben Ortiz", "Cleo Marsh", "Dev Rao", "Eve"],
                  trailers: ["dQw4w9WgXcQ"],
                  videos: [video(1, 1), video(1, 2), video(1, 3), video(2, 1), video(2, 2, { released: "2099-01-01" }),
                           video(0, 1, { title: "Behind the scenes" })] }
        for (var k in extra) m[k] = extra[k]
        return m
    }

    TestCase {
        name: "DetailsScreen"
        when: windowShown

        function open(type, id, meta, preview) {
            stage.script(this, { [Cmd.meta_find]: { ok: true, v: meta }, [Cmd.runtime_minutes]: { ok: true, v: 52 },
                                 "ratings": { ok: true, v: [{ source: "tomatoes", label: "Tomatoes", value: "91%" }] } })
            var route = Nav.route(RouteKind.details, { type: type, id: id, preview: preview || undefined })
            return createTemporaryObject(screen, stage, { route: route, trailerView: stubView })
        }

        function test_series_with_episodes() {
            stage.post(this, "progress", { all: [{ metaId: "tt9", videoId: "tt9:1:1", type: "series", positionMs: 3000000,
                                                   durationMs: 3100000, updated: 2, episodeLabel: "S1:E1" }],
                                           continueWatching: [] })
            var s = open("series", "tt9", series())
            tryCompare(s.details, "loading", false)
            compare(s.details.mainLabel, "Play S1:E2")
            var chips = findChild(s.grid, "seasonChips")
            verify(chips.visible)
            tryVerify(function() { return s.grid.count === 3 })
            stage.shoot(this, "details-series", 900)
            stage.post(this, "progress", { all: [], continueWatching: [] })
        }

        function test_loading_film() {
            stage.script(this, { [Cmd.meta_find]: [], "ratings": [] })
            var route = Nav.route(RouteKind.details, { type: "movie", id: "tt1", preview: { id: "tt1", type: "movie", name: "", poster: "http://img/poster" } })
            var s = createTemporaryObject(screen, stage, { route: route })
            compare(s.details.heading, "Loading…")
            stage.shoot(this, "details-loading")
        }

        function test_kids_blocked() {
            var s = open("series", "tt9", series({ kidsBlocked: true }))
            tryCompare(s.details, "loading", false)
            verify(findChild(s.grid, "kidsNotice").visible)
            verify(!findChild(s.grid, "actions").visible)
            compare(s.grid.count, 0)
            stage.shoot(this, "details-kids-blocked")
        }

        // "play.best" isn't served yet: Play opens the stream list with the notice.
        function test_play_falls_back_to_the_stream_list() {
            var s = open("movie", "tt1", { id: "tt1", type: "movie", name: "Northern Lights", background: "http://img/bg",
                                           releaseInfo: "2024", runtime: "1h 52min" })
            Nav.push(s.route)
            tryCompare(s.details, "loading", false)
            stage.shoot(this, "details-film")
            var main = findChild(s.grid, "mainButton")
            compare(main.title, "Play")
            mouseClick(main)
            tryVerify(function() { return Nav.top.identity === "streams tt1 tt1" }, 3000)
            compare(Nav.top.note, "Couldn't reach your addons. Try Play manually.")
            Nav.reset(AppTab.home)
        }

        function test_trailer_page() {
            var s = open("series", "tt9", series())
            tryCompare(s.details, "loading", false)
            var page = s.showTrailer("dQw4w9WgXcQ", "The Long Winter")
            tryCompare(page.model, "ready", true)
            verify(Shell.popupOpen)
            stage.shoot(this, "trailer")
            Shell.goBack()
            tryVerify(function() { return !Shell.popupOpen })
        }

        function test_trailer_with_a_foreign_id_shows_the_error() {
            var s = open("series", "tt9", series())
            var page = s.showTrailer("x/../../evil", "The Long Winter")
            compare(page.model.error, "Trailers can't play here. Open it on YouTube instead.")
            compare(findChild(page, "trailerView").active, false)
            stage.shoot(this, "trailer-error")
            page.close()
        }

        function test_episode_dialog_and_picker() {
            var s = open("series", "tt9", series())
            tryCompare(s.details, "loading", false)
            var d = s.dialogs.showEpisode(s.details.item, video(1, 2), true, 52)
            verify(d)
            stage.shoot(this, "dialog-episode")
            s.dialogs.host.closeTop()
            d = s.dialogs.showEpisode(s.details.item, video(2, 2, { released: "2099-01-01" }), false, 52)
            stage.shoot(this, "dialog-episode-upcoming")
            s.dialogs.host.closeTop()

            stage.script(this, { [Cmd.series_meta]: { ok: true, v: series() } })
            var picker = s.dialogs.pickAndShow(s.details.item)
            tryCompare(picker.model, "state", "loaded")
            stage.shoot(this, "dialog-picker")
            s.dialogs.host.closeTop()
            stage.script(this, { [Cmd.series_meta]: { ok: false, e: "Something went wrong." } })
            picker = s.dialogs.pickAndShow(s.details.item)
            tryCompare(picker.model, "state", "failed")
            stage.shoot(this, "dialog-picker-failed")
            s.dialogs.host.closeTop()

            var c = s.dialogs.showContinue({ metaId: "tt9", videoId: "tt9:1:2", type: "series", positionMs: 900000,
                                             durationMs: 3100000, updated: 1, episodeLabel: "S1:E2", media: series() })
            stage.shoot(this, "dialog-continue")
            s.dialogs.host.closeTop()
        }

        // Choosing another episode closes the dialog, then the picker opens.
        function test_choose_other_episode_chains_to_the_picker() {
            var s = open("series", "tt9", series())
            tryCompare(s.details, "loading", false)
            stage.script(this, { [Cmd.series_meta]: { ok: true, v: series() } })
            var d = s.dialogs.showEpisode(s.details.item, video(1, 2), true, 52)
            d.model.choose("other")
            tryVerify(function() { return s.dialogs.host.count === 1 && s.dialogs.host.open })
            wait(50)
            var picker = findChild(s.dialogs.host, "pickerRows")
            tryVerify(function() { return findChild(s.dialogs.host, "pickerRows") !== null }, 3000)
            s.dialogs.host.closeTop()
        }

        // The title page shows the rating and advisories the core answers for the loaded title,
        // unless the setting is off.
        function test_title_page_warnings() {
            stage.script(this, { [Cmd.meta_find]: { ok: true, v: series() }, "ratings": [],
                                 "warnings": { ok: true, v: { rating: "TV-14", warnings: [{ label: "Violence & gore", severity: "severe" }] } } })
            var s = createTemporaryObject(screen, stage, { route: Nav.route(RouteKind.details, { type: "series", id: "tt9" }), trailerView: stubView })
            tryCompare(s.details, "loading", false)
            var panel = findChild(s, "titleWarnings")
            tryVerify(function() { return panel.item && panel.item.model.visible }, 3000)
            compare(panel.item.model.ratingLine, "Rated TV-14")
            compare(panel.item.model.warnings.length, 1)
            stage.shoot(this, "details-warnings", 900)

            stage.post(this, "playerSettings", { contentWarnings: false })
            s = createTemporaryObject(screen, stage, { route: Nav.route(RouteKind.details, { type: "series", id: "tt9" }), trailerView: stubView })
            tryCompare(s.details, "loading", false)
            compare(findChild(s, "titleWarnings").item, null)
            stage.post(this, "playerSettings", {})
        }

        function test_warnings_panel() {
            stage.script(this, { "warnings": { ok: true, v: { rating: "TV-14", warnings: [
                { label: "Violence & gore", severity: "severe" }, { label: "Profanity", severity: "moderate" },
                { label: "Frightening scenes", severity: "mild" }, { label: "Alcohol", severity: "unknown" }] } } })
            var panel = createTemporaryObject(warningsHost, stage)
            tryCompare(panel.model, "visible", true)
            stage.shoot(this, "content-warnings", 1200)
        }
    }

    Component {
        id: warningsHost
        ContentWarnings { x: 40; y: 100; meta: ({ id: "tt9" }) }
    }
}
