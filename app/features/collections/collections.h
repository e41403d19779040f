#pragma once
// Collections: the process's one copy of the current profile's collection rails, loaded once
// per profile from "collections.list" and refreshed by the settings after a change. Failures
// are swallowed: the rails keep their last good value.
//
// QML: Collections.rails (list of {key, title, folders: [{id, title, cover}]}), Collections.raw,
// Collections.load(), Collections.refresh().

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace vt::collections {

class Collections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList rails READ rails NOTIFY railsChanged)
    Q_PROPERTY(QJsonObject raw READ raw NOTIFY rawChanged)

  public:
    explicit Collections(CoreLink& core, QObject* parent = nullptr);
    // The env's one, on its core link, following the profiles; made on first ask.
    static Collections& of(FeatureEnv& env);
    // QML's is the program's.
    static Collections* create(QQmlEngine*, QJSEngine*);

    // Follows the "profiles" state: every change of it runs load().
    void start();
    QVariantList rails() const { return rails_; }
    QJsonObject raw() const { return raw_; }

    // Asks the core unless the current profile's collections are already held.
    Q_INVOKABLE void load();
    Q_INVOKABLE void refresh() { refresh({}); }
    // The same, then done() once the reply is taken or failed.
    void refresh(std::function<void()> done);

  signals:
    void railsChanged();
    void rawChanged();

  private:
    QString currentProfile() const;
    void take(const QJsonObject& reply);

    CoreLink& core_;
    QVariantList rails_;
    QJsonObject raw_;
    QString loadedFor_;
    bool started_ = false;
};

} // namespace vt::collections
