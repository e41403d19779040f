import QtQuick
import QtTest
import Vantrel

// Dialogs through the one host: the result reaches the caller, focus stays in the top
// dialog (also from the top menu's reach, and while the view behind rebuilds) and returns to the
// one below when it closes; OK never acts on a control behind a dialog.
Item {
    id: top
    width: 800
    height: 600

    PillButton { id: behind; title: "Behind" }
    // A view behind the dialogs that rebuilds, its new content with an autofocus control.
    FocusScope {
        y: 80
        width: 400
        height: 200
        Loader { id: view; active: false; sourceComponent: PillButton { title: "Rebuilt"; autofocus: true; property int hits: 0; onActivated: hits++ } }
    }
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

        function cleanup() {
            while (host.open) host.closeTop()
            view.active = false
        }

        // Every callLater queued so far has run (they run in order).
        function settle() {
            var ran = false
            Qt.callLater(function() { ran = true })
            tryVerify(function() { return ran })
        }

        function test_the_view_behind_rebuilding_keeps_the_focus_in_the_dialog() {
            behind.forceActiveFocus()
            var results = []
            var d = host.show(ask, { answer: "kept" }, function(r) { results.push(r) })
            tryVerify(function() { return d.yes.activeFocus })
            view.active = true
            tryVerify(function() { return view.item !== null })
            settle()
            verify(d.yes.activeFocus, "the rebuilt view's autofocus control takes no focus from the dialog")
            verify(d.yes.ringShown)
            verify(!view.item.activeFocus && !view.item.ringShown)
            verify(!FocusNav.autofocus(view.item))
            keyClick(Qt.Key_Right); verify(d.no.activeFocus)
            keyClick(Qt.Key_Left); verify(d.yes.activeFocus)
            keyClick(Qt.Key_Return)
            compare(results, ["kept"], "OK acts in the dialog")
            compare(view.item.hits, 0)
        }

        function test_ok_never_acts_on_a_control_under_a_dialog() {
            var results = []
            view.active = true
            tryVerify(function() { return view.item !== null && view.item.activeFocus })
            var rebuilt = view.item
            var d = host.show(ask, {}, function(r) { results.push(r) })
            tryVerify(function() { return d.yes.activeFocus })
            verify(FocusNav.covered(rebuilt) && !FocusNav.covered(d.yes))
            // However the focus got behind the dialog, neither the keyboard's OK nor the remote's acts there.
            rebuilt.forceActiveFocus()
            keyClick(Qt.Key_Return)
            RemoteInput.runByName("select", "remote")
            compare(rebuilt.hits, 0)
            compare(results, [])
            host.closeTop()
            tryVerify(function() { return rebuilt.activeFocus })
            keyClick(Qt.Key_Return)
            compare(rebuilt.hits, 1, "with the dialog gone OK acts again")
        }
    }
}
