/*
 * Implements FolderPicker with controls::pickFolder. The class is local to this file, so other
 * code gets it through quickFolderPicker().
 */
#include "features/downloads/folder_picker.h"

#include "controls/pick_folder.h"

#include <QPointer>

namespace vt::downloads {
namespace {

class QuickFolderPicker final : public FolderPicker {
  public:
    explicit QuickFolderPicker(QObject* owner) : owner_(owner) {}

    void pick(const QString& acceptLabel, Done done) override {
        // An empty start stands for no particular folder.
        pickFrom(acceptLabel, {}, std::move(done));
    }
    void pickFrom(const QString& acceptLabel, const QString& start, Done done) override {
        controls::pickFolder(owner_,
                             {QStringLiteral("Downloads folder"), acceptLabel, start,
                              QStringLiteral("downloadsFolderPicker")},
                             std::move(done));
    }

  private:
    // Becomes null when the owner is destroyed, so a late pick passes null and not a dangling
    // pointer.
    QPointer<QObject> owner_;
};

} // namespace

std::unique_ptr<FolderPicker> quickFolderPicker(QObject* owner) {
    return std::make_unique<QuickFolderPicker>(owner);
}

} // namespace vt::downloads
