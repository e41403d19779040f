import QtQuick
import Vantrel

// A row of the PC games screens' buttons, from a list of {key, title, icon, primary, name}:
// the buttons are kept by their place, so a new list only changes what each one reads (and
// adds or drops the places past the shorter list). The
// focused button keeps the focus when its job's next state turns it into another (Pause into
// Resume, Sign in into Refresh); when its place goes, the last button left takes it.
FocusScope {
    id: row
    property var buttons: []
    // A button's object name: its own "name", else this and its key.
    property string namePrefix: ""
    // The first button takes the screen's first focus.
    property bool autofocusFirst: false
    // Wrapped at the row's width; else one line as long as it needs.
    property bool wrap: false
    property alias spacing: flow.spacing
    signal act(string key)

    implicitWidth: flow.implicitWidth
    implicitHeight: flow.implicitHeight

    Flow {
        id: flow
        spacing: 10
        Binding on width { when: row.wrap; value: row.width }
        Repeater {
            id: places
            model: ListModel { id: list }
            PillButton {
                required property int index
                required property string key
                required property string name
                required title
                required icon
                required primary
                objectName: name !== "" ? name : row.namePrefix + key
                autofocus: row.autofocusFirst && index === 0
                onActivated: row.act(key)
            }
            onItemRemoved: (index, item) => {
                if (item.activeFocus || row.activeFocus) Qt.callLater(row.refocus)
            }
        }
    }
    // The list's places take the new entries in turn; only the places beyond it come or go.
    function place() {
        var next = row.buttons || []
        for (var i = 0; i < next.length; ++i) {
            var e = { key: next[i].key || "", name: next[i].name || "", title: next[i].title || "",
                      icon: next[i].icon || "", primary: !!next[i].primary }
            if (i < list.count) list.set(i, e)
            else list.append(e)
        }
        if (list.count > next.length) list.remove(next.length, list.count - next.length)
    }
    onButtonsChanged: place()
    Component.onCompleted: place()
    // The focus stayed with the row when its button went: the last one left takes it.
    function refocus() {
        if (!row.activeFocus || places.count === 0) return
        for (var i = 0; i < places.count; ++i)
            if (places.itemAt(i).activeFocus) return
        places.itemAt(places.count - 1).forceActiveFocus()
    }
}
