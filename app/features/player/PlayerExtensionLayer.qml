import QtQuick
import Vantrel

// The controls other features add beside the player screen (PlayerExtensions.controls), made
// once in the order registered, each over the whole screen and bound to whichever of the
// layer's four properties it declares.
Item {
    id: layer
    property PlaybackSession session: null
    property Item dialogs: null
    property Item focusNode: null
    property QtObject route: null
    anchors.fill: parent

    function bind(control, name) {
        if (name in control) control[name] = Qt.binding(function() { return layer[name] })
    }

    Component.onCompleted: {
        const controls = PlayerExtensions.controls
        for (let i = 0; i < controls.length; ++i) {
            const component = Qt.createComponent(controls[i])
            const control = component.status === Component.Ready ? component.createObject(layer) : null
            if (!control) {
                console.warn("player: " + component.errorString())
                continue
            }
            for (const name of ["session", "dialogs", "focusNode", "route"])
                bind(control, name)
        }
    }
}
