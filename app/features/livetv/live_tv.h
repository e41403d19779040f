#pragma once
// LiveTv: the interface's one model of live TV. It mirrors the core's live TV state (the
// "livetv" event), the channel list with the provider's groups, the favourite and the recently
// watched channels, and keeps the guide programmes asked for one time window at a time. Only
// this model sends "livetv.state", "livetv.channels", "livetv.guide" and "livetv.favorite".
// No operation reports a failure: a failed call leaves what was there.
//
// C++: LiveTv::of(env) (one per env, made on first ask); channels() is a shared list whose
// identity changes with every load. QML: LiveTv.state, LiveTv.channelCount, LiveTv.groups,
// LiveTv.favorites, LiveTv.recent, LiveTv.loadChannels(), LiveTv.toggleFavorite(id),
// LiveTv.isFavorite(id), LiveTv.channel(id) (a map or null), LiveTv.hm(date).

#include "frame/feature_env.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vt::livetv {

// One channel of the "livetv.channels" reply, read through getters; the object's other keys
// travel with it.
class LiveChannel {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariant number READ number CONSTANT)
    Q_PROPERTY(QVariant logo READ logo CONSTANT)
    Q_PROPERTY(QString group READ group CONSTANT)
  public:
    LiveChannel() = default;
    explicit LiveChannel(QJsonObject object) : object_(std::move(object)) {}
    QString id() const;
    QString name() const;
    QVariant number() const; // text, or null
    QVariant logo() const;   // an image address, or null
    QString group() const;
    const QJsonObject& object() const { return object_; }
    // The fields QML reads: id, name, number, logo, group.
    QVariantMap toMap() const;

  private:
    QJsonObject object_;
};

using ChannelList = QList<LiveChannel>;

// One guide programme of a "livetv.guide" reply.
class LiveProgram {
    Q_GADGET
    Q_PROPERTY(QDateTime start MEMBER start)
    Q_PROPERTY(QDateTime end MEMBER end)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariant desc MEMBER desc)
    Q_PROPERTY(bool catchup MEMBER catchup)
  public:
    static LiveProgram read(const QJsonValue& value);
    // On at that time: start <= now < end.
    bool live(const QDateTime& now) const { return start <= now && now < end; }

    QDateTime start;
    QDateTime end;
    QString title;
    QVariant desc; // text, or null
    bool catchup = false;
};

using ProgramList = QList<LiveProgram>;
using GuideMap = QHash<QString, ProgramList>;

// Local hours and minutes, 24-hour, two digits each: 09:07, 23:30.
QString hm(const QDateTime& time);

class LiveTv : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QJsonObject state READ state NOTIFY stateChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged)
    Q_PROPERTY(QJsonArray groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(QStringList favorites READ favorites NOTIFY favoritesChanged)
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)

  public:
    // Subscribes to "livetv" and "livetvChannels" and asks for "livetv.state".
    explicit LiveTv(CoreLink& core, QObject* parent = nullptr);
    static LiveTv& of(FeatureEnv& env);
    // QML's is the program's.
    static LiveTv* create(QQmlEngine*, QJSEngine*);

    QJsonObject state() const { return state_; }
    std::shared_ptr<const ChannelList> channels() const { return channels_; }
    int channelCount() const { return int(channels_->size()); }
    QJsonArray groups() const { return groups_; }
    // A set kept in the order the ids came in (a toggled-on id goes at the end).
    QStringList favorites() const { return favorites_; }
    QStringList recent() const { return recent_; }
    // A channel just tuned: first among the recently watched, as the core keeps them (at most
    // its 30), without asking for the whole list again.
    void noteWatched(const QString& id);

    // Reloads the channel list; done (optional) runs after the reply was taken or failed.
    void loadChannels(std::function<void()> done);
    Q_INVOKABLE void loadChannels() { loadChannels({}); }

    // The programmes of every asked id in [from, to); only ids without an entry for this
    // window go to the core. done gets an entry (possibly empty) for every asked id.
    void guide(const QStringList& ids, const QDateTime& from, const QDateTime& to,
               std::function<void(const GuideMap&)> done);

    // The channel with that id in the current list, or nothing.
    const LiveChannel* byId(const QString& id);
    Q_INVOKABLE QVariant channel(const QString& id);

    // Flips the favourite at once; the core's answer is not waited on for the view.
    void toggleFavorite(const QString& id, std::function<void()> done);
    Q_INVOKABLE void toggleFavorite(const QString& id) { toggleFavorite(id, {}); }
    Q_INVOKABLE bool isFavorite(const QString& id) const { return favorites_.contains(id); }

    Q_INVOKABLE static QString hm(const QDateTime& time) { return livetv::hm(time); }

    // The cached window, for the views and tests.
    QDateTime guideFrom() const { return guideFrom_; }
    QDateTime guideTo() const { return guideTo_; }

  signals:
    void stateChanged();
    void channelsChanged();
    // The core has read a guide anew: every answer before it is stale.
    void guideChanged();
    void groupsChanged();
    void favoritesChanged();
    void recentChanged();

  private:
    void setState(const QJsonValue& value);

    CoreLink& core_;
    QJsonObject state_;
    std::shared_ptr<const ChannelList> channels_ = std::make_shared<const ChannelList>();
    QJsonArray groups_;
    QStringList favorites_;
    QStringList recent_;
    GuideMap guideCache_;
    QDateTime guideFrom_;
    QDateTime guideTo_;
    QHash<QString, int> index_;
    std::shared_ptr<const ChannelList> indexedFrom_;
};

} // namespace vt::livetv
