import QtQuick
import QtTest
import Vantrel

Item {
    id: stage
    width: 1280
    height: 720

    Component { id: page; TrailerScreen { trailerId: "dQw4w9WgXcQ"; name: "Northern Lights" } }

    TestCase {
        name: "TrailerWebView"
        when: windowShown

        function test_the_embed_page_loads() {
            var trailer = createTemporaryObject(page, stage)
            tryCompare(trailer.model, "ready", true, 60000)
            compare(trailer.model.error, "")
        }
    }
}
