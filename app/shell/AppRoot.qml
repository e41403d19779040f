import QtQuick
import Vantrel

// The root page view: one full-size layer per route of the stack, each in its own focus
// scope. Every layer stays alive; only the top one is shown and may take the focus.
FocusScope {
    id: root
    property Item topPage: null
    property Item pipPage: null
    // Where the window-wide dialogs go (the folder picker, controls/pick_folder.h).
    readonly property bool dialogLayer: true

    Component.onCompleted: {
        Shell.rootNode = root
        root.forceActiveFocus()
    }
    Component.onDestruction: if (Shell.rootNode === root) Shell.rootNode = null

    // Keys: the input router (input/remote_input.h) takes Escape and the arrows that no
    // control took before they reach here.

    // The screensaver: its host around the pages, its layer over everything of the root. It
    // stays away under a player or a live channel and while a mini player is open.
    Binding {
        target: AmbientController
        property: "allowed"
        value: AmbientController.allowedOver(Nav.top ? Nav.top.kind : RouteKind.main,
                                             Nav.pip !== null, Nav.livePip !== null)
    }
    AmbientHost {
        anchors.fill: parent
        layerParent: root

        Rectangle {
            anchors.fill: parent
            color: VT.bg
        }

        // "--pick-episode": the picker, and the episode dialog after it, over whatever page shows.
        TitleDialogs { id: startDialogs; anchors.fill: parent; z: 1 }
        Connections {
            target: Startup
            function onEpisodePickRequested(series) { startDialogs.pickAndShow(series) }
        }

        Repeater {
            model: PageStackModel {}

            delegate: FocusScope {
                id: page

                required property QtObject route
                required property int seq
                required property int kind
                readonly property bool isTop: route === Nav.top
                // The player in the picture-in-picture slot: its screen draws the corner over
                // the top page and lets everything else through.
                readonly property bool isPip: route !== null && route === Nav.pip
                property bool focusBoundary: true
                // The arrows cross between the top page and the corner at their edges.
                readonly property Item focusAnnex: isTop ? root.pipPage : isPip ? root.topPage : null

                anchors.fill: parent
                visible: isTop || isPip
                enabled: isTop || isPip
                focus: isTop

                Component.onCompleted: {
                    Shell.registerPage(seq, page)
                    noteRole()
                }
                Component.onDestruction: {
                    if (root.topPage === page) root.topPage = null
                    if (root.pipPage === page) root.pipPage = null
                }
                onIsTopChanged: noteRole()
                onIsPipChanged: noteRole()
                function noteRole() {
                    if (isTop) root.topPage = page
                    else if (root.topPage === page) root.topPage = null
                    if (isPip) root.pipPage = page
                    else if (root.pipPage === page) root.pipPage = null
                }

                Loader {
                    anchors.fill: parent
                    focus: true
                    source: Screens.url(page.kind)
                }
            }
        }
    }

    // The hover preview's card, over the pages and below the overlays.
    PreviewLayer { anchors.fill: parent; z: 900 }
}
