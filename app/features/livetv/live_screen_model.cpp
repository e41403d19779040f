/*
 * Turns LiveTv's data, the chosen group, the search words and a time window into the shown
 * channels and a guide over them. Changes to any of these go through rebuild(), which computes the
 * channels, makes, moves or drops the guide, and ends in tell() for the signals. The constructor
 * builds from what LiveTv already holds; start() then asks for the hockey games and the channels
 * and begins the clock. Replies from the core hold a QPointer, as they may come after the model is
 * gone.
 */
#include "features/livetv/live_screen_model.h"

#include "bridge/json_read.h"
#include "features/livetv/guide_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace vt::livetv {

namespace {

const QString kDot = QStringLiteral("  \u00B7  ");

const QRegularExpression& floHockeyName() {
    static const QRegularExpression re(QStringLiteral("flo\\s*hockey"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Takes a bracketed time only at the end of the name, with or without seconds; capture 1 is the
// time without its brackets.
const QRegularExpression& gameTime() {
    static const QRegularExpression re(
        QStringLiteral("\\((\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}(?::\\d{2})?)\\)\\s*$"));
    return re;
}

struct BuiltIn {
    const char* word;
    const char* label;
    const char* icon;
};

// groupRows() pairs these with counts[] by index and loops over five, so an entry added, removed
// or moved here needs the same change there.
constexpr BuiltIn kBuiltIns[] = {{"hockey", "Hockey today", "hockey"},
                                 {"flohockey", "Flo Hockey", "sports"},
                                 {"favorites", "Favorites", "star"},
                                 {"recent", "Recently watched", "history"},
                                 {"all", "All channels", "television"}};

} // namespace

LiveTvScreenModel::LiveTvScreenModel(QObject* parent) : LiveTvScreenModel(programEnv(), parent) {}

LiveTvScreenModel::LiveTvScreenModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), tv_(LiveTv::of(env)), group_(builtIn("all")),
      from_(windowStart(env.now())) {
    connect(&tv_, &LiveTv::stateChanged, this, &LiveTvScreenModel::rebuild);
    connect(&tv_, &LiveTv::channelsChanged, this, &LiveTvScreenModel::rebuild);
    connect(&tv_, &LiveTv::favoritesChanged, this, &LiveTvScreenModel::rebuild);
    connect(&tv_, &LiveTv::recentChanged, this, &LiveTvScreenModel::rebuild);
    connect(&tv_, &LiveTv::groupsChanged, this, &LiveTvScreenModel::rebuild);
    rebuild();
}

LiveTvScreenModel::~LiveTvScreenModel() {
    // The timer's callback holds a plain this, so it must not outlive the model. clock_ is 0 when
    // start() never ran.
    if (clock_) env_.clock.cancelTimer(clock_);
}

QString LiveTvScreenModel::builtIn(const char* word) {
    return QChar(u'\0') + QString::fromLatin1(word);
}

ChannelList LiveTvScreenModel::floHockeyGames(const ChannelList& channels) {
    struct Timed {
        QDateTime at;
        LiveChannel channel;
    };
    // Stands in for a missing or invalid time, so that those games sort behind the dated ones.
    static const QDateTime never(QDate(9999, 1, 1), QTime(0, 0));
    std::vector<Timed> games;
    for (const LiveChannel& c : channels) {
        const QString name = c.name();
        if (!floHockeyName().match(name).hasMatch()) continue;
        QDateTime at;
        const auto m = gameTime().match(name);
        if (m.hasMatch()) {
            const QString text = m.captured(1);
            // The form without seconds is 16 characters long, the one with them 19. Digits that
            // fit the pattern but make no real time, such as month 13, give an invalid at and
            // count as untimed.
            at =
                QDateTime::fromString(text, text.size() > 16 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                             : QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        games.push_back({at.isValid() ? at : never, c});
    }
    // Stable, so games at the same time, and all the untimed ones, keep the order of the channel
    // list.
    std::stable_sort(games.begin(), games.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
    ChannelList out;
    for (const Timed& g : games)
        out.append(g.channel);
    return out;
}

// 20:47 goes to 20:30 and then 20:00; 20:10 goes to 20:00 and then 19:30. The given time thus lies
// 30 to 60 minutes into the window. 00:10 gives 23:30 of the day before, as addSecs() crosses
// midnight.
QDateTime LiveTvScreenModel::windowStart(const QDateTime& time) {
    const QTime t = time.time();
    const QDateTime half(time.date(), QTime(t.hour(), t.minute() < 30 ? 0 : 30), time.timeZone());
    return half.addSecs(-1800);
}

void LiveTvScreenModel::start() {
    if (started_) return;
    started_ = true;
    loadHockey();
    QPointer<LiveTvScreenModel> self(this);
    env_.core.on(names::event::livetvChannels, [self](const QJsonValue&) {
        if (self) self->loadHockey();
    });
    // The favourites come with the channel list, so the switch waits for the reply. The signals of
    // that reply have already rebuilt with the old group, hence one more rebuild().
    tv_.loadChannels([self] {
        if (self && !self->tv_.favorites().isEmpty()) {
            self->group_ = builtIn("favorites");
            self->rebuild();
        }
    });
    clock_ = env_.clock.startTimer(60000, true, [this] {
        // Only the guide's now-line follows the clock; the header's texts don't.
        if (guide_) guide_->setNow(env_.now());
        // Read before it is counted up: 0 at the first minute, 1 at the second, so the games
        // reload at minutes 2, 4, 6 and so on.
        const bool odd = ticks_ % 2 == 1;
        ++ticks_;
        if (odd) loadHockey();
    });
}

void LiveTvScreenModel::loadHockey() {
    QPointer<LiveTvScreenModel> self(this);
    env_.core.call(names::cmd::livetv_hockey, {}, [self](tl::expected<QJsonValue, QString> reply) {
        // A failed request keeps the ids from the last good one; a good reply replaces them all,
        // even with none.
        if (!self || !reply) return;
        QStringList ids;
        for (const QJsonValue& game : reply->toObject().value("games").toArray()) {
            const QString id = json::text(game.toObject().value("id"));
            if (!id.isNull()) ids.append(id);
        }
        self->hockeyIds_ = ids;
        self->rebuild();
    });
}

bool LiveTvScreenModel::welcome() const {
    // A state without a "sources" array counts as having none, so this also holds while LiveTv's
    // state is still empty.
    return tv_.state().value("sources").toArray().isEmpty();
}

QVariantList LiveTvScreenModel::groupRows() const {
    const auto list = tv_.channels();
    const ChannelList& all = *list;
    // Counted once per channel list: the rows are asked for at every new state and window.
    if (floFrom_ != list) {
        // Keeping the shared pointer, not just an address, holds the counted list in memory, so a
        // new list can't turn up at the same address and pass for the old one.
        floFrom_ = list;
        floCount_ = 0;
        for (const LiveChannel& c : all)
            floCount_ += floHockeyName().match(c.name()).hasMatch();
    }
    // In the order of kBuiltIns. Hockey, favourites and recent count the stored ids, whether or
    // not the channel list has a channel for each, so a count can be above the number of rows
    // shown.
    const qsizetype counts[] = {hockeyIds_.size(), floCount_, tv_.favorites().size(),
                                tv_.recent().size(), all.size()};
    QVariantList rows;
    for (int i = 0; i < 5; ++i) {
        const QString key = builtIn(kBuiltIns[i].word);
        rows.append(QVariantMap{{"key", key},
                                {"label", QString::fromLatin1(kBuiltIns[i].label)},
                                {"count", qint64(counts[i])},
                                {"icon", QString::fromLatin1(kBuiltIns[i].icon)},
                                {"chosen", key == group_}});
    }
    for (const QJsonValue& g : tv_.groups()) {
        const QJsonObject o = g.toObject();
        const QString name = o.value("name").isString() ? o.value("name").toString() : QString("");
        rows.append(QVariantMap{{"key", name},
                                {"label", name},
                                {"count", json::integer(o.value("count")).value_or(0)},
                                {"icon", QStringLiteral("folder")},
                                {"chosen", name == group_}});
    }
    return rows;
}

ChannelList LiveTvScreenModel::computeShown() {
    const ChannelList& all = *tv_.channels();
    ChannelList out;
    // Keeps the order of the ids, which puts the last watched channel first, and skips ids that
    // have no channel. Favourites don't use it: they follow the order of the channel list.
    auto byIds = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            if (const LiveChannel* c = tv_.byId(id)) out.append(*c);
        }
    };
    if (group_ == builtIn("hockey")) {
        byIds(hockeyIds_);
    } else if (group_ == builtIn("flohockey")) {
        out = floHockeyGames(all);
    } else if (group_ == builtIn("favorites")) {
        const QStringList fav = tv_.favorites();
        for (const LiveChannel& c : all)
            if (fav.contains(c.id())) out.append(c);
    } else if (group_ == builtIn("recent")) {
        byIds(tv_.recent());
    } else if (group_ == builtIn("all")) {
        out = all;
    } else {
        for (const LiveChannel& c : all)
            if (c.group() == group_) out.append(c);
    }
    // Each word has to occur somewhere in the name, in any order: "north news" finds "News North
    // HD". Spaces alone make no words and filter nothing.
    const QStringList words = query_.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return out;
    ChannelList matched;
    for (const LiveChannel& c : out) {
        const QString name = c.name().toLower();
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString& w) { return name.contains(w); }))
            matched.append(c);
    }
    return matched;
}

