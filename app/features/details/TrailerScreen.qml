import QtQuick
import Vantrel

// A title's trailer full screen over everything: a web view of the video site's embed page
// below a bar with Close, the name and "Open on YouTube". Back closes it.
FocusScope {
    id: page
    property alias trailerId: trailer.trailerId
    property alias name: trailer.name
    // The view: an item with `url` that emits finished(ok); the web view unless a test gives
    // its own.
    property Component viewComponent: null
    readonly property alias model: trailer
    property bool focusBoundary: true
    readonly property bool modalLayer: true

    anchors.fill: parent
    z: 1500
    opacity: 0
    Component.onCompleted: {
        AmbientController.holdOff(page) // no screensaver over a playing trailer
        Shell.addPopup(popup)
        opacity = 1
        closeButton.forceActiveFocus()
    }
    Component.onDestruction: Shell.removePopup(popup)
    Behavior on opacity { NumberAnimation { duration: 200 } }

    readonly property QtObject popup: QtObject {
        function close() { page.close() }
    }
    function close() {
        Shell.removePopup(popup)
        page.destroy()
    }

    TrailerModel { id: trailer }

    Rectangle { anchors.fill: parent; color: "black"; MouseArea { anchors.fill: parent } }

    Loader {
        id: view
        objectName: "trailerView"
        anchors.fill: parent
        anchors.topMargin: bar.height
        active: trailer.embedUrl !== "" && trailer.error === ""
        visible: trailer.ready
        Component.onCompleted: {
            if (page.viewComponent) sourceComponent = page.viewComponent
            else source = "TrailerWebView.qml"
        }
        onLoaded: item.url = trailer.embedUrl
        onStatusChanged: if (status === Loader.Error) trailer.loaded(false)
        Connections {
            target: view.item
            ignoreUnknownSignals: true
            function onFinished(ok) { trailer.loaded(ok) }
            function onViewFailed() { trailer.viewFailed() }
        }
    }

    Item {
        objectName: "trailerSpinner"
        anchors.centerIn: parent
        visible: !trailer.ready && trailer.error === ""
        width: 40
        height: 40
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 3
            border.color: VT.white(0.5)
        }
        Rectangle { width: 10; height: 10; radius: 5; color: VT.coral; x: 15; y: -3 }
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: parent.visible }
    }
    VtText {
        objectName: "trailerError"
        anchors.centerIn: parent
        visible: trailer.error !== ""
        text: trailer.error
        style: T.bodyLarge
        color: VT.textDim
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 72
        color: VT.black(0.85)
        Row {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            width: parent.width - 48
            PillButton { id: closeButton; objectName: "closeButton"; title: "Close"; icon: "close"; onActivated: page.close() }
            VtText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - closeButton.width - openButton.width - 32
                text: trailer.heading
                style: T.bold(T.titleMedium)
                maximumLineCount: 1
            }
            PillButton { id: openButton; objectName: "openButton"; title: "Open on YouTube"; icon: "chevronRight"; onActivated: trailer.openOnSite() }
        }
    }
}
