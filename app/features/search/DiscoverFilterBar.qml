import QtQuick
import Vantrel

// The discover chips: the kind, the six panels, "Hide watched" and "Clear", with the open
// panel's options below (one panel at a time, growing over 160 ms).
FocusScope {
    id: root
    property var filters
    property var bar
    readonly property var panels: [{ id: "genre", label: "Genre" }, { id: "sort", label: "Sort" },
                                   { id: "rating", label: "Rating" }, { id: "year", label: "Year" },
                                   { id: "age", label: "Age" }, { id: "language", label: "Language" }]
    readonly property int currentYear: new Date().getFullYear()

    implicitHeight: chips.height + (panel.height > 0 ? panel.height + 12 : 0)

    Connections {
        target: root.bar
        function onClosed(panel) {
            var chip = chipRepeater.itemAt(root.panels.findIndex(p => p.id === panel))
            if (chip) chip.forceActiveFocus()
        }
    }

    Flow {
        id: chips
        width: parent.width
        spacing: 10

        FocusSurface {
            id: kindChip
            objectName: "kindChip"
            radius: 100
            focus: true
            containerColor: VT.white(0.06)
            focusedContainerColor: VT.white(0x2E / 255)
            ringColor: VT.white(0.55)
            ringWidth: 1.5
            implicitWidth: kinds.implicitWidth + 24
            implicitHeight: kinds.implicitHeight + 12
            onActivated: root.filters.selectNextKind()
            Row {
                id: kinds
                anchors.centerIn: parent
                spacing: 14
                Repeater {
                    model: root.filters.kinds
                    VtText {
                        required property var modelData
                        text: modelData.label
                        style: T.w(T.labelLarge, root.filters.type === modelData.value ? 800 : 500)
                        color: root.filters.type === modelData.value ? VT.text : VT.muted
                        MouseArea { anchors.fill: parent; onClicked: root.filters.type = parent.modelData.value }
                    }
                }
            }
        }

        Repeater {
            id: chipRepeater
            model: root.panels
            ChipButton {
                required property var modelData
                readonly property string value: { root.filters.type; root.filters.anySet; return root.filters.chipValue(modelData.id) }
                readonly property bool open: root.bar.openPanel === modelData.id
                objectName: "chip-" + modelData.id
                label: (value !== "" ? modelData.label + ": " + value : modelData.label) + (open ? "  ▴" : "  ▾")
                selected: { root.filters.anySet; return root.filters.chipSet(modelData.id) }
                enabled: modelData.id !== "age" || root.filters.certificationAvailable
                opacity: enabled ? 1 : 0.4
                onActivated: {
                    root.bar.toggle(modelData.id)
                    if (root.bar.openPanel !== "") Qt.callLater(panel.focusFirst)
                }
            }
        }

        ChipButton {
            label: "Hide watched"
            selected: root.filters.hideWatched
            onActivated: root.filters.toggleHideWatched()
        }
        ChipButton {
            visible: root.filters.anySet
            label: "✕  Clear"
            onActivated: {
                root.bar.closePanel()
                root.filters.clear()
                kindChip.forceActiveFocus()
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "filterPanel"
        anchors { top: chips.bottom; topMargin: 12; left: parent.left; right: parent.right }
        height: root.bar.openPanel !== "" ? sections.implicitHeight + 28 : 0
        Behavior on height { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        clip: true
        radius: 14
        color: VT.white(0.05)
        visible: height > 0

        function focusFirst() {
            var first = sections.firstOption()
            if (first) first.forceActiveFocus()
        }

        Column {
            id: sections
            x: 14; y: 14
            width: parent.width - 28
            spacing: 12
            function firstOption() {
                var s = sectionRepeater.itemAt(0)
                return s ? s.firstOption() : null
            }
            Repeater {
                id: sectionRepeater
                model: { root.filters.anySet; root.filters.type; root.filters.matchAll
                         return root.bar.openPanel !== "" ? root.filters.panelSections(root.bar.openPanel, root.currentYear) : [] }
                Column {
                    id: sectionItem
                    required property var modelData
                    required property int index
                    width: sections.width
                    spacing: 8
                    function firstOption() { return optionRepeater.itemAt(0) }
                    VtText { visible: !!parent.modelData.title; text: parent.modelData.title || ""; style: T.labelMedium; color: VT.muted }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            id: optionRepeater
                            model: parent.parent.modelData.options
                            ChipButton {
                                required property var modelData
                                required property int index
                                label: modelData.label
                                selected: modelData.selected
                                onActivated: {
                                    // The options are made anew; the focus engine hands the
                                    // focus to the option now in this one's place.
                                    var closes = modelData.closes
                                    root.filters.choose(root.bar.openPanel, modelData)
                                    if (closes) root.bar.closePanel()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
