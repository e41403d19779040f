import QtQuick
import Vantrel

// The Account page: the account service's panel above the Stremio panel. Both show only the
// latest states; their controls send commands and the next state shows the outcome.
FocusScope {
    id: page
    objectName: "accountSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property AccountSettingsModel model: AccountSettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12
        VantrelPanel { width: column.width; panel: model.vantrel }
        StremioPanel { width: column.width; panel: model.stremio }
    }
}
