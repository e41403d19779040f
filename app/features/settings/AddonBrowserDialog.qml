import QtQuick
import Vantrel

// The community add-on browser: the catalogue loaded once per opening, filtered by chip and by
// a text found in "name description"; one button a row. Texts from the catalogue are plain.
VtDialog {
    id: dialog
    property var dialogHost: null
    readonly property alias model: browser

    objectName: "addonBrowser"
    dialogWidth: 760
    spacing: 14

    AddonBrowserModel { id: browser }
    Component.onCompleted: browser.load()

    function close() { if (dialogHost) dialogHost.closeTop() }

    Item {
        width: parent.width
        height: closeButton.height
        VtText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Browse addons"
            style: T.extra(T.titleLarge)
        }
        PillButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            title: "Close"
            icon: "close"
            onActivated: dialog.close()
        }
    }
    VtText {
        width: parent.width
        text: "Community addons from the Stremio addon catalog. They come from their own makers, not from Vantrel."
        wrapMode: Text.Wrap
        style: T.labelMedium
        color: VT.muted
    }
    Row {
        spacing: 10
        VtTextField {
            id: find
            objectName: "findField"
            label: "Find"
            hint: "Name or what it does"
            fieldWidth: 300
            onTextChanged: browser.query = text
        }
        Repeater {
            model: browser.filters
            delegate: ChipButton {
                required property var modelData
                objectName: "chip-" + modelData.key
                anchors.bottom: find.bottom
                label: modelData.label
                selected: browser.filter === modelData.key
                onActivated: browser.filter = modelData.key
            }
        }
    }
    VtText {
        objectName: "browserError"
        visible: browser.error !== ""
        width: parent.width
        text: browser.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: VT.amber
    }
    VtText {
        objectName: "browserLoading"
        visible: browser.loading
        text: "Loading the addon list…"
        color: VT.muted
    }
    VtText {
        objectName: "browserNoMatches"
        visible: browser.noMatches
        text: "No addons match."
        color: VT.muted
    }
    VtListView {
        id: list
        objectName: "browserList"
        visible: count > 0
        width: parent.width
        height: Math.min(440, contentHeight)
        clip: true
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: browser.items
        property bool focusGiven: false
        onCountChanged: if (count > 0 && !focusGiven) {
            focusGiven = true
            Qt.callLater(function() { var row = list.itemAtIndex(0); if (row) row.takeFocus() })
        }
        delegate: AddonBrowserRow {
            required property var entry
            required property int index
            objectName: "browserRow-" + index
            width: list.width
            row: entry
            onInstall: browser.install(entry.url)
            onSetUp: browser.setUp(entry.url)
        }
    }
}
