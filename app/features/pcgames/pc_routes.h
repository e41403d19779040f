#pragma once
// The routes of the PC games screens: one game's page ("pc game <store> <id>") and the install
// queue ("pc downloads"). Pushing the page that is already on top pushes nothing.
//
// QML: Nav.route(RouteKind.pcGame, {store, id}); Nav.route(RouteKind.pcDownloads).

#include "frame/app_route.h"

#include <QtQml/qqmlregistration.h>

namespace RouteKind {
inline constexpr Kind pcGame = of("pcGame");
inline constexpr Kind pcDownloads = of("pcDownloads");
} // namespace RouteKind

namespace vt::pcgames {

class PcGameRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString store READ store CONSTANT)
    Q_PROPERTY(QString gameId READ gameId CONSTANT)
    VT_ROUTE_KIND(pcGame, QStringLiteral("pc game ") + store_ + u' ' + id_)

  public:
    PcGameRoute(QString store, QString id, QObject* parent = nullptr)
        : AppRoute(parent), store_(std::move(store)), id_(std::move(id)) {}
    QString store() const { return store_; }
    QString gameId() const { return id_; }

  private:
    QString store_;
    QString id_;
};

class PcDownloadsRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    VT_ROUTE_KIND(pcDownloads, QStringLiteral("pc downloads"))

  public:
    explicit PcDownloadsRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

} // namespace vt::pcgames
