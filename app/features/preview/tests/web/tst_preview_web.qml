import QtQuick
import QtTest
import Vantrel

// The muted trailer in the preview's one web view, from the local embed page: shown once the
// page's video plays, never for the error page, and "about:blank" once the preview hides.
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: previewWindow
        Window {
            width: 1280; height: 720; visible: true; color: VT.bg
            property alias playing: playing
            property alias broken: broken
            PosterCard { id: playing; x: 80; y: 220; cardWidth: 150
                title: ({ id: "tt1", type: "movie", name: "Northern Lights", releaseInfo: "2019" }) }
            PosterCard { id: broken; x: 300; y: 220; cardWidth: 150
                title: ({ id: "tt2", type: "movie", name: "Southern Lights", releaseInfo: "2020" }) }
            PreviewLayer { anchors.fill: parent; z: 900 }
        }
    }

    TestCase {
        name: "PreviewWeb"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        function rest(w, card) {
            mouseMove(w.contentItem, card.x + 40, card.y + 60)
            tryVerify(function() { return HoverPreview.shown }, 5000, "the preview opens")
        }

        function test_trailer_plays_muted_and_blanks_on_hide() {
            post("playerSettings", { hoverPreviews: true, hoverTrailers: true })
            Nav.reset(AppTab.home)
            var w = createTemporaryObject(previewWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()

            rest(w, w.broken)
            tryVerify(function() { return HoverPreview.webView !== null }, 30000, "the web view is made")
            var view = HoverPreview.webView
            tryVerify(function() { return view.url.toString().indexOf("/embed/BrokenClips?") > 0 }, 5000)
            wait(9000)
            compare(HoverPreview.trailerShown, "", "the error page never shows")

            mouseMove(w.contentItem, 640, 650)
            tryVerify(function() { return !HoverPreview.shown }, 3000)
            compare(view.url.toString(), "about:blank")

            rest(w, w.playing)
            compare(HoverPreview.webView, view, "one web view for every trailer")
            tryCompare(HoverPreview, "trailerShown", "PlayingClip", 9000, "the video plays")
            tryVerify(function() { return view.opacity > 0.99 }, 2000, "the trailer faded in")
            // What the playing trailer costs: the CPU of this process and the web engine's.
            var before = processClock.treeCpuMs()
            wait(5000)
            var cpu = (processClock.treeCpuMs() - before) / 5000 * 100
            console.log("preview trailer: " + cpu.toFixed(0) + " % of one core while it plays")

            mouseMove(w.contentItem, 640, 650)
            tryVerify(function() { return !HoverPreview.shown }, 3000)
            compare(HoverPreview.trailerShown, "")
            compare(view.url.toString(), "about:blank")
        }
    }
}
