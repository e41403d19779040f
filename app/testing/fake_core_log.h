#pragma once
// What the Qt Quick tests of the pages that send commands and open web addresses read back:
// the fake core's log (useLoggedFakeCore), the addresses handed to the desktop's opener and
// the clipboard.

#include <QString>

class QQmlEngine;

namespace vt::testing {

// "coreLog" on the engine's root context: read() the log at logPath, opened() the addresses
// the program's links opened since (they go to it in place of the desktop), clipboard().
void showCoreLog(QQmlEngine* engine, const QString& logPath);

} // namespace vt::testing
