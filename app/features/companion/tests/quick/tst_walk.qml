import QtQuick
import QtTest
import Vantrel

// The walk on small fixture trees: groups, the controls offered, rows and items, what a dialog
// leaves, the boxes; then the phone's operations on a box and a button in a scrolling list.
Item {
    id: stage
    width: 1280
    height: 720

    // Groups: an eyebrow after the buttons still names them; bold text inside a button names
    // nothing; disabled buttons and buttons without an action are never offered.
    Component {
        id: groupsFixture
        CompanionArea {
            width: 900; height: 700
            Column {
                width: parent.width
                Panel {
                    PillButton { title: "Louder"; onActivated: {} }
                    PillButton { title: "Quieter"; onActivated: {} }
                    Eyebrow { text: "Audio" }
                }
                Panel {
                    VtText { text: "Subtitles"; style: T.bold(T.bodyLarge) }
                    PillButton { title: "Bigger"; onActivated: {} }
                }
                Panel {
                    PillButton { title: "Bold label only"; onActivated: {} }
                    PillButton { title: "Off"; enabled: false; onActivated: {} }
                    PillButton { title: "No action" }
                }
                PillButton { title: "Outside"; onActivated: {} }
            }
        }
    }

    // The main screen without an area: its box is described, its buttons are not.
    Component {
        id: mainFixture
        Item {
            width: 900; height: 400
            Column {
                VtTextField { label: "Search"; text: "dune" }
                PillButton { title: "Movies"; onActivated: {} }
                VtTextField { label: "Read only"; input.readOnly: true }
                VtTextField { hint: "Hint only" }
                VtTextField { label: "Password"; text: "hunter2"; obscure: true }
                CompanionHidden { width: 10; height: 10; VtTextField { label: "Hidden" } }
                VtTextField { label: "Invisible"; visible: false }
            }
        }
    }

    // Rows and items.
    Component {
        id: rowsFixture
        CompanionArea {
            width: 900; height: 700
            property alias item: cinemeta
            Column {
                width: 700
                SettingRow {
                    title: "Skip intro"; subtitle: "Jump past openings"
                    trailing: Component { SwitchIndicator { checked: true } }
                    onActivated: {}
                }
                SettingRow {
                    title: "Language"
                    trailing: Component { VtText { text: "English" } }
                    onActivated: {}
                }
                SettingRow { title: "Plain"; onActivated: {} }
                SettingRow { title: "Shown only" }
                CompanionItem {
                    id: cinemeta
                    title: "Cinemeta"; subtitle: "v3.0.13"
                    Row { PillButton { title: "Up"; onActivated: {} } PillButton { title: "Remove"; onActivated: {} } }
                }
                CompanionItem {
                    title: "No subtitle"
                    Row { PillButton { title: "Hide"; onActivated: {} } VtText { text: "Bold in item"; style: T.bold(T.bodyLarge) } }
                }
            }
        }
    }

    // A dialog with a text box over a settings page.
    Component {
        id: dialogFixture
        Item {
            width: 1280; height: 720
            property alias host: host
            CompanionArea {
                anchors.fill: parent
                Column {
                    SettingRow { title: "Behind"; onActivated: {} }
                    PillButton { title: "Behind too"; onActivated: {} }
                }
            }
            VtDialogHost { id: host }
        }
    }
    Component {
        id: renameDialog
        VtDialog {
            VtTextField { label: "Name"; text: "Living room" }
            Row { PillButton { title: "Save"; onActivated: {} } PillButton { title: "Cancel"; onActivated: {} } }
        }
    }

    // The phone's input: a box and a button far down a scrolling list.
    Component {
        id: inputFixture
        CompanionArea {
            id: inputRoot
            width: 900; height: 600
            property alias list: list
            property alias box: box
            property int edits: 0
            property string submitted: ""
            property int presses: 0
            Flickable {
                id: list
                anchors.fill: parent
                contentHeight: column.height
                Column {
                    id: column
                    width: parent.width
                    Item { width: 10; height: 1500 }
                    VtTextField {
                        id: box; label: "Key"; text: "old"
                        onEdited: inputRoot.edits += 1
                        onSubmitted: (t) => inputRoot.submitted = t
                    }
                    PillButton { objectName: "far"; title: "Far"; onActivated: inputRoot.presses += 1 }
                    Item { width: 10; height: 1500 }
                }
            }
        }
    }

    TestCase {
        name: "CompanionWalk"
        when: windowShown

        function make(component) {
            var item = createTemporaryObject(component, stage)
            waitForRendering(item)
            return item
        }
        function byTitle(list, title) {
            for (var i = 0; i < list.length; ++i)
                if (list[i].title === title || list[i].label === title) return list[i]
            return null
        }
        function titles(list) { return list.map(function(e) { return e.title || e.label }) }

        function test_groups_and_offered_buttons() {
            var d = mirror.describe(make(groupsFixture))
            compare(titles(d.actions), ["Louder", "Quieter", "Bigger", "Bold label only", "Outside"])
            compare(byTitle(d.actions, "Louder").group, "Audio", "the eyebrow after the buttons")
            compare(byTitle(d.actions, "Quieter").group, "Audio")
            compare(byTitle(d.actions, "Bigger").group, "Subtitles", "bold text outside the buttons")
            verify(!byTitle(d.actions, "Bold label only").hasOwnProperty("group"), "a button's own bold label names nothing")
            verify(!byTitle(d.actions, "Outside").hasOwnProperty("group"))
            compare(byTitle(d.actions, "Louder").kind, "button")
        }

        function test_main_screen_boxes_without_its_buttons() {
            var d = mirror.describe(make(mainFixture))
            compare(d.actions.length, 0, "outside an area and any popup no button is offered")
            compare(titles(d.fields), ["Search", "Hint only", "Password"])
            var search = d.fields[0]
            compare(search.text, "dune")
            compare(search.password, false)
            compare(search.focused, false)
            var password = byTitle(d.fields, "Password")
            compare(password.password, true)
            compare(password.text, "", "a hidden text never goes to the phones")
            verify(typeof search.id === "number")
        }

        function test_rows_and_items() {
            var fixture = make(rowsFixture)
            var d = mirror.describe(fixture)
            compare(titles(d.actions), ["Skip intro", "Language", "Plain", "Up", "Remove", "Hide"])
            var skip = d.actions[0]
            compare(skip.kind, "row")
            compare(skip.subtitle, "Jump past openings")
            compare(skip.checked, true)
            verify(!skip.hasOwnProperty("value"))
            compare(d.actions[1].value, "English")
            verify(!d.actions[1].hasOwnProperty("checked"))
            compare(d.actions[1].subtitle, null)
            var plain = d.actions[2]
            compare(plain.subtitle, null)
            verify(!plain.hasOwnProperty("checked") && !plain.hasOwnProperty("value"))
            var up = d.actions[3]
            compare(up.itemTitle, "Cinemeta")
            compare(up.itemSubtitle, "v3.0.13")
            compare(up.item, d.actions[4].item, "one item, one id")
            verify(typeof up.item === "number")
            verify(!up.hasOwnProperty("group"))
            compare(d.actions[5].itemSubtitle, null)
            verify(d.actions[5].item !== up.item)
            compare(mirror.describe(fixture).actions[3].item, up.item, "the ids hold between walks")
        }

        function test_a_dialog_leaves_only_its_own_box_and_buttons() {
            var fixture = make(dialogFixture)
            compare(titles(mirror.describe(fixture).actions), ["Behind", "Behind too"])
            fixture.host.show(renameDialog, {})
            waitForRendering(fixture)
            var d = mirror.describe(fixture)
            compare(titles(d.fields), ["Name"])
            compare(titles(d.actions), ["Save", "Cancel"])
            fixture.host.closeTop()
            tryVerify(function() { return mirror.describe(fixture).actions.length === 2 })
        }

        function test_phone_input_on_a_box_and_a_button() {
            var f = make(inputFixture)
            var d = mirror.describe(f)
            var box = byTitle(d.fields, "Key")
            var far = byTitle(d.actions, "Far")

            mirror.input({ t: "field", id: box.id, text: "sk-12345" })
            compare(f.box.text, "sk-12345")
            compare(f.edits, 1, "a user's edit: the box's change handler ran")
            compare(f.box.input.cursorPosition, 8, "the caret after the text")
            verify(f.box.input.activeFocus)
            // The box's entry line comes to 30 % from the top of the list.
            var top = f.box.input.mapToItem(f.list.contentItem, 0, 0).y
            verify(top >= 1500)
            tryVerify(function() { return Math.abs(f.list.contentY - (top - 0.3 * 600)) < 1 }, 2000,
                      "scrolled to 30 % from the top (at " + f.list.contentY + ", the box at " + top + ")")

            f.list.contentY = 0
            f.forceActiveFocus()
            mirror.input({ t: "field", id: box.id, text: "sk-12345" })
            compare(f.edits, 1, "the same text: no edit")
            verify(f.box.input.activeFocus, "but the box is focused")
            tryVerify(function() { return f.list.contentY > 1000 }, 2000, "and scrolled to")

            mirror.input({ t: "submit", id: box.id })
            compare(f.submitted, "sk-12345")
            mirror.input({ t: "field", id: box.id + 1000, text: "x" })
            compare(f.box.text, "sk-12345", "an id that isn't there is dropped")

            f.list.contentY = 0
            var sent = mirror.screensSent()
            mirror.input({ t: "action", id: far.id })
            compare(f.presses, 1)
            tryVerify(function() { return mirror.screensSent() === sent + 1 }, 1000,
                      "described again after the press, though nothing changed")
            tryVerify(function() { return f.list.contentY > 1000 }, 2000)
        }
    }
}
