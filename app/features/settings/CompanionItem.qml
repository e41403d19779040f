import QtQuick

// One control that the phone companion mirrors as a single item, titled by the caller. It
// takes the size of what it holds.
Item {
    property string title
    property string subtitle
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
