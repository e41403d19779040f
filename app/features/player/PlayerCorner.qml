import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The player in Vantrel's corner while the user browses. Without the mini window: the corner
// view, the video itself with its overlay ("Full size", "Close", Pause/Play, the progress line;
// a double click is "Full size"). While the core's mini window holds the video: the card that
// mirrors it ("Pause"/"Play", "Back to Vantrel", "Stop"). Every button is a focus target the
// remote reaches from the page's edge. The picture item is laid into `frame` by the screen.
Item {
    id: corner
    property QtObject session: null
    readonly property bool hasSession: session !== null
    readonly property alias frame: frame
    readonly property bool overlayShown: hover.hovered || (hasSession && !session.playing)
                                         || fullSize.activeFocus || close.activeFocus || toggle.activeFocus

    // The corner view's frame on the 1280x720 canvas: 16:9 at the bottom right.
    Rectangle {
        id: frame
        objectName: "cornerView"
        visible: corner.hasSession && corner.session.mini.cornerView
        width: 400; height: 225
        anchors.right: parent.right; anchors.bottom: parent.bottom
        anchors.rightMargin: 24; anchors.bottomMargin: 24
        radius: 14
        color: "transparent" // the screen draws the black and the picture under it

        HoverHandler { id: hover }
        TapHandler {
            onDoubleTapped: corner.session.mini.fullSize()
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 40; height: 40
            running: corner.hasSession && corner.session.buffering
            visible: running
        }
        Item {
            id: veil
            anchors.fill: parent
            opacity: corner.overlayShown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Rectangle {
                anchors.fill: parent
                radius: frame.radius
                color: VT.black(0.45)
            }
            VtText {
                objectName: "cornerTitle"
                x: 14; y: 12
                width: parent.width - 28 - cornerButtons.width
                text: corner.hasSession ? corner.session.titleLine : ""
                textFormat: Text.PlainText
                color: "white"
                style: T.bold(T.labelMedium)
            }
            Row {
                id: cornerButtons
                anchors.right: parent.right; anchors.top: parent.top
                anchors.margins: 8
                spacing: 6
                PillButton { id: fullSize; objectName: "fullSize"; title: "Full size"; onActivated: corner.session.mini.fullSize() }
                PillButton { id: close; objectName: "closeCorner"; title: "Close"; onActivated: corner.session.mini.closeCorner() }
            }
            PillButton {
                id: toggle
                objectName: "cornerToggle"
                anchors.centerIn: parent
                title: corner.hasSession ? corner.session.mini.pauseLabel : ""
                icon: corner.hasSession && corner.session.playing ? "pause" : "play"
                onActivated: corner.session.mini.togglePlay()
            }
        }
        ProgressLine {
            objectName: "cornerProgress"
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.margins: 10
            height: 3; radius: 1.5
            value: corner.hasSession ? corner.session.mini.progress : 0
        }
        // The thin border, brighter under the pointer.
        Rectangle {
            anchors.fill: parent
            radius: frame.radius
            color: "transparent"
            border.width: 1
            border.color: hover.hovered ? VT.white(0.6) : VT.white(0.2)
        }
    }

    // The card while the mini window plays: it floats over whatever page is on top, at the
    // bottom left, away from the mini window (which opens at the screen's bottom right), and
    // as wide as its buttons need.
    Rectangle {
        id: card
        objectName: "miniCard"
        visible: corner.hasSession && corner.session.mini.card
        width: Math.max(420, cardButtons.implicitWidth + 36)
        height: cardColumn.implicitHeight + 36
        anchors.left: parent.left; anchors.bottom: parent.bottom
        anchors.leftMargin: 24; anchors.bottomMargin: 24
        radius: 18
        color: Qt.rgba(0.08, 0.09, 0.12, 0.94)
        border.width: 1
        border.color: VT.white(0.12)
        Column {
            id: cardColumn
            x: 18; y: 18
            width: parent.width - 36
            spacing: 12
            Row {
                spacing: 12
                width: parent.width
                VtIcon { name: "pip"; size: 22; color: VT.amber; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    width: parent.width - 34
                    spacing: 2
                    VtText {
                        objectName: "cardTitle"
                        width: parent.width
                        text: corner.hasSession ? corner.session.titleLine : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        style: T.bold(T.labelLarge)
                        color: VT.text
                    }
                    VtText {
                        objectName: "cardLine"
                        text: corner.hasSession ? corner.session.mini.cardLine : ""
                        style: T.bodySmall
                        color: VT.muted
                    }
                }
            }
            Row {
                id: cardButtons
                spacing: 8
                PillButton { objectName: "cardPause"; title: corner.hasSession ? corner.session.mini.pauseLabel : ""; onActivated: corner.session.mini.cardPause() }
                PillButton { objectName: "cardBack"; title: "Back to Vantrel"; primary: true; onActivated: corner.session.mini.cardBack() }
                PillButton { objectName: "cardStop"; title: "Stop"; onActivated: corner.session.mini.cardStop() }
            }
            ProgressLine {
                objectName: "cardProgress"
                width: parent.width
                height: 3; radius: 1.5
                value: corner.hasSession ? corner.session.mini.progress : 0
            }
        }
    }

    // The note of the corner (the mini window that didn't open), above it.
    Rectangle {
        objectName: "cornerNote"
        visible: corner.hasSession && corner.session.overlay.note !== ""
        anchors.right: parent.right; anchors.rightMargin: 24
        y: (frame.visible ? frame.y : card.y) - height - 10
        width: Math.min(cornerNote.implicitWidth + 28, 560); height: 34; radius: 17
        color: VT.black(0.78)
        VtText {
            id: cornerNote
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 28)
            text: corner.hasSession ? corner.session.overlay.note : ""
            textFormat: Text.PlainText
            color: "white"
            style: T.semi(T.labelMedium)
        }
    }
}
