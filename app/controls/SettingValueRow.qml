import QtQuick
import Vantrel

// A settings row whose trailing control is a value (one line, cut with an ellipsis only past
// half the row) and, for a row that opens a choice or a page, a chevron. A row that only shows
// its value is not focusable (actionable false).
SettingRow {
    id: row
    property string value
    property color valueColor: VT.textDim
    property bool valueBold: false
    property bool chevron: actionable
    property string valueName: "settingValue"
    activeFocusOnTab: actionable && enabled
    trailing: Component {
        Row {
            spacing: 8
            VtText {
                objectName: row.valueName
                visible: text !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.width / 2)
                text: row.value
                style: row.valueBold ? T.bold(T.labelLarge) : T.labelLarge
                color: row.valueColor
                elide: Text.ElideRight
            }
            VtIcon {
                visible: row.chevron
                anchors.verticalCenter: parent.verticalCenter
                name: "chevronRight"
                size: 16
                color: VT.muted
            }
        }
    }
}
