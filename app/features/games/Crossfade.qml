import QtQuick
import Vantrel

// Shows a value (a game's map) through its delegate and cross-fades to the next one whenever the
// value's key changes: the new copy fades in while the old one fades out, and the old copy goes
// once it is gone. A change that keeps the key (a new state of the same game) redraws the shown
// copy in place. The delegate reads the value as `parent.value`.
Item {
    id: root
    property var value: ({})
    property string keyField: "id"
    property Component delegate
    property int duration: 220
    property int inEasing: Easing.OutCubic
    property int outEasing: Easing.InCubic

    property int front: 0
    readonly property Item shownItem: (front === 0 ? first : second).item
    function keyOf(v) { return v && v[root.keyField] !== undefined ? "" + v[root.keyField] : "" }
    function take() {
        var shown = front === 0 ? first : second
        if (keyOf(root.value) === keyOf(shown.value)) { shown.value = root.value; return }
        var next = front === 0 ? second : first
        next.value = root.value
        front = 1 - front
    }
    onValueChanged: take()
    Component.onCompleted: first.value = root.value

    component Copy: Loader {
        id: copy
        property var value: ({})
        property bool up: false
        anchors.fill: parent
        active: up || opacity > 0
        sourceComponent: root.delegate
        opacity: up ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: root.duration; easing.type: copy.up ? root.inEasing : root.outEasing }
        }
    }
    Copy { id: first; up: root.front === 0 }
    Copy { id: second; up: root.front === 1 }
}
