import QtQuick

// A grid the focus engine drives, like VtListView.
GridView {
    keyNavigationEnabled: false
    currentIndex: -1
    highlightFollowsCurrentItem: false
}
