// MetaPreview, Video and Meta: the title views.
#include "state/records/title.h"

#include "bridge/json_read.h"
#include "input/endpoint.h"
#include "state/texts.h"

#include <QHash>

using vt::json::text;

// Tests for null, not for empty, so only a value that text() gave up on is replaced.
static QString orDefault(const QString& v, const QString& fallback) {
    return v.isNull() ? fallback : v;
}

QString MetaPreview::id() const {
    return orDefault(text(json_.value("id")), QString(""));
}
QString MetaPreview::type() const {
    return orDefault(text(json_.value("type")), QStringLiteral("movie"));
}
QString MetaPreview::name() const {
    return orDefault(text(json_.value("name")), QString(""));
}
QString MetaPreview::poster() const {
    return text(json_.value("poster"));
}
QString MetaPreview::background() const {
    return text(json_.value("background"));
}
QString MetaPreview::logo() const {
    return text(json_.value("logo"));
}
QString MetaPreview::description() const {
    return text(json_.value("description"));
}
QString MetaPreview::year() const {
    return text(json_.value("releaseInfo"));
}
QString MetaPreview::rating() const {
    return text(json_.value("imdbRating"));
}
QStringList MetaPreview::genres() const {
    return vt::json::texts(json_.value("genres"));
}

// Cuts at the first colon, so the episode id "tt9:1:2" gives "tt9"; an id without a colon comes
// back whole.
QString MetaPreview::imdb() const {
    QString i = id();
    int colon = i.indexOf(u':');
    return colon < 0 ? i : i.left(colon);
}

// The function-local static is set on the first call and kept for the life of the process, so a
// later change of the endpoint setting has no effect.
QString MetaPreview::artworkBase() {
    static const QString base =
        vt::input::endpoint("ARTWORK", QStringLiteral("https://images.metahub.space"));
    return base;
}

// The title's own background wins. Otherwise an id starting with "tt" gets a service address built
// from imdb(), not id(), so that an episode id leads to its title's picture. Other ids, such as
// "kitsu:1", give null.
QString MetaPreview::backdropUrl() const {
    if (QString b = background(); !b.isNull()) return b;
    if (id().startsWith(QLatin1String("tt")))
        return artworkBase() + "/background/medium/" + imdb() + "/img";
    return {};
}

// Follows the same order as backdropUrl(): own logo, then the service address for "tt" ids, then
// null.
QString MetaPreview::logoUrl() const {
    if (QString l = logo(); !l.isNull()) return l;
    if (id().startsWith(QLatin1String("tt")))
        return artworkBase() + "/logo/medium/" + imdb() + "/img";
    return {};
}

MetaPreview MetaPreview::copyWith(const QString& background, const QString& logo,
                                  const QString& poster) const {
    // QJsonObject shares its data until written to, so the first insert detaches this copy and the
    // original view stays as it was. With three null arguments nothing is detached.
    QJsonObject copy = json_;
    if (!background.isNull()) copy.insert("background", background);
    if (!logo.isNull()) copy.insert("logo", logo);
    if (!poster.isNull()) copy.insert("poster", poster);
    return MetaPreview(copy);
}

// Must hash the same fields that operator== compares; otherwise equal titles could land in
// different buckets of a QHash or QSet.
size_t qHash(const MetaPreview& m, size_t seed) {
    return qHashMulti(seed, m.id(), m.type());
}

// ---- Video

QString Video::id() const {
    return orDefault(text(json_.value("id")), QString(""));
}
QString Video::title() const {
    return text(json_.value("title"));
}
QString Video::name() const {
    return text(json_.value("name"));
}
QString Video::released() const {
    return text(json_.value("released"));
}
QString Video::thumbnail() const {
    return text(json_.value("thumbnail"));
}
QString Video::overview() const {
    QString o = text(json_.value("overview"));
    // Falls back to "description" when "overview" gives no text.
    return o.isNull() ? text(json_.value("description")) : o;
}
std::optional<qint64> Video::season() const {
    return vt::json::integer(json_.value("season"));
}
std::optional<qint64> Video::episode() const {
    return vt::json::integer(json_.value("episode"));
}
std::optional<qint64> Video::number() const {
    return vt::json::integer(json_.value("number"));
}
std::optional<QDateTime> Video::airs() const {
    return vt::texts::parseReleased(released());
}

// Tries title, then name, then the number, as in "Episode 4", then plain "Episode". The trimming
// matters because text() keeps outer spaces: " Pilot " becomes "Pilot".
QString Video::displayTitle() const {
    if (QString t = title(); !t.isNull()) return t.trimmed();
    if (QString n = name(); !n.isNull()) return n.trimmed();
    auto n = episodeNumber();
    return (n ? QStringLiteral("Episode %1").arg(*n) : QStringLiteral("Episode")).trimmed();
}

QString Video::label() const {
    auto s = season();
    auto e = episodeNumber();
    // Tests presence, not value, so season 0 still gives "S0:E3". With either part absent the
    // display title is used.
    if (s && e) return QStringLiteral("S%1:E%2").arg(*s).arg(*e);
    return displayTitle();
}

// An invalid QVariant reaches QML as undefined, which keeps an absent season apart from season 0.
static QVariant optionalValue(std::optional<qint64> v) {
    return v ? QVariant::fromValue(*v) : QVariant();
}
QVariant Video::seasonValue() const {
    return optionalValue(season());
}
QVariant Video::episodeNumberValue() const {
    return optionalValue(episodeNumber());
}

// ---- Meta

Read<Meta> Meta::read(const QJsonObject& json) {
    // One element that isn't an object refuses the whole title; a missing "videos" just gives an
    // empty list.
    auto videos = readList<Video>(json.value("videos"));
    if (!videos) return tl::unexpected(videos.error());
    Meta m;
    m.json_ = json;
    m.videos_ = *videos;
    return m;
}
QVariantList Meta::videoList() const {
    return toVariantList(videos_);
}
QString Meta::runtime() const {
    return text(json_.value("runtime"));
}
bool Meta::kidsBlocked() const {
    return vt::json::isTrue(json_.value("kidsBlocked"));
}
QStringList Meta::trailers() const {
    return vt::json::texts(json_.value("trailers"));
}
QStringList Meta::cast() const {
    return vt::json::texts(json_.value("cast"));
}
