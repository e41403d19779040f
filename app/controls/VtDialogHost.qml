import QtQuick
import Vantrel

// The one place dialogs are shown: the application root puts one over the whole window.
// show(component, properties, onClosed) puts the dialog over a black 0.6 barrier, fading
// in and scaling from 0.96 to 1.0; close(result) closes the top dialog and hands its
// result to onClosed. A dialog reaches its host through its `dialogHost` property when it
// declares one. Back closes the top dialog (closeTop()). Closing the last dialog gives the
// focus back to the control that had it when the first one opened, when it still shows.
Item {
    id: host
    anchors.fill: parent
    z: 1000
    readonly property int count: frames.count
    readonly property bool open: count > 0

    ListModel { id: frames }

    function show(component, properties, onClosed) {
        var props = properties || {}
        var opener = frames.count === 0 && host.Window.window ? host.Window.window.activeFocusItem : null
        var frame = frameComponent.createObject(host, { callback: onClosed || null, opener: opener })
        var item = component.createObject(frame.slot, props)
        if (!item) { frame.destroy(); return null }
        if (item.hasOwnProperty("dialogHost")) item.dialogHost = host
        frame.item = item
        frames.append({ frame: frame })
        frame.slot.forceActiveFocus()
        return item
    }
    function close(result) {
        if (frames.count === 0) return
        var frame = frames.get(frames.count - 1).frame
        frames.remove(frames.count - 1)
        var opener = frame.opener
        // Gone at once, not when the deferred destroy runs: nothing behind counts as covered.
        frame.visible = false
        frame.destroy()
        if (frames.count > 0) frames.get(frames.count - 1).frame.slot.forceActiveFocus()
        else if (opener && opener.visible && opener.enabled) opener.forceActiveFocus()
        if (frame.callback) frame.callback(result)
    }
    function closeTop() { close(undefined) }

    Component {
        id: frameComponent
        Item {
            id: frame
            anchors.fill: parent
            property var callback: null
            property Item opener: null
            property Item item: null
            property alias slot: slot
            Rectangle {
                anchors.fill: parent
                color: VT.black(0.6)
                opacity: shown.progress
                MouseArea { anchors.fill: parent }
            }
            FocusScope {
                id: slot
                property bool focusBoundary: true
                readonly property bool modalLayer: true
                anchors.centerIn: parent
                width: frame.item ? frame.item.width : 0
                height: frame.item ? frame.item.height : 0
                scale: 0.96 + 0.04 * shown.progress
                opacity: shown.progress
            }
            NumberAnimation {
                id: shown
                property real progress: 0
                target: shown
                property: "progress"
                from: 0
                to: 1
                duration: 220
                easing.type: Easing.OutCubic
                running: true
            }
        }
    }
}
