import QtQuick
import QtTest
import Vantrel

// Names, stories and stream texts from add-ons holding markup: every title screen shows them
// as they stand and nothing asks the address in their <img>.
TitleStage {
    id: stage

    Component { id: details; DetailsScreen { width: 1280; height: 720 } }
    Component { id: streams; StreamsScreen { width: 1280; height: 720 } }
    Component { id: warnings; ContentWarnings { x: 40; y: 100; meta: ({ id: "tt9" }) } }

    function episode(e) {
        return { id: "tt9:1:" + e, season: 1, episode: e, title: stage.markup("Chapter" + e),
                  overview: stage.markup("Overview" + e), thumbnail: "http://img/wide", released: "2025-01-1" + e }
    }
    function series() {
        return { id: "tt9", type: "series", name: stage.markup("Series"), background: "http://img/bg",
                 releaseInfo: "2024", genres: [stage.markup("Genre")], description: stage.markup("Story"),
                 cast: [stage.markup("Actor")], videos: [episode(1), episode(2)] }
    }
    function stream(key) {
        return { key: key, name: stage.markup("Stream" + key.replace("#", "")), addonName: stage.markup("Addon"),
                 playable: true, description: "Movie.2024 <HDR> " + stage.markup("Release") }
    }

    TestCase {
        name: "Markup"
        when: windowShown

        function cleanup() {
            wait(300) // a fetch the texts would start goes out at once
            compare(strayRequests, 0, "an outside text's <img> was fetched")
        }

        function test_title_page_episodes_and_dialogs() {
            stage.script(this, { [Cmd.meta_find]: { ok: true, v: series() }, [Cmd.runtime_minutes]: { ok: true, v: 52 },
                                 "ratings": { ok: true, v: [{ source: "x", label: stage.markup("Rating"), value: "9" }] },
                                 [Cmd.series_meta]: { ok: true, v: series() } })
            var s = createTemporaryObject(details, stage, { route: Nav.route(RouteKind.details, { type: "series", id: "tt9" }) })
            tryCompare(s.details, "loading", false)
            tryVerify(function() { return s.grid.count === 2 })
            wait(300)
            stage.expectPlain(this, s, "title page")
            stage.shoot(this, "markup-title")

            s.dialogs.showEpisode(s.details.item, episode(1), true, 52)
            wait(300)
            stage.expectPlain(this, s.dialogs.host, "episode dialog")
            s.dialogs.host.closeTop()
            s.dialogs.showContinue({ metaId: "tt9", videoId: "tt9:1:2", type: "series", positionMs: 900000,
                                     durationMs: 3100000, updated: 1, episodeLabel: "S1:E2", media: series() })
            wait(300)
            stage.expectPlain(this, s.dialogs.host, "continue dialog")
            s.dialogs.host.closeTop()
            var picker = s.dialogs.pickAndShow(s.details.item)
            tryCompare(picker.model, "state", "loaded")
            wait(300)
            stage.expectPlain(this, s.dialogs.host, "episode picker")
            s.dialogs.host.closeTop()
        }

        function test_stream_list() {
            var view = { searching: 0, anime: false,
                         best: stream("0#0"),
                         groups: [{ addonName: stage.markup("Group"), total: 2, streams: [stream("0#1"), stream("0#2")] }] }
            view.best.best = true
            stage.script(this, {}, { [Cmd.streams_open]: [stage.event("streams", { token: "__TOKEN__", view: view })] })
            var s = createTemporaryObject(streams, stage, {
                route: Nav.route(RouteKind.streams, { meta: { id: "tt1", type: "movie", name: stage.markup("Film"), background: "http://img/bg" }, videoId: "tt1", episodeLabel: "", note: "", runtime: 112 }) })
            tryVerify(function() { return findChild(s.list, "streamRow") !== null }, 3000)
            wait(300)
            stage.expectPlain(this, s, "stream list")
            var row = findChild(s.list, "streamRow")
            verify(row)
            stage.shoot(this, "markup-streams")
        }

        function test_content_warnings() {
            stage.script(this, { "warnings": { ok: true, v: { rating: stage.markup("Rated"),
                                                              warnings: [{ label: stage.markup("Violence"), severity: stage.markup("Severity") }] } } })
            var panel = createTemporaryObject(warnings, stage)
            tryCompare(panel.model, "visible", true)
            wait(300)
            stage.expectPlain(this, panel, "content warnings")
        }
    }
}
