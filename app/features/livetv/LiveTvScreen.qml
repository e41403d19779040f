import QtQuick
import Vantrel

// The live tab: the welcome view while there is no source; else the channel groups beside
// the header (search, window, refresh, playlists, the summary and the last error) over the
// guide of the chosen group. The live mini player sits at the header's right while one plays.
FocusScope {
    id: screen
    objectName: "liveTvScreen"
    readonly property alias model: live
    readonly property alias dialogs: host

    LiveTvScreenModel { id: live }
    Component.onCompleted: live.start()

    // The welcome view's form had the focus when the first source came: it goes to the groups.
    readonly property bool welcomeShown: live.welcome
    onWelcomeShownChanged: {
        if (welcomeShown || !screen.activeFocus) return
        Qt.callLater(function() {
            var first = groupList.itemAtIndex(0)
            if (first && screen.activeFocus) first.forceActiveFocus()
        })
    }

    // The group icons by the names the model gives.
    function iconOf(name) {
        return ({ hockey: "playCircle", sports: "play", star: "star", history: "rewind",
                  television: "tv", folder: "folder" })[name] || "folder"
    }

    Loader {
        id: welcome
        objectName: "liveWelcomeLoader"
        anchors.fill: parent
        // Bound to welcomeShown, which notifies only when it changes: a focus binding that
        // runs again takes the focus back from a dialog over the screen.
        active: screen.welcomeShown
        visible: active
        focus: screen.welcomeShown && !host.open
        sourceComponent: LiveWelcome {}
    }

    FocusScope {
        id: body
        anchors.fill: parent
        visible: !screen.welcomeShown
        focus: !screen.welcomeShown && !host.open

        Panel {
            id: groups
            objectName: "liveGroups"
            x: 40; y: 8
            width: 250
            height: parent.height - 24
            padding: 10
            VtListView {
                id: groupList
                objectName: "liveGroupList"
                width: parent.width
                height: groups.height - 2 * groups.padding
                clip: true
                spacing: 2
                // By count, so a new state keeps the rows (and the focus on one of them); the
                // rows read one copy of the list.
                readonly property var rows: live.groupRows
                model: rows.length
                focus: true
                // The row that last had the focus holds the list's focus, so the focus that
                // comes back to the list (or to rows made again) lands on it.
                property int focusedRow: 0
                delegate: FocusSurface {
                    id: groupRow
                    required property int index
                    readonly property var modelData: groupList.rows[index] || ({})
                    objectName: "liveGroup" + index
                    focus: index === Math.min(groupList.focusedRow, groupList.count - 1)
                    onActiveFocusChanged: if (activeFocus) groupList.focusedRow = index
                    width: ListView.view.width
                    height: 40
                    radius: 10
                    containerColor: modelData.chosen ? VT.white(0.08) : "transparent"
                    focusedContainerColor: VT.white(0.14)
                    ringColor: VT.white(0.6)
                    ringWidth: 1.5
                    clipContent: false
                    onActivated: live.chooseGroup(modelData.key)
                    VtIcon {
                        x: 10; anchors.verticalCenter: parent.verticalCenter
                        name: screen.iconOf(groupRow.modelData.icon)
                        size: 18
                        color: groupRow.modelData.chosen ? VT.amber : VT.muted
                    }
                    VtText {
                        x: 38; width: parent.width - 38 - 44
                        anchors.verticalCenter: parent.verticalCenter
                        text: groupRow.modelData.label
                        elide: Text.ElideRight
                        style: T.bodyMedium
                        color: groupRow.modelData.chosen ? VT.text : VT.muted
                    }
                    VtText {
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        text: "" + groupRow.modelData.count
                        style: T.labelMedium
                        color: VT.muted
                    }
                }
            }
        }

        Item {
            id: main
            anchors { left: groups.right; leftMargin: 16; right: parent.right; rightMargin: 24
                      top: parent.top; topMargin: 8; bottom: parent.bottom }

            Item {
                id: header
                objectName: "liveHeader"
                width: parent.width
                height: Math.max(headerColumn.implicitHeight, pipSlot.visible ? pipSlot.height : 0)

                Column {
                    id: headerColumn
                    anchors { left: parent.left; right: pipSlot.visible ? pipSlot.left : parent.right
                              rightMargin: pipSlot.visible ? 16 : 0 }
                    spacing: 8
                    // Beside the mini view the buttons wrap onto a second line, never under it.
                    Flow {
                        width: parent.width
                        spacing: 10
                        VtTextField {
                            id: search
                            objectName: "liveSearch"
                            fieldWidth: 240
                            hint: "Find a channel"
                            onTextChanged: live.query = text
                        }
                        PillButton { objectName: "liveEarlier"; title: "Earlier"; icon: "chevronLeft"; onActivated: live.earlier() }
                        PillButton { objectName: "liveNow"; title: "Now"; icon: "today"; onActivated: live.now() }
                        PillButton { objectName: "liveLater"; title: "Later"; icon: "chevronRight"; onActivated: live.later() }
                        PillButton {
                            objectName: "liveRefresh"
                            title: live.refreshLabel
                            icon: "refresh"
                            // Inert while the core refreshes (the model sends nothing then);
                            // not disabled, so a focus elsewhere never moves when it changes.
                            opacity: live.refreshEnabled ? 1 : 0.5
                            onActivated: live.refresh()
                        }
                        PillButton {
                            id: playlistsButton
                            objectName: "livePlaylists"
                            title: "Playlists"
                            icon: "grid"
                            onActivated: host.show(playlistsDialog, {})
                        }
                    }
                    VtText {
                        objectName: "liveSummary"
                        width: parent.width
                        text: live.summary
                        style: T.bodySmall
                        color: VT.muted
                    }
                    VtText {
                        objectName: "liveError"
                        width: parent.width
                        visible: live.error !== ""
                        text: live.error
                        style: T.bodySmall
                        color: VT.amber
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                // The live mini player's place: the live player's own view fills it.
                Item {
                    id: pipSlot
                    objectName: "livePipSlot"
                    anchors.right: parent.right
                    width: 336; height: 189
                    visible: Nav.livePip !== null
                    Loader {
                        anchors.fill: parent
                        active: pipSlot.visible
                        source: active ? Qt.resolvedUrl("player/LiveMiniView.qml") : ""
                        onLoaded: if (item && item.hasOwnProperty("route")) item.route = Qt.binding(function() { return Nav.livePip })
                    }
                }
            }

            Loader {
                id: guideLoader
                objectName: "liveGuideLoader"
                anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 12; bottom: parent.bottom }
                active: live.guide !== null
                sourceComponent: LiveGuide {
                    guide: live.guide
                    onProgramOpened: (texts) => host.show(programDialog, { texts: texts })
                }
            }
            VtText {
                objectName: "liveMessage"
                anchors { left: parent.left; top: header.bottom; topMargin: 40 }
                width: parent.width
                visible: live.message !== ""
                text: live.message
                style: T.bodyLarge
                color: VT.muted
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Component { id: playlistsDialog; PlaylistsDialog {} }
    Component { id: programDialog; ProgramDialog {} }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
