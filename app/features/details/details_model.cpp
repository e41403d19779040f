/*
 * Works out what a title's page shows from the route's preview, the core's replies, the watch
 * progress, the library and two settings. Setters and replies change the fields and then call
 * tell(), which compares a fresh snapshot with the last one and signals only the groups that
 * differ. Most texts and pictures come through shown(), which merges the loaded meta with the
 * preview. The main button relies on resume() and next(), and playing goes through the starter or
 * straight to the list of sources.
 */
#include "features/details/details_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/details/spoilers.h"
#include "features/streams/player_route.h"
#include "features/streams/streams_route.h"
#include "state/records/play_start.h"
#include "state/texts.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace vt::details {
namespace {

constexpr const char* kFinding = "Finding the best source…";

// A video without a season counts as season 1 for the Play button.
qint64 playSeason(const Video& v) {
    return v.season().value_or(1);
}

} // namespace

DetailsModel::DetailsModel(QObject* parent) : DetailsModel(streams::titleEnv(), parent) {}

DetailsModel::DetailsModel(streams::TitleEnv& env, QObject* parent) : QObject(parent), env_(env) {
    // The episode and season lists both follow episodesChanged, because current() puts seasons()
    // and episodes() in the same group.
    episodeList_.follow(
        this, &DetailsModel::episodesChanged, [this] { return episodes(); }, "id");
    seasonList_.follow(
        this, &DetailsModel::episodesChanged, [this] { return seasons(); }, "season");
    pillList_.follow(
        this, &DetailsModel::aboutChanged,
        [this] {
            // Pills have no id, so a key is made from kind, label and text: the year pill becomes
            // "meta||2019". The value is left out, so a rating whose number changes keeps its key.
            QVariantList pills = this->pills();
            for (QVariant& pill : pills) {
                QVariantMap map = pill.toMap();
                map.insert("key",
                           QStringList{map.value("kind").toString(), map.value("label").toString(),
                                       map.value("text").toString()}
                               .join('|'));
                pill = map;
            }
            return pills;
        },
        "key");
    // The route's fields come from QML one by one; what they show follows each. Nothing is
    // told yet, so the first telling tells every group (and fills the lists).
    connect(this, &DetailsModel::routeChanged, this, &DetailsModel::tell);
}

// All four fields are set before the one signal, so tell() never sees half a route. routeSeq is
// what isTop() is asked about later, to know whether this page is still in front.
void DetailsModel::setRoute(QString type, QString id, QJsonObject preview, qint64 routeSeq) {
    type_ = std::move(type);
    id_ = std::move(id);
    preview_ = std::move(preview);
    routeSeq_ = routeSeq;
    emit routeChanged();
}

void DetailsModel::start() {
    // The type and id are read when the requests go out, so the route must be set before the first
    // call; later calls do nothing.
    if (started_) return;
    started_ = true;
    // Replies can come after the page has closed, so each callback checks this pointer before it
    // touches the model.
    QPointer<DetailsModel> self(this);
    const QJsonObject which{{"type", type_}, {"id", id_}};
    // Ratings are independent of the meta: a failed or malformed reply leaves the list as it was
    // and doesn't end the loading.
    env_.core.call(names::cmd::ratings, which, [self](tl::expected<QJsonValue, QString> reply) {
        if (!self || !reply || !reply->isArray()) return;
        self->ratings_.clear();
        for (const QJsonValue& r : reply->toArray())
            if (r.isObject()) self->ratings_ << r.toObject();
        self->tell();
    });
    env_.core.call(names::cmd::meta_find, which, [self](tl::expected<QJsonValue, QString> found) {
        if (!self) return;
        // Every way out of the meta request comes through here while the model lives; otherwise
        // the page would stay at "Loading…".
        auto finish = [self] {
            if (!self) return;
            self->loading_ = false;
            self->tell();
        };
        if (!found || !found->isObject()) return finish();
        auto meta = Meta::read(found->toObject());
        if (!meta) return finish();
        // A title without a runtime still makes the second request, with a JSON null, so there is
        // one path to finish().
        const QString runtime = meta->runtime();
        self->env_.core.call(
            names::cmd::runtime_minutes,
            {{"runtime", runtime.isNull() ? QJsonValue() : QJsonValue(runtime)}},
            [self, meta = *meta, finish](tl::expected<QJsonValue, QString> minutes) {
                if (!self) return;
                if (minutes) {
                    // Meta, minutes and season are all set before finish() tells, so the page
                    // changes once. chooseSeason() needs meta_ in place.
                    self->meta_ = meta;
                    self->runtimeMinutes_ = vt::json::integer(*minutes);
                    self->chooseSeason();
                }
                finish();
            });
    });
}

