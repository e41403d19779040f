import QtQuick
import Vantrel

// The choice dialog of a settings row: the row's label, its help, the choices (each its name
// over its about text, a check mark on the selected one, which has the focus) and Cancel. It
// closes with the chosen index, or with nothing.
VtDialog {
    id: picker
    objectName: "settingsPicker"
    property var dialogHost
    // A "select" row of SettingRows: label, help, options [{name, about}], selected.
    property var row: ({})
    property color accentLight: "#6FD16F"
    dialogWidth: 560
    VtText { width: parent.width; text: picker.row.label || ""; textFormat: Text.PlainText; style: T.bold(T.titleLarge); wrapMode: Text.WordWrap }
    VtText { visible: text !== ""; width: parent.width; text: picker.row.help || ""; textFormat: Text.PlainText; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
    Flickable {
        width: parent.width
        height: Math.min(options.implicitHeight, 420)
        contentHeight: options.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property real keepInViewMargin: 40
        Column {
            id: options
            width: parent.width
            spacing: 4
            Repeater {
                model: picker.row.options || []
                FocusSurface {
                    id: option
                    required property var modelData
                    required property int index
                    objectName: "pick_" + modelData.name
                    width: options.width
                    height: optionTexts.implicitHeight + 18
                    radius: 10
                    autofocus: index === picker.row.selected
                    containerColor: "transparent"
                    focusedContainerColor: VT.white(0.12)
                    ringColor: VT.white(0.55)
                    ringWidth: 1.5
                    onActivated: if (picker.dialogHost) picker.dialogHost.close(index)
                    Column {
                        id: optionTexts
                        x: 14
                        width: parent.width - 60
                        anchors.verticalCenter: parent.verticalCenter
                        VtText { width: parent.width; text: option.modelData.name; textFormat: Text.PlainText; style: T.bold(T.bodyMedium); wrapMode: Text.WordWrap }
                        VtText { visible: text !== ""; width: parent.width; text: option.modelData.about || ""; textFormat: Text.PlainText; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
                    }
                    VtIcon {
                        visible: option.index === picker.row.selected
                        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                        name: "check"
                        color: picker.accentLight
                    }
                }
            }
        }
    }
    PillButton {
        objectName: "pickCancel"
        title: "Cancel"
        onActivated: if (picker.dialogHost) picker.dialogHost.close()
    }
}
