import QtQuick
import Vantrel

// A settings row whose trailing control is a switch showing `on`; activation is the page's to
// handle (it sends the opposite of what shows).
SettingRow {
    id: row
    property bool on: false
    trailing: Component {
        SwitchIndicator { objectName: "switch"; checked: row.on; onColor: row.accent }
    }
}
