import QtQuick
import QtTest
import Vantrel

// The screensaver in a window of its own with the fake core: the waking key does nothing
// else, pointer travel and taps hide it, and the slideshow draws a slide with its title block
// (saved under build/test-screens/).
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: hostWindow
        Window {
            id: win
            width: 1280; height: 720; visible: true; color: VT.bg
            property alias host: host
            property alias first: first
            property alias second: second
            property int behindTaps: 0
            AmbientHost {
                id: host
                anchors.fill: parent
                MouseArea { anchors.fill: parent; onPressed: win.behindTaps++ }
                // A page as the root registers its pages, so a lost focus is put back.
                FocusScope {
                    id: page
                    anchors.fill: parent
                    focus: true
                    property bool focusBoundary: true
                    Component.onCompleted: Shell.registerPage(Nav.top.seq, page)
                    Row {
                        x: 80; y: 80
                        spacing: 20
                        PillButton { id: first; objectName: "first"; title: "First"; autofocus: true }
                        PillButton { id: second; objectName: "second"; title: "Second" }
                    }
                }
            }
        }
    }

    TestCase {
        name: "Ambient"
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
        function slides(list) {
            core("fake.script", { replies: { [Cmd.ambient_slides]: { ok: true, v: list } } })
        }
        function open() {
            var w = createTemporaryObject(hostWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        function find(item, name) {
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = find(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function cleanup() {
            if (AmbientController.showing) AmbientController.dismiss()
            Nav.reset(AppTab.home)
        }

        function test_the_waking_key_runs_nothing() {
            post("ambient", { enabled: true, timeoutMinutes: 5, options: [1, 5] })
            slides([])
            var w = open()
            tryVerify(function() { return w.first.activeFocus }, 2000, "the first button has the focus")

            compare(AmbientController.show(), true)
            verify(!w.first.activeFocus, "the focused control gave its focus up")
            keyPress(Qt.Key_Right)
            verify(!AmbientController.showing)
            keyRelease(Qt.Key_Right)
            wait(100)
            verify(!w.first.activeFocus && !w.second.activeFocus, "neither the press nor the release acted")
            // After its release the same key acts again: it puts the focus back, then moves it.
            keyClick(Qt.Key_Right)
            tryVerify(function() { return w.first.activeFocus || w.second.activeFocus }, 2000)
            if (w.first.activeFocus) keyClick(Qt.Key_Right)
            tryVerify(function() { return w.second.activeFocus }, 2000, "Right moves the focus")

            Nav.push(Nav.route(RouteKind.details, { type: "movie", id: "tt1" }))
            var depth = Nav.stack.length
            AmbientController.show()
            keyPress(Qt.Key_Escape)
            verify(!AmbientController.showing)
            keyRelease(Qt.Key_Escape)
            compare(Nav.stack.length, depth, "Back did not run")
            keyClick(Qt.Key_Escape)
            compare(Nav.stack.length, depth - 1, "Back acts again")
        }

        function test_travel_and_taps_hide_it() {
            var w = open()
            mouseMove(w.contentItem, 100, 100)
            AmbientController.show()
            var layer = w.host.slideLayer
            tryVerify(function() { return layer.visible })
            mouseMove(w.contentItem, 130, 100)
            verify(AmbientController.showing, "30 px")
            mouseMove(w.contentItem, 130, 120)
            verify(!AmbientController.showing, "20 px more")
            verify(!layer.visible, "hidden at once")

            AmbientController.show()
            mouseClick(w.contentItem, 130, 120)
            verify(!AmbientController.showing)
            compare(w.behindTaps, 0, "the tap went to the layer alone")
            mouseClick(w.contentItem, 130, 120)
            compare(w.behindTaps, 1, "hidden, the layer lets taps through")
        }

        function test_a_slide_with_its_title_block() {
            post("ambient", { enabled: true, timeoutMinutes: 1, options: [1, 5] })
            slides([{ backdropUrl: "http://img/broken", title: "Never shown" },
                    { backdropUrl: "http://img/north", title: "Northern <b>Lights</b>",
                      genres: ["Drama", "Mystery", "Romance"] },
                    { backdropUrl: "http://img/south", logoUrl: "http://img/logo", title: "South",
                      genres: ["Comedy"] }])
            var w = open()
            AmbientController.show()
            var layer = w.host.slideLayer
            tryVerify(function() { return find(layer, "ambientTitleBlock") && find(layer, "ambientTitleBlock").visible },
                      5000, "the first slide that loads")
            var title = find(layer, "ambientTitle")
            verify(title.visible, "no logo: the title shows")
            compare(title.text, "Northern <b>Lights</b>")
            compare(title.textFormat, Text.PlainText)
            var genres = find(layer, "ambientGenres")
            compare(genres.text, "Drama  \u2022  Mystery  \u2022  Romance")
            compare(genres.textFormat, Text.PlainText)
            tryVerify(function() { return genres.opacity > 0.99 && layer.opacity > 0.99 }, 5000)
            waitForRendering(w.contentItem)
            grabImage(w.contentItem).save(screensDir + "/ambient-slide.png")
            // Covered, the pages below are not drawn; they are back the moment it hides.
            var stack = find(w.host, "ambientStack")
            compare(stack.opacity, 0)
            AmbientController.dismiss()
            compare(stack.opacity, 1)
        }
    }
}
