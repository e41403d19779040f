#pragma once
// FolderPicker: the system's folder dialog behind a small interface, so that the downloads
// page can be tested without one. The program's picker is Qt Quick Dialogs' FolderDialog.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vt::downloads {

class FolderPicker {
  public:
    using Done = std::function<void(std::optional<QString> folder)>;
    virtual ~FolderPicker() = default;
    // Asks for a folder with acceptLabel on the confirm button; done gets the chosen local
    // folder, or nothing when the dialog was cancelled.
    virtual void pick(const QString& acceptLabel, Done done) = 0;
};

// A FolderDialog made in the QML engine of owner, shown over owner's window (owner is a
// QML-made object whose parent item is on screen).
std::unique_ptr<FolderPicker> quickFolderPicker(QObject* owner);

} // namespace vt::downloads
