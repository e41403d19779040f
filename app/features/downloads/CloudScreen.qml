import QtQuick
import Vantrel

// The debrid cloud page: Back and Refresh, the heading with the connected services, the Find
// box, problem lines, then the videos of the accounts. The texts and rules are CloudModel's.
FocusScope {
    id: screen
    // The page layer that loaded this screen holds the route.
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : null
    readonly property alias model: cloud

    CloudModel {
        id: cloud
        routeSeq: screen.route ? screen.route.seq : -1
    }
    Component.onCompleted: cloud.load()

    Rectangle { anchors.fill: parent; color: VT.bg }

    Column {
        id: head
        x: 56
        y: 32
        width: parent.width - 112
        spacing: 12
        Row {
            spacing: 10
            PillButton {
                objectName: "backButton"
                title: "Back"
                icon: "back"
                autofocus: true
                onActivated: Nav.pop()
            }
            PillButton {
                objectName: "refreshButton"
                title: "Refresh"
                icon: "refresh"
                onActivated: cloud.load()
            }
        }
        Eyebrow { text: "Debrid cloud"; color: VT.amber }
        VtText { text: "Already in your account"; style: T.bold(T.headlineMedium) }
        VtText {
            objectName: "subtitle"
            visible: text !== ""
            width: Math.min(parent.width, 820)
            text: cloud.subtitle
            textFormat: Text.PlainText
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        VtTextField {
            id: find
            objectName: "findBox"
            visible: cloud.findShown
            fieldWidth: 360
            label: "Find"
            hint: "File name"
            onTextChanged: cloud.setQuery(text)
        }
        Repeater {
            model: cloud.problems
            VtText {
                required property string modelData
                width: head.width
                text: modelData
                textFormat: Text.PlainText
                style: T.bodyMedium
                color: VT.amber
                wrapMode: Text.WordWrap
            }
        }
        VtText {
            objectName: "playError"
            visible: cloud.error !== ""
            width: parent.width
            text: cloud.error
            textFormat: Text.PlainText
            style: T.bodyMedium
            color: VT.amber
            wrapMode: Text.WordWrap
        }
        VtText {
            objectName: "bodyText"
            visible: text !== ""
            text: cloud.bodyText
            style: T.bodyLarge
            color: VT.textDim
        }
    }

    VtListView {
        id: list
        objectName: "cloudList"
        anchors { top: head.bottom; topMargin: 18; left: head.left; right: head.right; bottom: parent.bottom }
        clip: true
        spacing: 8
        cacheBuffer: 400
        boundsBehavior: Flickable.StopAtBounds
        model: cloud.rows
        delegate: CloudRow {
            required property int index
            required property string key
            required property var entry
            width: list.width
            info: entry
            autofocus: index === 0 && cloud.rowTakesFocus
            onActivated: cloud.play(key)
            onActiveFocusChanged: if (activeFocus) cloud.rowFocused()
        }
        footer: Item { width: 1; height: 40 }
    }
}
