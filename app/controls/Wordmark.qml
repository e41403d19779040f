import QtQuick
import Vantrel

// The product name in lower case, its second half in the theme's amber.
Row {
    property font style: T.titleLarge
    VtText { text: "van"; style: parent.style }
    VtText { text: "trel"; style: parent.style; color: VT.amber }
}
