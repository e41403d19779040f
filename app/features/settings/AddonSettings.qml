import QtQuick
import Vantrel

// The Add-ons page: install by manifest link or from the community browser, then the
// installed list in the core's order. Texts from add-ons are shown as plain text.
Column {
    id: page
    property var dialogHost: null
    readonly property alias model: addons

    width: parent ? parent.width : 800
    spacing: 16

    AddonSettingsModel { id: addons }
    Component.onCompleted: addons.start()

    Component { id: browser; AddonBrowserDialog {} }

    // Closed, the browser gives the focus back to its button.
    function browse() {
        if (dialogHost) dialogHost.show(browser, {}, function() { browseButton.forceActiveFocus() })
    }

    Panel {
        id: installPanel
        spacing: 12
        Eyebrow { text: "Install an addon"; color: VT.muted }
        Row {
            spacing: 12
            VtTextField {
                id: linkField
                objectName: "manifestLink"
                label: "Manifest link"
                hint: "https://addon.example.com/manifest.json"
                inputHints: Qt.ImhUrlCharactersOnly
                fieldWidth: Math.min(520, installPanel.width - 2 * installPanel.padding - installButton.width - 12)
                // Typed keys and the on-screen keyboard both change the text.
                onTextChanged: addons.link = text
                onSubmitted: addons.install()
                Connections {
                    target: addons
                    function onLinkChanged() { if (linkField.text !== addons.link) linkField.text = addons.link }
                }
            }
            PillButton {
                id: installButton
                objectName: "installButton"
                anchors.bottom: linkField.bottom
                title: addons.installLabel
                icon: "plus"
                primary: true
                enabled: !addons.busy
                onActivated: addons.install()
            }
        }
        Row {
            spacing: 14
            PillButton {
                id: browseButton
                objectName: "browseButton"
                title: "Browse addons"
                icon: "search"
                onActivated: page.browse()
            }
            VtText {
                anchors.verticalCenter: browseButton.verticalCenter
                text: "Pick from the community addon catalog instead of pasting a link."
                style: T.labelMedium
                color: VT.muted
            }
        }
        VtText {
            objectName: "installMessage"
            visible: addons.message !== ""
            width: parent.width
            text: addons.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: addons.messageIsError ? "#FF6B6B" : "#4ADE80"
        }
        VtText {
            objectName: "syncNote"
            width: parent.width
            text: addons.syncNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            style: T.labelMedium
            color: VT.muted
        }
    }

    Panel {
        id: listPanel
        spacing: 8
        Eyebrow { objectName: "installedTitle"; text: addons.installedTitle; color: VT.muted }
        Repeater {
            model: addons.items
            delegate: AddonRow {
                required property var entry
                required property int index
                objectName: "addonRow-" + index
                width: listPanel.width - 2 * listPanel.padding
                row: entry
                onMoveUp: addons.moveUp(entry.url)
                onToggleStreams: addons.toggleStreams(entry.url)
                onRemove: addons.remove(entry.url)
            }
        }
    }
}
