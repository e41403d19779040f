import QtQuick
import Vantrel

// The Integrations page: Trakt, SIMKL, the MDBList and Gemini keys and the Discord row, in one
// column. Each panel follows its own state, so an event updates it in place.
FocusScope {
    id: page
    objectName: "integrationSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property IntegrationSettingsModel model: IntegrationSettingsModel { id: model }
    Component.onCompleted: model.start()

    Column {
        id: column
        width: parent.width
        spacing: 12
        ServicePanel { width: column.width; service: model.trakt }
        ServicePanel { width: column.width; service: model.simkl }
        KeyPanel { width: column.width; panel: model.mdblist }
        KeyPanel { width: column.width; panel: model.gemini }
        Panel {
            width: column.width
            SettingSwitchRow {
                objectName: "discordRow"
                width: parent.width
                title: "Discord status"
                subtitle: model.discordSubtitle
                icon: "user"
                switchShown: model.discordAvailable
                switchName: "discordSwitch"
                on: model.discordOn
                onActivated: model.toggleDiscord()
            }
        }
    }
}