// Like the setters below, this ignores an equal value, so nothing is signalled for it.
// stateChanged tells of the input itself, and tell() of what is derived from it.
void DetailsModel::setProgress(const ProgressState& progress) {
    if (sameProgress(progress_, progress)) return;
    progress_ = progress;
    emit stateChanged();
    tell();
}
void DetailsModel::setLibrary(const QVariantList& library) {
    if (library_ == library) return;
    library_ = library;
    emit stateChanged();
    tell();
}
void DetailsModel::setAutoplay(bool on) {
    if (autoplay_ == on) return;
    autoplay_ = on;
    emit stateChanged();
    tell();
}
void DetailsModel::setHideSpoilers(bool on) {
    if (hideSpoilers_ == on) return;
    hideSpoilers_ = on;
    emit stateChanged();
    tell();
}

// Each inner list is one signal's group. A value that QML reads through a group's signal has to be
// listed here, or its change goes unnoticed.
DetailsModel::Told DetailsModel::current() const {
    return {{loading(), isSeries(), kidsBlocked()},
            {item(), heading(), logoUrl(), backdrop()},
            {pills(), genresLine(), description(), castLine(), runtimeMinutes()},
            {busy(), mainLabel(), mainEnabled(), showSources()},
            {showTrailer(), inLibrary()},
            {episodeSection(), seasons(), episodes()}};
}

void DetailsModel::tell() {
    // The new snapshot is stored before any signal goes out, so a slot that leads back to tell()
    // is compared with the current values and doesn't repeat the old change.
    const Told was = std::exchange(told_, current());
    if (was.load != told_.load) emit loadChanged();
    if (was.title != told_.title) emit titleChanged();
    if (was.about != told_.about) emit aboutChanged();
    if (was.play != told_.play) emit playChanged();
    if (was.actions != told_.actions) emit actionsChanged();
    if (was.episodes != told_.episodes) emit episodesChanged();
}

// The best data at hand: the loaded meta, else the route's preview, else a bare item with the id,
// the type and an empty name.
MetaPreview DetailsModel::shown() const {
    if (meta_) {
        const MetaPreview route(preview_);
        const MetaPreview loaded = meta_->preview();
        QJsonObject json = loaded.json();
        // The preview only fills gaps in the pictures. If the meta has a logo but no poster, the
        // logo stays and the poster comes from the preview.
        for (const char* key : {"poster", "background", "logo"}) {
            if (vt::json::text(json.value(key)).isNull() &&
                !vt::json::text(route.json().value(key)).isNull())
                json.insert(key, route.json().value(key));
        }
        return MetaPreview(json);
    }
    if (!preview_.isEmpty()) return MetaPreview(preview_);
    return MetaPreview(QJsonObject{{"id", id_}, {"type", type_}, {"name", ""}});
}

QJsonObject DetailsModel::item() const {
    return shown().json();
}

QString DetailsModel::heading() const {
    const QString name = shown().name();
    if (!name.isEmpty()) return name;
    // An empty name means different things before and after the meta request has ended.
    return loading_ ? QString::fromUtf8("Loading…") : QStringLiteral("Untitled");
}

QString DetailsModel::logoUrl() const {
    return shown().logoUrl();
}

QString DetailsModel::backdrop() const {
    const MetaPreview item = shown();
    const QString url = item.backdropUrl();
    // A title without a backdrop uses its poster.
    return url.isEmpty() ? item.poster() : url;
}

