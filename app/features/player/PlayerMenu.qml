import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// A pop-up menu of the player: rows with a mark column (a check, the chapter's play mark, or
// nothing), the label and a smaller detail; dividers and headers that can't be chosen. It
// scrolls when the rows don't fit. chosen(index) names the row of the model.
Popup {
    id: menu
    property var rows: [] // {kind: "choice"|"divider"|"header", label, detail, checked}
    property string mark: "\u2713"
    property bool wasChosen: false
    signal chosen(int index)
    signal dismissed()

    modal: true
    focus: true
    // A pop-up is drawn in the window's overlay, outside the interface's scale: it takes the
    // scale itself, so its text is the size of the rest at every screen size.
    scale: Shell.canvasScale
    transformOrigin: Popup.TopLeft
    padding: 8
    width: 300
    height: Math.min(list.contentHeight + 16, 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { radius: 16; color: VT.dialog; border.color: VT.white(0.1) }

    // A shell pop-up while open: Back closes the menu, not the player under it.
    onOpened: { Shell.addPopup(menu); wasChosen = false; list.forceActiveFocus(); list.currentIndex = firstChoice() }
    onClosed: { Shell.removePopup(menu); if (!wasChosen) dismissed() }

    function firstChoice() {
        for (let i = 0; i < rows.length; ++i) if (rows[i].checked) return i
        for (let i = 0; i < rows.length; ++i) if (rows[i].kind === "choice") return i
        return 0
    }
    function choose(i) { wasChosen = true; close(); chosen(i) }

    contentItem: ListView {
        id: list
        clip: true
        model: menu.rows
        keyNavigationEnabled: false // the focus engine moves between the rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: list.width
            height: modelData.kind === "divider" ? 13 : modelData.kind === "header" ? 30 : 40
            Rectangle {
                visible: row.modelData.kind === "divider"
                anchors.centerIn: parent; width: parent.width - 16; height: 1; color: VT.white(0.12)
            }
            VtText {
                visible: row.modelData.kind === "header"
                anchors.verticalCenter: parent.verticalCenter; x: 12
                text: row.modelData.label || ""
                textFormat: Text.PlainText
                style: T.semi(T.labelMedium)
                color: VT.muted
            }
            FocusSurface {
                visible: row.modelData.kind === "choice"
                anchors.fill: parent
                radius: 10
                focus: list.currentIndex === row.index
                onActivated: menu.choose(row.index)
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8; spacing: 8
                    width: parent.width - 16
                    Text {
                        width: 22
                        text: row.modelData.checked ? menu.mark : ""
                        color: VT.coral; font: T.bold(T.bodyMedium)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    VtText {
                        text: row.modelData.label || ""
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, parent.width - 30 - detail.implicitWidth - 16)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    VtText {
                        id: detail
                        text: row.modelData.detail || ""
                        textFormat: Text.PlainText
                        style: T.bodySmall
                        color: VT.muted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
