import QtQuick
import Vantrel

// The options of a play dialog, as its model lists them, and the message under them.
Column {
    id: root
    property QtObject model
    width: parent ? parent.width : 420
    spacing: 8
    Repeater {
        model: root.model ? root.model.options : []
        DialogOption {
            required property var modelData
            objectName: "option_" + modelData.id
            width: root.width
            icon: modelData.icon
            title: modelData.title
            subtitle: modelData.subtitle
            highlighted: modelData.primary
            enabled: modelData.enabled
            autofocus: modelData.autofocus
            onActivated: root.model.choose(modelData.id)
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
