import QtQuick
import Vantrel

// The Stores page of PC games: one card per store (signed in as whom, its tool, its last
// error, Sign in or Refresh and Sign out), the install folder with its Change, and a line while
// the core downloads a store's tool. Rebuilt from every PC-games state; keeps nothing itself.
FocusScope {
    id: screen
    objectName: "pcStoresScreen"
    readonly property alias model: stores
    readonly property alias dialogs: host
    // The first card's Sign in takes the page's first focus only: once a card's button has
    // been used, the page coming back (after a sign-in) keeps the focus where it was.
    property bool firstFocus: true

    PcStoresModel {
        id: stores
        onSteamRequested: host.show(steamDialog, {})
    }

    Rectangle { anchors.fill: parent; color: VT.bg }

    Flickable {
        id: page
        anchors.fill: parent
        contentHeight: column.implicitHeight + 80
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        focus: true
        Column {
            id: column
            x: 56
            y: 40
            width: page.width - 112
            spacing: 14
            PillButton {
                objectName: "storesBack"
                title: "Back"
                icon: "back"
                onActivated: Nav.pop()
            }
            Eyebrow { text: "PC Games"; color: VT.coral }
            VtText { text: "Stores"; style: T.bold(T.displaySmall) }
            VtText {
                width: parent.width
                text: "Sign in to the stores you buy games from. Their games show together in PC Games."
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.Wrap
            }
            FocusScope {
                id: cards
                objectName: "storeCards"
                width: parent.width
                height: flow.implicitHeight
                Flow {
                    id: flow
                    width: parent.width
                    spacing: 16
                    Repeater {
                        // By count: a new state updates the cards in place, so the focus stays
                        // on the button it was on.
                        model: stores.stores.length
                        PcStoreCard {
                            required property int index
                            store: stores.stores[index] || ({})
                            first: index === 0 && screen.firstFocus
                            onAct: (key) => {
                                screen.firstFocus = false
                                stores.act(store.id, key)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 10 }
            VtText { text: "Install folder"; style: T.bold(T.titleMedium) }
            VtText {
                width: parent.width
                text: "New games install here unless you pick another folder when installing."
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.Wrap
            }
            // The button follows the folder's text, so that Down from the cards reaches it.
            Row {
                width: parent.width
                spacing: 16
                VtText {
                    id: folderText
                    objectName: "installFolder"
                    width: Math.min(implicitWidth, parent.width - change.width - 16)
                    anchors.verticalCenter: parent.verticalCenter
                    text: stores.installDir
                    style: T.bodyMedium
                    color: VT.textDim
                    wrapMode: Text.WrapAnywhere
                }
                PillButton {
                    id: change
                    objectName: "installFolderChange"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Change"
                    icon: "folderOpen"
                    onActivated: stores.pickFolder()
                }
            }
            VtText {
                objectName: "toolLine"
                visible: stores.toolLine !== ""
                width: parent.width
                text: stores.toolLine
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.Wrap
            }
        }
    }

    Component { id: steamDialog; SteamLoginDialog {} }

    // Back closes the Steam dialog first.
    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
