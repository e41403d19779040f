import QtQuick

// Marks a part of a screen that the phone companion leaves out.
Item {
    readonly property bool companionHidden: true
}
