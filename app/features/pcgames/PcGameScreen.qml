import QtQuick
import Vantrel

// One PC game's page: its background and box art, the store and install state, the logo or
// title, the play line, every action the game allows now, the job's progress, the launcher
// note, the description and the facts. A game that has left the library leaves only a line and
// Back. The rules are PcGameModel's; the dialogs (install, uninstall, notices) are the page's.
FocusScope {
    id: screen
    objectName: "pcGameScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: page
    readonly property alias dialogs: host

    PcGameModel {
        id: page
        store: screen.route && screen.route.store !== undefined ? screen.route.store : ""
        gameId: screen.route && screen.route.gameId !== undefined ? screen.route.gameId : ""
        onNoticeRequested: (title, body) => host.show(noticeDialog, { title: title, body: body })
        onInstallRequested: host.show(installDialog, { title: page.game.title, store: page.store, gameId: page.gameId },
                                      function(folder) { if (folder) page.install(folder) })
        onUninstallRequested: (title) => host.show(confirmDialog, { title: title },
                                                   function(yes) { if (yes === true) page.uninstall() })
        onCancelRequested: (title, body, keep, confirm) =>
            host.show(questionDialog, { title: title, body: body, cancelTitle: keep, confirmTitle: confirm },
                      function(yes) { if (yes === true) page.cancel() })
    }

    Rectangle { anchors.fill: parent; color: VT.bg }
    NetImage {
        anchors.fill: parent
        visible: page.found
        url: page.game.background || ""
        decodeWidth: 1280
    }
    Rectangle {
        anchors.fill: parent
        visible: page.found
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.bg }
            GradientStop { position: 0.45; color: Qt.rgba(VT.bg.r, VT.bg.g, VT.bg.b, 0.92) }
            GradientStop { position: 1; color: Qt.rgba(VT.bg.r, VT.bg.g, VT.bg.b, 0.55) }
        }
    }

    // The game is gone: a line and the way back.
    Column {
        objectName: "pcGameGone"
        visible: !page.found
        anchors.centerIn: parent
        spacing: 16
        VtText { anchors.horizontalCenter: parent.horizontalCenter; text: "This game is no longer in your library."; style: T.semi(T.titleMedium) }
        PillButton {
            objectName: "pcGoneBack"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Back"
            icon: "back"
            autofocus: !page.found
            onActivated: Nav.pop()
        }
    }

    // A scope of its own, so the page's first button keeps the focus the scope is given.
    FocusScope {
        anchors.fill: parent
        visible: page.found
        focus: page.found && !host.open
    Flickable {
        id: flick
        objectName: "pcGamePage"
        anchors.fill: parent
        // Room at the end for the pad's hints, so they never lie over the facts.
        contentHeight: body.height + 150
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: body
            x: 56; y: 40
            spacing: 36
            NetImage {
                width: 240; height: 360
                url: page.game.boxArt || ""
                decodeWidth: 240
                cornerRadius: 14
            }
            Column {
                id: column
                width: Math.min(screen.width - 56 * 2 - 240 - 36, 820)
                spacing: 10
                PillButton { objectName: "pcGameBack"; title: "Back"; icon: "back"; onActivated: Nav.pop() }
                Row {
                    spacing: 10
                    StoreBadge { anchors.verticalCenter: parent.verticalCenter; store: page.game.store || "" }
                    VtText {
                        objectName: "pcStatusTag"
                        visible: text !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.statusTag
                        style: T.bold(T.labelMedium)
                        color: page.game.updateAvailable ? VT.amber : "#4ADE80"
                    }
                }
                NetImage {
                    visible: !!page.game.artLogo
                    width: Math.min(480, column.width); height: 110
                    url: page.game.artLogo || ""
                    fit: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    decodeWidth: 480
                }
                VtText {
                    objectName: "pcGameTitle"
                    visible: !page.game.artLogo
                    width: column.width
                    text: page.game.title || ""
                    style: T.bold(T.displaySmall)
                    wrapMode: Text.Wrap
                }
                VtText { objectName: "pcInfoLine"; text: page.infoLine; style: T.labelLarge; color: VT.textDim }
                PcButtonRow {
                    objectName: "pcButtons"
                    width: column.width
                    wrap: true
                    buttons: page.buttons
                    namePrefix: "pcAction_"
                    autofocusFirst: true
                    onAct: (key) => page.act(key)
                }
                Column {
                    visible: page.progressLine !== ""
                    width: Math.min(560, column.width)
                    spacing: 6
                    VtText { objectName: "pcProgressLine"; width: parent.width; text: page.progressLine; style: T.labelMedium; color: VT.textDim }
                    ProgressLine { width: parent.width; height: 6; value: page.progress }
                }
                VtText {
                    objectName: "pcProblem"
                    visible: text !== ""
                    width: Math.min(760, column.width)
                    text: page.problemLine
                    style: T.bodyMedium
                    color: VT.amber
                    wrapMode: Text.Wrap
                }
                VtText {
                    objectName: "pcThirdParty"
                    visible: text !== ""
                    width: column.width
                    text: page.thirdPartyLine
                    style: T.labelMedium
                    color: VT.amber
                    wrapMode: Text.Wrap
                }
                VtText {
                    visible: !!page.game.description
                    width: Math.min(760, column.width)
                    text: page.game.description || ""
                    style: T.bodyMedium
                    color: VT.textDim
                    wrapMode: Text.Wrap
                    maximumLineCount: 8
                }
                Column {
                    objectName: "pcFacts"
                    spacing: 6
                    Repeater {
                        model: page.facts
                        Row {
                            required property var modelData
                            spacing: 12
                            VtText { width: 90; text: modelData.label; style: T.labelLarge; color: VT.textDim }
                            VtText { width: column.width - 102; text: modelData.value; style: T.labelLarge }
                        }
                    }
                }
            }
        }
    }

    }

    Component { id: installDialog; PcInstallDialog {} }
    Component { id: confirmDialog; PcMessageDialog { body: "Its files are removed from this PC. Your saves in the cloud stay."; cancelTitle: "Cancel"; confirmTitle: "Uninstall" } }
    Component { id: noticeDialog; PcMessageDialog { confirmTitle: "OK" } }
    Component { id: questionDialog; PcMessageDialog {} }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
