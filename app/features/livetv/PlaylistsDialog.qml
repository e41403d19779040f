import QtQuick
import Vantrel

// The sources: one row per source (activating it removes the source), the countries to show,
// the English-only switch and the add-source form. It shows the core's newest state: nothing
// changes here until the core has taken a change and published it.
VtDialog {
    id: dialog
    objectName: "livePlaylistsDialog"
    property var dialogHost
    readonly property alias model: playlists
    dialogWidth: 620

    PlaylistsModel { id: playlists }

    VtText {
        text: "Playlists"
        style: T.bold(T.titleLarge)
    }
    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(content.implicitHeight, 460)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            width: scroller.width
            spacing: 10
            Repeater {
                // By count, so a new state keeps the rows and the focus on them.
                model: playlists.sources.length
                SettingRow {
                    required property int index
                    readonly property var modelData: playlists.sources[index] || ({})
                    objectName: "liveSource" + index
                    width: content.width
                    title: modelData.title
                    subtitle: modelData.subtitle
                    icon: modelData.icon === "server" ? "remote" : "link"
                    trailing: Component { VtText { text: "Remove"; color: VT.error; style: T.bold(T.bodySmall) } }
                    onActivated: playlists.remove(modelData.id)
                }
            }
            Column {
                width: parent.width
                spacing: 8
                visible: playlists.hasSources && playlists.countriesShown
                VtText { text: "Countries"; style: T.bold(T.bodyMedium) }
                VtText {
                    objectName: "liveCountriesHint"
                    width: parent.width
                    text: playlists.countriesHint
                    style: T.bodySmall
                    color: VT.muted
                    wrapMode: Text.Wrap
                }
                Flickable {
                    id: chipBox
                    width: parent.width
                    height: Math.min(chipFlow.implicitHeight, 120)
                    contentHeight: chipFlow.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Flow {
                        id: chipFlow
                        width: chipBox.width
                        spacing: 8
                        Repeater {
                            model: playlists.chips.length
                            ChipButton {
                                required property int index
                                readonly property var modelData: playlists.chips[index] || ({})
                                objectName: "liveCountry" + index
                                label: modelData.label
                                selected: modelData.chosen
                                onActivated: playlists.pick(index)
                            }
                        }
                    }
                }
            }
            SettingRow {
                objectName: "liveEnglishOnly"
                visible: playlists.hasSources
                width: parent.width
                title: "English only"
                subtitle: playlists.englishSubtitle
                icon: "subtitles"
                trailing: Component { SwitchIndicator { checked: playlists.englishOnly } }
                onActivated: playlists.toggleEnglish()
            }
            AddSourceForm { width: parent.width }
        }
    }
    PillButton {
        objectName: "livePlaylistsDone"
        anchors.right: parent.right
        title: "Done"
        onActivated: if (dialog.dialogHost) dialog.dialogHost.closeTop()
    }
}
