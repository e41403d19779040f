/*
 * Gives C++ and QML one set of getters over decoded JSON, through small value types without
 * setters. A type's static read() answers either the view or an error text; a type without read()
 * has a constructor that takes the object as it is. readList() picks whichever of the two its
 * element type offers, and toVariantList() wraps a list for QML. Larger views hand out smaller
 * ones: HomeRow holds MetaPreview items, and the episode views pair a title with a Video.
 */
#pragma once
// Read-only views over the JSON records the core sends. Each view keeps the decoded object
// (shared, never copied) and derives its values on demand. Views with required fields are
// made through read(), which fails when the record has the wrong shape; the others accept
// any object. Optional texts come back as a null QString when absent.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <tl/expected.hpp>

// Either the model or a text saying why the record was refused; test it before dereferencing.
template <typename T>
using Read = tl::expected<T, QString>;

// The object isn't checked, so a record without an id still makes a view. The properties are
// CONSTANT because no member changes json_ after construction; new data comes as a new value.
class MetaPreview {
  Q_GADGET
  QML_VALUE_TYPE(metaPreview)
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString type READ type CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString poster READ poster CONSTANT)
  Q_PROPERTY(QString background READ background CONSTANT)
  Q_PROPERTY(QString logo READ logo CONSTANT)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(QString year READ year CONSTANT)
  Q_PROPERTY(QString rating READ rating CONSTANT)
  Q_PROPERTY(QStringList genres READ genres CONSTANT)
  Q_PROPERTY(bool isSeries READ isSeries CONSTANT)
  Q_PROPERTY(QString backdropUrl READ backdropUrl CONSTANT)
  Q_PROPERTY(QString logoUrl READ logoUrl CONSTANT)
  Q_PROPERTY(QJsonObject json READ json CONSTANT)

 public:
  MetaPreview() = default;
  explicit MetaPreview(QJsonObject json) : json_(std::move(json)) {}

  QString id() const;
  QString type() const;
  QString name() const;
  QString poster() const;
  QString background() const;
  QString logo() const;
  QString description() const;
  QString year() const;
  QString rating() const;
  QStringList genres() const;
  bool isSeries() const { return type() == QLatin1String("series"); }
  QString imdb() const;
  QString backdropUrl() const;
  QString logoUrl() const;
  // A reference into this view: copy the object when the view is a temporary, as in
  // meta.preview().json(), because the reference dangles once that statement ends.
  const QJsonObject& json() const { return json_; }
  // A new view over a copy in which each given (non-null) value replaces its key.
  MetaPreview copyWith(const QString& background, const QString& logo, const QString& poster) const;

  // Pictures and texts don't count: a title with a new poster still equals the old one, while the
  // same id with another type does not.
  bool operator==(const MetaPreview& o) const { return id() == o.id() && type() == o.type(); }
  bool operator!=(const MetaPreview& o) const { return !(*this == o); }

  // Base address of the artwork service used for titles without their own pictures.
  static QString artworkBase();

 private:
  QJsonObject json_;
};
// Must not depend on anything operator== ignores; otherwise equal titles could get different
// hashes and a QSet would hold both.
size_t qHash(const MetaPreview& m, size_t seed = 0);

// Numbers and times come in two forms: std::optional for C++ and, for the QML properties, a
// QVariant or a plain QDateTime.
class Video {
  Q_GADGET
  QML_VALUE_TYPE(video)
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString released READ released CONSTANT)
  Q_PROPERTY(QString thumbnail READ thumbnail CONSTANT)
  Q_PROPERTY(QString overview READ overview CONSTANT)
  Q_PROPERTY(QVariant season READ seasonValue CONSTANT)
  Q_PROPERTY(QVariant episodeNumber READ episodeNumberValue CONSTANT)
  Q_PROPERTY(QDateTime airs READ airsValue CONSTANT)
  Q_PROPERTY(QString displayTitle READ displayTitle CONSTANT)
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  Video() = default;
  explicit Video(QJsonObject json) : json_(std::move(json)) {}
  QString id() const;
  QString title() const;
  QString name() const;
  QString released() const;
  QString thumbnail() const;
  QString overview() const;
  std::optional<qint64> season() const;
  std::optional<qint64> episode() const;
  std::optional<qint64> number() const;
  // Presence decides, not the value: episode 0 with number 5 gives 0, and number() is used just
  // when episode() is empty.
  std::optional<qint64> episodeNumber() const { return episode() ? episode() : number(); }
  std::optional<QDateTime> airs() const;
  QString displayTitle() const;
  QString label() const;
  const QJsonObject& json() const { return json_; }

  QVariant seasonValue() const;
  QVariant episodeNumberValue() const;
  // An unknown time becomes an invalid QDateTime, so check isValid() before formatting it.
  QDateTime airsValue() const { return airs().value_or(QDateTime()); }

 private:
  QJsonObject json_;
};

