import QtQuick
import Vantrel

// The IMDb tag and the rating beside it.
Row {
    property string rating
    spacing: 6
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: tag.implicitWidth + 10
        height: tag.implicitHeight + 2
        radius: 4
        color: "#F5C518"
        VtText { id: tag; anchors.centerIn: parent; text: "IMDb"; style: T.extra(T.labelSmall); color: "black" }
    }
    VtText { anchors.verticalCenter: parent.verticalCenter; text: parent.rating; style: T.bold(T.labelLarge) }
}
