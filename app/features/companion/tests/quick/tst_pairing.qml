import QtQuick
import QtTest
import Vantrel

// The pairing code over the whole interface, on the program's companion: companion states
// posted by the fake core, the dialog driven with real keys through remote input; PNGs under
// build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: rootWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent; AppRoot { id: root; anchors.fill: parent } } } }

    TestCase {
        name: "CompanionPairing"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function state(value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: "companionState", v: value })] })
        }
        function cancels() { return core("fake.stats", {}).calls[Cmd.companion_cancelPin] || 0 }
        function dialog(w) { return findChild(w.contentItem, "companionPinDialog") }
        function shoot(w, name) {
            wait(400)
            grabImage(w.contentItem).save(screensDir + "/" + name + ".png")
        }

        function test_the_code_dialog() {
            var w = createTemporaryObject(rootWindow, stage)
            w.requestActivate()
            tryVerify(function() { return w.active }, 3000)
            waitForRendering(w.contentItem)

            state({ enabled: true, connected: 0, pin: "0421", pinFor: "Ada's <b>phone</b>" })
            tryVerify(function() { return dialog(w) !== null && dialog(w).visible }, 3000, "a phone asks: the code shows")
            var title = findChild(dialog(w), "pinTitle")
            compare(title.text, "Pair Ada's <b>phone</b>")
            compare(title.textFormat, Text.PlainText, "the phone's name is plain text")
            compare(findChild(dialog(w), "pinCode").text, "0421")
            var cancel = findChild(dialog(w), "pinCancel")
            tryVerify(function() { return cancel.activeFocus && cancel.ringShown }, 2000, "Cancel has the focus, and shows it")
            shoot(w, "companion-pairing")

            state({ enabled: true, connected: 0, pin: "5518", pinFor: "" })
            tryCompare(findChild(dialog(w), "pinCode"), "text", "5518")
            compare(findChild(dialog(w), "pinTitle").text, "Pair your phone")
            compare(findChild(w.contentItem, "companionPinDialog"), dialog(w))
            shoot(w, "companion-pairing-second-code")

            var before = cancels()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return dialog(w) === null }, 2000, "Enter on Cancel closes it")
            tryVerify(function() { return cancels() === before + 1 }, 2000, "and withdraws the code")

            state({ enabled: true, connected: 0, pin: "5518", pinFor: "Pixel" })
            tryVerify(function() { return dialog(w) !== null }, 3000, "the code waits again: it shows again")
            tryVerify(function() { return findChild(dialog(w), "pinCancel").activeFocus }, 2000)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return dialog(w) === null }, 2000, "Back closes it")
            tryVerify(function() { return cancels() === before + 2 }, 2000)

            state({ enabled: true, connected: 0, pin: "9090", pinFor: "Pixel" })
            tryVerify(function() { return dialog(w) !== null }, 3000)
            state({ enabled: true, connected: 1, pin: null, pinFor: null })
            tryVerify(function() { return dialog(w) === null }, 2000, "the phone paired: it closes itself")
            wait(300)
            compare(cancels(), before + 2, "and withdraws nothing")
            state({ enabled: true, connected: 0 })
        }
    }
}
