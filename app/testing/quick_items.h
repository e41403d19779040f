#pragma once
// Shared by the interface's C++ tests over a Qt Quick scene: an item found by its objectName.

#include <QQuickItem>
#include <QString>

// The first item named `name` in root's tree (root included), depth first; nothing when none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}
