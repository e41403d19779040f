#pragma once
// The one way the interface asks for a folder: the couch's folder picker (FolderPicker.qml),
// which a remote drives, made in the QML engine of owner (a QML-made object whose parent item is
// on screen) and shown over the window's dialog layer (the nearest enclosing item declaring
// `dialogLayer: true`, the application root; else the window's content), as a QObject child of
// owner's parent item. done gets the answer once: the chosen folder, or nothing when the user
// left it or it could not open; the focus then goes back to the control that opened it.

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace vt::controls {

struct FolderRequest {
    QString title;       // "Choose ROM folder"
    QString acceptLabel; // the confirm row: "Use this folder"
    QString start;       // where it opens: the nearest existing folder, else the user's home
    QString objectName;  // the picker's, for the tests to find it
};

using FolderDone = std::function<void(std::optional<QString> folder)>;

void pickFolder(QObject* owner, const FolderRequest& request, FolderDone done);

} // namespace vt::controls
