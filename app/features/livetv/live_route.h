#pragma once
// LiveRoute: one live channel on screen, live or, with a start, one past programme from the
// provider's archive. It carries the channel's id, the ids to zap through (the list it was
// opened from) and, for catch-up only, the programme's start, end and title. The live player
// is its screen; its identity is "live " + id + " " + the start in milliseconds (null live).
//
// QML: route.id, route.channels, route.start / route.end (invalid when live), route.title
// (null when live), route.live.

#include "frame/app_route.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

namespace vt::livetv {

class LiveRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the live TV screen.")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QStringList channels READ channels CONSTANT)
    Q_PROPERTY(QDateTime start READ start CONSTANT)
    Q_PROPERTY(QDateTime end READ end CONSTANT)
    Q_PROPERTY(QVariant title READ title CONSTANT)
    Q_PROPERTY(bool live READ live CONSTANT)

  public:
    // A live route.
    LiveRoute(QString id, QStringList channels, QObject* parent = nullptr);
    // A catch-up route for one programme.
    LiveRoute(QString id, QStringList channels, QDateTime start, QDateTime end, QString title,
              QObject* parent = nullptr);

    RouteKind::Kind kind() const override { return RouteKind::live; }
    QString identity() const override;

    QString id() const { return id_; }
    // The channel the route's player shows now (its first until it zaps).
    QString shown() const { return shown_.isEmpty() ? id_ : shown_; }
    void setShown(const QString& id) { shown_ = id; }
    QStringList channels() const { return channels_; }
    QDateTime start() const { return start_; }
    QDateTime end() const { return end_; }
    QVariant title() const { return title_; }
    bool live() const { return !start_.isValid(); }

  private:
    QString id_;
    QString shown_;
    QStringList channels_;
    QDateTime start_;
    QDateTime end_;
    QVariant title_;
};

} // namespace vt::livetv