QString LiveTvScreenModel::identity() const {
    // The window is left out on purpose of rebuild(): a moved window gives the same text, so the
    // guide is kept.
    return group_ + QLatin1Char(' ') + query_;
}

void LiveTvScreenModel::rebuild() {
    shown_ = welcome() ? ChannelList() : computeShown();
    const QString id = identity();
    const bool want = !welcome() && !shown_.isEmpty();
    if (!want) {
        if (guide_) {
            // Deleted later, as the view may still be using it; the pointer is cleared first so
            // that guideChanged() already reads null.
            guide_->deleteLater();
            guide_ = nullptr;
            guideIdentity_.clear();
            emit guideChanged();
        }
    } else if (!guide_ || id != guideIdentity_) {
        LiveGuideModel* old = guide_;
        guide_ = new LiveGuideModel(env_, shown_, from_, to(), this);
        guideIdentity_ = id;
        // Told before the old guide is let go, so bindings can move to the new one while the old
        // still exists.
        emit guideChanged();
        if (old) old->deleteLater();
    } else {
        // Another window of the same rows: the row delegates stay, only their programmes go.
        guide_->setWindow(from_, to());
        // This branch also runs when only a new state or list came in, so the rows are replaced
        // only if the channels differ.
        if (!guide_->sameChannels(shown_)) guide_->setChannels(shown_);
    }
    tell();
}

