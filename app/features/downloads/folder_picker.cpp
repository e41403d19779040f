#include "folder_picker.h"

#include "system_dialog.h"

#include <QPointer>

namespace vt::downloads {
namespace {

class QuickFolderPicker final : public FolderPicker {
  public:
    explicit QuickFolderPicker(QObject* owner) : owner_(owner) {}

    void pick(const QString& acceptLabel, Done done) override {
        controls::openSystemDialog(
            owner_, "FolderDialog",
            {{"acceptLabel", acceptLabel}, {"title", QStringLiteral("Downloads folder")}},
            "selectedFolder", std::move(done));
    }

  private:
    QPointer<QObject> owner_;
};

} // namespace

std::unique_ptr<FolderPicker> quickFolderPicker(QObject* owner) {
    return std::make_unique<QuickFolderPicker>(owner);
}

} // namespace vt::downloads
