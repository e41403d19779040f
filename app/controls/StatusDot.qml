import QtQuick
import Vantrel

Rectangle {
    property bool on: false
    width: 8
    height: 8
    radius: 4
    color: on ? VT.good : VT.muted
}
