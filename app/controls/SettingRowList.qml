import QtQuick
import Vantrel

// A settings page drawn from its SettingRows: the header, then each group as its title in small
// capitals, a card of its rows and its footnote. Every row kind has one delegate here, built on
// SettingRow. A choice row opens SettingPicker on its current choice through `dialogs`.
Column {
    id: list
    property SettingRows rows
    // The dialog host the choice dialogs open in.
    property var dialogs
    // The icon tile's and the switch's colour while active or on (the brand's when none), and the
    // selected card's marks.
    property color accent: "transparent"
    property color cardAccent: "#107C10"
    property color cardAccentLight: "#6FD16F"
    spacing: 12

    readonly property var items: rows ? rows.rows : []

    function openPicker(row) {
        if (!list.dialogs) return
        list.dialogs.show(picker, { row: row, accentLight: list.cardAccentLight }, function(index) {
            if (index !== undefined && index !== null) list.rows.pick(row.id, index)
        })
    }

    // By count, so a new state keeps the rows (and the focus on one of them).
    Repeater {
        model: list.items.length
        Loader {
            required property int index
            readonly property var row: list.items[index] || ({})
            width: list.width
            sourceComponent: row.type === "header" ? headerRow : row.type === "group" ? groupRow : lineRow
        }
    }

    Component { id: picker; SettingPicker {} }

    Component {
        id: headerRow
        SettingPageHeader {
            readonly property var row: parent ? parent.row : ({})
            title: row.title || ""
            subtitle: row.subtitle || ""
            icon: row.icon || ""
            colorA: row.colorA || "#107C10"
            colorB: row.colorB || "#0B5A0B"
        }
    }

    Component {
        id: groupRow
        Column {
            id: group
            readonly property var row: parent ? parent.row : ({})
            readonly property var lines: row.rows || []
            spacing: 8
            topPadding: 4
            VtText {
                visible: text !== ""
                leftPadding: 4
                text: (group.row.title || "").toUpperCase()
                textFormat: Text.PlainText
                style: T.spaced(T.bold(T.labelSmall), 1.6)
                color: VT.muted
            }
            Loader {
                width: group.width
                sourceComponent: group.row.plain ? plainLines : cardLines
            }
            Component {
                id: cardLines
                Panel {
                    padding: 8
                    spacing: 4
                    Repeater {
                        model: group.lines.length
                        Loader {
                            required property int index
                            readonly property var row: group.lines[index] || ({})
                            width: parent ? parent.width : 0
                            sourceComponent: lineRow
                        }
                    }
                }
            }
            Component {
                id: plainLines
                Column {
                    spacing: 12
                    Repeater {
                        model: group.lines.length
                        Loader {
                            required property int index
                            readonly property var row: group.lines[index] || ({})
                            width: parent ? parent.width : 0
                            sourceComponent: lineRow
                        }
                    }
                }
            }
            VtText {
                objectName: "groupFootnote"
                visible: text !== ""
                width: parent.width
                leftPadding: 4
                text: group.row.footnote || ""
                textFormat: Text.PlainText
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.WordWrap
            }
        }
    }

    // One line of a group, by its type.
    Component {
        id: lineRow
        Loader {
            readonly property var row: parent ? parent.row : ({})
            width: parent ? parent.width : 0
            sourceComponent: ({ toggle: toggleLine, select: valueLine, info: valueLine, link: valueLine,
                                notice: noticeLine, cards: cardsLine, action: actionLine })[row.type] || null
        }
    }
    Component {
        id: toggleLine
        SettingSwitchRow {
            readonly property var row: parent ? parent.row : ({})
            objectName: "setting_" + (row.label || "")
            title: row.label || ""
            subtitle: row.help || ""
            subtitleLines: 4
            icon: row.icon || ""
            accent: list.accent
            on: !!row.on
            onActivated: list.rows.activate(row.id)
        }
    }
    Component {
        id: valueLine
        SettingValueRow {
            readonly property var row: parent ? parent.row : ({})
            objectName: "setting_" + (row.label || "")
            title: row.label || ""
            subtitle: row.help || ""
            subtitleLines: 4
            icon: row.icon || ""
            accent: list.accent
            actionable: row.id !== undefined
            value: row.value || ""
            onActivated: {
                if (row.id === undefined) return // a line that only shows its value
                if (row.type === "select") list.openPicker(row)
                else list.rows.activate(row.id)
            }
        }
    }
    Component {
        id: noticeLine
        Row {
            readonly property var row: parent ? parent.row : ({})
            spacing: 10
            padding: 8
            VtIcon { name: "info"; color: VT.coral }
            VtText {
                width: list.width - 70
                text: parent.row.text || ""
                textFormat: Text.PlainText
                style: T.bodyMedium
                color: VT.coral
                wrapMode: Text.WordWrap
            }
        }
    }
    Component {
        id: actionLine
        Column {
            id: action
            readonly property var row: parent ? parent.row : ({})
            spacing: 10
            padding: 8
            Row {
                spacing: 16
                PillButton {
                    objectName: "setting_" + (action.row.title || "")
                    primary: true
                    enabled: !!action.row.enabled
                    title: action.row.title || ""
                    icon: "download"
                    onActivated: list.rows.activate(action.row.id)
                }
                VtText {
                    objectName: "settingStatus"
                    width: list.width - 320
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.row.status || ""
                    textFormat: Text.PlainText
                    style: T.bodyMedium
                    color: VT.textDim
                    wrapMode: Text.WordWrap
                }
            }
            ProgressLine {
                visible: !!action.row.busy
                width: list.width - 40
                height: 4
                value: action.row.progress || 0
            }
        }
    }
    Component {
        id: cardsLine
        Flow {
            id: flow
            readonly property var row: parent ? parent.row : ({})
            readonly property var cards: row.cards || []
            readonly property bool pictures: row.kind === "picture"
            // Choice cards share the width and the tallest one's height; picture cards wrap.
            property real tallest: 0
            function measure() {
                var h = 0
                for (var i = 0; i < cardRepeater.count; ++i) {
                    var c = cardRepeater.itemAt(i)
                    if (c) h = Math.max(h, c.implicitHeight)
                }
                tallest = h
            }
            width: parent ? parent.width : 0
            spacing: 12
            Repeater {
                id: cardRepeater
                model: flow.cards.length
                SettingCard {
                    required property int index
                    // Empty while the row goes away with the page.
                    readonly property Item cardRow: flow
                    readonly property var card: cardRow ? cardRow.cards[index] || ({}) : ({})
                    readonly property bool wraps: !!cardRow && cardRow.pictures
                    readonly property int count: cardRow ? Math.max(1, cardRow.cards.length) : 1
                    objectName: "choice_" + (card.title || "")
                    width: wraps ? 212 : cardRow ? (cardRow.width - cardRow.spacing * (count - 1)) / count : 0
                    height: wraps || !cardRow ? implicitHeight : Math.max(implicitHeight, cardRow.tallest)
                    pictureCard: wraps
                    title: card.title || ""
                    about: card.about || ""
                    icon: card.icon || ""
                    picture: card.picture || ""
                    selected: !!card.selected
                    accent: list.cardAccent
                    accentLight: list.cardAccentLight
                    onActivated: list.rows.activate(card.id)
                    onImplicitHeightChanged: if (cardRow) cardRow.measure()
                    Component.onCompleted: if (cardRow) cardRow.measure()
                }
            }
        }
    }
}
