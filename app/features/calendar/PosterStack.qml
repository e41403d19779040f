import QtQuick
import Vantrel

// A day's series posters, overlapping from the left with the first on top; they move apart
// while the day is active or selected. "+n" names the series beyond the four shown.
Item {
    id: root
    property var posters: []
    property string more
    property bool spread: false
    readonly property real posterHeight: Math.max(0, height)
    readonly property real posterWidth: posterHeight * 2 / 3
    readonly property real step: posterWidth * (spread ? 0.78 : 0.38)

    // Pictures alone, with nothing drawn between them, so the scene graph draws a stack (and
    // the stacks of the whole month) in few batches.
    Repeater {
        model: root.posters
        NetImage {
            required property int index
            required property string modelData
            objectName: "stackPoster"
            x: index * root.step
            z: root.posters.length - index
            width: root.posterWidth
            height: root.posterHeight
            url: modelData
            decodeWidth: root.posterWidth
            cornerRadius: 3
            Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
    }
    VtText {
        anchors { right: parent.right; bottom: parent.bottom }
        visible: root.more !== ""
        text: root.more
        style: T.bold(T.labelSmall)
        color: VT.textDim
    }
}
