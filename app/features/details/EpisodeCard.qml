import QtQuick
import Vantrel

// One episode of the title page: a 16:9 picture with its label, air-date chip, watched mark
// and progress line, then its title, air text and story.
FocusScope {
    id: root
    property var episode: ({})
    signal open()

    implicitWidth: 244
    implicitHeight: 236

    FocusSurface {
        id: surface
        objectName: "episodeCard"
        width: 244
        height: 137
        radius: 12
        focusedScale: 1.04
        ringColor: VT.white(0.7)
        ringWidth: 2
        onActivated: root.open()

        SpoilerBlur {
            anchors.fill: parent
            url: root.episode.picture || ""
            fallback: root.episode.fallback || ""
            blurred: root.episode.blurred === true
            decodeWidth: 244
        }
        Rectangle { anchors.fill: parent; visible: root.episode.upcoming === true; color: VT.black(0.45) }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.55; color: "transparent" }
                GradientStop { position: 1; color: VT.black(0.75) }
            }
        }
        VtText {
            x: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            text: root.episode.label || ""
            style: T.bold(T.labelMedium)
        }
        Rectangle {
            visible: root.episode.upcoming === true
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: airs.implicitWidth + 14
            height: airs.implicitHeight + 6
            radius: 8
            color: VT.black(0.6)
            VtText { id: airs; anchors.centerIn: parent; text: root.episode.airsChip || ""; style: T.semi(T.labelSmall); color: VT.amber }
        }
        Rectangle {
            visible: root.episode.watched === true
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 24
            height: 24
            radius: 12
            color: VT.good
            VtIcon { anchors.centerIn: parent; name: "check"; size: 14; color: "white" }
        }
        ProgressLine {
            visible: root.episode.fraction > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 4
            value: Math.max(0, root.episode.fraction || 0)
        }
    }
    Column {
        anchors.top: surface.bottom
        anchors.topMargin: 8
        width: 244
        spacing: 2
        VtText { width: parent.width; text: root.episode.title || ""; style: T.semi(T.bodySmall) }
        VtText {
            visible: text !== ""
            width: parent.width
            text: root.episode.airsIn || ""
            style: T.labelSmall
            color: VT.amber
        }
        VtText {
            visible: text !== ""
            width: parent.width
            text: root.episode.overview || ""
            style: T.labelSmall
            color: VT.muted
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
    }
}
