import QtQuick

// Marks the part of a screen that the phone companion mirrors.
Item {
    readonly property bool companionArea: true
}
