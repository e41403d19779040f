import QtQuick
import Vantrel

// A small upper-case heading above a section.
VtText {
    style: T.spaced(T.semi(T.labelMedium), 1.4)
    font.capitalization: Font.AllUppercase
}
