import QtQuick
import QtTest
import Vantrel

// The preview card beside a poster the pointer rests on, opening to the right of a poster on
// the left and to the left of one in the right 40 %; both saved under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component {
        id: previewWindow
        Window {
            id: win
            width: 1280; height: 720; visible: true; color: VT.bg
            property alias leftCard: leftCard
            property alias rightCard: rightCard
            property alias layer: layer
            Item {
                anchors.fill: parent
                PosterCard {
                    id: leftCard
                    x: 80; y: 220
                    cardWidth: 150
                    title: ({ id: "tt0000001", type: "movie", name: "Northern Lights",
                              poster: "http://img/poster", releaseInfo: "2019" })
                }
                PosterCard {
                    id: rightCard
                    x: 1040; y: 220
                    cardWidth: 150
                    title: ({ id: "tt0000001", type: "movie", name: "Northern Lights",
                              poster: "http://img/poster", releaseInfo: "2019" })
                }
            }
            PreviewLayer { id: layer; anchors.fill: parent; z: 900 }
        }
    }

    TestCase {
        name: "Preview"
        when: windowShown

        function open() {
            var w = createTemporaryObject(previewWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            return w
        }
        function rest(w, card) {
            mouseMove(w.contentItem, card.x + 40, card.y + 60)
            tryVerify(function() { return card.active }, 2000, "the pointer makes the card active")
            wait(900)
            verify(!HoverPreview.shown, "nothing before 1,200 ms")
            tryVerify(function() { return HoverPreview.shown }, 3000)
            // card is a copy each time it is read: ask again until the looked-up title is in.
            tryVerify(function() { return HoverPreview.card.description ===
                       "Two keepers of a lighthouse at the edge of the map <b>watch</b> the sky change over one winter." },
                      15000, "the looked-up title")
            tryVerify(function() { return w.layer.card.opacity > 0.99 }, 2000, "the card appeared")
        }

        function test_opens_right_and_left() {
            Nav.reset(AppTab.home)
            var w = open()
            rest(w, w.leftCard)
            verify(!HoverPreview.card.opensLeft)
            verify(w.layer.card.x > w.leftCard.x + w.leftCard.width, "beside the card, to its right")
            compare(HoverPreview.card.facts, "2019  \u00b7  \u2605 7.8  \u00b7  1h 52min  \u00b7  Drama  \u00b7  Mystery  \u00b7  Romance")
            waitForRendering(w.contentItem)
            grabImage(w.contentItem).save(screensDir + "/preview-right.png")

            mouseMove(w.contentItem, 640, 650)
            tryVerify(function() { return !HoverPreview.shown }, 2000, "leaving the card hides it")
            rest(w, w.rightCard)
            verify(HoverPreview.card.opensLeft)
            verify(w.layer.card.x + w.layer.card.width < w.rightCard.x, "beside the card, to its left")
            waitForRendering(w.contentItem)
            grabImage(w.contentItem).save(screensDir + "/preview-left.png")

            // Every navigation takes it away.
            Nav.push(Nav.route(RouteKind.details, { type: "movie", id: "tt0000001" }))
            verify(!HoverPreview.shown)
            Nav.reset(AppTab.home)
        }

        function test_texts_are_plain() {
            Nav.reset(AppTab.home)
            var w = open()
            rest(w, w.leftCard)
            var texts = ["previewName", "previewFacts", "previewDescription"]
            function find(item, name) {
                if (item.objectName === name) return item
                for (var i = 0; i < item.children.length; ++i) {
                    var hit = find(item.children[i], name)
                    if (hit) return hit
                }
                return null
            }
            for (var i = 0; i < texts.length; ++i)
                compare(find(w.layer.card, texts[i]).textFormat, Text.PlainText, texts[i])
            mouseMove(w.contentItem, 640, 650)
        }
    }
}