QVariantList DetailsModel::pills() const {
    const MetaPreview item = shown();
    QVariantList out;
    // The item's own rating is shown as an IMDb pill only while the ratings reply has no "imdb"
    // source, so the score doesn't appear twice.
    const bool imdbListed = std::any_of(ratings_.begin(), ratings_.end(), [](const QJsonObject& r) {
        return r.value("source").toString() == QLatin1String("imdb");
    });
    if (!item.rating().isEmpty() && !imdbListed)
        out << QVariantMap{{"kind", "imdb"}, {"value", item.rating()}};
    for (const QJsonObject& r : ratings_)
        out << QVariantMap{{"kind", "rating"},
                           {"label", vt::json::text(r.value("label"))},
                           {"value", vt::json::text(r.value("value"))}};
    if (!item.year().isEmpty()) out << QVariantMap{{"kind", "meta"}, {"text", item.year()}};
    if (meta_ && !meta_->runtime().isEmpty())
        out << QVariantMap{{"kind", "meta"}, {"text", meta_->runtime()}};
    // Added without a condition, so the list is never empty.
    out << QVariantMap{{"kind", "meta"}, {"text", isSeries() ? "Series" : "Movie"}};
    return out;
}

QString DetailsModel::genresLine() const {
    return shown().genres().mid(0, 4).join(QString::fromUtf8(" · "));
}

QString DetailsModel::description() const {
    return shown().description();
}

QString DetailsModel::castLine() const {
    if (!meta_ || meta_->cast().isEmpty()) return {};
    return "Starring " + meta_->cast().mid(0, 4).join(", ");
}

// A type of "series" counts before anything has loaded. Any other type except "movie" becomes a
// series once the meta brings videos, so the answer can change during loading.
bool DetailsModel::isSeries() const {
    if (type_ == QLatin1String("series")) return true;
    return meta_ && !meta_->videos().isEmpty() && type_ != QLatin1String("movie");
}

std::optional<WatchProgress> DetailsModel::latest() const {
    return progress_.latestFor(id_);
}

std::optional<WatchProgress> DetailsModel::resume() const {
    auto entry = latest();
    if (entry && entry->resumable()) return entry;
    return std::nullopt;
}

// The episode Play starts when there is nothing to resume. Season 0 is skipped, and a video
// without a season is kept, since playSeason() counts it as 1.
std::optional<Video> DetailsModel::next() const {
    if (!meta_) return std::nullopt;
    QList<Video> episodes;
    for (const Video& v : meta_->videos())
        if (playSeason(v) > 0) episodes << v;
    // The sort is stable, so videos with the same season and number keep the meta's order.
    std::stable_sort(episodes.begin(), episodes.end(), [](const Video& a, const Video& b) {
        const qint64 sa = a.season().value_or(0), sb = b.season().value_or(0);
        if (sa != sb) return sa < sb;
        return a.episodeNumber().value_or(0) < b.episodeNumber().value_or(0);
    });
    if (episodes.isEmpty()) return std::nullopt;
    const auto entry = latest();
    // A nearly finished episode leads to the one after it: 95% of season 1 episode 3 gives episode
    // 4. After the last episode, or when the video isn't in the list, the loop finds nothing and
    // the first episode is returned.
    if (entry && entry->durationMs() > 0 && watchedFraction(*entry) > 0.92) {
        for (qsizetype i = 0; i + 1 < episodes.size(); ++i)
            if (episodes[i].id() == entry->videoId()) return episodes[i + 1];
    }
    return episodes.front();
}

// Asks in the same order as playMain(), resume() before next(), so the label names what the button
// will play. While a search runs it shows the starter's last status line instead.
QString DetailsModel::mainLabel() const {
    if (busy_) return status_.isEmpty() ? QString::fromUtf8(kFinding) : status_;
    if (!isSeries()) return resume() ? QStringLiteral("Resume") : QStringLiteral("Play");
    // Trimmed twice so that an empty episode label gives "Resume" without a trailing space.
    if (const auto r = resume()) return ("Resume " + r->episodeLabel().trimmed()).trimmed();
    if (const auto n = next()) return "Play " + n->label();
    return QStringLiteral("Play");
}

bool DetailsModel::mainEnabled() const {
    // A film can be played by its own id, but a series needs an episode to start.
    return !isSeries() || resume() || next();
}

bool DetailsModel::showSources() const {
    // With autoplay off the main button opens the sources itself, so a second button would do the
    // same.
    if (!autoplay_) return false;
    return !isSeries() || resume() || next();
}

