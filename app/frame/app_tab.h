#pragma once
// The main screen's tabs, in the order of the top menu, with the label each button shows.

#include <QObject>
#include <QString>
#include <optional>

// QML reads the values from the AppTab singleton (shell/qml_enums.h).
namespace AppTab {
Q_NAMESPACE
enum Tab { home, search, anime, library, live, calendar, games, settings };
Q_ENUM_NS(Tab)
QString label(Tab tab);
// The tab's name as written above ("home"), and the tab of a name.
QString name(Tab tab);
std::optional<Tab> named(const QString& name);
} // namespace AppTab
