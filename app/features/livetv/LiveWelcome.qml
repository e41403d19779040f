import QtQuick
import Vantrel

// What the live tab shows while there is no source: what live TV is, and the add-source form.
Flickable {
    id: root
    objectName: "liveWelcome"
    contentHeight: column.implicitHeight + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: Math.max(56, (root.width - width) / 2)
        y: 24
        width: Math.min(720, root.width - 112)
        spacing: 12
        VtText {
            text: "LIVE TV"
            style: T.bold(T.labelMedium)
            color: VT.amber
        }
        VtText {
            text: "Watch TV channels"
            style: T.extra(T.headlineMedium)
        }
        VtText {
            width: parent.width
            wrapMode: Text.Wrap
            color: VT.textDim
            text: "Add an IPTV playlist (an M3U link) or an Xtream Codes login from your TV provider. Vantrel shows its channels with a TV guide, favorites, and catch-up of programmes that already aired when the provider offers it. Logins stay on this PC."
        }
        AddSourceForm {
            width: parent.width
            autofocusFirst: true
        }
    }
}
