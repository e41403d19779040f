import QtQuick
import Vantrel

// The page of one film or series: backdrop, heading, pills, story and cast, the action row
// (or the kids notice), and for a series its seasons and episode cards in one virtualised
// grid. DetailsModel holds the logic; the dialogs and the trailer page open over the page.
FocusScope {
    id: screen
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    // The trailer page's web view; screen tests put a stand-in here.
    property Component trailerView: null
    readonly property alias details: details
    readonly property alias dialogs: dialogs
    readonly property alias grid: grid

    anchors.fill: parent

    DetailsModel {
        id: details
        type: screen.route ? screen.route.type : ""
        titleId: screen.route ? screen.route.id : ""
        preview: screen.route && screen.route.preview ? screen.route.preview.json : ({})
        routeSeq: screen.route ? screen.route.seq : -1
        progress: AppState.progress
        library: AppState.library
        autoplay: AppState.playerSettings, AppState.settingBool("autoplay", true)
        hideSpoilers: AppState.playerSettings, AppState.settingBool("hideSpoilers", false)
        onTrailerRequested: (trailerId, name) => screen.showTrailer(trailerId, name)
        onEpisodeRequested: (item, video, runtime) => dialogs.showEpisode(item, video, false, runtime)
    }

    // Back while Play finds a source stops it; the page and its focus stay.
    CouchKeys.back.onActivated: CouchKeys.back.accepted = details.stopPlay()

    function showTrailer(trailerId, name) {
        var props = { trailerId: trailerId, name: name }
        if (screen.trailerView) props.viewComponent = screen.trailerView
        return trailerPage.createObject(Shell.rootNode ? Shell.rootNode : screen, props)
    }
    Component { id: trailerPage; TrailerScreen {} }

    Rectangle { anchors.fill: parent; color: VT.bg }
    NetImage {
        anchors.fill: parent
        url: details.backdrop
        decodeWidth: 1280
        fade: true
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.bg }
            GradientStop { position: 0.45; color: Qt.rgba(VT.bg.r, VT.bg.g, VT.bg.b, 0.78) }
            GradientStop { position: 1; color: Qt.rgba(VT.bg.r, VT.bg.g, VT.bg.b, 0.15) }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.45; color: "transparent" }
            GradientStop { position: 1; color: VT.bg }
        }
    }

    VtGridView {
        id: grid
        objectName: "episodeGrid"
        anchors.fill: parent
        anchors.leftMargin: 64
        anchors.rightMargin: 40
        clip: true
        focus: true
        cellWidth: 264
        cellHeight: 250
        cacheBuffer: 500
        boundsBehavior: Flickable.StopAtBounds
        model: details.episodeList
        // The header grows as the title loads; until the user moves down it stays in view
        // from its top.
        property bool pinnedTop: true
        onMovementStarted: pinnedTop = false

        header: Column {
            width: grid.width
            onHeightChanged: if (grid.pinnedTop) Qt.callLater(grid.positionViewAtBeginning)
            spacing: 16
            topPadding: 32
            bottomPadding: 20

            PillButton { objectName: "backButton"; title: "Back"; icon: "back"; onActivated: Nav.pop() }

            Item {
                width: Math.min(parent.width, 640)
                height: details.logoUrl !== "" ? 110 : headingText.implicitHeight
                NetImage {
                    id: logo
                    visible: details.logoUrl !== ""
                    width: 360
                    height: 110
                    url: details.logoUrl
                    fit: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    decodeWidth: 360
                    placeholder: Component {
                        VtText { text: details.heading; style: T.extra(T.headlineMedium); verticalAlignment: Text.AlignBottom }
                    }
                }
                VtText {
                    id: headingText
                    objectName: "heading"
                    visible: details.logoUrl === ""
                    width: parent.width
                    text: details.heading
                    style: T.extra(T.displaySmall)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                }
            }

            Flow {
                objectName: "pills"
                width: Math.min(parent.width, 720)
                spacing: 8
                Repeater {
                    model: details.pillList
                    Loader {
                        id: pill
                        required property var entry
                        readonly property var modelData: entry
                        sourceComponent: modelData.kind === "imdb" ? imdbPill
                                       : modelData.kind === "rating" ? ratingPill : metaPill
                        Component { id: imdbPill; RatingBadge { rating: pill.modelData.value } }
                        Component {
                            id: ratingPill
                            Rectangle {
                                width: ratingRow.implicitWidth + 16
                                height: ratingRow.implicitHeight + 4
                                radius: 6
                                color: VT.white(0.06)
                                Row {
                                    id: ratingRow
                                    anchors.centerIn: parent
                                    spacing: 5
                                    VtText { text: pill.modelData.label; style: T.labelMedium; color: VT.muted }
                                    VtText { text: pill.modelData.value; style: T.bold(T.labelMedium) }
                                }
                            }
                        }
                        Component { id: metaPill; MetaPill { text: pill.modelData.text } }
                    }
                }
            }
            VtText {
                visible: text !== ""
                width: Math.min(parent.width, 720)
                text: details.genresLine
                style: T.labelLarge
                color: VT.textDim
            }
            TextEdit {
                visible: text !== ""
                width: Math.min(parent.width, 720)
                text: details.description
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                font: T.bodyMedium
                color: VT.textDim
                height: Math.min(implicitHeight, 5 * T.lineHeight(T.bodyMedium) * font.pixelSize + 4)
                clip: true
                activeFocusOnTab: false
            }
            VtText {
                visible: text !== ""
                width: Math.min(parent.width, 720)
                text: details.castLine
                style: T.bodySmall
                color: VT.muted
            }

            VtText {
                objectName: "kidsNotice"
                visible: details.kidsBlocked
                width: Math.min(parent.width, 720)
                wrapMode: Text.Wrap
                text: "This title isn't rated for kids, so it can't be played on this profile."
                style: T.bodyLarge
                color: VT.amber
            }
            Row {
                objectName: "actions"
                visible: !details.kidsBlocked
                spacing: 12
                PillButton {
                    objectName: "mainButton"
                    primary: true
                    autofocus: true
                    icon: "play"
                    title: details.mainLabel
                    enabled: details.mainEnabled
                    onActivated: details.playMain()
                }
                PillButton {
                    objectName: "sourcesButton"
                    visible: details.showSources
                    icon: "sliders"
                    title: "Sources"
                    onActivated: details.openSources()
                }
                PillButton {
                    objectName: "trailerButton"
                    visible: details.showTrailer
                    icon: "tv"
                    title: "Trailer"
                    onActivated: details.openTrailer()
                }
                PillButton {
                    objectName: "libraryButton"
                    icon: details.inLibrary ? "check" : "plus"
                    title: details.inLibrary ? "In library" : "Add to library"
                    onActivated: details.toggleLibrary()
                }
            }

            VtText {
                objectName: "backToCancel"
                visible: details.busy
                text: "Back to cancel"
                style: T.labelLarge
                color: VT.muted
            }

            VtText {
                visible: details.episodeSection === "loading"
                text: "Loading episodes…"
                style: T.bodyMedium
                color: VT.muted
            }
            Flow {
                objectName: "seasonChips"
                visible: details.seasons.length > 0 && details.episodeSection === "episodes"
                width: parent.width
                spacing: 10
                Repeater {
                    model: details.seasonList
                    ChipButton {
                        required property var entry
                        readonly property var modelData: entry
                        label: modelData.label
                        selected: modelData.selected
                        onActivated: details.selectSeason(modelData.season)
                    }
                }
            }
        }

        delegate: EpisodeCard {
            required property var entry
            episode: entry
            onOpen: details.openEpisode(entry.id)
            onActiveFocusChanged: if (activeFocus) grid.pinnedTop = false
        }
        footer: Item { width: 1; height: 40 }
    }

    // The title's rating and advisories once it has loaded, over the backdrop's free corner.
    Loader {
        id: warnings
        objectName: "titleWarnings"
        anchors { top: parent.top; topMargin: 100; right: parent.right; rightMargin: 40 }
        active: !details.loading && (AppState.playerSettings, AppState.settingBool("contentWarnings", true))
        sourceComponent: ContentWarnings { meta: details.item }
    }

    TitleDialogs { id: dialogs; anchors.fill: parent }
}
