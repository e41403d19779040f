import QtQuick
import Vantrel

// The first-time set-up: what the section does and the one button that picks the ROM folder.
FocusScope {
    id: view
    objectName: "retroSetup"
    signal back()
    signal chooseFolder()

    Column {
        x: 56
        y: 24
        width: parent.width - 112
        height: parent.height - 48
        spacing: 16
        PillButton {
            objectName: "setupBack"
            title: "Back"
            icon: "back"
            onActivated: view.back()
        }
        Item { width: 1; height: Math.max(0, (view.height - 520) / 3) }
        VtText {
            text: "VODA RADA"
            style: T.spaced(T.bold(T.labelLarge), 3)
            color: VT.coral
        }
        VtText { text: "Every classic.\nOne place."; style: T.bold(T.displaySmall) }
        VtText {
            width: Math.min(640, parent.width)
            text: "Choose the folder your games are in. Vantrel makes a folder for each system, finds your games, gets their box art and details, and plays them with libretro's emulators, built in."
            style: T.bodyLarge
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        Flow {
            width: Math.min(640, parent.width)
            spacing: 8
            Repeater {
                model: ["NES", "Super Nintendo", "Nintendo 64", "Game Boy", "GBA", "Genesis", "PlayStation", "PSP", "Arcade"]
                Rectangle {
                    required property string modelData
                    width: label.implicitWidth + 20
                    height: label.implicitHeight + 10
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: VT.white(0.3)
                    VtText { id: label; anchors.centerIn: parent; text: parent.modelData; style: T.labelMedium; color: VT.textDim }
                }
            }
        }
        PillButton {
            objectName: "setupChoose"
            primary: true
            autofocus: true
            focus: true
            title: "Choose ROM folder"
            icon: "folderOpen"
            onActivated: view.chooseFolder()
        }
    }
}
