/*
 * Keeps the core's live TV data in one object per env: the state, channels, groups, favourites,
 * recent ids and the programmes of one time window. Events and replies from the core fill it, and
 * its signals tell the models. loadChannels() replaces the list with all that came along and
 * empties the programme cache; guide() answers from that cache and asks the core for the ids it
 * lacks. Values of the wrong type are read as empty or zero rather than refused.
 */
#include "features/livetv/live_tv.h"

#include "bridge/json_read.h"
#include "vantrel_names.h"

#include <QJSEngine>
#include <QPointer>

namespace vt::livetv {

QString LiveChannel::id() const {
    // Goes through QVariant so that a numeric id works as well: 12 becomes "12", the text form
    // used for lookups.
    return object_.value("id").toVariant().toString();
}

QString LiveChannel::name() const {
    const QJsonValue v = object_.value("name");
    return v.isString() ? v.toString() : QString("");
}

QVariant LiveChannel::number() const {
    const QString n = json::text(object_.value("number"));
    return n.isNull() ? QVariant() : QVariant(n);
}

QVariant LiveChannel::logo() const {
    const QJsonValue v = object_.value("logo");
    // An empty text counts as no logo, so callers have a single case to test.
    return v.isString() && !v.toString().isEmpty() ? QVariant(v.toString()) : QVariant();
}

QString LiveChannel::group() const {
    const QJsonValue v = object_.value("group");
    return v.isString() ? v.toString() : QString("");
}

QVariantMap LiveChannel::toMap() const {
    return {
        {"id", id()}, {"name", name()}, {"number", number()}, {"logo", logo()}, {"group", group()}};
}

LiveProgram LiveProgram::read(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    LiveProgram p;
    // A missing time becomes 0, the start of the epoch, and not an invalid QDateTime.
    p.start = QDateTime::fromMSecsSinceEpoch(json::integer(o.value("start")).value_or(0));
    p.end = QDateTime::fromMSecsSinceEpoch(json::integer(o.value("end")).value_or(0));
    p.title = o.value("title").isString() ? o.value("title").toString() : QString("");
    if (o.value("desc").isString()) p.desc = o.value("desc").toString();
    p.catchup = json::isTrue(o.value("catchup"));
    return p;
}

QString hm(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

LiveTv::LiveTv(CoreLink& core, QObject* parent) : QObject(parent), core_(core) {
    core_.on(names::event::livetv, [this](const QJsonValue& v) { setState(v); });
    core_.on(names::event::livetvChannels, [this](const QJsonValue&) { loadChannels({}); });
    QPointer<LiveTv> self(this);
    // Asked after subscribing, so a change between the two still arrives as an event. Channels
    // aren't asked for here; they come with the channels event or a caller's loadChannels().
    core_.call(names::cmd::livetv_state, {}, [self](tl::expected<QJsonValue, QString> reply) {
        if (self && reply) self->setState(*reply);
    });
}

LiveTv& LiveTv::of(FeatureEnv& env) {
    return env.shared.get<LiveTv>([&env] { return std::make_unique<LiveTv>(env.core); });
}

LiveTv* LiveTv::create(QQmlEngine*, QJSEngine*) {
    LiveTv* tv = &of(programEnv());
    QJSEngine::setObjectOwnership(tv, QJSEngine::CppOwnership);
    return tv;
}

void LiveTv::setState(const QJsonValue& value) {
    state_ = value.isObject() ? value.toObject() : QJsonObject();
    emit stateChanged();
}

void LiveTv::loadChannels(std::function<void()> done) {
    QPointer<LiveTv> self(this);
    core_.call(names::cmd::livetv_channels, {},
               [self, done = std::move(done)](tl::expected<QJsonValue, QString> reply) {
                   if (self && reply) {
                       const QJsonObject o = reply->toObject();
                       // A new list is swapped in and the old one left untouched: whoever holds
                       // the old pointer can go on reading it, and byId() and the group counts
                       // notice the change by comparing pointers.
                       auto list = std::make_shared<ChannelList>();
                       for (const QJsonValue& c : o.value("channels").toArray()) {
                           if (c.isObject()) list->append(LiveChannel(c.toObject()));
                       }
                       self->channels_ = std::move(list);
                       self->groups_ = o.value("groups").toArray();
                       self->favorites_.clear();
                       for (const QString& id : json::texts(o.value("favorites"))) {
                           // Repeated ids are dropped, the first one keeping its place, so the
                           // size is a true count.
                           if (!self->favorites_.contains(id)) self->favorites_.append(id);
                       }
                       self->recent_ = json::texts(o.value("recent"));
                       self->guideCache_.clear();
                       // Signals go out only after every member is set, since a slot for the first
                       // one, such as the screen's rebuild(), already reads the favourites and
                       // recent ids.
                       emit self->channelsChanged();
                       emit self->guideChanged();
                       emit self->groupsChanged();
                       emit self->favoritesChanged();
                       emit self->recentChanged();
                   }
                   // Runs after a failure too, so a caller can't take it as a sign that new
                   // channels came.
                   if (done) done();
               });
}

// Moves the id to the front: watching c turns [a, b, c] into [c, a, b], and past 30 the oldest
// falls off. An id already in front changes nothing and sends no signal. The core isn't told here,
// and the next loadChannels() puts its list in place of this one.
void LiveTv::noteWatched(const QString& id) {
    if (id.isEmpty() || (!recent_.isEmpty() && recent_.constFirst() == id)) return;
    constexpr qsizetype kMaxRecent = 30;
    recent_.removeAll(id);
    recent_.prepend(id);
    if (recent_.size() > kMaxRecent) recent_.resize(kMaxRecent);
    emit recentChanged();
}

void LiveTv::guide(const QStringList& ids, const QDateTime& from, const QDateTime& to,
                   std::function<void(const GuideMap&)> done) {
    // The cache covers one exact window; a shift of either end empties it.
    if (from != guideFrom_ || to != guideTo_) {
        guideCache_.clear();
        guideFrom_ = from;
        guideTo_ = to;
    }
    QStringList missing;
    for (const QString& id : ids) {
        if (!guideCache_.contains(id) && !missing.contains(id)) missing.append(id);
    }
    // The ids the cache holds; one asked but not answered (the core failed, or still reads its
    // guide) is left out, so that it shows as not answered and is asked again.
    auto answer = [ids](const GuideMap& cache) {
        GuideMap out;
        for (const QString& id : ids) {
            auto it = cache.constFind(id);
            if (it != cache.constEnd()) out.insert(id, *it);
        }
        return out;
    };
    if (missing.isEmpty()) {
        // With nothing missing, done runs before guide() returns, so a caller must have its own
        // state ready before calling.
        if (done) done(answer(guideCache_));
        return;
    }
    QPointer<LiveTv> self(this);
    const QJsonObject args{{"ids", QJsonArray::fromStringList(missing)},
                           {"from", from.toMSecsSinceEpoch()},
                           {"to", to.toMSecsSinceEpoch()}};
    core_.call(names::cmd::livetv_guide, args,
               [self, missing, from, to, answer,
                done = std::move(done)](tl::expected<QJsonValue, QString> reply) {
                   if (!self) return;
                   // An answer for a window that has gone since is not the cache's any more.
                   const bool sameWindow = self->guideFrom_ == from && self->guideTo_ == to;
                   GuideMap got;
                   if (reply) {
                       const QJsonObject o = reply->toObject();
                       for (const QString& id : missing) {
                           ProgramList list;
                           for (const QJsonValue& p : o.value(id).toArray())
                               list.append(LiveProgram::read(p));
                           got.insert(id, list);
                           if (sameWindow) self->guideCache_.insert(id, list);
                       }
                   }
                   if (!done) return;
                   // The cache now belongs to another window, so the caller gets only what this
                   // reply brought.
                   if (!sameWindow) {
                       done(answer(got));
                       return;
                   }
                   // Joins the ids cached earlier with the new ones: asked for a, b and c with a
                   // cached, only b and c are sent and done gets all three. If the request failed,
                   // it gets just a.
                   done(answer(self->guideCache_));
               });
}

// The index is rebuilt at the first lookup after a list was swapped in. The pointer returned leads
// into that list, so don't keep it past the next loadChannels() reply.
const LiveChannel* LiveTv::byId(const QString& id) {
    if (indexedFrom_ != channels_) {
        index_.clear();
        for (int i = 0; i < channels_->size(); ++i)
            index_.insert(channels_->at(i).id(), i);
        indexedFrom_ = channels_;
    }
    auto it = index_.constFind(id);
    return it == index_.constEnd() ? nullptr : &channels_->at(*it);
}

QVariant LiveTv::channel(const QString& id) {
    const LiveChannel* c = byId(id);
    return c ? QVariant(c->toMap()) : QVariant();
}

void LiveTv::toggleFavorite(const QString& id, std::function<void()> done) {
    const bool on = !favorites_.contains(id);
    QStringList next = favorites_;
    next.removeAll(id);
    if (on) next.append(id);
    // Changed and told before the core answers, so the star reacts at once. done runs whatever the
    // reply says, and the next channel list brings the core's own favourites.
    favorites_ = next;
    emit favoritesChanged();
    core_.call(names::cmd::livetv_favorite, {{"id", id}, {"on", on}},
               [done = std::move(done)](tl::expected<QJsonValue, QString>) {
                   if (done) done();
               });
}

} // namespace vt::livetv
