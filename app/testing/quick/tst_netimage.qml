import QtQuick
import QtTest
import Vantrel

// Pictures through the core: calls, fallbacks and the placeholder. The fake core serves
// http://img/poster and http://img/wide, answers null for unknown addresses and names a
// missing file for http://img/broken.
Item {
    id: top
    width: 600
    height: 400

    Component {
        id: imageComponent
        NetImage {
            width: 100
            height: 150
            placeholder: Rectangle { objectName: "placeholder"; color: "grey" }
        }
    }

    Component { id: bare; NetImage {} }

    TestCase {
        id: test
        name: "NetImage"
        when: windowShown
        property var stats: null

        function imageCalls() {
            stats = null
            CoreBridge.call("fake.stats", {}, function(r) { test.stats = r.value })
            tryVerify(function() { return test.stats !== null })
            return stats.calls.image || 0
        }
        function make(props) { return createTemporaryObject(imageComponent, top, props) }
        function placeholderShown(img) { return img.children[1].item !== null }

        function test_empty_address_makes_no_call() {
            var before = imageCalls()
            var img = createTemporaryObject(bare, top, {})
            verify(img)
            compare(img.implicitWidth, 0)
            compare(img.status, Image.Null)
            wait(50)
            compare(imageCalls(), before)
        }

        function test_empty_address_uses_the_fallback_once() {
            var before = imageCalls()
            var img = make({ url: "", fallback: "http://img/poster", decodeWidth: 77 })
            tryCompare(img, "status", Image.Ready)
            compare(imageCalls(), before + 1)
        }

        function test_equal_fallback_counts_as_absent() {
            var img = make({ url: "http://img/none", fallback: "http://img/none" })
            verify(!img.fallbackUsable)
            tryCompare(img, "stage", 2)
            verify(placeholderShown(img))
        }

        function test_null_answer_falls_back_then_placeholder() {
            var img = make({ url: "http://img/none", fallback: "http://img/wide", decodeWidth: 80 })
            tryCompare(img, "status", Image.Ready)
            compare(img.shownUrl, "http://img/wide")
            var both = make({ url: "http://img/none2", fallback: "http://img/broken" })
            tryCompare(both, "stage", 2)
            verify(placeholderShown(both))
        }

        function test_two_images_of_one_address_share_one_call() {
            var before = imageCalls()
            var one = make({ url: "http://img/poster", decodeWidth: 133 })
            var two = make({ url: "http://img/poster", decodeWidth: 133 })
            tryCompare(one, "status", Image.Ready)
            tryCompare(two, "status", Image.Ready)
            compare(imageCalls(), before + 1)
        }

        function test_fades_in_when_the_picture_arrives_later() {
            var img = make({ url: "http://img/wide", decodeWidth: 61, fade: true })
            verify(img.arrivedLater)
            tryCompare(img.children[0], "opacity", 1)
        }

        function test_core_call_from_qml_reports_failures() {
            var result = null
            CoreBridge.call("fake.fail", { e: "No party" }, function(r) { result = r })
            tryVerify(function() { return result !== null })
            compare(result.ok, false)
            compare(result.error, "No party")
        }
    }
}
