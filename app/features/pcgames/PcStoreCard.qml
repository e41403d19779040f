import QtQuick
import Vantrel

// One store on the Stores page: its dot and name, whether and as whom it is signed in, its
// note, its last error, and the buttons that fit its state. The store's texts are plain text.
Rectangle {
    id: card
    property var store: ({})
    // The first card's Sign in takes the page's first focus.
    property bool first: false
    signal act(string key)
    objectName: "storeCard_" + (store.id || "")

    width: 360
    height: body.implicitHeight + 40
    radius: 18
    color: VT.surface
    border.width: store.signedIn ? 2 : 1
    border.color: store.signedIn ? VT.good : VT.white(0.08)

    Column {
        id: body
        x: 20
        y: 20
        width: card.width - 40
        spacing: 8
        Row {
            spacing: 10
            Rectangle {
                width: 12; height: 12; radius: 6
                anchors.verticalCenter: parent.verticalCenter
                color: card.store.dot || "#9E9E9E"
                // Epic's and Steam's colours are near the card's own: a light rim shows the dot.
                border.width: 1
                border.color: VT.white(0.45)
            }
            VtText { text: card.store.name || ""; style: T.bold(T.titleMedium) }
        }
        VtText {
            objectName: "storeStatus"
            text: card.store.status || ""
            style: T.semi(T.bodyMedium)
            color: card.store.signedIn ? VT.good : VT.muted
        }
        VtText {
            width: parent.width
            text: card.store.note || ""
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
        VtText {
            objectName: "storeError"
            visible: !!card.store.error
            width: parent.width
            text: card.store.error || ""
            style: T.bodySmall
            color: VT.coral
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item { width: 1; height: 4 }
        // Kept by place: after a sign-in the focus is on the card's new Refresh, after a sign
        // out on its Sign in.
        PcButtonRow {
            buttons: card.store.buttons || []
            autofocusFirst: card.first && !card.store.signedIn
            onAct: (key) => card.act(key)
        }
    }
}
