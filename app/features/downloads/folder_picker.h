#pragma once
// FolderPicker: the couch's folder picker (controls/pick_folder.h) behind a small interface, so
// that the downloads page can be tested without one.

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
    // Asks for a folder with acceptLabel on the confirm row; done gets the chosen local
    // folder, or nothing when the user left the picker.
    virtual void pick(const QString& acceptLabel, Done done) = 0;
    // The same, opened in start (the folder downloads go to now); a picker that can't start
    // anywhere in particular asks as pick() does.
    virtual void pickFrom(const QString& acceptLabel, const QString& start, Done done) {
        (void)start;
        pick(acceptLabel, std::move(done));
    }
};

// The couch's picker, made in the QML engine of owner and shown over owner's window (owner is
// a QML-made object whose parent item is on screen).
std::unique_ptr<FolderPicker> quickFolderPicker(QObject* owner);

} // namespace vt::downloads
