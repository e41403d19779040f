#pragma once
// The identity of a route: which screen it shows. Screens, input and the screen table key on
// it, never on a route's class name. Its underlying type is fixed so that a header that only
// passes kinds along declares it (`namespace RouteKind { enum Kind : int; }`) without this one.

#include <QObject>
#include <QString>

// QML reads the values from the RouteKind singleton (qml_enums.h).
namespace RouteKind {
Q_NAMESPACE
enum Kind : int {
    main,
    details,
    streams,
    collection,
    live,
    player,
    cast,
    downloads,
    cloud,
    pcStores,
    pcDownloads,
    games,
    retroPause,
    retroCheats,
    retroOptions,
    retroSettings,
    pcLogin,
    pcGame
};
Q_ENUM_NS(Kind)
// The kind's name as written above ("main", "pcStores"), for logs.
QString name(Kind kind);
} // namespace RouteKind
