import QtQuick
import Vantrel

// A drawn pad button: A, B, X, Y in their colours, the bumpers as two key caps, or menu.
Item {
    id: glyph
    property string name
    readonly property var colours: ({ a: "#6CC644", b: "#E5484D", x: "#3E8EDE", y: "#F2B51B" })
    implicitWidth: name === "bumpers" ? caps.implicitWidth : 24
    implicitHeight: 24

    Rectangle {
        visible: glyph.name !== "bumpers"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: glyph.colours[glyph.name] || VT.textDim
        VtText {
            visible: glyph.name !== "menu"
            anchors.centerIn: parent
            text: glyph.name.toUpperCase()
            style: T.bold(T.labelMedium)
            color: glyph.colours[glyph.name] || VT.text
        }
        VtIcon { visible: glyph.name === "menu"; anchors.centerIn: parent; name: "grid"; size: 14; color: VT.textDim }
    }
    Row {
        id: caps
        visible: glyph.name === "bumpers"
        spacing: 4
        Repeater {
            model: ["LB", "RB"]
            Rectangle {
                required property string modelData
                width: 30; height: 22; radius: 6
                color: VT.white(0.1)
                VtText { anchors.centerIn: parent; text: parent.modelData; style: T.bold(T.labelSmall) }
            }
        }
    }
}
