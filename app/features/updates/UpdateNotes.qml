import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The release notes: "•" lines as list items, others as headings, in a box that scrolls by
// the arrow and page keys and lets focus travel on at its end.
FocusScope {
    id: box
    property var lines: []
    activeFocusOnTab: true
    width: parent ? parent.width : 0
    height: Math.min(column.implicitHeight + 24, (Window.window ? Window.window.height : 720) / 2)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: VT.white(0.04)
        border.color: box.activeFocus ? VT.white(0.4) : VT.white(0.1)
    }
    ScrollView {
        id: view
        anchors.fill: parent
        anchors.margins: 12
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        Column {
            id: column
            width: view.width - 12
            Repeater {
                model: box.lines
                VtText {
                    required property var modelData
                    width: column.width
                    topPadding: modelData.item ? 0 : 4
                    text: modelData.text
                    wrapMode: Text.Wrap
                    style: modelData.item ? T.bodySmall : T.w(T.labelLarge, 700)
                    color: modelData.item ? VT.textDim : VT.amber
                }
            }
        }
    }
    NumberAnimation { id: glide; target: view.contentItem; property: "contentY"; duration: 140; easing.type: Easing.OutCubic }

    Keys.onPressed: (event) => {
        const steps = { [Qt.Key_Down]: 90, [Qt.Key_Up]: -90, [Qt.Key_PageDown]: 300, [Qt.Key_PageUp]: -300 }
        const step = steps[event.key]
        const flick = view.contentItem
        if (step === undefined || !flick || view.height <= 0) return
        const end = Math.max(0, flick.contentHeight - flick.height)
        if (step > 0 && flick.contentY >= end) return      // focus travels on downwards
        event.accepted = true
        if (step < 0 && flick.contentY <= 0) return
        glide.stop()
        glide.to = Math.max(0, Math.min(end, flick.contentY + step))
        glide.start()
    }
}
