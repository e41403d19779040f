#pragma once
// SavePicker: the system's save dialog behind a small interface, so that the calendar export
// can be tested without one. The program's picker is Qt Quick Dialogs' FileDialog for saving,
// which adds the ".ics" extension itself, filters on it and asks before it replaces a file.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vt::calendar {

class SavePicker {
  public:
    using Done = std::function<void(std::optional<QString> path)>;
    virtual ~SavePicker() = default;
    // Asks where to save, suggesting name; done gets the chosen local path, or nothing when
    // the dialog was cancelled.
    virtual void pick(const QString& suggestedName, Done done) = 0;
};

// A FileDialog made in the QML engine of owner, shown over owner's window.
std::unique_ptr<SavePicker> quickSavePicker(QObject* owner);

} // namespace vt::calendar
