import QtQuick

// Marks the part of a screen whose buttons and rows the phone companion offers even on the main
// screen (elsewhere only those in a dialog or a pushed page are). It draws what it holds as it
// is; the companion's walk recognises it by its type.
Item {
}
