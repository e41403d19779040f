import QtQuick
import QtQuick.Controls
import Vantrel

// The web sign-in of one store: the store's own page in the embedded view, a header with Back,
// the store's name, "Signing in…" while the code is exchanged, and the last error. A spinner
// shows until the page has loaded; a page that never opened says why in the page's place, with
// only Back to lead on. In the page the arrows move between its fields, links and buttons (the
// ring shows where), OK activates, a field opens the on-screen keyboard, and Up from the top
// returns to Back.
FocusScope {
    id: screen
    objectName: "pcLoginScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: login
    readonly property alias dialogs: host

    PcLoginModel {
        id: login
        store: screen.route && screen.route.store !== undefined ? screen.route.store : ""
        holder: webHolder
        Component.onCompleted: login.start()
        // The page takes the focus once it shows, unless the user went elsewhere meanwhile.
        onReadyChanged: if (ready && back.activeFocus) login.focusPage()
    }
    Connections {
        target: login.page
        function onKeyboardRequested() {
            host.show(keyboard, { box: login.page.field }, function() { login.page.field.release() })
        }
        function onLeft(direction) { if (direction === FocusNav.Up) back.forceActiveFocus() }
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
            visible: login.error !== "" && login.ready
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
        // While the pad is in use its hints take the bottom band, on our colour rather than
        // over the store's white page.
        anchors.bottomMargin: RemoteInput.padInUse ? 72 : 0
        visible: login.ready
        // The focused control of the page, ringed as the interface's own controls are.
        Rectangle {
            objectName: "loginPageRing"
            readonly property bool ringShown: visible
            visible: login.pageFocused && login.page.ring.width > 0
            x: login.page.ring.x - 4
            y: login.page.ring.y - 4
            z: 1
            width: login.page.ring.width + 8
            height: login.page.ring.height + 8
            radius: 8
            color: "transparent"
            border.width: 3
            border.color: VT.coral
        }
    }

    // A page that never opened: why, in full, where the page would be.
    VtText {
        objectName: "loginFailure"
        visible: login.error !== "" && !login.ready
        anchors.centerIn: webHolder
        width: Math.min(webHolder.width - 64, 760)
        text: login.error
        style: T.bodyLarge
        color: VT.coral
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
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

    Component { id: keyboard; TextKeyboard {} }

    // Back closes the keyboard first.
    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
