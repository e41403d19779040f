import QtQuick
import QtQuick.Controls
import Vantrel

// The profile button's tooltip, shown while shown holds and after its delay.
ToolTip {
    id: tooltip
    objectName: "tooltip"
    property bool shown: false
    visible: shown
    delay: 500
    // Pop-ups are drawn over the window, outside the canvas: scale this one like the rest.
    scale: Shell.canvasScale
    transformOrigin: Popup.TopLeft
    padding: 8
    horizontalPadding: 12
    contentItem: VtText { text: tooltip.text; style: T.labelMedium }
    background: Rectangle { radius: 8; color: VT.raised; border.color: VT.white(0.09) }
}
