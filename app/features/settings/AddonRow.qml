import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// One installed add-on: logo, name and version, the description (the url after 600 ms of
// hover), "Streams off" when off, and its buttons ("Up" absent on the first row).
CompanionItem {
    id: item
    property var row: ({})
    signal moveUp()
    signal toggleStreams()
    signal remove()

    title: row.companionTitle
    subtitle: row.companionSubtitle
    implicitHeight: Math.max(texts.implicitHeight, 34, buttons.implicitHeight) + 12

    AddonLogo {
        id: logo
        width: 34
        height: 34
        anchors.verticalCenter: parent.verticalCenter
        url: item.row.logo
        logoSize: 24
    }
    Column {
        id: texts
        x: logo.width + 12
        width: item.width - x - buttons.width - 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 8
            VtText {
                id: name
                width: Math.min(implicitWidth, parent.width - (version.visible ? version.implicitWidth + 8 : 0))
                text: item.row.name
                textFormat: Text.PlainText
                style: T.semi(T.bodyMedium)
                maximumLineCount: 1
            }
            VtText {
                id: version
                visible: item.row.version !== ""
                anchors.baseline: name.baseline
                text: "v" + item.row.version
                textFormat: Text.PlainText
                style: T.labelSmall
                color: VT.muted
            }
        }
        VtText {
            width: parent.width
            text: item.row.line
            textFormat: Text.PlainText
            style: T.labelMedium
            color: VT.muted
            maximumLineCount: 1
            HoverHandler { id: lineHover }
            ToolTip.visible: lineHover.hovered
            ToolTip.delay: 600
            ToolTip.text: item.row.url
        }
        VtText {
            objectName: "streamsOffLine"
            visible: !item.row.streamsEnabled
            text: "Streams off"
            style: T.labelSmall
            color: VT.amber
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        PillButton {
            objectName: "upButton"
            visible: !item.row.first
            title: "Up"
            icon: "arrowUp"
            onActivated: item.moveUp()
        }
        PillButton {
            objectName: "streamsButton"
            title: item.row.streamsEnabled ? "Streams on" : "Streams off"
            icon: item.row.streamsEnabled ? "play" : "pause"
            onActivated: item.toggleStreams()
        }
        PillButton {
            objectName: "removeButton"
            title: "Remove"
            icon: "delete"
            onActivated: item.remove()
        }
    }
}
