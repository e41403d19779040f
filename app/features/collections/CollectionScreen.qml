import QtQuick
import Vantrel

// The page of one collection folder: its cover, title, count, kind chips when it mixes
// series with films, and the grid of its titles.
FocusScope {
    id: screen
    // The page layer that loaded this screen holds the route.
    property QtObject route: parent && parent.parent ? parent.parent.route : null
    readonly property alias model: folder

    CollectionModel {
        id: folder
        folderId: screen.route ? screen.route.id : ""
    }
    Component.onCompleted: folder.start()

    Rectangle { anchors.fill: parent; color: VT.bg }

    NetImage {
        visible: folder.cover !== ""
        width: parent.width
        height: parent.height * 0.6
        url: folder.cover
        decodeWidth: 1280
        fade: true
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: VT.black(0.3) }
                GradientStop { position: 1; color: VT.bg }
            }
        }
    }

    Flickable {
        id: page
        objectName: "folderPage"
        anchors.fill: parent
        contentHeight: body.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 56
            y: 32
            width: parent.width - 112
            spacing: 14

            PillButton {
                objectName: "backButton"
                title: "Back"
                icon: "back"
                autofocus: true
                onActivated: Nav.pop()
            }
            VtText { text: "Collection"; style: T.bold(T.labelMedium); color: VT.coral }
            VtText {
                width: parent.width
                text: screen.route ? screen.route.title : ""
                style: T.bold(T.headlineMedium)
                wrapMode: Text.WordWrap
            }
            VtText {
                visible: folder.description !== ""
                width: Math.min(parent.width, 720)
                text: folder.description
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.WordWrap
                maximumLineCount: 3
            }
            VtText { visible: folder.answered; text: folder.countText; style: T.labelLarge; color: VT.muted }
            Row {
                visible: folder.mixed
                spacing: 10
                Repeater {
                    model: [{ label: "All", value: "all" }, { label: "Movies", value: "movie" }, { label: "Series", value: "series" }]
                    ChipButton {
                        required property var modelData
                        label: modelData.label
                        selected: folder.filter === modelData.value
                        onActivated: folder.filter = modelData.value
                    }
                }
            }
            Item {
                visible: !folder.answered && folder.error === ""
                width: parent.width; height: 120
                Shimmer { anchors.centerIn: parent; width: 48; height: 48; radius: 24 }
            }
            VtText {
                visible: folder.emptyText !== ""
                width: parent.width
                text: folder.emptyText
                style: T.bodyLarge
                color: VT.textDim
                wrapMode: Text.WordWrap
            }
            PosterGrid {
                objectName: "folderGrid"
                visible: folder.shown.count > 0
                width: parent.width
                model: folder.shown
                maxTileWidth: 140
                ratio: 124 / 230
                interactive: false
                height: contentHeight
            }
        }
    }
}
