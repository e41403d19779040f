import QtQuick
import QtQuick.Controls
import Vantrel

// The web sign-in of one store: the store's own page in the embedded view, a header with Back,
// the store's name, "Signing in…" while the code is exchanged, and the last error. A spinner
// shows until the page has loaded; after a failure before that, only Back leads on.
FocusScope {
    id: screen
    objectName: "pcLoginScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: login

    PcLoginModel {
        id: login
        store: screen.route && screen.route.store !== undefined ? screen.route.store : ""
        holder: webHolder
        Component.onCompleted: login.start()
    }

    Rectangle { anchors.fill: parent; color: VT.bg }

    Item {
        id: header
        x: 32
        y: 20
        width: parent.width - 64
        height: back.height
        Row {
            id: left
            spacing: 16
            anchors.verticalCenter: parent.verticalCenter
            PillButton {
                id: back
                objectName: "loginBack"
                autofocus: true
                focus: true
                title: "Back"
                icon: "back"
                onActivated: Nav.pop()
            }
            VtText {
                objectName: "loginTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: login.title
                style: T.bold(T.titleLarge)
            }
            VtText {
                objectName: "loginExchanging"
                visible: login.exchanging
                anchors.verticalCenter: parent.verticalCenter
                text: "Signing in…"
                style: T.bodyMedium
                color: VT.textDim
            }
        }
        VtText {
            objectName: "loginError"
            visible: login.error !== ""
            anchors { left: left.right; leftMargin: 20; right: parent.right; verticalCenter: parent.verticalCenter }
            text: login.error
            style: T.bodyMedium
            color: VT.coral
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    // The view is made inside this and fills it; it shows once the page has loaded.
    Item {
        id: webHolder
        objectName: "loginWeb"
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 16; bottom: parent.bottom }
        visible: login.ready
    }
    // The indicator shows once the page has taken a moment: a fast page never flashes it, and
    // its frames (the whole window again each time on a software renderer) no longer slow the
    // page's own load and drawing.
    BusyIndicator {
        id: loading
        objectName: "loginLoading"
        anchors.centerIn: webHolder
        property bool due: false
        visible: due && !login.ready && login.error === ""
        running: visible
        Timer { interval: 400; running: true; onTriggered: loading.due = true }
    }
}
