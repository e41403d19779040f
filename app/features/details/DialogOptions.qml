import QtQuick
import Vantrel

// The options of a play dialog, as its model lists them, and the message under them.
Column {
    id: root
    property QtObject model
    width: parent ? parent.width : 420
    spacing: 8
    Repeater {
        model: root.model ? root.model.optionList : []
        DialogOption {
            required property var entry
            objectName: "option_" + entry.id
            width: root.width
            icon: entry.icon
            title: entry.title
            subtitle: entry.subtitle
            highlighted: entry.primary
            enabled: entry.enabled
            autofocus: entry.autofocus
            onActivated: root.model.choose(entry.id)
        }
    }
    VtText {
        objectName: "dialogMessage"
        visible: root.model && root.model.message !== ""
        width: root.width
        text: root.model ? root.model.message : ""
        wrapMode: Text.Wrap
        style: T.bodySmall
        color: VT.amber
    }
}
