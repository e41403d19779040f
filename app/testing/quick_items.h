#pragma once
// Shared by the interface's C++ tests over a Qt Quick scene: an item found by its objectName,
// and its text.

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

// The "text" of the first item named `name` in root's tree; empty when there is none.
inline QString itemText(QQuickItem* root, const QString& name) {
    QQuickItem* item = findItem(root, name);
    return item ? item->property("text").toString() : QString();
}
