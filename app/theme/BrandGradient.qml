import QtQuick
import Vantrel

// Left to right from the theme's coral to its amber.
Gradient {
    orientation: Gradient.Horizontal
    GradientStop { position: 0; color: VT.coral }
    GradientStop { position: 1; color: VT.amber }
}
