import QtQuick
import Vantrel

// The entry view the host loads into its window. It starts the interface and, once the core
// runs, shows the application root inside the interface scale; when the core can't start it
// shows why (the host then exits with 1 when the window is closed).
Item {
    id: main

    required property var arguments
    required property QtObject hostChannel
    readonly property bool startFailed: Startup.failed

    anchors.fill: parent

    Component.onCompleted: Startup.begin(Window.window, main.arguments, main.hostChannel)

    Rectangle {
        anchors.fill: parent
        color: VT.bg
    }

    UiScale {
        anchors.fill: parent

        Loader {
            anchors.fill: parent
            active: Startup.rootStarted
            focus: true
            sourceComponent: AppRoot {}
        }
    }

    // The pointer: the mouse's back button goes back, the wheel marks scrolling.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onPressed: Shell.goBack()
        onWheel: (wheel) => { Shell.wheelTick(); wheel.accepted = false }
    }

    Text {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        visible: Startup.failed
        text: Startup.failure
        textFormat: Text.PlainText
        color: VT.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: T.bodyLarge
    }
}
