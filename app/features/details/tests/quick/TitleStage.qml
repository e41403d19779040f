import QtQuick
import QtTest
import Vantrel

// The shared stage of the title-screen tests: a 1280x720 canvas, the fake core's script and
// event helpers, and the PNG writer.
Rectangle {
    id: stage
    width: 1280
    height: 720
    color: VT.bg

    function core(test, name, args) {
        var reply = { done: false, value: undefined }
        CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
        test.tryVerify(function() { return reply.done }, 3000, name)
        return reply.value
    }
    function script(test, replies, after) {
        core(test, "fake.script", { replies: replies || {}, after: after || {} })
    }
    function post(test, name, value) {
        core(test, "fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
    }
    function shoot(test, name, settle) {
        test.wait(settle === undefined ? 500 : settle)
        test.grabImage(stage).save(screensDir + "/" + name + ".png")
    }
    function event(name, value) { return JSON.stringify({ t: "e", n: name, v: value }) }

    // An outside text with markup that would fetch from the stray-request server and draw huge.
    function markup(word) {
        return word + ' <img src="http://127.0.0.1:' + strayPort + '/' + word + '.png"> <font size=7>' + word + '</font>'
    }
    // Every text item under root that holds the markup draws it as plain text; at least one does.
    function expectPlain(test, root, what) {
        var texts = []
        function walk(item) {
            if (typeof item.text === "string" && item.text.indexOf("<font size=7>") >= 0
                    && item.textFormat !== undefined)
                texts.push(item)
            for (var i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(root)
        test.verify(texts.length > 0, what + ": no text shows the markup")
        for (var i = 0; i < texts.length; ++i)
            test.compare(texts[i].textFormat, Text.PlainText, what + ": " + texts[i].text)
    }
}
