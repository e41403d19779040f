import QtQuick
import Vantrel

// The root page view: one full-size layer per route of the stack, each in its own focus
// scope. Every layer stays alive; only the top one is shown and may take the focus.
FocusScope {
    id: root

    Component.onCompleted: {
        Shell.rootNode = root
        root.forceActiveFocus()
    }
    Component.onDestruction: if (Shell.rootNode === root) Shell.rootNode = null

    // Escape goes back (a text box only gives up the focus); arrows no control took move
    // the focus directionally.
    Keys.onPressed: (event) => {
        const focused = Window.activeFocusItem
        switch (event.key) {
        case Qt.Key_Escape:
            if (focused && focused.cursorVisible !== undefined) focused.focus = false
            else Shell.goBack()
            event.accepted = true
            break
        case Qt.Key_Left: event.accepted = FocusNav.moveActive(Window.window, FocusNav.Left); break
        case Qt.Key_Right: event.accepted = FocusNav.moveActive(Window.window, FocusNav.Right); break
        case Qt.Key_Up: event.accepted = FocusNav.moveActive(Window.window, FocusNav.Up); break
        case Qt.Key_Down: event.accepted = FocusNav.moveActive(Window.window, FocusNav.Down); break
        }
    }

    Rectangle {
        anchors.fill: parent
        color: VT.bg
    }

    Repeater {
        model: PageStackModel {}

        delegate: FocusScope {
            id: page

            required property QtObject route
            required property int seq
            required property int kind
            readonly property bool isTop: route === Nav.top
            property bool focusBoundary: true

            anchors.fill: parent
            visible: isTop
            enabled: isTop
            focus: isTop

            Component.onCompleted: Shell.registerPage(seq, page)

            Loader {
                anchors.fill: parent
                focus: true
                source: Screens.url(page.kind)
            }
        }
    }
}
