import QtQuick
import Vantrel

// The focusable target under every choosable control. A surface is active while focused,
// or while hovered by a mouse that is really in use (not while a remote drives the
// interface or the wheel scrolls); active, it takes its focused fill, scale and glow. The
// ring is the focus's alone: a hovered surface never looks like the focused one.
// Enter, Return, Space and Select activate it. The arrows are not handled here: remote input
// (input/remote_input.h) moves the focus for every arrow that no control takes.
Item {
    id: root

    default property alias content: body.data
    // The item that holds the content, for content placed there by hand.
    readonly property alias contentItem: body
    property real radius: 0
    property bool autofocus: false
    property color containerColor: "transparent"
    property color focusedContainerColor: VT.white(0x1F / 255)
    property real focusedScale: 1.0
    property bool glow: false
    property Gradient gradient: null
    property color ringColor: VT.coral
    property real ringWidth: 2
    // Whether the content is cut at the surface's edges. Each cut surface is drawn in a batch
    // of its own, so controls whose content always fits (chips) leave it off.
    property bool clipContent: true
    // Whether a click activates (pointing-hand cursor) and whether a tap first takes focus
    // and emits tapped() in place of activated().
    property bool actionable: true
    property bool tapFocuses: false
    // Whether quickAction() has a handler; without one the quick action is a secondary click.
    property bool handlesQuickAction: false

    signal activated()
    signal tapped()
    signal quickAction()
    signal secondaryClicked()

    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    readonly property bool active: enabled && ((hovered && !InputMode.ignoring) || activeFocus)
    // Whether the ring shows: the focus is here.
    readonly property bool ringShown: enabled && activeFocus
    // The ring as drawn (its colour animates), for the tests that check what shows.
    readonly property alias ringItem: ring

    function activate() { if (enabled) root.activated() }
    function runQuickAction() {
        if (!enabled) return
        if (handlesQuickAction) root.quickAction()
        else root.secondaryClicked()
    }

    activeFocusOnTab: enabled
    scale: active ? (pressed ? focusedScale * 0.98 : focusedScale) : 1.0
    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    // The first focus is claimed when the surface is made, shown or enabled (a card that shows
    // once its content arrives); FocusNav.autofocus judges the claim.
    function claimFocus() { if (autofocus && enabled && visible) Qt.callLater(() => FocusNav.autofocus(root)) }
    Component.onCompleted: claimFocus()
    onEnabledChanged: claimFocus()
    onVisibleChanged: claimFocus()
    onAutofocusChanged: claimFocus()

    // Whether Space activates it as Return does.
    property bool activatesOnSpace: true
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
            if (!activatesOnSpace) break
            // fall through
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Select:
            // Never on a control that an open dialog covers.
            if (FocusNav.mayActivate(root)) root.activate()
            event.accepted = true; break
        }
    }

    // The glow exists only while it shows or fades: most surfaces never glow, and a list
    // would otherwise carry a hidden six-ring shadow in every row.
    Loader {
        id: glowLayer
        property real level: root.active && root.glow ? 1 : 0
        Behavior on level { NumberAnimation { duration: 160 } }
        anchors.fill: parent
        active: level > 0
        opacity: level
        sourceComponent: SoftShadow { radius: root.radius }
    }

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: root.radius
        gradient: root.gradient
        // A transparent colour would hide the gradient on the software scene graph.
        color: root.gradient ? "white" : root.active ? root.focusedContainerColor : root.containerColor
        Behavior on color { ColorAnimation { duration: 160 } }
    }

    Item {
        id: body
        anchors.fill: parent
        clip: root.clipContent
    }

    Rectangle {
        id: ring
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: root.ringWidth
        border.color: root.ringShown ? root.ringColor : "transparent"
        Behavior on border.color { ColorAnimation { duration: 160 } }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: root.enabled && root.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: (m) => {
            if (m.button === Qt.RightButton) root.secondaryClicked()
            else if (root.tapFocuses) { root.forceActiveFocus(Qt.MouseFocusReason); root.tapped() }
            else root.activated()
        }
    }
}
