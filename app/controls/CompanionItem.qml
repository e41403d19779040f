import QtQuick

// One item of a list whose controls the phone companion lists together, under this title and
// subtitle (null or empty: none). Bold text inside it never names the group around it. It
// takes the size of what it holds.
Item {
    property string title
    property var subtitle: null
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
