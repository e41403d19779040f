import QtQuick
import QtTest

// Cmd, the core's command names the tests hand the fake core: each as the C++ spells it
// (names::cmd::retro_launch is Cmd.retro_launch), and a misspelt one is a thrown error, which
// Qt Quick Test reports as the failing test function's message, never a silent undefined.
TestCase {
    name: "CommandNames"

    function thrownBy(step) {
        try {
            step()
        } catch (e) {
            return e
        }
        return null
    }

    function test_a_name_is_its_commands_text() {
        var names = Object.keys(Cmd)
        verify(names.length > 100, "the whole list, not a few: " + names.length)
        for (var k = 0; k < names.length; ++k)
            compare(Cmd[names[k]], names[k].replace("_", "."), names[k])
        // Names with an area, with a capital inside, and without an area.
        for (var name of ["retro_launch", "plenwick_cancelLink", "discover"])
            verify(name in Cmd, name)
        compare(Cmd.retro_launch, ["retro", "launch"].join("."))
    }

    function test_a_name_the_list_lacks_throws_saying_which() {
        var misspelt = [
            "retro_lanch", // a typo
            Cmd.retro_launch, // the text instead of the name
            "retroLaunch",
            "RETRO_LAUNCH",
            "fake_stats" // the fake core's own command is no core command
        ]
        for (var i = 0; i < misspelt.length; ++i) {
            var name = misspelt[i]
            var e = thrownBy(function() { return Cmd[name] })
            verify(e instanceof TypeError, name + " read without an error")
            verify(e.message.indexOf("Cmd." + name + " ") === 0, e.message)
        }
        // As a test writes it, not through a computed key.
        var typo = thrownBy(function() { return Cmd.retro_lanch })
        verify(typo !== null && typo.message.indexOf("retro_lanch") >= 0)
    }

    function test_no_test_changes_or_adds_a_name() {
        var text = Cmd.retro_launch
        verify(thrownBy(function() { Cmd.retro_launch = Cmd.retro_state }) instanceof TypeError)
        verify(thrownBy(function() { Cmd.retro_planted = text }) instanceof TypeError)
        compare(Cmd.retro_launch, text)
        verify(!("retro_planted" in Cmd))
    }
}
