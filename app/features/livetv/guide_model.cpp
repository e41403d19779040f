/*
 * Feeds the programme guide: one row per channel, with its programmes laid out as blocks along a
 * time window. Rows ask for their programmes through want(), which gathers ids until a timer fires
 * and sends them as one request; the answers are kept by channel id and announced row by row.
 * Positions are worked out from the window, the timeline width and the current time whenever a
 * view reads them, so a change to one of these just makes the views read again. Opening a block
 * plays the channel, replays the programme or returns texts for a dialog.
 */
#include "features/livetv/guide_model.h"

#include "features/livetv/live_route.h"
#include "features/livetv/player/live_players.h"
#include "features/livetv/player/live_session.h"
#include "frame/screen_table.h"

#include <algorithm>
#include <cmath>

namespace vt::livetv {

namespace {

const QString kDot = QStringLiteral("  \u00B7  ");
const QString kDash = QStringLiteral("\u2013");

} // namespace

LiveGuideModel::LiveGuideModel(FeatureEnv& env, ChannelList channels, QDateTime from, QDateTime to,
                               QObject* parent)
    : QAbstractListModel(parent), env_(env), channels_(std::move(channels)), from_(std::move(from)),
      to_(std::move(to)), now_(env.now()) {
    connect(&LiveTv::of(env_), &LiveTv::favoritesChanged, this, [this] {
        if (!channels_.isEmpty())
            emit dataChanged(index(0), index(int(channels_.size()) - 1), {FavoriteRole});
    });
    // The rows asked so far are asked again; what they show stays until the answer. Ids still
    // waiting for their batch go in it once (a new list and its guide come in one answer, just
    // as the rows made for that list ask).
    connect(&LiveTv::of(env_), &LiveTv::guideChanged, this, [this] {
        // Ids still pending stay marked as asked, so want() skips them below. With a, b and c
        // asked and c still waiting, a and b are added after it and the batch holds each of them
        // once.
        const QSet<QString> asked =
            std::exchange(asked_, QSet<QString>(pending_.begin(), pending_.end()));
        // Goes through the present channels and not through the old ids, so a channel that has
        // left the list is not asked for again.
        for (int row = 0; row < channels_.size(); ++row)
            if (asked.contains(channels_.at(row).id())) want(row);
    });
}

LiveGuideModel::~LiveGuideModel() {
    *alive_ = false;
    // The timer's callback uses this object directly, so it must not fire after destruction.
    // Requests already sent are covered by alive_, which expires with the object.
    if (batch_) env_.clock.cancelTimer(batch_);
}

int LiveGuideModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(channels_.size());
}

QHash<int, QByteArray> LiveGuideModel::roleNames() const {
    return {{ChannelIdRole, "channelId"}, {NumberRole, "number"},     {NameRole, "name"},
            {LogoRole, "logo"},           {FavoriteRole, "favorite"}, {AnsweredRole, "answered"},
            {BlocksRole, "blocks"}};
}

QVariant LiveGuideModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= channels_.size()) return {};
    const LiveChannel& c = channels_.at(index.row());
    switch (role) {
    case ChannelIdRole:
        return c.id();
    case NumberRole:
        return c.number().isNull() ? QString("") : c.number().toString();
    case NameRole:
        return c.name();
    case LogoRole:
        return c.logo().isNull() ? QString("") : c.logo().toString();
    case FavoriteRole:
        return LiveTv::of(env_).isFavorite(c.id());
    case AnsweredRole:
        // Tells a channel whose answer held no programmes from one still waiting; the blocks are
        // empty in both cases.
        return programs_.contains(c.id());
    case BlocksRole:
        return blocksOf(c.id());
    default:
        return {};
    }
}

// Programmes and asked ids are kept by channel id and not by row, so a channel that is in both
// lists keeps its guide without a new request.
void LiveGuideModel::setChannels(ChannelList channels) {
    beginResetModel();
    channels_ = std::move(channels);
    endResetModel();
    emit countChanged();
}

// Order counts, and so does each field of a channel: a moved or renamed channel makes the lists
// differ.
bool LiveGuideModel::sameChannels(const ChannelList& channels) const {
    if (channels.size() != channels_.size()) return false;
    for (int i = 0; i < channels.size(); ++i) {
        if (channels.at(i).object() != channels_.at(i).object()) return false;
    }
    return true;
}

