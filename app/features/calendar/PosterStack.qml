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

    Repeater {
        model: root.posters
        Rectangle {
            required property int index
            required property string modelData
            x: index * root.step
            z: root.posters.length - index
            width: root.posterWidth
            height: root.posterHeight
            radius: 4
            color: VT.raised
            border.width: 1
            border.color: VT.black(0.5)
            Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            NetImage {
                objectName: "stackPoster"
                anchors.fill: parent
                anchors.margins: 1
                url: parent.modelData
                decodeWidth: root.posterWidth
                cornerRadius: 3
            }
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