bool DetailsModel::inLibrary() const {
    // An entry may hold a MetaPreview or a plain map, so both forms are tried.
    for (const QVariant& v : library_) {
        if (v.value<MetaPreview>().id() == id_) return true;
        if (v.toMap().value("id").toString() == id_ && !id_.isEmpty()) return true;
    }
    return false;
}

// Unknown minutes become an invalid QVariant, which keeps them apart from 0.
QVariant DetailsModel::runtimeMinutes() const {
    return runtimeMinutes_ ? QVariant(*runtimeMinutes_) : QVariant();
}

void DetailsModel::playMain() {
    // A film's video id is the title's own id, and it has no episode label.
    if (!isSeries()) return play(id_, {});
    if (const auto r = resume()) return play(r->videoId(), r->episodeLabel());
    if (const auto n = next()) return play(n->id(), n->label());
}

// Picks the same video as playMain() but goes to the list of sources whatever the autoplay
// setting. A series with nothing to play pushes nothing.
void DetailsModel::openSources() {
    const QJsonObject item = shown().json();
    if (!isSeries()) return env_.nav.push(streams::route(item, id_, {}, {}, runtimeMinutes()));
    if (const auto r = resume())
        return env_.nav.push(
            streams::route(item, r->videoId(), r->episodeLabel(), {}, runtimeMinutes()));
    if (const auto n = next())
        env_.nav.push(streams::route(item, n->id(), n->label(), {}, runtimeMinutes()));
}

void DetailsModel::play(const QString& videoId, const QString& label) {
    const QJsonObject item = shown().json();
    if (!autoplay_)
        return env_.nav.push(streams::route(item, videoId, label, {}, runtimeMinutes()));
    // A second press during a search is ignored, so one model has at most one search running.
    if (busy_) return;
    busy_ = true;
    status_.clear();
    // Told before the starter is called, so the button shows the finding text even if no status
    // line ever comes.
    tell();
    QPointer<DetailsModel> self(this);
    streams::PlayStarter::Request request;
    request.meta = item;
    request.videoId = videoId;
    request.runtime = runtimeMinutes_ ? QJsonValue(*runtimeMinutes_) : QJsonValue();
    // Each line replaces the one before it, and mainLabel() shows it while busy_ is set.
    request.onStatus = [self](const QString& line) {
        if (!self) return;
        self->status_ = line;
        self->tell();
    };
    // The token lets stopPlay() cancel this search. The item, video and label are captured by
    // value, so the result opens what was pressed even if the model has changed since.
    playToken_ = env_.starter.start(
        std::move(request), [self, item, videoId, label](const QJsonObject& start) {
            if (!self) return;
            DetailsModel& m = *self;
            // The button is freed before the check for the top route, so a page the user returns
            // to isn't left busy.
            m.busy_ = false;
            m.status_.clear();
            m.tell();
            // If another page is in front by now, the result is dropped and doesn't open a player
            // over it.
            if (!m.env_.nav.isTop(m.routeSeq_)) return;
            // A failed start opens the list of sources with the failure's message, so the user can
            // choose one by hand.
            if (PlayStart(start).ok())
                m.env_.nav.push(
                    player::route(m.env_.host, start, item, videoId, label, m.runtimeMinutes()));
            else
                m.env_.nav.push(streams::route(item, videoId, label, PlayStart(start).message(),
                                               m.runtimeMinutes()));
        });
}

// Returns true only when a search was stopped. With no search, or with another route on top, it
// changes nothing and returns false.
bool DetailsModel::stopPlay() {
    if (!busy_ || !env_.nav.isTop(routeSeq_)) return false;
    env_.starter.stop(playToken_);
    busy_ = false;
    status_.clear();
    tell();
    return true;
}

// Only a command is sent. library_ stays as it is, so inLibrary() changes when setLibrary() brings
// a new list, not at the press.
void DetailsModel::toggleLibrary() {
    if (inLibrary())
        env_.core.send(names::cmd::library_remove, {{"id", id_}});
    else
        env_.core.send(names::cmd::library_add, {{"meta", shown().json()}});
}

void DetailsModel::openTrailer() {
    // Relies on showTrailer() being true only with a loaded meta and at least one trailer, since
    // the next line uses both unchecked.
    if (!showTrailer()) return;
    emit trailerRequested(meta_->trailers().front(), shown().name());
}

