import QtQuick
import Vantrel

// A settings row whose trailing control is a switch showing `on` (none while switchShown is
// false); activation is the page's to handle (it sends the opposite of what shows).
SettingRow {
    id: row
    property bool on: false
    property bool switchShown: true
    property string switchName: "switch"
    trailing: switchShown ? switchComponent : null
    Component {
        id: switchComponent
        SwitchIndicator { objectName: row.switchName; checked: row.on; onColor: row.accent }
    }
}
