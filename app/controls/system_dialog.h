#pragma once
// One of Qt Quick Dialogs' system dialogs (a file to open, a file to save), made in the QML
// engine of owner and shown over owner's window (owner is a QML-made object whose parent item
// is on screen). done gets the dialog's answer once: the local file of its `resultProperty`
// when accepted, nothing when cancelled or when it could not open.

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

namespace vt::controls {

using DialogDone = std::function<void(std::optional<QString> localFile)>;

void openSystemDialog(QObject* owner, const char* type, const QVariantMap& properties,
                      const char* resultProperty, DialogDone done);

} // namespace vt::controls