void DetailsModel::chooseSeason() {
    // A season that is already chosen is kept, so loading doesn't undo the user's pick.
    if (selectedSeason_ || !meta_) return;
    const QList<qint64> seasons = seasonsOf(meta_->videos());
    if (seasons.isEmpty()) return;
    // The season of the video last watched comes first, if that video is still in the meta and has
    // a season.
    if (const auto entry = latest()) {
        for (const Video& v : meta_->videos()) {
            if (v.id() == entry->videoId() && v.season()) {
                selectedSeason_ = *v.season();
                return;
            }
        }
    }
    // Otherwise the first season above 0 is taken, so seasons 0, 1 and 2 open on 1. Season 0 is
    // chosen only when there is no higher one.
    for (qint64 s : seasons) {
        if (s > 0) {
            selectedSeason_ = s;
            return;
        }
    }
    selectedSeason_ = seasons.front();
}

void DetailsModel::selectSeason(qint64 season) {
    selectedSeason_ = season;
    tell();
}

// Decides between the episode list, its loading state and nothing. Videos count before loading_,
// so a list that is there shows even if loading hasn't ended.
QString DetailsModel::episodeSection() const {
    if (!isSeries() || kidsBlocked()) return {};
    if (meta_ && !meta_->videos().isEmpty()) return QStringLiteral("episodes");
    if (loading_) return QStringLiteral("loading");
    return {};
}

QVariantList DetailsModel::seasons() const {
    QVariantList out;
    if (!meta_) return out;
    const QList<qint64> seasons = seasonsOf(meta_->videos());
    // A single season leaves nothing to choose, so the picker gets no rows.
    if (seasons.size() < 2) return out;
    for (qint64 s : seasons)
        out << QVariantMap{{"season", s},
                           {"label", seasonLabel(s)},
                           {"selected", selectedSeason_ && *selectedSeason_ == s}};
    return out;
}

QVariantList DetailsModel::episodes() const {
    QVariantList out;
    // "episodes" is returned only with a loaded meta that has videos, so meta_ can be used below
    // without another check.
    if (episodeSection() != QLatin1String("episodes")) return out;
    const MetaPreview item = shown();
    const QString fallback = item.backdropUrl().isEmpty() ? item.poster() : item.backdropUrl();
    QList<Video> shownVideos;
    for (const Video& v : meta_->videos())
        if (!selectedSeason_ || v.season() == selectedSeason_) shownVideos << v;
    // Read once, so all rows are judged against the same moment.
    const QDateTime now = env_.now();
    for (const Video& v : sortedEpisodes(shownVideos)) {
        const auto entry = progress_.forVideo(v.id());
        const bool spoiler = isSpoiler(entry, hideSpoilers_);
        const auto airs = v.airs();
        // A video without an air date is never upcoming.
        const bool upcoming = airs && *airs > now;
        // -1 marks a video without progress, which differs from one started at 0, and it also
        // keeps "watched" false.
        const double fraction = entry ? watchedFraction(*entry) : -1;
        QString overview = v.overview();
        // A spoiler loses its overview and has its picture blurred. An upcoming episode shows the
        // title's fallback picture instead of its thumbnail, so there is nothing to blur.
        out << QVariantMap{
            {"id", v.id()},
            {"video", v.json()},
            {"label", v.label()},
            {"title", episodeTitle(v, spoiler)},
            {"overview", spoiler ? QString() : overview},
            {"picture", upcoming ? fallback : v.thumbnail()},
            {"fallback", fallback},
            {"upcoming", upcoming},
            {"blurred", spoiler && !upcoming},
            {"airsChip", upcoming ? "Airs " + vt::texts::shortDate(airs->date()) : QString()},
            {"airsIn", upcoming ? vt::texts::airsInLabel(airs->date(), now.date()) : QString()},
            {"fraction", fraction},
            {"watched", fraction >= 0.92}};
    }
    return out;
}

// An id that isn't in the meta, or a call before the meta has loaded, emits nothing.
void DetailsModel::openEpisode(const QString& videoId) {
    if (!meta_) return;
    for (const Video& v : meta_->videos()) {
        if (v.id() == videoId) {
            emit episodeRequested(shown().json(), v.json(), runtimeMinutes());
            return;
        }
    }
}

} // namespace vt::details
