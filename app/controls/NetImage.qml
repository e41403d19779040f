import QtQuick
import Vantrel

// A picture fetched through the core's image cache. It decodes at decodeWidth times the
// screen's pixel ratio and the interface scale, the size it is finally drawn at; fades in
// when the picture arrives later, shows the placeholder while there is nothing to show, and
// tries the fallback address when the first is empty or fails.
Item {
    id: root
    property string url
    property string fallback
    property int fit: Image.PreserveAspectCrop
    property int horizontalAlignment: Image.AlignHCenter
    property int verticalAlignment: Image.AlignVCenter
    property real decodeWidth: 0
    property bool fade: false
    property bool smooth: true
    property Component placeholder: null
    // Rounds the picture's corners to this radius (the picture is cut to the item's ratio).
    property real cornerRadius: 0
    // Paints the screensaver's bottom shade into the picture (cut to the item's ratio).
    property bool bottomShade: false

    readonly property bool fallbackUsable: fallback !== "" && fallback !== url
    // 0: the address (or the fallback when it is empty), 1: the fallback after a failure,
    // 2: nothing left to try.
    property int stage: 0
    readonly property string shownUrl: stage === 0 ? (url !== "" ? url : (fallbackUsable ? fallback : ""))
                                     : stage === 1 ? fallback : ""
    readonly property alias status: picture.status
    property bool arrivedLater: false

    onUrlChanged: { stage = 0; arrivedLater = false }
    onFallbackChanged: { stage = 0; arrivedLater = false }

    Image {
        id: picture
        anchors.fill: parent
        asynchronous: true
        source: root.bottomShade && root.width > 0 && root.height > 0
                ? CoreImages.shadedSource(root.shownUrl, root.width / root.height)
                : root.cornerRadius > 0 && root.width > 0 && root.height > 0
                ? CoreImages.source(root.shownUrl, root.width / root.height, root.cornerRadius / root.width)
                : CoreImages.source(root.shownUrl)
        sourceSize: root.decodeWidth > 0
                    ? Qt.size(Math.round(root.decodeWidth * Screen.devicePixelRatio * Shell.canvasScale), 0)
                    : undefined
        fillMode: root.fit
        horizontalAlignment: root.horizontalAlignment
        verticalAlignment: root.verticalAlignment
        smooth: root.smooth
        antialiasing: false
        opacity: root.fade && root.arrivedLater ? (status === Image.Ready ? 1 : 0) : 1
        Behavior on opacity {
            enabled: root.fade
            NumberAnimation { duration: 220; easing.type: Easing.OutQuad }
        }
        onStatusChanged: {
            if (status === Image.Loading) root.arrivedLater = true
            else if (status === Image.Error)
                root.stage = root.stage === 0 && root.url !== "" && root.fallbackUsable ? 1 : 2
        }
    }

    Loader {
        anchors.fill: parent
        active: root.placeholder !== null && picture.status !== Image.Ready
                && !(root.fade && root.arrivedLater && picture.status === Image.Loading)
        sourceComponent: root.placeholder
    }
}
