import QtQuick

// Marks a part of a screen that the phone companion never describes. It draws what it holds as
// it is; the companion's walk recognises it by its type and skips everything inside.
Item {
}
