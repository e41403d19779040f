import QtQuick
import Vantrel

// The frame of the emulator options and cheats pages: Back (pops the page's own route while
// it is on top), the title over the subtitle, a spinner while a command runs, the error under
// the header, then the content, scrolling.
FocusScope {
    id: page
    property QtObject route: null
    property string title
    property string subtitle
    property string error
    property bool busy: false
    default property alias content: column.data
    readonly property alias column: column

    Rectangle { anchors.fill: parent; color: VT.trueBlackOn ? "black" : "#07080F" }

    Row {
        id: header
        x: 48
        y: 28
        width: page.width - 96
        spacing: 16
        PillButton {
            id: back
            objectName: "pageBack"
            anchors.verticalCenter: parent.verticalCenter
            title: "Back"
            icon: "back"
            autofocus: true
            onActivated: if (page.route && Nav.top === page.route) Nav.pop()
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - back.width - 60
            VtText { objectName: "pageTitle"; width: parent.width; text: page.title; style: T.w(T.headlineSmall, 800); elide: Text.ElideRight; maximumLineCount: 1 }
            VtText { objectName: "pageSubtitle"; visible: text !== ""; width: parent.width; text: page.subtitle; style: T.bodyMedium; color: VT.textDim; elide: Text.ElideRight; maximumLineCount: 1 }
        }
        VtIcon {
            objectName: "pageBusy"
            visible: page.busy
            anchors.verticalCenter: parent.verticalCenter
            name: "refresh"
            size: 20
            color: VT.textDim
            RotationAnimation on rotation { running: page.busy; from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
        }
    }
    VtText {
        id: errorText
        objectName: "pageError"
        visible: page.error !== ""
        x: 48
        anchors.top: header.bottom
        anchors.topMargin: 12
        width: page.width - 96
        text: page.error
        style: T.bodyMedium
        color: VT.amber
        wrapMode: Text.WordWrap
    }
    Flickable {
        id: scroller
        objectName: "pageContent"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; top: errorText.visible ? errorText.bottom : header.bottom; topMargin: 16 }
        leftMargin: 48
        rightMargin: 48
        contentWidth: width - 96
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The focus keeps the next row or two in view, so the arrows find them.
        readonly property real keepInViewMargin: 120
        Column {
            id: column
            width: Math.min(980, scroller.width - 96)
            spacing: 12
        }
    }
}
