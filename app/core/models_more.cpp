// The record views: progress, profiles, add-ons, home rows, episodes and play starts.
#include "json_read.h"
#include "models.h"
#include "texts.h"

#include <algorithm>

using vt::json::isTrue;
using vt::json::requiredText;
using vt::json::text;

// ---- WatchProgress

Read<WatchProgress> WatchProgress::read(const QJsonObject& json) {
  // Checked in this order, so a record lacking both ids reports metaId; nothing is built before
  // both are there.
  auto metaId = requiredText(json, "metaId");
  if (!metaId) return tl::unexpected(metaId.error());
  auto videoId = requiredText(json, "videoId");
  if (!videoId) return tl::unexpected(videoId.error());
  WatchProgress p;
  p.json_ = json;
  p.metaId_ = *metaId;
  p.videoId_ = *videoId;
  return p;
}

QString WatchProgress::type() const {
  QJsonValue t = json_.value("type");
  return t.isString() ? t.toString() : QStringLiteral("movie");
}
qint64 WatchProgress::positionMs() const { return vt::json::integer(json_.value("positionMs")).value_or(0); }
qint64 WatchProgress::durationMs() const { return vt::json::integer(json_.value("durationMs")).value_or(0); }
qint64 WatchProgress::updated() const { return vt::json::integer(json_.value("updated")).value_or(0); }
std::optional<MetaPreview> WatchProgress::media() const {
  QJsonValue m = json_.value("media");
  // Just a missing or null media gives nothing; any other value that isn't an object gives a
  // preview over an empty object.
  if (m.isUndefined() || m.isNull()) return std::nullopt;
  return MetaPreview(m.toObject());
}
QVariant WatchProgress::mediaValue() const {
  auto m = media();
  return m ? QVariant::fromValue(*m) : QVariant();
}
QString WatchProgress::episodeLabel() const {
  QJsonValue l = json_.value("episodeLabel");
  return l.isString() ? l.toString() : QString();
}

double WatchProgress::fraction() const {
  qint64 d = durationMs();
  // Without a length there is nothing to divide by, and 0 keeps such a video from counting as
  // finished. The clamp below holds a position past the end at 1 and a negative one at 0.
  if (d < 1) return 0;
  return std::clamp(double(positionMs()) / double(d), 0.0, 1.0);
}
// Strictly above 0.92: of a 100-minute video (6000000 ms), 5520000 ms gives 0.92 and isn't
// finished yet, while 5520001 ms is.
bool WatchProgress::finished() const { return durationMs() > 0 && fraction() > 0.92; }
// An unknown duration gives fraction 0, so a started video without one stays resumable.
bool WatchProgress::resumable() const { return positionMs() >= 1 && !finished(); }

QString WatchProgress::remainingLabel() const {
  qint64 d = durationMs();
  if (d < 1) return {};
  // A 7200000 ms video at 1500000 has 5700000 left, so m is 95 and the label "1h 35m left".
  // Minutes are cut, not rounded: the last 59 seconds read "0m left".
  qint64 left = std::clamp(d - positionMs(), qint64(0), d);
  qint64 m = left / 60000;
  if (m < 60) return QStringLiteral("%1m left").arg(m);
  return QStringLiteral("%1h %2m left").arg(m / 60).arg(m % 60);
}

// ---- Profile and InstalledAddon

Read<Profile> Profile::read(const QJsonObject& json) {
  auto id = requiredText(json, "id");
  if (!id) return tl::unexpected(id.error());
  auto name = requiredText(json, "name");
  if (!name) return tl::unexpected(name.error());
  Profile p;
  p.json_ = json;
  p.id_ = *id;
  p.name_ = *name;
  return p;
}
bool Profile::kids() const { return isTrue(json_.value("kids")); }
bool Profile::hasPin() const { return isTrue(json_.value("hasPin")); }

Read<InstalledAddon> InstalledAddon::read(const QJsonObject& json) {
  auto url = requiredText(json, "url");
  if (!url) return tl::unexpected(url.error());
  auto name = requiredText(json, "displayName");
  if (!name) return tl::unexpected(name.error());
  InstalledAddon a;
  a.json_ = json;
  a.url_ = *url;
  a.displayName_ = *name;
  return a;
}
bool InstalledAddon::streamsEnabled() const { return vt::json::notFalse(json_.value("streamsEnabled")); }
bool InstalledAddon::hasManifest() const { return json_.value("manifest").isObject(); }
QJsonObject InstalledAddon::manifest() const { return json_.value("manifest").toObject(); }

// ---- HomeRow

Read<HomeRow> HomeRow::read(const QJsonObject& json) {
  HomeRow r;
  // Each pair ties a required key to the member of r it fills, and the first key that fails ends
  // the read with its own error.
  for (auto [key, field] : {std::pair{"key", &r.key_}, {"title", &r.title_}, {"addonName", &r.addonName_}}) {
    auto value = requiredText(json, key);
    if (!value) return tl::unexpected(value.error());
    *field = *value;
  }
  // MetaPreview has no read(), so the elements need only be objects; a missing items key gives a
  // row without items.
  auto items = readList<MetaPreview>(json.value("items"));
  if (!items) return tl::unexpected(items.error());
  r.json_ = json;
  r.items_ = *items;
  return r;
}
bool HomeRow::loading() const { return isTrue(json_.value("loading")); }
QVariantList HomeRow::itemList() const { return toVariantList(items_); }

