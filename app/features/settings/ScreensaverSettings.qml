import QtQuick
import Vantrel

// The Screensaver page: the switch, the idle minutes and the preview, from the last "ambient"
// state; nothing changes before the core publishes the next one.
FocusScope {
    id: page
    objectName: "screensaverSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property ScreensaverSettingsModel model: ScreensaverSettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            padding: 8
            SettingSwitchRow {
                objectName: "ambientSwitch"
                width: parent.width
                title: "Ambient screensaver"
                subtitle: "A slow slideshow of artwork from your home catalogs when the mouse and keyboard are idle. Never during playback."
                icon: "grid"
                on: page.model.enabled
                onActivated: page.model.toggle()
            }
        }
        Panel {
            objectName: "ambientMinutes"
            visible: page.model.enabled
            Row {
                spacing: 12
                IconTile { icon: "hourglass"; size: 30; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    VtText { text: "Start after"; style: T.bold(T.bodyLarge); unscaled: true }
                    VtText { text: "How long the computer has to be idle first."; style: T.labelMedium; color: VT.muted; unscaled: true }
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: page.model.optionLabels
                    delegate: ChipButton {
                        required property string modelData
                        required property int index
                        objectName: "minutes:" + index
                        label: modelData
                        selected: page.model.selectedIndex === index
                        onActivated: page.model.choose(index)
                    }
                }
            }
        }
        PillButton {
            objectName: "ambientPreview"
            visible: page.model.enabled
            primary: true
            title: "Preview screensaver"
            icon: "play"
            onActivated: AmbientController.show()
        }
    }
}
