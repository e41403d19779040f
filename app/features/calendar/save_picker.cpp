/*
 * Implements the save dialog with Qt Quick's FileDialog, opened in the user's documents folder
 * with the suggested name filled in. pick() hands the callback on to openSystemDialog() and keeps
 * nothing of the request itself.
 */
#include "features/calendar/save_picker.h"

#include "controls/system_dialog.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace vt::calendar {
namespace {

class QuickSavePicker final : public SavePicker {
  public:
    explicit QuickSavePicker(QObject* owner) : owner_(owner) {}

    void pick(const QString& suggestedName, Done done) override {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // FileDialog.SaveFile; with the suffix the dialog asks about the name that is written.
        controls::openSystemDialog(
            owner_, "FileDialog",
            {{"fileMode", 2},
             {"title", QStringLiteral("Save the calendar")},
             {"defaultSuffix", QStringLiteral("ics")},
             {"nameFilters", QStringList{QStringLiteral("iCalendar files (*.ics)")}},
             {"currentFolder", QUrl::fromLocalFile(folder)},
             {"selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(suggestedName))}},
            "selectedFile", std::move(done));
    }

  private:
    // Becomes null when the owner is destroyed, so a later pick() passes on null instead of a
    // dangling pointer.
    QPointer<QObject> owner_;
};

} // namespace

std::unique_ptr<SavePicker> quickSavePicker(QObject* owner) {
    // The caller owns the picker, while the picker only watches owner and never deletes it.
    return std::make_unique<QuickSavePicker>(owner);
}

} // namespace vt::calendar
