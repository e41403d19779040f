#pragma once
// The identity of a route: which screen it shows. Screens, input and the screen table key on
// it, never on a route's class name. A kind is the number of its name, made at compile time, so
// it is a `case` label and compares as an int; each feature names its own kinds in its folder
// and registers them there, so a new screen never edits this file:
//
//   namespace RouteKind { inline constexpr Kind downloads = of("downloads"); }  // its route header
//   VT_ROUTE_KINDS({"downloads", RouteKind::downloads})                          // beside its rows
//
// The registration gives a kind its name (for logs, and for QML's RouteKind singleton, see
// qml_enums.h) and its group. The underlying type is fixed so that a header that only passes
// kinds along declares it (`namespace RouteKind { enum Kind : int; }`) without this one.

#include <QString>
#include <initializer_list>
#include <string_view>

namespace RouteKind {

enum Kind : int {};
// Kinds the navigation closes together (FeatureNav::popGroup); a kind is in at most one.
enum Group : int {};
inline constexpr Group noGroup{};

// FNV-1a of the name, kept to 31 bits: never negative, so QML's number and C++'s int agree.
constexpr int numberOf(std::string_view name) {
    unsigned hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return static_cast<int>(hash & 0x7fffffffu);
}
constexpr Kind of(std::string_view name) {
    return Kind(numberOf(name));
}
constexpr Group groupNamed(std::string_view name) {
    return Group(numberOf(name));
}

// The frame's own kinds: the main screen's, and the ones told apart below the features (input
// and the ambient screen): the two full-screen players and the Games tab.
inline constexpr Kind main = of("main");
inline constexpr Kind player = of("player");
inline constexpr Kind live = of("live");
inline constexpr Kind games = of("games");

struct Entry {
    const char* name;
    Kind kind;
    Group group = noGroup;
};

// Registers kinds with the program; true, so that a feature can do it in a static initialiser.
// An entry whose kind is not of(name), whose name is registered already or whose number another
// name has is left out, said in the log and kept in the registry's refusals (route_registry.h).
bool add(std::initializer_list<Entry> entries);
// The registered name ("main", "pcStores"), for logs; empty for a kind never registered.
QString name(Kind kind);
// The registered group; noGroup for a kind in none or never registered.
Group groupOf(Kind kind);

} // namespace RouteKind

// Registers a feature's kinds when the module loads: VT_ROUTE_KINDS({name, kind, group}, ...).
#define VT_ROUTE_KINDS(...)                                                                        \
    namespace {                                                                                    \
    [[maybe_unused]] const bool vt_route_kinds_added = RouteKind::add({__VA_ARGS__});              \
    }
