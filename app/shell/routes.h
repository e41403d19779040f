#pragma once
// Route records of the navigation stack. A route is a plain record with a sequence number
// (unique in the run: it keys the screen built for it) and an identity text (the same page
// opened twice in a row is pushed once). Routes are QObjects so screens can read their
// fields from QML; kind names the screen to build (see route_kind.h).

#include "play_start.h"
#include "route_kind.h"
#include "title.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are made by Nav.")
    Q_PROPERTY(qint64 seq READ seq CONSTANT)
    Q_PROPERTY(QString identity READ identity CONSTANT)
    Q_PROPERTY(RouteKind::Kind kind READ kind CONSTANT)
  public:
    qint64 seq() const { return seq_; }
    virtual QString identity() const = 0;
    virtual RouteKind::Kind kind() const = 0;

  protected:
    explicit AppRoute(QObject* parent = nullptr);

  private:
    qint64 seq_;
};

// A missing value prints as null in an identity.
QString identityPart(const QString& value);

#define VT_ROUTE_KIND(Name, Identity)                                                              \
  public:                                                                                          \
    RouteKind::Kind kind() const override {                                                        \
        return RouteKind::Name;                                                                    \
    }                                                                                              \
    QString identity() const override {                                                            \
        return Identity;                                                                           \
    }

class MainRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(main, QStringLiteral("main"))
  public:
    explicit MainRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class DetailsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QVariant preview READ previewValue CONSTANT)
    VT_ROUTE_KIND(details, "details " + type + " " + id)
  public:
    DetailsRoute(QString type, QString id, std::optional<MetaPreview> preview = {},
                 QObject* parent = nullptr)
        : AppRoute(parent), type(std::move(type)), id(std::move(id)), preview(std::move(preview)) {}
    QString type, id;
    std::optional<MetaPreview> preview;
    QVariant previewValue() const { return preview ? QVariant::fromValue(*preview) : QVariant(); }
};

class StreamsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(MetaPreview meta MEMBER meta CONSTANT)
    Q_PROPERTY(QString videoId MEMBER videoId CONSTANT)
    Q_PROPERTY(QString episodeLabel MEMBER episodeLabel CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)
    Q_PROPERTY(QVariant runtime MEMBER runtime CONSTANT)
    VT_ROUTE_KIND(streams, "streams " + meta.id() + " " + videoId)
  public:
    StreamsRoute(MetaPreview meta, QString videoId, QString episodeLabel = {}, QString note = {},
                 QVariant runtime = {}, QObject* parent = nullptr)
        : AppRoute(parent), meta(std::move(meta)), videoId(std::move(videoId)),
          episodeLabel(std::move(episodeLabel)), note(std::move(note)),
          runtime(std::move(runtime)) {}
    MetaPreview meta;
    QString videoId, episodeLabel, note;
    QVariant runtime;
};

class CollectionRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    VT_ROUTE_KIND(collection, "collection " + id)
  public:
    CollectionRoute(QString id, QString title, QObject* parent = nullptr)
        : AppRoute(parent), id(std::move(id)), title(std::move(title)) {}
    QString id, title;
};

class LiveRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QStringList channels MEMBER channels CONSTANT)
    Q_PROPERTY(QDateTime start MEMBER start CONSTANT)
    Q_PROPERTY(QDateTime end MEMBER end CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    VT_ROUTE_KIND(live, "live " + id + " " +
                            (start.isValid() ? QString::number(start.toMSecsSinceEpoch())
                                             : QStringLiteral("null")))
  public:
    LiveRoute(QString id, QStringList channels, QDateTime start = {}, QDateTime end = {},
              QString title = {}, QObject* parent = nullptr)
        : AppRoute(parent), id(std::move(id)), channels(std::move(channels)),
          start(std::move(start)), end(std::move(end)), title(std::move(title)) {}
    QString id;
    QStringList channels;
    QDateTime start, end; // invalid for live viewing
    QString title;
};

class PlayerRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString external MEMBER external CONSTANT)
    Q_PROPERTY(QVariant startMs MEMBER startMs CONSTANT)
    Q_PROPERTY(QVariant restoreFullscreen MEMBER restoreFullscreen CONSTANT)
    Q_PROPERTY(MetaPreview meta MEMBER meta CONSTANT)
    Q_PROPERTY(QString videoId MEMBER videoId CONSTANT)
    Q_PROPERTY(QString episodeLabel MEMBER episodeLabel CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QVariantMap headers READ headersValue CONSTANT)
    Q_PROPERTY(QString bingeGroup MEMBER bingeGroup CONSTANT)
    Q_PROPERTY(bool cached MEMBER cached CONSTANT)
    Q_PROPERTY(QVariant runtimeMinutes MEMBER runtimeMinutes CONSTANT)
    VT_ROUTE_KIND(player, "player " + videoId + " " + url + " " + external)
  public:
    explicit PlayerRoute(QObject* parent = nullptr) : AppRoute(parent) {}
    // A route for a successful play start; external is the "externalPlayer" setting.
    static Read<PlayerRoute*> from(const PlayStart& start, const MetaPreview& meta,
                                   const QString& videoId, const QString& episodeLabel,
                                   const QVariant& runtimeMinutes, const QString& external,
                                   QObject* parent = nullptr);
    // The same video for another player (new sequence number, not cached).
    PlayerRoute* withPlayer(const QString& external, const QVariant& startMs,
                            QObject* parent = nullptr) const;

    QString external;
    QVariant startMs, restoreFullscreen;
    MetaPreview meta;
    QString videoId, episodeLabel, url, title;
    QMap<QString, QString> headers;
    QString bingeGroup;
    bool cached = false;
    QVariant runtimeMinutes;
    QVariantMap headersValue() const;
};

class CastRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(PlayerRoute* player MEMBER player CONSTANT)
    Q_PROPERTY(QVariantMap device MEMBER device CONSTANT)
    Q_PROPERTY(qint64 startMs MEMBER startMs CONSTANT)
    VT_ROUTE_KIND(cast, "cast " + player->videoId)
  public:
    CastRoute(PlayerRoute* player, QVariantMap device, qint64 startMs, QObject* parent = nullptr)
        : AppRoute(parent), player(player), device(std::move(device)), startMs(startMs) {
        player->setParent(this);
    }
    PlayerRoute* player;
    QVariantMap device;
    qint64 startMs;
};

class DownloadsRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(downloads, QStringLiteral("downloads"))
  public:
    explicit DownloadsRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class CloudRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(cloud, QStringLiteral("cloud"))
  public:
    explicit CloudRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class PcStoresRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(pcStores, QStringLiteral("pc stores"))
  public:
    explicit PcStoresRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class PcDownloadsRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(pcDownloads, QStringLiteral("pc downloads"))
  public:
    explicit PcDownloadsRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class GamesRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString section MEMBER section CONSTANT)
    VT_ROUTE_KIND(games, "games " + section)
  public:
    GamesRoute(QString section, QObject* parent = nullptr)
        : AppRoute(parent), section(std::move(section)) {}
    QString section; // "retro" or "windows"
};

class RetroPauseRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString system MEMBER system CONSTANT)
    Q_PROPERTY(QVariantList discs MEMBER discs CONSTANT)
    Q_PROPERTY(int disc MEMBER disc CONSTANT)
    Q_PROPERTY(QString screenshot MEMBER screenshot CONSTANT)
    VT_ROUTE_KIND(retroPause, QStringLiteral("retro pause"))
  public:
    RetroPauseRoute(QString id, QString system, QVariantList discs, int disc,
                    QString screenshot = {}, QObject* parent = nullptr)
        : AppRoute(parent), id(std::move(id)), system(std::move(system)), discs(std::move(discs)),
          disc(disc), screenshot(std::move(screenshot)) {}
    QString id, system;
    QVariantList discs;
    int disc;
    QString screenshot;
};

class RetroCheatsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString gameId MEMBER gameId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    VT_ROUTE_KIND(retroCheats, QStringLiteral("retro cheats"))
  public:
    RetroCheatsRoute(QString gameId, QString title, QObject* parent = nullptr)
        : AppRoute(parent), gameId(std::move(gameId)), title(std::move(title)) {}
    QString gameId, title;
};

class RetroOptionsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString system MEMBER system CONSTANT)
    Q_PROPERTY(QString systemName MEMBER systemName CONSTANT)
    Q_PROPERTY(QString gameId MEMBER gameId CONSTANT)
    Q_PROPERTY(QString gameTitle MEMBER gameTitle CONSTANT)
    VT_ROUTE_KIND(retroOptions, QStringLiteral("retro options"))
  public:
    RetroOptionsRoute(QString system, QString systemName, QString gameId = {},
                      QString gameTitle = {}, QObject* parent = nullptr)
        : AppRoute(parent), system(std::move(system)), systemName(std::move(systemName)),
          gameId(std::move(gameId)), gameTitle(std::move(gameTitle)) {}
    QString system, systemName, gameId, gameTitle;
};

class RetroSettingsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(int page MEMBER page CONSTANT)
    Q_PROPERTY(QString system MEMBER system CONSTANT)
    VT_ROUTE_KIND(retroSettings, QStringLiteral("retro settings"))
  public:
    RetroSettingsRoute(int page, QString system = {}, QObject* parent = nullptr)
        : AppRoute(parent), page(page), system(std::move(system)) {}
    int page; // 0 from the library, 1 from the pause menu
    QString system;
};

class PcLoginRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString store MEMBER store CONSTANT)
    VT_ROUTE_KIND(pcLogin, "pc login " + store)
  public:
    PcLoginRoute(QString store, QObject* parent = nullptr)
        : AppRoute(parent), store(std::move(store)) {}
    QString store;
};

class PcGameRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString store MEMBER store CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    VT_ROUTE_KIND(pcGame, "pc game " + store + " " + id)
  public:
    PcGameRoute(QString store, QString id, QObject* parent = nullptr)
        : AppRoute(parent), store(std::move(store)), id(std::move(id)) {}
    QString store, id;
};
