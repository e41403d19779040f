#pragma once
// The routes of a running game's menus: the pause menu ("retro pause", made from one
// "retroPause" event), the emulator options of a system, or of one game ("retro options"), and
// a game's cheats ("retro cheats").
//
// QML: Nav.route(RouteKind.retroPause, {id, system, screenshot, discs, disc}),
// Nav.route(RouteKind.retroOptions, {system, name, gameId, title}),
// Nav.route(RouteKind.retroCheats, {gameId, title}).

#include "features/games/retro_route_kinds.h"
#include "frame/app_route.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vt::games {

class RetroPauseRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString gameId READ gameId CONSTANT)
    Q_PROPERTY(QString system READ system CONSTANT)
    Q_PROPERTY(QString screenshot READ screenshot CONSTANT)
    Q_PROPERTY(QStringList discs READ discs CONSTANT)
    Q_PROPERTY(int disc READ disc CONSTANT)
    VT_ROUTE_KIND(retroPause, QStringLiteral("retro pause"))

  public:
    RetroPauseRoute(QString gameId, QString system, QString screenshot, QStringList discs, int disc,
                    QObject* parent = nullptr)
        : AppRoute(parent), gameId_(std::move(gameId)), system_(std::move(system)),
          screenshot_(std::move(screenshot)), discs_(std::move(discs)), disc_(disc) {}
    // From the event's fields, each missing one at its default (no screenshot: empty).
    static RetroPauseRoute* fromEvent(const QJsonObject& event);
    QString gameId() const { return gameId_; }
    QString system() const { return system_; }
    QString screenshot() const { return screenshot_; }
    QStringList discs() const { return discs_; }
    int disc() const { return disc_; }

  private:
    QString gameId_;
    QString system_;
    QString screenshot_;
    QStringList discs_;
    int disc_;
};

class RetroOptionsRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString system READ system CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString gameId READ gameId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    VT_ROUTE_KIND(retroOptions, QStringLiteral("retro options ") + system_ + QLatin1Char(' ') +
                                    identityPart(gameId_))

  public:
    RetroOptionsRoute(QString system, QString name, QString gameId, QString title,
                      QObject* parent = nullptr)
        : AppRoute(parent), system_(std::move(system)), name_(std::move(name)),
          gameId_(std::move(gameId)), title_(std::move(title)) {}
    QString system() const { return system_; }
    QString name() const { return name_; }
    // Empty when opened for the system rather than one game.
    QString gameId() const { return gameId_; }
    QString title() const { return title_; }

  private:
    QString system_;
    QString name_;
    QString gameId_;
    QString title_;
};

class RetroCheatsRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString gameId READ gameId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    VT_ROUTE_KIND(retroCheats, QStringLiteral("retro cheats ") + gameId_)

  public:
    RetroCheatsRoute(QString gameId, QString title, QObject* parent = nullptr)
        : AppRoute(parent), gameId_(std::move(gameId)), title_(std::move(title)) {}
    QString gameId() const { return gameId_; }
    QString title() const { return title_; }

  private:
    QString gameId_;
    QString title_;
};

} // namespace vt::games
