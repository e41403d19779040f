import QtQuick
import Vantrel

// A row of ten poster-sized shimmers while a home row loads.
Item {
    implicitHeight: 186
    implicitWidth: 56 * 2 + 10 * 124 + 9 * 18
    clip: true
    Row {
        x: 56
        spacing: 18
        Repeater { model: 10; Shimmer { width: 124; height: 186; radius: 10 } }
    }
}