void LiveGuideModel::setWindow(const QDateTime& from, const QDateTime& to) {
    if (from == from_ && to == to_) return;
    alive_ = std::make_shared<bool>(true); // the old window's answers find theirs expired
    if (batch_) env_.clock.cancelTimer(batch_);
    // want() starts a timer only while this is 0. If the cancelled timer's id stayed here, later
    // ids would wait without ever being sent.
    batch_ = 0;
    from_ = from;
    to_ = to;
    programs_.clear();
    asked_.clear();
    pending_.clear();
    requests_ = 0;
    sentIds_ = 0;
    // The signals come after every field has been reset, so a row that calls want() in response
    // asks for the new window and is not taken for one already asked.
    emit requestsChanged();
    emit layoutChanged();
    if (!channels_.isEmpty())
        emit dataChanged(index(0), index(int(channels_.size()) - 1), {AnsweredRole, BlocksRole});
    emit windowMoved();
}

void LiveGuideModel::setNow(const QDateTime& now) {
    now_ = now;
    emit layoutChanged();
    if (!channels_.isEmpty())
        emit dataChanged(index(0), index(int(channels_.size()) - 1), {BlocksRole});
}

void LiveGuideModel::setTimelineWidth(qreal width) {
    // qFuzzyCompare compares relative to the size of its values and does not work against 0;
    // adding 1 to both sides lets a width of 0 be compared.
    if (qFuzzyCompare(width + 1, width_ + 1)) return;
    width_ = width;
    emit layoutChanged();
    if (!channels_.isEmpty())
        emit dataChanged(index(0), index(int(channels_.size()) - 1), {BlocksRole});
}

// With a window from 18:00 to 21:00 and a width of 900, 19:30 lies 90 of 180 minutes in and gives
// 450. Times outside the window land on its nearer edge.
qreal LiveGuideModel::x(const QDateTime& t) const {
    const qint64 minutes = from_.secsTo(to_) / 60;
    if (minutes <= 0) return 0;
    const qreal at = (qreal(from_.secsTo(t)) / 60.0) / qreal(minutes) * width_;
    return std::clamp(at, 0.0, std::max<qreal>(width_, 0));
}

// Three units are left free before the next block: in a window of 180 minutes and a width of 900,
// half an hour takes 150 and is drawn 147 wide. A very short programme still gets 2.
qreal LiveGuideModel::blockWidth(const LiveProgram& p) const {
    const qreal w = x(p.end) - x(p.start) - 3;
    return std::max<qreal>(2, std::min<qreal>(w, width_));
}

QVariantList LiveGuideModel::labels() const {
    QVariantList out;
    const qint64 minutes = from_.secsTo(to_) / 60;
    // Labels are half an hour apart counting from the window's start, and the end gets none: 180
    // minutes give six, at 0 to 150.
    for (qint64 m = 0; m < minutes; m += 30) {
        const QDateTime t = from_.addSecs(m * 60);
        out.append(QVariantMap{{"x", x(t) + 4}, {"text", hm(t)}});
    }
    return out;
}

qreal LiveGuideModel::nowX() const {
    // Both edges count as outside. A time inside gives at least 250, so -1 cannot be mistaken for
    // a position.
    if (!(from_ < now_ && now_ < to_)) return -1;
    return 250 + x(now_);
}

QVariantList LiveGuideModel::blocksOf(const QString& id) const {
    auto it = programs_.constFind(id);
    if (it == programs_.constEnd()) return {};
    QVariantList out;
    out.reserve(it->size());
    for (const LiveProgram& p : *it) {
        // open() counts blocks with this same condition, so the two must change together or a
        // click would open a different programme. One that ends exactly at the window's start is
        // left out.
        if (!(p.end > from_ && p.start < to_)) continue; // outside the window: no block
        const bool live = p.live(now_);
        const bool past = p.end < now_;
        const QString times = hm(p.start) + kDash + hm(p.end);
        QString tip = p.title + kDot + times;
        if (!p.desc.isNull()) tip += QLatin1Char('\n') + p.desc.toString();
        out.append(QVariantMap{{"x", x(p.start)},
                               {"width", blockWidth(p)},
                               {"live", live},
                               {"past", past},
                               {"catchup", p.catchup},
                               {"bright", !(past && !p.catchup)},
                               {"title", p.title},
                               {"times", times},
                               {"tooltip", tip}});
    }
    return out;
}

QStringList LiveGuideModel::ids() const {
    QStringList out;
    out.reserve(channels_.size());
    for (const LiveChannel& c : channels_)
        out.append(c.id());
    return out;
}

void LiveGuideModel::want(int row) {
    if (row < 0 || row >= channels_.size()) return;
    const QString id = channels_.at(row).id();
    // Ids stay in asked_ after they are sent, so a row that comes into view again causes no second
    // request.
    if (asked_.contains(id)) return;
    asked_.insert(id);
    pending_.append(id);
    if (!batch_) batch_ = env_.clock.startTimer(60, false, [this] { fire(); });
}

