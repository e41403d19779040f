import QtQuick
import Vantrel

// The debrid page: how many services are connected, one panel per service (kept by its id,
// so events update them in place) and where the keys stay.
FocusScope {
    id: page
    objectName: "debridSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property DebridSettingsModel model: DebridSettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            spacing: 12
            VtText {
                width: Math.min(parent.width, 760)
                text: "Connect your debrid services here once and Vantrel plays torrent sources from every addon through them. Addons don't need a debrid key of their own: a plain Torrentio, Comet or MediaFusion works."
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 8
                StatusDot { on: model.connectedCount > 0; anchors.verticalCenter: parent.verticalCenter }
                VtText { objectName: "debridCount"; text: model.countLine; style: T.semi(T.bodyMedium) }
            }
        }
        Repeater {
            model: page.model.panels
            delegate: DebridPanel {
                required property var modelData
                width: column.width
                panel: modelData
            }
        }
        VtText {
            width: parent.width
            text: model.note
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }
}
