import QtQuick
import Vantrel

// The selected day under the grid: its title and a band of its releases as cards, or what to
// say when it has none, with the way to the next day that has some.
FocusScope {
    id: root
    property CalendarModel calendar
    property var follow
    readonly property alias list: cards
    implicitHeight: column.implicitHeight
    height: implicitHeight

    // The strip's focus: its first card, else its "Next release" button.
    function takeFocus() {
        if (cards.count > 0) {
            cards.positionViewAtBeginning()
            const first = cards.itemAtIndex(0)
            if (first) first.forceActiveFocus()
        } else if (nextButton.visible) {
            nextButton.forceActiveFocus()
        }
    }

    // Another day's cards start at the strip's beginning.
    readonly property string day: calendar.selectedKey
    onDayChanged: cards.positionViewAtBeginning()

    Keys.onPressed: (event) => {
        if (root.follow(calendar.arrow(CalendarModel.StripArea, event.key, "", true))) event.accepted = true
    }

    Column {
        id: column
        width: parent.width
        spacing: 6
        VtText {
            objectName: "stripTitle"
            width: parent.width
            text: root.calendar.stripTitle
            style: T.bold(T.titleSmall)
            color: VT.textDim
        }
        Item {
            width: parent.width
            height: 96
            VtListView {
                id: cards
                objectName: "stripCards"
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                visible: count > 0
                model: root.calendar.cards
                delegate: EntryCard {
                    height: cards.height
                    onActivated: root.calendar.openCard(key)
                }
            }
            Row {
                visible: cards.count === 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 18
                VtText {
                    objectName: "stripEmpty"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.calendar.stripEmptyText
                    style: T.bodyLarge
                    color: VT.muted
                }
                PillButton {
                    id: nextButton
                    objectName: "nextRelease"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.calendar.nextReleaseLabel !== ""
                    title: root.calendar.nextReleaseLabel
                    icon: "skip"
                    onActivated: root.calendar.showNextRelease()
                }
            }
        }
    }
}
