import QtQuick
import Vantrel

// The slideshow: on black, the slide's backdrop in its pan and zoom, a shade towards the
// bottom, and the logo (or the title) with the genres near the bottom-left corner. One
// animation runs the slide's time; every level comes from the model at that time.
Item {
    id: root
    property alias slides: show.slides
    readonly property alias model: show
    property real t: 0

    clip: true

    AmbientSlideshowModel {
        id: show
        onSlideChanged: clock.restart()
        Component.onCompleted: start()
    }
    NumberAnimation {
        id: clock
        target: root
        property: "t"
        from: 0
        to: show.slideMs
        duration: show.slideMs
    }

    // Black under the backdrop's fades; while the backdrop covers the screen it is not drawn
    // (a software rasteriser fills every pixel of every layer, hidden or not).
    readonly property real backdropLevel: show.backdropAt(root.t)
    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: !show.ready || root.backdropLevel < 1 || backdrop.status !== Image.Ready
    }

    Item {
        anchors.fill: parent
        visible: show.ready
        opacity: root.backdropLevel

        NetImage {
            id: backdrop
            objectName: "ambientBackdrop"
            width: parent.width
            height: parent.height
            x: show.xAt(root.t) * parent.width
            y: show.yAt(root.t) * parent.height
            scale: show.scaleAt(root.t)
            url: show.backdropUrl
            // Decoded at the size it is drawn (NetImage scales this by the interface scale).
            decodeWidth: root.width
            // The shade towards the bottom, painted into the picture once a slide: as a layer
            // of its own it would blend over half the screen every frame.
            bottomShade: true
        }
    }

    Column {
        id: block
        objectName: "ambientTitleBlock"
        visible: show.ready
        x: 72
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        width: Math.min(parent.width * 0.5, 760)
        spacing: 14

        Item {
            width: parent.width
            height: logo.visible ? 120 : name.height
            opacity: show.titleAt(root.t)
            transform: Translate { y: (1 - show.titleAt(root.t)) * 24 }
            NetImage {
                id: logo
                objectName: "ambientLogo"
                visible: show.logoUrl !== "" && status !== Image.Error
                width: 380
                height: 120
                url: show.logoUrl
                fit: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                verticalAlignment: Image.AlignBottom
                decodeWidth: 380
            }
            VtText {
                id: name
                objectName: "ambientTitle"
                visible: !logo.visible
                width: parent.width
                text: show.title
                textFormat: Text.PlainText
                style: T.bold(T.displaySmall)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
            }
        }
        VtText {
            objectName: "ambientGenres"
            visible: show.genres !== ""
            width: parent.width
            text: show.genres
            textFormat: Text.PlainText
            style: T.titleMedium
            color: VT.white(0.8)
            maximumLineCount: 1
            opacity: show.genresAt(root.t)
            transform: Translate { y: (1 - show.genresAt(root.t)) * 18 }
        }
    }
}
