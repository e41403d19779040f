import QtQuick
import Vantrel

// The Display page: the monitor Vantrel starts on, the theme with true black, the interface
// size and refresh-rate matching. The controls are made once; the marks follow the start-up
// choice and the rest the "playerSettings" event, so the focused control keeps the focus.
FocusScope {
    id: page
    objectName: "displaySettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property DisplaySettingsModel model: DisplaySettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            spacing: 6
            Column {
                VtText { text: "Open on"; style: T.bold(T.bodyLarge); unscaled: true }
                VtText { text: "The monitor Vantrel always starts on."; style: T.labelMedium; color: VT.muted; unscaled: true }
            }
            SettingMarkRow {
                objectName: "monitorMouse"
                width: parent.width
                title: "Wherever the mouse is"
                subtitle: "Opens on the monitor the pointer is on when Vantrel starts."
                icon: "touch"
                markName: "markMouse"
                marked: page.model.mouseMarked
                onActivated: page.model.pick(-1)
            }
            Repeater {
                model: page.model.monitorRows
                delegate: SettingMarkRow {
                    required property var modelData
                    required property int index
                    objectName: "monitor:" + index
                    width: parent ? parent.width : 0
                    title: modelData.title
                    subtitle: modelData.subtitle
                    icon: modelData.icon
                    markName: "mark:" + index
                    marked: page.model.markedIndex === index
                    onActivated: page.model.pick(index)
                }
            }
        }
        VtText {
            objectName: "monitorMissing"
            visible: page.model.missingLine !== ""
            width: parent.width
            text: page.model.missingLine
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.amber
            wrapMode: Text.Wrap
        }
        PillButton {
            objectName: "monitorRefresh"
            title: "Refresh monitors"
            icon: "refresh"
            onActivated: page.model.refresh()
        }

        Panel {
            objectName: "themePanel"
            Row {
                spacing: 12
                IconTile { icon: "star"; size: 30; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    VtText { text: "Theme"; style: T.bold(T.bodyLarge); unscaled: true }
                    VtText {
                        text: "The colours of highlights, buttons and progress bars, and the app icon in the taskbar."
                        style: T.labelMedium
                        color: VT.muted
                        unscaled: true
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: page.model.themes
                    delegate: ThemeChip {
                        required property var modelData
                        theme: modelData
                        selected: page.model.themeId === modelData.id
                        onActivated: page.model.chooseTheme(modelData.id)
                    }
                }
            }
            SettingSwitchRow {
                objectName: "trueBlack"
                width: parent.width
                title: "True black background"
                subtitle: "Pure black instead of deep blue-black. Looks best on OLED TVs and screens."
                icon: "moon"
                on: page.model.trueBlack
                onActivated: page.model.toggleTrueBlack()
            }
        }

        Panel {
            objectName: "zoomPanel"
            Row {
                spacing: 12
                IconTile { icon: "search"; size: 30; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    VtText { text: "Interface size"; style: T.bold(T.bodyLarge); unscaled: true }
                    VtText {
                        text: "Makes everything bigger for a TV across the room, or smaller for a desk."
                        style: T.labelMedium
                        color: VT.muted
                        unscaled: true
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: page.model.zoomChips
                    delegate: ChipButton {
                        required property string modelData
                        required property int index
                        objectName: "zoom:" + index
                        label: modelData
                        selected: page.model.zoomIndex === index
                        onActivated: page.model.chooseZoom(index)
                    }
                }
            }
        }

        Panel {
            padding: 8
            SettingSwitchRow {
                objectName: "matchRefreshRate"
                width: parent.width
                title: "Match refresh rate"
                subtitle: "While a video plays, the screen switches to suit its frame rate (24 Hz for most films), so slow pans don't stutter. The screen goes black for a moment when it switches, and back to normal when you stop watching."
                icon: "tv"
                on: page.model.matchRefreshRate
                onActivated: page.model.toggleMatchRefreshRate()
            }
        }
    }
}
