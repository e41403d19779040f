#pragma once
// The screen table: route kind → the QML file that shows it and, for a route that QML opens,
// the maker that builds the route from a map of its fields. Each feature adds its own rows
// from its folder (VT_SCREEN_ROWS in the feature's route file); the application root loads
// what the table names for each page, and a kind without a row shows nothing.

#include "frame/route_kind.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <initializer_list>

class AppRoute;

namespace vt::screens {

struct Row {
    RouteKind::Kind kind;
    const char* file; // relative to app/, which is where the module keeps it in its resources
    // Builds the route from QML's fields; empty when QML never opens this kind itself.
    std::function<AppRoute*(const QVariantMap& fields)> make = {};
};

// Adds rows to the table; true, so that a feature can register them in a static initialiser.
bool add(std::initializer_list<Row> rows);
const Row* find(RouteKind::Kind kind);
// The screen of a route kind, or an empty address when no screen shows it yet.
QUrl url(RouteKind::Kind kind);

} // namespace vt::screens

// Registers a feature's rows when the module loads: VT_SCREEN_ROWS({kind, file, maker}, ...).
#define VT_SCREEN_ROWS(...)                                                                        \
    namespace {                                                                                    \
    [[maybe_unused]] const bool vt_screen_rows_added = vt::screens::add({__VA_ARGS__});            \
    }