// A title together with its videos. The videos are held as ready Video views beside json_, so
// videos() can return a reference that lasts as long as this object stays unchanged.
class Meta {
  Q_GADGET
  QML_VALUE_TYPE(meta)
  Q_PROPERTY(MetaPreview preview READ preview CONSTANT)
  Q_PROPERTY(QVariantList videos READ videoList CONSTANT)
  Q_PROPERTY(QString runtime READ runtime CONSTANT)
  Q_PROPERTY(bool kidsBlocked READ kidsBlocked CONSTANT)
  Q_PROPERTY(QStringList trailers READ trailers CONSTANT)
  Q_PROPERTY(QStringList cast READ cast CONSTANT)

 public:
  Meta() = default;
  static Read<Meta> read(const QJsonObject& json);
  const QJsonObject& json() const { return json_; }
  // The preview's keys sit at the top level of the same record, so the whole object is passed on
  // rather than a nested one.
  MetaPreview preview() const { return MetaPreview(json_); }
  const QList<Video>& videos() const { return videos_; }
  QVariantList videoList() const;
  QString runtime() const;
  bool kidsBlocked() const;
  QStringList trailers() const;
  QStringList cast() const;

 private:
  QJsonObject json_;
  QList<Video> videos_;
};

// How far one video was watched. read() lifts the two required ids into members; the other values
// stay in json_ and have fallbacks, 0 for the position, duration and update time and "movie" for
// the type.
class WatchProgress {
  Q_GADGET
  QML_VALUE_TYPE(watchProgress)
  Q_PROPERTY(QString metaId READ metaId CONSTANT)
  Q_PROPERTY(QString videoId READ videoId CONSTANT)
  Q_PROPERTY(QString type READ type CONSTANT)
  Q_PROPERTY(qint64 positionMs READ positionMs CONSTANT)
  Q_PROPERTY(qint64 durationMs READ durationMs CONSTANT)
  Q_PROPERTY(qint64 updated READ updated CONSTANT)
  Q_PROPERTY(QVariant media READ mediaValue CONSTANT)
  Q_PROPERTY(QString episodeLabel READ episodeLabel CONSTANT)
  Q_PROPERTY(double fraction READ fraction CONSTANT)
  Q_PROPERTY(bool finished READ finished CONSTANT)
  Q_PROPERTY(bool resumable READ resumable CONSTANT)
  Q_PROPERTY(QString remainingLabel READ remainingLabel CONSTANT)

 public:
  WatchProgress() = default;
  static Read<WatchProgress> read(const QJsonObject& json);
  QString metaId() const { return metaId_; }
  QString videoId() const { return videoId_; }
  QString type() const;
  qint64 positionMs() const;
  qint64 durationMs() const;
  qint64 updated() const;
  std::optional<MetaPreview> media() const;
  QVariant mediaValue() const;
  QString episodeLabel() const;
  double fraction() const;
  bool finished() const;
  bool resumable() const;
  QString remainingLabel() const;
  const QJsonObject& json() const { return json_; }

 private:
  QJsonObject json_;
  QString metaId_, videoId_;
};

class Profile {
  Q_GADGET
  QML_VALUE_TYPE(profile)
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(bool kids READ kids CONSTANT)
  Q_PROPERTY(bool hasPin READ hasPin CONSTANT)

 public:
  Profile() = default;
  static Read<Profile> read(const QJsonObject& json);
  QString id() const { return id_; }
  QString name() const { return name_; }
  bool kids() const;
  bool hasPin() const;
  const QJsonObject& json() const { return json_; }

 private:
  QJsonObject json_;
  QString id_, name_;
};

class InstalledAddon {
  Q_GADGET
  QML_VALUE_TYPE(installedAddon)
  Q_PROPERTY(QString url READ url CONSTANT)
  Q_PROPERTY(QString displayName READ displayName CONSTANT)
  Q_PROPERTY(bool streamsEnabled READ streamsEnabled CONSTANT)
  Q_PROPERTY(QJsonObject manifest READ manifest CONSTANT)

 public:
  InstalledAddon() = default;
  static Read<InstalledAddon> read(const QJsonObject& json);
  QString url() const { return url_; }
  QString displayName() const { return displayName_; }
  bool streamsEnabled() const;
  // Needed beside manifest(), which gives an empty object both for a missing manifest and for an
  // empty one.
  bool hasManifest() const;
  QJsonObject manifest() const;
  const QJsonObject& json() const { return json_; }

 private:
  QJsonObject json_;
  QString url_, displayName_;
};

// The items are built once in read() and kept, so items() is a cheap reference, while itemList()
// wraps every item anew at each call.
class HomeRow {
  Q_GADGET
  QML_VALUE_TYPE(homeRow)
  Q_PROPERTY(QString key READ key CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString addonName READ addonName CONSTANT)
  Q_PROPERTY(bool loading READ loading CONSTANT)
  Q_PROPERTY(QVariantList items READ itemList CONSTANT)

 public:
  HomeRow() = default;
  static Read<HomeRow> read(const QJsonObject& json);
  QString key() const { return key_; }
  QString title() const { return title_; }
  QString addonName() const { return addonName_; }
  bool loading() const;
  const QList<MetaPreview>& items() const { return items_; }
  QVariantList itemList() const;