// ---- Upcoming and calendar episodes

static QDateTime localFromMs(const QJsonValue& v) {
  // Without a value the time is 0, the start of 1970 in UTC, so such an episode counts as aired
  // but not as new.
  return QDateTime::fromMSecsSinceEpoch(vt::json::integer(v).value_or(0)).toLocalTime();
}

Read<UpcomingEpisode> UpcomingEpisode::read(const QJsonObject& json) {
  if (!json.value("media").isObject()) return tl::unexpected(QStringLiteral("The episode has no title."));
  if (!json.value("video").isObject()) return tl::unexpected(QStringLiteral("The episode has no video."));
  UpcomingEpisode u;
  u.json_ = json;
  u.media_ = MetaPreview(json.value("media").toObject());
  u.video_ = Video(json.value("video").toObject());
  return u;
}
QDateTime UpcomingEpisode::airsAt() const { return localFromMs(json_.value("airsAt")); }
qint64 UpcomingEpisode::updated() const { return vt::json::integer(json_.value("updated")).value_or(0); }
bool UpcomingEpisode::isNew(const QDateTime& now) const {
  // aired() has to be tested too: for a future episode msecsTo() is negative and would pass the
  // limit. The window is 604800000 ms, and an episode exactly that old is no longer new.
  return aired(now) && airsAt().msecsTo(now) < 7LL * 24 * 3600 * 1000;
}

Read<CalendarEpisode> CalendarEpisode::read(const QJsonObject& json) {
  if (!json.value("series").isObject()) return tl::unexpected(QStringLiteral("The entry has no series."));
  CalendarEpisode c;
  c.json_ = json;
  c.series_ = MetaPreview(json.value("series").toObject());
  // Not checked, unlike the series: toObject() turns a missing video into an empty view, which the
  // film branches of detail() and label() don't touch.
  c.video_ = Video(json.value("video").toObject());
  return c;
}
QDateTime CalendarEpisode::airsAt() const { return localFromMs(json_.value("airsAt")); }
bool CalendarEpisode::movie() const { return json_.value("kind").toString() == QLatin1String("movie"); }
QString CalendarEpisode::release() const { return text(json_.value("release")); }
QString CalendarEpisode::note() const { return text(json_.value("note")); }
QString CalendarEpisode::country() const { return text(json_.value("country")); }
bool CalendarEpisode::timeKnown() const { return isTrue(json_.value("timeKnown")); }
std::optional<QDate> CalendarEpisode::day() const {
  QString d = text(json_.value("day"));
  if (d.isNull()) return std::nullopt;
  // Ten characters cover the date part: "2030-05-01T20:00" gives 2030-05-01. Trimming comes first,
  // or leading spaces would push the date out of those ten.
  QDate parsed = QDate::fromString(d.trimmed().left(10), Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}
// The record's own day wins, because airsAt() in local time can fall on a neighbouring one: 23:30
// UTC is already the next day at UTC+2.
QDate CalendarEpisode::date() const { return day().value_or(airsAt().date()); }
QString CalendarEpisode::timeLabel(const QDateTime& now) const {
  if (movie()) return aired(now) ? QStringLiteral("Out now") : QStringLiteral("Coming");
  return timeKnown() ? vt::texts::clockTime(airsAt()) : QStringLiteral("Time TBA");
}
QString CalendarEpisode::detail() const {
  if (movie()) return note().isNull() ? series_.name() : note();
  return video_.displayTitle();
}
QString CalendarEpisode::label() const {
  if (!movie()) return video_.label();
  QString r = release().isNull() ? QStringLiteral("Release") : release();
  // Release "Digital" and country "US" give "Digital (US)". Both go into one arg() call, so a %2
  // inside the release text isn't filled in.
  return country().isNull() ? r : QStringLiteral("%1 (%2)").arg(r, country());
}

// ---- PlayStart

static QString textOrNull(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }
bool PlayStart::ok() const { return isTrue(json_.value("ok")); }
QString PlayStart::url() const { return textOrNull(json_.value("url")); }
QString PlayStart::title() const { return textOrNull(json_.value("title")); }
QString PlayStart::message() const { return textOrNull(json_.value("message")); }
QString PlayStart::bingeGroup() const { return textOrNull(json_.value("bingeGroup")); }
bool PlayStart::cached() const { return isTrue(json_.value("cached")); }
QMap<QString, QString> PlayStart::headers() const {
  QMap<QString, QString> out;
  const QJsonObject h = json_.value("headers").toObject();
  for (auto it = h.begin(); it != h.end(); ++it) {
    QString v = text(it.value());
    // When text() gives null, a string value is taken as it is and any other becomes an empty
    // string, so no header key is dropped.
    out.insert(it.key(), v.isNull() ? (it.value().isString() ? it.value().toString() : QString("")) : v);
  }
  return out;
}
