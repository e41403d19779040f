import QtQuick
import Vantrel

// The About page: the name and version, the update panel, the account link's state, the keys
// and the notice. It sends nothing when shown.
FocusScope {
    id: page
    objectName: "aboutSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property AboutSettingsModel model: AboutSettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            Row {
                spacing: 16
                ThemedLogo { anchors.verticalCenter: parent.verticalCenter }
                Column {
                    spacing: 6
                    Wordmark { style: T.extra(T.headlineSmall) }
                    Row {
                        spacing: 8
                        MetaPill { objectName: "aboutVersion"; text: page.model.version }
                        MetaPill { objectName: "aboutPlatform"; text: page.model.platform }
                    }
                }
            }
            VtText {
                width: parent.width
                text: "One library, your addons and your place in every story, across your screens."
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.Wrap
            }
        }
        UpdatesPanel { width: column.width }
        Panel {
            padding: 8
            SettingRow {
                objectName: "aboutAccount"
                width: parent.width
                actionable: false
                title: "Vantrel account"
                subtitle: page.model.accountLine
                icon: "user"
            }
        }
        Panel {
            VtText { text: "Keyboard"; style: T.bold(T.bodyLarge) }
            VtText {
                objectName: "aboutKeys"
                width: parent.width
                text: "Arrow keys move between cards, Enter opens, Esc goes back, Backspace deletes, F11 switches between fullscreen and a window. In the player: \u2191 \u2193 or Enter bring up the controls (then the arrows move between them), \u2190 \u2192 skip 10 s, Space plays and pauses, + \u2212 change the volume, M mutes, F toggles fullscreen, S skips an intro, N plays the next episode, B turns night mode on or off."
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.Wrap
            }
        }
        VtText {
            objectName: "aboutNotice"
            width: parent.width
            text: "Vantrel is independent and not affiliated with Stremio. Content comes from the addons you install."
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }
}
