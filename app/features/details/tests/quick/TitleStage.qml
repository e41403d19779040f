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
}
