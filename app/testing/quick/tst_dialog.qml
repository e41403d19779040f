import QtQuick
import QtTest
import Vantrel

// Dialogs through the one host: the result reaches the caller, focus stays in the top
// dialog (also from the top menu's reach) and returns to the one below when it closes.
Item {
    id: top
    width: 800
    height: 600

    PillButton { id: behind; title: "Behind" }
    VtDialogHost { id: host }

    Component {
        id: ask
        VtDialog {
            id: dlg
            property var dialogHost: null
            property string answer: "yes"
            property alias yes: yesButton
            property alias no: noButton
            Row {
                spacing: 12
                PillButton { id: yesButton; title: "Yes"; autofocus: true; onActivated: dlg.dialogHost.close(dlg.answer) }
                PillButton { id: noButton; title: "No"; onActivated: dlg.dialogHost.close("no") }
            }
        }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function test_result_focus_and_stacking() {
            behind.forceActiveFocus()
            var results = []
            var first = host.show(ask, { answer: "first" }, function(r) { results.push(r) })
            verify(first.dialogHost === host)
            tryVerify(function() { return first.yes.activeFocus })
            keyClick(Qt.Key_Right); verify(first.no.activeFocus)
            keyClick(Qt.Key_Right); verify(first.no.activeFocus, "focus stays inside the dialog")
            // "behind" is the current tab's top-menu button: Up with nothing above never
            // leaves the dialog for it, nor does any other arrow.
            Shell.registerMenuNode(Nav.tab, behind)
            for (var key of [Qt.Key_Up, Qt.Key_Down, Qt.Key_Left, Qt.Key_Up, Qt.Key_Right]) {
                keyClick(key)
                verify(first.yes.activeFocus || first.no.activeFocus, "key " + key)
            }
            Shell.unregisterMenuNode(Nav.tab, behind)

            var second = host.show(ask, { answer: "second" }, function(r) { results.push(r) })
            compare(host.count, 2)
            tryVerify(function() { return second.yes.activeFocus })
            keyClick(Qt.Key_Return)
            compare(results, ["second"])
            compare(host.count, 1)
            tryVerify(function() { return first.yes.activeFocus || first.no.activeFocus })
            host.closeTop()
            compare(results, ["second", undefined])
            verify(!host.open)
        }
    }
}