void LiveTvScreenModel::tell() {
    // A search or a new state moves the header's lines, not the groups or the window.
    if (changedSince(welcomeTold_, {welcome()})) emit welcomeChanged();
    if (changedSince(groupsTold_, {groupRows(), group_})) emit groupsChanged();
    if (changedSince(queryTold_, {query_})) emit queryChanged();
    if (changedSince(windowTold_, {from_})) emit windowChanged();
    if (changedSince(statusTold_,
                     {summary(), error(), refreshLabel(), refreshEnabled(), message()}))
        emit statusChanged();
}

void LiveTvScreenModel::setQuery(const QString& text) {
    if (text == query_) return;
    query_ = text;
    rebuild();
}

void LiveTvScreenModel::chooseGroup(const QString& key) {
    group_ = key;
    rebuild();
}

void LiveTvScreenModel::earlier() {
    // Two hours is half the window, so half of it stays in view: 20:00 to 24:00 becomes 18:00 to
    // 22:00.
    from_ = from_.addSecs(-7200);
    rebuild();
}

void LiveTvScreenModel::now() {
    from_ = windowStart(env_.now());
    rebuild();
}

void LiveTvScreenModel::later() {
    from_ = from_.addSecs(7200);
    rebuild();
}

void LiveTvScreenModel::refresh() {
    // Checked here too, so a call while the state says loading sends nothing, whatever the button
    // shows.
    if (!refreshEnabled()) return;
    env_.core.send(names::cmd::livetv_refresh, {});
}

QString LiveTvScreenModel::summary() const {
    const QJsonObject state = tv_.state();
    const bool loading = json::isTrue(state.value("loading"));
    const qint64 guided = json::integer(state.value("guide")).value_or(0);
    QStringList parts;
    const qsizetype n = shown_.size();
    parts << QString::number(n) +
                 (n == 1 ? QStringLiteral(" channel") : QStringLiteral(" channels"));
    // Zero reads as "no TV guide yet" only when idle; during loading it is "0 with a guide". This
    // number comes from the state, while the channel count is that of the group and search shown.
    parts << ((guided != 0 || loading) ? QString::number(guided) + QStringLiteral(" with a guide")
                                       : QStringLiteral("no TV guide yet"));
    if (loading) parts << QStringLiteral("loading the guide\u2026");
    return parts.join(kDot);
}

QString LiveTvScreenModel::error() const {
    const QJsonValue e = tv_.state().value("error");
    return e.isString() ? e.toString() : QString();
}

QString LiveTvScreenModel::refreshLabel() const {
    return refreshEnabled() ? QStringLiteral("Refresh") : QStringLiteral("Refreshing\u2026");
}

bool LiveTvScreenModel::refreshEnabled() const {
    return !json::isTrue(tv_.state().value("loading"));
}

QString LiveTvScreenModel::message() const {
    if (!shown_.isEmpty() || welcome()) return {};
    // Comes before the group texts, so that an empty group isn't called empty while the channels
    // are still loading.
    if (json::isTrue(tv_.state().value("loading"))) return QStringLiteral("Loading channels\u2026");
    if (group_ == builtIn("favorites"))
        return QStringLiteral("No favorites yet. The star next to a channel adds it here.");
    if (group_ == builtIn("recent")) return QStringLiteral("Channels you watch show up here.");
    if (group_ == builtIn("hockey"))
        return QStringLiteral(
            "No hockey games on today yet. Games show up here on the day they air.");
    return QStringLiteral("No channels match.");
}

} // namespace vt::livetv
