import QtQuick

// A list the focus engine drives: it never moves by keys (the arrows are FocusNav's) and has
// no current item of its own, since a current item takes the view's focus whenever the model
// changes. It follows the focused delegate by the engine's keep-in-view rule.
ListView {
    keyNavigationEnabled: false
    currentIndex: -1
    highlightFollowsCurrentItem: false
}