 private:
  QJsonObject json_;
  QString key_, title_, addonName_;
  QList<MetaPreview> items_;
};

// Both media and video are required. aired and isNew are not marked CONSTANT because their answer
// depends on the clock; they have no change signal, so a binding doesn't update just because time
// passes.
class UpcomingEpisode {
  Q_GADGET
  QML_VALUE_TYPE(upcomingEpisode)
  Q_PROPERTY(MetaPreview media READ media CONSTANT)
  Q_PROPERTY(Video video READ video CONSTANT)
  Q_PROPERTY(QDateTime airsAt READ airsAt CONSTANT)
  Q_PROPERTY(qint64 updated READ updated CONSTANT)
  Q_PROPERTY(bool aired READ airedNow)
  Q_PROPERTY(bool isNew READ isNewNow)

 public:
  UpcomingEpisode() = default;
  static Read<UpcomingEpisode> read(const QJsonObject& json);
  MetaPreview media() const { return media_; }
  Video video() const { return video_; }
  QDateTime airsAt() const;
  qint64 updated() const;
  // The very moment of airing counts as aired: airsAt() equal to now gives true.
  bool aired(const QDateTime& now) const { return airsAt() <= now; }
  bool isNew(const QDateTime& now) const;
  bool airedNow() const { return aired(QDateTime::currentDateTime()); }
  bool isNewNow() const { return isNew(QDateTime::currentDateTime()); }

 private:
  QJsonObject json_;
  MetaPreview media_;
  Video video_;
};

// Either an episode or a film release: movie() decides, and timeLabel(), detail() and label() each
// use different sources for the two. Just the series object is required, so video() may be a view
// over an empty object.
class CalendarEpisode {
  Q_GADGET
  QML_VALUE_TYPE(calendarEpisode)
  Q_PROPERTY(MetaPreview series READ series CONSTANT)
  Q_PROPERTY(Video video READ video CONSTANT)
  Q_PROPERTY(QDateTime airsAt READ airsAt CONSTANT)
  Q_PROPERTY(bool movie READ movie CONSTANT)
  Q_PROPERTY(QDate date READ date CONSTANT)
  Q_PROPERTY(QString timeLabel READ timeLabelNow)
  Q_PROPERTY(QString detail READ detail CONSTANT)
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  CalendarEpisode() = default;
  static Read<CalendarEpisode> read(const QJsonObject& json);
  MetaPreview series() const { return series_; }
  Video video() const { return video_; }
  QDateTime airsAt() const;
  bool movie() const;
  QString release() const;
  QString note() const;
  QString country() const;
  bool timeKnown() const;
  // Empty when the record names no day or one that isn't a valid date; date() then uses the local
  // date of airsAt().
  std::optional<QDate> day() const;
  QDate date() const;
  bool aired(const QDateTime& now) const { return airsAt() <= now; }
  QString timeLabel(const QDateTime& now) const;
  QString timeLabelNow() const { return timeLabel(QDateTime::currentDateTime()); }
  QString detail() const;
  QString label() const;

 private:
  QJsonObject json_;
  MetaPreview series_;
  Video video_;
};

// Nothing is refused on the way in: an object without url still makes a view, whose url() is null.
class PlayStart {
  Q_GADGET
  QML_VALUE_TYPE(playStart)
  Q_PROPERTY(bool ok READ ok CONSTANT)
  Q_PROPERTY(QString url READ url CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString bingeGroup READ bingeGroup CONSTANT)
  Q_PROPERTY(bool cached READ cached CONSTANT)

 public:
  PlayStart() = default;
  explicit PlayStart(QJsonObject json) : json_(std::move(json)) {}
  bool ok() const;
  QString url() const;
  QString title() const;
  QString message() const;
  QString bingeGroup() const;
  QMap<QString, QString> headers() const;
  bool cached() const;

 private:
  QJsonObject json_;
};

// Reads a JSON list of objects with a model's reader; any element that is not an object,
// or that its reader refuses, fails the whole list.
template <typename T>
Read<QList<T>> readList(const QJsonValue& list) {
  // toArray() gives an empty array for anything that isn't one, so a missing list reads as an
  // empty list, not as a failure.
  QList<T> out;
  for (const QJsonValue& element : list.toArray()) {
    if (!element.isObject()) return tl::unexpected(QStringLiteral("A list element isn't an object."));
    // Decided at compile time: a type with a static read() has each element checked by it, while
    // MetaPreview, which has none, is built straight from the object.
    if constexpr (requires { T::read(QJsonObject()); }) {
      auto item = T::read(element.toObject());
      if (!item) return tl::unexpected(item.error());
      out.append(*item);
    } else {
      out.append(T(element.toObject()));
    }
  }
  return out;
}

// Wraps a copy of each view, in order, so that QML can read its properties.
template <typename T>
QVariantList toVariantList(const QList<T>& items) {
  QVariantList out;
  out.reserve(items.size());
  for (const T& item : items) out.append(QVariant::fromValue(item));
  return out;
}