void LiveGuideModel::fire() {
    // Cleared first, so that a want() called from the signal below can start the next batch.
    batch_ = 0;
    const QStringList ids = std::exchange(pending_, {});
    if (ids.isEmpty()) return;
    ++requests_;
    sentIds_ += int(ids.size());
    emit requestsChanged();
    // Holds the marker weakly, so it expires when the guide is destroyed or setWindow() replaces
    // it. A late answer for another window is then dropped and does not mix with the new
    // programmes.
    std::weak_ptr<bool> alive = alive_;
    LiveTv::of(env_).guide(ids, from_, to_, [this, alive](const GuideMap& got) {
        if (alive.expired()) return; // the guide has gone
        for (auto it = got.constBegin(); it != got.constEnd(); ++it)
            programs_.insert(it.key(), it.value());
        // Looks the rows up as they are now, since the channel list may have changed after the
        // request was sent.
        for (int row = 0; row < channels_.size(); ++row) {
            if (got.contains(channels_.at(row).id()))
                emit dataChanged(index(row), index(row), {AnsweredRole, BlocksRole});
        }
    });
}

void LiveGuideModel::playChannel(const LiveChannel& channel) {
    auto* mini = qobject_cast<LiveRoute*>(env_.nav.miniRoute(miniSlot::live));
    // Returns to the mini player only if it is live on this very channel; otherwise a new route is
    // pushed.
    if (mini && mini->live() && mini->shown() == channel.id()) {
        lastOpened_ = Opened::backToMiniPlayer;
        // Through the session, which keeps its picture drawing while the views change.
        if (LiveSession* session = LivePlayers::of(env_).session(mini))
            session->views().exitMini();
        else
            env_.nav.exitMini(miniSlot::live);
        return;
    }
    // Without the live player's screen a route would show nothing.
    if (!screens::find(RouteKind::live)) {
        lastOpened_ = Opened::nothing;
        return;
    }
    lastOpened_ = Opened::playedLive;
    env_.nav.push(new LiveRoute(channel.id(), ids()));
}

void LiveGuideModel::play(int row) {
    if (row < 0 || row >= channels_.size()) return;
    playChannel(channels_.at(row));
}

// Returns texts only when a dialog should be shown. An empty map means that playback was chosen or
// that there was nothing to open.
QVariantMap LiveGuideModel::open(int row, int block) {
    if (row < 0 || row >= channels_.size()) return {};
    const LiveChannel& c = channels_.at(row);
    auto it = programs_.constFind(c.id());
    if (it == programs_.constEnd()) return {};
    // Blocks index the programmes that fall inside the window.
    const LiveProgram* p = nullptr;
    int n = 0;
    for (const LiveProgram& each : *it) {
        if (!(each.end > from_ && each.start < to_)) continue;
        // Block 0 is the first programme inside the window: if the first of three ended before it,
        // block 0 is the second. A number out of range leaves p null.
        if (n++ == block) {
            p = &each;
            break;
        }
    }
    if (!p) return {};
    // Reads the clock again, since now_ is as old as the last setNow() and a block drawn as live
    // may have ended meanwhile.
    const QDateTime now = env_.now();
    if (p->live(now)) {
        playChannel(c);
        return {};
    }
    if (p->catchup && p->end < now) {
        if (!screens::find(RouteKind::live)) {
            lastOpened_ = Opened::nothing;
            return {};
        }
        lastOpened_ = Opened::catchup;
        env_.nav.push(new LiveRoute(c.id(), ids(), p->start, p->end, p->title));
        return {};
    }
    // What is left has not started yet, or cannot be replayed.
    lastOpened_ = Opened::dialog;
    return dialogTexts(c, *p);
}

QVariantMap LiveGuideModel::dialogTexts(const LiveChannel& channel, const LiveProgram& p) const {
    const QDateTime now = env_.now();
    QString times = hm(p.start) + kDash + hm(p.end);
    if (p.start > now) {
        // Whole minutes, rounded down: 90 seconds ahead reads "starts in 1 min", and 59 seconds
        // reads 0.
        const qint64 minutes = now.msecsTo(p.start) / 60000;
        times += QStringLiteral("  \u00B7  starts in ") + QString::number(minutes) +
                 QStringLiteral(" min");
    }
    QString note;
    if (p.start <= now && !p.catchup)
        note = QStringLiteral("This channel can't play programmes that already aired.");
    return {{"heading", channel.name()},
            {"title", p.title},
            {"times", times},
            {"desc", p.desc.isNull() ? QString() : p.desc.toString()},
            {"note", note}};
}

void LiveGuideModel::toggleFavorite(int row) {
    if (row < 0 || row >= channels_.size()) return;
    // The row is not announced as changed here; that is left to the favoritesChanged handler set
    // up in the constructor.
    LiveTv::of(env_).toggleFavorite(channels_.at(row).id());
}

} // namespace vt::livetv
