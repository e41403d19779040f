import QtQuick
import QtTest
import Vantrel

// The states of the focusable controls and the formulas of the display controls.
Item {
    id: top
    width: 900
    height: 700

    Column {
        x: 40
        y: 40
        spacing: 30
        PillButton { id: plain; title: "Play"; icon: "play" }
        PillButton { id: off; title: "Off"; enabled: false; primary: true }
        PillButton { id: primary; title: "Primary"; primary: true }
        PillButton { id: tapper; title: "Tap"; tapFocuses: true }
        PillButton { id: narrow; title: "A title wider than its button"; width: 80 }
        DialogOption { id: option; title: "Option"; icon: "star"; highlighted: true; enabled: false }
        Item {
            width: 300
            height: 200
            PosterCard { id: poster; title: ({ id: "x", name: "Nope" }) }
        }
    }
    Row {
        x: 500
        y: 40
        spacing: 20
        ProgressLine { id: zero; width: 100; value: 0 }
        ProgressLine { id: over; width: 100; value: 1.5 }
        Avatar { id: spaced; name: "  ada" }
        Avatar { id: blank; name: "   " }
        Eyebrow { id: eyebrow; text: "Now on" }
        SwitchIndicator { id: sw; checked: true }
    }
    FocusScope {
        id: scope
        x: 500
        y: 300
        width: 300
        height: 200
        PillButton { id: holder; title: "Holder" }
        PillButton { id: auto; y: 60; title: "Auto"; autofocus: true; enabled: false }
    }

    SignalSpy { id: plainSpy; target: plain; signalName: "activated" }
    SignalSpy { id: offSpy; target: off; signalName: "activated" }
    SignalSpy { id: tapSpy; target: tapper; signalName: "tapped" }

    function ringOf(control) { return control.children[3].border.color }

    TestCase {
        name: "Controls"
        when: windowShown

        function init() {
            InputMode.remoteInUse = false
            mouseMove(top, 880, 680)
            plainSpy.clear(); offSpy.clear(); tapSpy.clear()
        }

        function test_focused_button_scales_rings_and_activates_with_enter() {
            plain.forceActiveFocus()
            verify(plain.active)
            tryCompare(plain, "scale", 1.04)
            tryVerify(function() { return Qt.colorEqual(ringOf(plain), VT.white(0.55)) })
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(plainSpy.count, 2)
        }

        // The glow's rings exist only while a glowing surface is active or fading out.
        function test_the_glow_is_built_only_while_it_shows() {
            var glow = poster.surface.children[0]
            compare(glow.item, null, "an idle card builds no shadow")
            poster.surface.forceActiveFocus()
            tryVerify(function() { return glow.item !== null && glow.opacity === 1 })
            compare(glow.item.children.length, 7, "six rings and their repeater")
            plain.forceActiveFocus()
            tryCompare(glow, "item", null)
            compare(plain.children[0].item, null, "a surface without glow never builds one")
        }

        function test_disabled_button_is_muted_inert_and_has_no_gradient() {
            off.forceActiveFocus()
            verify(!off.activeFocus)
            verify(!off.active)
            compare(off.gradient, null)
            compare(off.containerColor, Qt.rgba(0, 0, 0, 0))
            mouseClick(off)
            keyClick(Qt.Key_Return)
            compare(offSpy.count, 0)
            compare(off.scale, 1)
            verify(primary.gradient !== null)
        }

        // Cut surfaces are drawn in batches of their own: a button cuts its content only when
        // it is made smaller than the content.
        function test_a_button_cuts_its_content_only_when_made_smaller_than_it() {
            verify(!plain.contentItem.clip)
            verify(narrow.contentItem.clip)
            narrow.width = narrow.implicitWidth
            verify(!narrow.contentItem.clip)
            narrow.height = narrow.implicitHeight - 4
            verify(narrow.contentItem.clip)
            narrow.height = narrow.implicitHeight
            narrow.width = 80
        }

        function test_press_shrinks_and_click_keeps_keyboard_focus() {
            primary.forceActiveFocus()
            mouseMove(plain, 10, 10)
            verify(plain.active, "hovered by a mouse in use")
            mousePress(plain, 10, 10)
            tryCompare(plain, "scale", 1.04 * 0.98)
            mouseRelease(plain, 10, 10)
            compare(plainSpy.count, 1)
            verify(primary.activeFocus, "a click activates without moving focus")
            mouseClick(tapper, 10, 10)
            compare(tapSpy.count, 1)
            verify(tapper.activeFocus, "a tap handler focuses first")
        }

        function test_hover_is_ignored_while_the_remote_is_in_use() {
            primary.forceActiveFocus()
            InputMode.remoteInUse = true
            mouseMove(plain, 10, 10)
            verify(plain.hovered)
            verify(!plain.active)
            InputMode.remoteInUse = false
            verify(plain.active, "lights up at once when remote use ends")
            InputMode.wheelActive = true
            verify(!plain.active)
            InputMode.wheelActive = false
            verify(plain.active)
        }

        function test_highlighted_but_disabled_option_shows_the_faint_tile() {
            compare(option.opacity, 0.5)
            var tile = option.children[2].children[0]
            compare(tile.gradient, tile.faint)
        }

        function test_poster_without_width_fills_its_parent_and_decodes_at_136() {
            compare(poster.width, 300)
            var image = poster.surface.children[2].children[0]
            compare(image.decodeWidth, 124 * 1.1)
        }

        function test_displayControls() {
            compare(zero.children[0].width, 2)
            compare(over.children[0].width, 100)
            compare(spaced.children[0].text, "A")
            compare(blank.children[0].text, "M")
            compare(eyebrow.font.capitalization, Font.AllUppercase)
            tryCompare(sw.children[1], "x", 38 - 3 - 16)
            sw.checked = false
            tryCompare(sw.children[1], "x", 3)
        }

        function test_autofocus_waits_for_enabled_and_respects_focus_in_its_scope() {
            holder.forceActiveFocus()
            auto.enabled = true
            wait(20)
            verify(holder.activeFocus, "focus was already inside the scope")
            auto.enabled = false
            plain.forceActiveFocus()
            auto.enabled = true
            tryVerify(function() { return auto.activeFocus })
        }
    }
}
