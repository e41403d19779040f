#pragma once
// LiveKeys: one persistent key per live route, under which the live player is built both as
// the route's full screen and as the mini view in the live TV header, so one player (its
// connection, position and state) moves between the two. A key is made the first time its
// route asks and dropped, with dropped(), once the route is neither on the stack nor in the
// live mini player (checked at every change of the navigation).
//
// C++: LiveKeys::of(env).key(route) / .has(seq); QML: LiveKeys.liveKey(route).

#include "frame/feature_env.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AppRoute;
class QQmlEngine;
class QJSEngine;

namespace vt::livetv {

class LiveKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    // The env's one, following its navigation.
    static LiveKeys& of(FeatureEnv& env);
    static LiveKeys* create(QQmlEngine*, QJSEngine*);

    // The key stored under the route's sequence number, made and stored the first time.
    QString key(qint64 routeSeq);
    Q_INVOKABLE QString liveKey(AppRoute* route);
    bool has(qint64 routeSeq) const { return keys_.contains(routeSeq); }
    int count() const { return int(keys_.size()); }
    // Drops every entry whose route kept() says is gone.
    void prune(const std::function<bool(qint64 routeSeq)>& kept);

  signals:
    void dropped(qint64 routeSeq, const QString& key);

  private:
    QMap<qint64, QString> keys_;
    qint64 made_ = 0;
};

// The key of a live route, as liveKey does it.
QString liveKey(FeatureEnv& env, const AppRoute& route);

} // namespace vt::livetv
