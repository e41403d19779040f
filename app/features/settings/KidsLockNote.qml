import QtQuick
import Vantrel

// On a kids profile what the whole household shares (service keys, accounts) can't be changed:
// the controls are off and this says why, beside them.
VtText {
    readonly property bool locked: AppState.profiles.current.kids
    objectName: "kidsLock"
    visible: locked
    text: "A kids profile can't change this."
    style: T.labelMedium
    color: VT.muted
}
