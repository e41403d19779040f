/*
 * Declares the title and episode values shared by the other records. Each wraps a JSON object and
 * reads fields from it when asked, so a view is cheap to build and copy. The full title goes
 * through a reader because its episode list is parsed up front, and it hands the same object on as
 * a preview. None has a setter, so a changed title means a new value.
 */
#pragma once
// MetaPreview, Video and Meta: the views of a title and its episodes.

#include "state/records/read.h"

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

// Accepts any object: an absent id or name reads as "", an absent type as "movie", and the other
// texts as null.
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
    // Explicit, so a raw JSON object isn't turned into a title by accident.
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
    // Exact comparison, so a record without a type counts as a movie.
    bool isSeries() const { return type() == QLatin1String("series"); }
    QString imdb() const;
    QString backdropUrl() const;
    QString logoUrl() const;
    const QJsonObject& json() const { return json_; }
    // A new view over a copy in which each given (non-null) value replaces its key.
    MetaPreview copyWith(const QString& background, const QString& logo,
                         const QString& poster) const;

    // Identity is id plus type; name and pictures are ignored. Two views of one title with
    // different artwork are equal, so a comparison can't be used to notice changed details.
    bool operator==(const MetaPreview& o) const { return id() == o.id() && type() == o.type(); }
    bool operator!=(const MetaPreview& o) const { return !(*this == o); }

    // Base address of the artwork service used for titles without their own pictures.
    static QString artworkBase();

  private:
    QJsonObject json_;
};
// The seed has a default so that it can be called directly as well as by Qt's hashed containers.
// Keep it in step with operator==.
size_t qHash(const MetaPreview& m, size_t seed = 0);

// One episode view, which also accepts any object; numbers stay optional so that absent and 0
// remain different.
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
    // Prefers "episode" and uses "number" only when the first is absent. An episode of 0 is still
    // chosen, because the optional is tested for presence.
    std::optional<qint64> episodeNumber() const { return episode() ? episode() : number(); }
    std::optional<QDateTime> airs() const;
    QString displayTitle() const;
    QString label() const;
    const QJsonObject& json() const { return json_; }

    // QML can't read std::optional, so these wrappers carry the number in a QVariant, invalid when
    // there is none.
    QVariant seasonValue() const;
    QVariant episodeNumberValue() const;
    // An absent date becomes a null QDateTime, so callers must check isValid() before using it.
    QDateTime airsValue() const { return airs().value_or(QDateTime()); }

  private:
    QJsonObject json_;
};

// Built through read() when it comes from JSON, since only that fills the episode list; the
// default constructor leaves it empty.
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
    // Wraps the same object, as the preview's keys sit at the top level of the full record, beside
    // "videos".
    MetaPreview preview() const { return MetaPreview(json_); }
    const QList<Video>& videos() const { return videos_; }
    QVariantList videoList() const;
    QString runtime() const;
    bool kidsBlocked() const;
    QStringList trailers() const;
    QStringList cast() const;

  private:
    QJsonObject json_;
    // Holds parsed views of the "videos" array in json_; the two agree because read() sets both
    // together.
    QList<Video> videos_;
};
