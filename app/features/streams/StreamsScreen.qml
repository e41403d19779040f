import QtQuick
import Vantrel

// The stream list of one film or episode: the cards for the source used last time and the
// best pick, then the English section and one section per add-on, all in one virtualised
// list. The logic is StreamsModel's; this file only lays it out.
FocusScope {
    id: screen
    // The route this page shows (the page's layer hands it down; tests set it).
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias streams: streamsModel
    readonly property alias list: list

    anchors.fill: parent

    StreamsModel {
        id: streamsModel
        meta: screen.route ? screen.route.meta.json : ({})
        videoId: screen.route ? screen.route.videoId : ""
        episodeLabel: screen.route ? screen.route.episodeLabel : ""
        notice: screen.route ? screen.route.note : ""
        runtime: screen.route ? screen.route.runtime : undefined
        routeSeq: screen.route ? screen.route.seq : -1
    }

    // The page colour, the backdrop at 18 % and a black wash from 75 % to 35 %, drawn as the
    // whole picture under one gradient that folds the rest in (without a picture the gradient
    // alone, opaque): each full-screen translucent layer costs a frame's fill under software GL.
    // The page colour stays under a picture for its transparent parts; under an opaque one the
    // depth test skips it.
    Rectangle { anchors.fill: parent; color: VT.bg; visible: backdrop.status === Image.Ready }
    NetImage {
        id: backdrop
        anchors.fill: parent
        url: streamsModel.backdrop
        decodeWidth: 1280
    }
    Rectangle {
        id: wash
        // The wash w over a picture lets 18 % × (1 − w) of it through and keeps (1 − w) of the
        // page colour's 82 % share; with no picture it is opaque, (1 − w) of the page colour.
        function shade(w) {
            const shown = backdrop.status === Image.Ready
            const alpha = shown ? 1 - 0.18 * (1 - w) : 1
            const dim = (1 - w) * (shown ? 0.82 : 1) / alpha
            return Qt.rgba(VT.bg.r * dim, VT.bg.g * dim, VT.bg.b * dim, alpha)
        }
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: wash.shade(0.75) }
            GradientStop { position: 1; color: wash.shade(0.35) }
        }
    }

    VtListView {
        id: list
        objectName: "streamList"
        anchors.fill: parent
        anchors.leftMargin: 64
        anchors.rightMargin: 64
        clip: true
        focus: true
        spacing: 6
        cacheBuffer: 400
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: streamsModel
        // The header grows as the cards arrive; until the user moves down the list it stays
        // in view from its top.
        property bool pinnedTop: true
        onMovementStarted: pinnedTop = false

        header: Column {
            width: list.width
            onHeightChanged: if (list.pinnedTop) Qt.callLater(list.positionViewAtBeginning)
            spacing: 14
            topPadding: 32
            bottomPadding: 14

            PillButton {
                objectName: "backButton"
                title: "Back"
                icon: "back"
                onActivated: Nav.pop()
            }
            Eyebrow { text: "Choose a source"; color: VT.amber }
            VtText {
                objectName: "titleLine"
                width: parent.width
                text: streamsModel.titleLine
                style: T.bold(T.headlineSmall)
            }
            Rectangle {
                objectName: "noticeBox"
                visible: streamsModel.noticeText !== ""
                width: parent.width
                height: noticeText.implicitHeight + 20
                radius: 12
                color: VT.white(0.05)
                border.width: 1
                border.color: VT.white(0.08)
                VtText {
                    id: noticeText
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: streamsModel.noticeText
                    wrapMode: Text.Wrap
                    style: T.bodyMedium
                    color: streamsModel.noticeIsStatus ? VT.textDim : VT.amber
                }
            }
            VtText {
                objectName: "noAddonsText"
                visible: streamsModel.noAddons
                width: parent.width
                wrapMode: Text.Wrap
                text: "None of your addons provide streams for this title. Install a stream addon in Settings → Addons, or sync your Stremio addons in Settings → Account."
                style: T.bodyMedium
                color: VT.textDim
            }
            StreamCardBox {
                objectName: "lastUsedCard"
                visible: streamsModel.lastUsed.shown === true
                width: parent.width
                card: streamsModel.lastUsed
                heading: "Last used"
                icon: "star"
                onPlay: streamsModel.play(streamsModel.lastUsed.key)
            }
            StreamCardBox {
                objectName: "bestCard"
                visible: streamsModel.best.shown === true
                width: parent.width
                card: streamsModel.best
                heading: "Best pick"
                icon: "play"
                autofocus: true
                onPlay: streamsModel.play(streamsModel.best.key)
            }
        }

        delegate: Loader {
            id: lineItem
            required property int index
            required property string kind
            required property string name
            required property string line
            required property string addonName
            required property var badges
            required property string description
            required property string reason
            required property string key
            required property bool playable
            width: list.width
            sourceComponent: kind === "header" ? headerLine : rowLine

            Component {
                id: headerLine
                StreamSectionHeader { name: lineItem.name; line: lineItem.line }
            }
            Component {
                id: rowLine
                StreamRow {
                    name: lineItem.name
                    addonName: lineItem.addonName
                    badges: lineItem.badges
                    description: lineItem.description
                    reason: lineItem.reason
                    playable: lineItem.playable
                    // Without a best pick the page opens on its first row that plays.
                    autofocus: lineItem.playable && streamsModel.best.playable !== true
                    onPlay: streamsModel.play(lineItem.key)
                    onDownload: streamsModel.download(lineItem.key)
                    onActiveFocusChanged: if (activeFocus) list.pinnedTop = false
                }
            }
        }
        footer: Item { width: 1; height: 40 }
    }
}
