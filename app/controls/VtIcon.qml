import QtQuick
import QtQuick.Shapes
import Vantrel

// One of the interface's own line-art icons, drawn on a 24-unit grid and tinted.
Item {
    id: root
    property string name
    property real size: 18
    property color color: VT.text
    implicitWidth: size
    implicitHeight: size
    visible: name !== ""

    // Filled outlines on the 24 x 24 grid.
    readonly property var paths: ({
        "play": "M8 5 L19 12 L8 19 Z",
        "pause": "M6 5 H10 V19 H6 Z M14 5 H18 V19 H14 Z",
        "plus": "M11 5 H13 V11 H19 V13 H13 V19 H11 V13 H5 V11 H11 Z",
        "check": "M4 12.5 L6 10.5 L10 14.5 L18 6.5 L20 8.5 L10 18.5 Z",
        "close": "M6.4 5 L12 10.6 L17.6 5 L19 6.4 L13.4 12 L19 17.6 L17.6 19 L12 13.4 L6.4 19 L5 17.6 L10.6 12 L5 6.4 Z",
        "star": "M12 3 L14.6 9 L21 9.5 L16.2 13.8 L17.6 20 L12 16.8 L6.4 20 L7.8 13.8 L3 9.5 L9.4 9 Z",
        "search": "M10 3 A7 7 0 1 1 9.99 3 Z M10 5 A5 5 0 1 0 10.01 5 Z M14.5 16 L16 14.5 L21 19.5 L19.5 21 Z",
        "user": "M12 3 A4 4 0 1 1 11.99 3 Z M4 20 C4 15 8 13.5 12 13.5 C16 13.5 20 15 20 20 Z",
        "tv": "M3 6 H21 V17 H3 Z M5 8 V15 H19 V8 Z M8 19 H16 V21 H8 Z",
        "stop": "M6 6 H18 V18 H6 Z",
        "wrench": "M15 2.5 A5.5 5.5 0 0 0 9.9 10 L2.8 17.1 L6.9 21.2 L14 14.1 A5.5 5.5 0 0 0 21.5 9 L18.3 12.2 L14.6 11.4 L13.8 7.7 L17 4.5 A5.5 5.5 0 0 0 15 2.5 Z",
        "desktop": "M2 4 H22 V16 H2 Z M4 6 V14 H20 V6 Z M10.5 16 H13.5 V19 H17 V21 H7 V19 H10.5 Z",
        "download": "M11 4 H13 V13 L16.3 9.7 L17.7 11.1 L12 16.8 L6.3 11.1 L7.7 9.7 L11 13 Z M5 18 H19 V20 H5 Z",
        "sliders": "M4 6 H20 V8 H4 Z M4 11 H20 V13 H4 Z M4 16 H20 V18 H4 Z M8 4.5 H11 V9.5 H8 Z M14 9.5 H17 V14.5 H14 Z M6 14.5 H9 V19.5 H6 Z",
        "chevronRight": "M9 5 L16 12 L9 19 L7.6 17.6 L13.2 12 L7.6 6.4 Z",
        "back": "M15 5 L8 12 L15 19 L16.4 17.6 L10.8 12 L16.4 6.4 Z",
        "chevronLeft": "M15 5 L8 12 L15 19 L16.4 17.6 L10.8 12 L16.4 6.4 Z",
        "calendar": "M7 2 H9 V4 H15 V2 H17 V4 H21 V21 H3 V4 H7 Z M5 9 V19 H19 V9 Z",
        "calendarMonth": "M7 2 H9 V4 H15 V2 H17 V4 H21 V21 H3 V4 H7 Z M5 9 V19 H19 V9 Z M7 11 H9 V13 H7 Z M11 11 H13 V13 H11 Z M15 11 H17 V13 H15 Z M7 15 H9 V17 H7 Z M11 15 H13 V17 H11 Z M15 15 H17 V17 H15 Z",
        "today": "M7 2 H9 V4 H15 V2 H17 V4 H21 V21 H3 V4 H7 Z M5 9 V19 H19 V9 Z M13 12 H17 V16 H13 Z",
        "share": "M18 2 A3 3 0 1 1 15.2 6 L8.9 9.7 A3 3 0 0 1 8.9 14.3 L15.2 18 A3 3 0 1 1 14.3 19.7 L8 16 A3 3 0 1 1 8 8 L14.3 4.3 A3 3 0 0 1 18 2 Z",
        "folder": "M3 5 H10 L12 7 H21 V19 H3 Z M5 9 V17 H19 V9 Z",
        "folderOpen": "M3 5 H10 L12 7 H19 V10 H7.5 L5 17 V5 Z M7 11 H22 L19 19 H4 Z",
        // The game stores' sign-in.
        "login": "M10 7 L15 12 L10 17 L8.6 15.6 L11.2 13 H3 V11 H11.2 L8.6 8.4 Z M13 3 H21 V21 H13 V19 H19 V5 H13 Z",
        "logout": "M11 3 H3 V21 H11 V19 H5 V5 H11 Z M16 7 L21 12 L16 17 L14.6 15.6 L17.2 13 H9 V11 H17.2 L14.6 8.4 Z",
        "qrCode": "M3 3 H10 V10 H3 Z M5 5 V8 H8 V5 Z M14 3 H21 V10 H14 Z M16 5 V8 H19 V5 Z M3 14 H10 V21 H3 Z M5 16 V19 H8 V16 Z M14 14 H17 V17 H14 Z M18 18 H21 V21 H18 Z M18 14 H21 V16 H18 Z M14 19 H16 V21 H14 Z",
        "refresh": "M12 4 A8 8 0 0 1 19.4 9 L21 8 L20.5 13 L16 11.5 L17.6 10.4 A6 6 0 1 0 18 14 L20 14.6 A8 8 0 1 1 12 4 Z",
        "delete": "M9 3 H15 V5 H20 V7 H4 V5 H9 Z M6 8 H18 L17 21 H7 Z M9 10 V19 H11 V10 Z M13 10 V19 H15 V10 Z",
        "hourglass": "M6 3 H18 V7 L13.5 12 L18 17 V21 H6 V17 L10.5 12 L6 7 Z M8 5 V6.2 L12 10.6 L16 6.2 V5 Z M8 19 H16 V17.8 L12 13.4 L8 17.8 Z",
        "playCircle": "M12 2 A10 10 0 1 1 11.99 2 Z M12 4 A8 8 0 1 0 12.01 4 Z M10 8 L16 12 L10 16 Z",
        "grid": "M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z M14 14 H20 V20 H14 Z",
        "spaceBar": "M3 10 H5 V14 H19 V10 H21 V16 H3 Z",
        "backspace": "M8 5 H21 V19 H8 L2 12 Z M9 7 L4.6 12 L9 17 H19 V7 Z M10.3 9.7 L11.7 8.3 L14 10.6 L16.3 8.3 L17.7 9.7 L15.4 12 L17.7 14.3 L16.3 15.7 L14 13.4 L11.7 15.7 L10.3 14.3 L12.6 12 Z",
        "power": "M11 3 H13 V12 H11 Z M7.1 6.1 L8.5 7.5 A6 6 0 1 0 15.5 7.5 L16.9 6.1 A8 8 0 1 1 7.1 6.1 Z",
        "puzzle": "M4 8 H9 A2.5 2.5 0 1 1 14 8 H18 V12 A2.5 2.5 0 1 1 18 17 V21 H4 Z",
        "arrowUp": "M12 4 L19 11 L17.6 12.4 L13 7.8 V20 H11 V7.8 L6.4 12.4 L5 11 Z",
        "arrowDown": "M12 20 L19 13 L17.6 11.6 L13 16.2 V4 H11 V16.2 L6.4 11.6 L5 13 Z",
        "openNew": "M5 5 H11 V7 H7 V17 H17 V13 H19 V19 H5 Z M13 5 H19 V11 H17 V8.4 L11.7 13.7 L10.3 12.3 L15.6 7 H13 Z",
        // The player's overlay.
        "rewind": "M12 4 A8 8 0 0 0 4.6 9 L3 8 L3.5 13 L8 11.5 L6.4 10.4 A6 6 0 1 1 6 14 L4 14.6 A8 8 0 1 0 12 4 Z",
        "forward": "M12 4 A8 8 0 0 1 19.4 9 L21 8 L20.5 13 L16 11.5 L17.6 10.4 A6 6 0 1 0 18 14 L20 14.6 A8 8 0 1 1 12 4 Z",
        "volume": "M3 9 H7 L12 5 V19 L7 15 H3 Z M14 9 H16 V15 H14 Z M18 6 H20 V18 H18 Z",
        "volumeDown": "M3 9 H7 L12 5 V19 L7 15 H3 Z M14 11 H20 V13 H14 Z",
        "volumeUp": "M3 9 H7 L12 5 V19 L7 15 H3 Z M16 8 H18 V11 H21 V13 H18 V16 H16 V13 H13 V11 H16 Z",
        "cast": "M3 5 H21 V19 H15 V17 H19 V7 H5 V9 H3 Z M3 11 A8 8 0 0 1 11 19 H9 A6 6 0 0 0 3 13 Z M3 15 A4 4 0 0 1 7 19 H5 A2 2 0 0 0 3 17 Z M3 19 H4 V18 A1 1 0 0 1 3 19 Z",
        "volumeOff": "M3 9 H7 L12 5 V19 L7 15 H3 Z M14.4 8.6 L17 11.2 L19.6 8.6 L21 10 L18.4 12.6 L21 15.2 L19.6 16.6 L17 14 L14.4 16.6 L13 15.2 L15.6 12.6 L13 10 Z",
        "music": "M9 5 L20 3 V16 H18 V6.2 L11 7.5 V17 H9 Z M8 16.5 A2.5 2.5 0 1 1 7.99 16.5 Z M16.5 16 A2.5 2.5 0 1 1 16.49 16 Z",
        "subtitles": "M3 5 H21 V19 H3 Z M5 7 V17 H19 V7 Z M7 12 H12 V14 H7 Z M13 12 H17 V14 H13 Z M7 15 H15 V16 H7 Z",
        "speed": "M12 5 A9 9 0 0 1 21 14 H19 A7 7 0 0 0 5 14 H3 A9 9 0 0 1 12 5 Z M11 14 L15.5 8.5 L16.5 9.3 L13 15 Z",
        "chapters": "M4 5 H6 V7 H4 Z M8 5 H20 V7 H8 Z M4 11 H6 V13 H4 Z M8 11 H20 V13 H8 Z M4 17 H6 V19 H4 Z M8 17 H20 V19 H8 Z",
        "timing": "M12 5 A8 8 0 1 1 11.99 5 Z M12 7 A6 6 0 1 0 12.01 7 Z M11 9 H13 V13.5 H11 Z M10 2 H14 V4 H10 Z",
        "moon": "M14 3 A9 9 0 1 0 21 14 A7 7 0 1 1 14 3 Z",
        "info": "M12 2 A10 10 0 1 1 11.99 2 Z M12 4 A8 8 0 1 0 12.01 4 Z M11 10 H13 V17 H11 Z M11 7 H13 V9 H11 Z",
        "pip": "M2 4 H22 V20 H2 Z M4 6 V18 H20 V6 Z M11 11 H18 V16 H11 Z",
        "fullscreen": "M3 3 H9 V5 H5 V9 H3 Z M15 3 H21 V9 H19 V5 H15 Z M3 15 H5 V19 H9 V21 H3 Z M19 15 H21 V21 H15 V19 H19 Z",
        "skip": "M4 6 L12 12 L4 18 Z M12 6 L18 12 L12 18 Z M18 6 H20 V18 H18 Z",
        // The Remotes page.
        "phone": "M7 2 H17 V22 H7 Z M9 4 V18 H15 V4 Z M11 19 H13 V21 H11 Z",
        "link": "M3 9 H10 V11 H5 V13 H10 V15 H3 Z M14 9 H21 V15 H14 V13 H19 V11 H14 Z M8 11 H16 V13 H8 Z",
        "remote": "M8 2 H16 V22 H8 Z M10 4 V20 H14 V4 Z M11 6 H13 V8 H11 Z M11 10 H13 V12 H11 Z M11 14 H13 V16 H11 Z",
        "school": "M12 3 L23 9 L12 15 L1 9 Z M5 12 L12 16 L19 12 V17 L12 21 L5 17 Z",
        "keyboard": "M2 6 H22 V18 H2 Z M4 8 V16 H20 V8 Z M6 10 H8 V12 H6 Z M10 10 H12 V12 H10 Z M14 10 H16 V12 H14 Z M7 13.5 H17 V15 H7 Z",
        "touch": "M11 3 A2 2 0 0 1 13 5 V11 L18 12 V19 L15 22 H10 L6 16 L7.5 14.8 L9 16 V5 A2 2 0 0 1 11 3 Z",
        "restart": "M12 4 A8 8 0 0 0 4.6 9 L3 8 L3.5 13 L8 11.5 L6.4 10.4 A6 6 0 1 1 6 14 L4 14.6 A8 8 0 1 0 12 4 Z",
        "save": "M4 3 H17 L21 7 V21 H4 Z M6 5 V10 H15 V5 Z M12 13 A3 3 0 1 0 12.01 13 Z",
        "restore": "M13 4 A8 8 0 1 1 5.3 14 L7.2 13.4 A6 6 0 1 0 7 9.5 L9 11 H3 V5 L5.5 7.5 A8 8 0 0 1 13 4 Z M12 8 H14 V12.4 L17 14.2 L16 15.9 L12 13.5 Z",
        "wand": "M3 19.6 L14.6 8 L16 9.4 L4.4 21 Z M16 2 L17 4.5 L19.5 5.5 L17 6.5 L16 9 L15 6.5 L12.5 5.5 L15 4.5 Z M20 10 L20.7 11.3 L22 12 L20.7 12.7 L20 14 L19.3 12.7 L18 12 L19.3 11.3 Z",
        "album": "M12 2 A10 10 0 1 0 12.01 2 Z M12 4 A8 8 0 1 1 11.99 4 Z M12 9 A3 3 0 1 0 12.01 9 Z",
        "fastForward": "M3 6 L11 12 L3 18 Z M12 6 L20 12 L12 18 Z",
        "stats": "M4 20 V10 H7 V20 Z M10.5 20 V4 H13.5 V20 Z M17 20 V13 H20 V20 Z",
        "chip": "M7 7 H17 V17 H7 Z M9 9 V15 H15 V9 Z M9 3 H11 V6 H9 Z M13 3 H15 V6 H13 Z M9 18 H11 V21 H9 Z M13 18 H15 V21 H13 Z M3 9 H6 V11 H3 Z M3 13 H6 V15 H3 Z M18 9 H21 V11 H18 Z M18 13 H21 V15 H18 Z",
        "edit": "M4 17 L15 6 L18 9 L7 20 H4 Z M16 5 L17.5 3.5 L20.5 6.5 L19 8 Z",
        "list": "M4 6 H6 V8 H4 Z M8 6 H20 V8 H8 Z M4 11 H6 V13 H4 Z M8 11 H20 V13 H8 Z M4 16 H6 V18 H4 Z M8 16 H20 V18 H8 Z",
        "inbox": "M4 4 H20 V20 H4 Z M6 6 V13 H9 L10 15 H14 L15 13 H18 V6 Z",
        "starOutline": "M12 3 L14.6 9 L21 9.5 L16.2 13.8 L17.6 20 L12 16.8 L6.4 20 L7.8 13.8 L3 9.5 L9.4 9 Z M12 7.6 L10.7 10.8 L7.4 11.1 L9.9 13.2 L9.1 16.6 L12 14.9 L14.9 16.6 L14.1 13.2 L16.6 11.1 L13.3 10.8 Z",
        // The Games tab's sections.
        "gamepad": "M7 6 H17 C20 6 22 9 22.5 13 L23 17 C23.3 19 21.5 20 20 18.8 L17 16 H7 L4 18.8 C2.5 20 0.7 19 1 17 L1.5 13 C2 9 4 6 7 6 Z M6 9 H8 V10.5 H9.5 V12.5 H8 V14 H6 V12.5 H4.5 V10.5 H6 Z M16.5 8.6 A1.1 1.1 0 1 1 16.49 8.6 Z M18.7 11.1 A1.1 1.1 0 1 1 18.69 11.1 Z",
        "desktop": "M2 4 H22 V17 H2 Z M4 6 V15 H20 V6 Z M10 17 H14 V19 H17 V21 H7 V19 H10 Z"
    })

    Shape {
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            fillColor: root.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: root.paths[root.name] || "" }
        }
    }
}
