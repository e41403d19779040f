import QtQuick
import Vantrel

// The interface scale: its children are laid out on a canvas of about 1280 x 720 (wider or
// taller at other shapes, smaller at a larger "uiZoom") and drawn scaled to fill this item,
// clipped to it. The scale is published as Shell.canvasScale for the pictures' decode size.
Item {
    id: layer

    default property alias content: canvas.data
    readonly property real s: {
        AppState.playerSettings
        return Shell.uiScale(width, height, AppState.settingReal("uiZoom", 1.0))
    }

    Binding { target: Shell; property: "canvasScale"; value: layer.s }

    Item {
        id: canvas
        width: layer.width / layer.s
        height: layer.height / layer.s
        clip: true
        transform: Scale { xScale: layer.s; yScale: layer.s }
    }
}
