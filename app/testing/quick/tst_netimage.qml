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
    // A window with the program's scaling layer around one poster drawn 200 wide.
    Component { id: scaledWindow; Window { visible: true
        property alias image: image
        UiScale { anchors.fill: parent
            NetImage { id: image; width: 200; height: 300; url: "http://img/poster"; decodeWidth: 200 } } } }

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

        // The decode size is the size drawn in device pixels: decode width x pixel ratio x the
        // interface scale; never above the picture's own 400 px.
        function test_decode_size_follows_the_interface_scale_data() {
            return [
                { tag: "1280x720", width: 1280, height: 720, scale: 1.0, decoded: 200 },
                { tag: "1920x1080", width: 1920, height: 1080, scale: 1.5, decoded: 300 },
                { tag: "2560x1080 wide", width: 2560, height: 1080, scale: 1.5, decoded: 300 },
                { tag: "3840x2160", width: 3840, height: 2160, scale: 3.0, decoded: 400 },
            ]
        }
        function test_decode_size_follows_the_interface_scale(data) {
            var window = createTemporaryObject(scaledWindow, top, { width: data.width, height: data.height })
            var picture = window.image.children[0]
            tryCompare(Shell, "canvasScale", data.scale)
            var requested = Math.round(200 * Screen.devicePixelRatio * data.scale)
            compare(picture.sourceSize.width, requested)
            tryCompare(picture, "status", Image.Ready)
            compare(picture.implicitWidth, data.decoded)  // the test screens have a pixel ratio of 1
        }
        function cleanup() { Shell.canvasScale = 1 }

        function test_core_call_from_qml_reports_failures() {
            var result = null
            CoreBridge.call("fake.fail", { e: "No party" }, function(r) { result = r })
            tryVerify(function() { return result !== null })
            compare(result.ok, false)
            compare(result.error, "No party")
        }
    }
}
