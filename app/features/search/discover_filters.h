#pragma once
// DiscoverFilters: the discover filters of one page (kind, genres, sort, rating, votes,
// decade or year, age certification, language, watched) and the "discover" arguments they
// make. The kind notifies on its own; every other choice, and a kind that moves a choice, on
// choicesChanged, once a change and only when the arguments moved. The country of the age
// certifications is set once, from the system locale unless a test hands one in.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vt::discover {

enum class Kind { movies, tv, anime, animeMovies };
enum class Sort { popular, top, newest };

struct Genre {
    int id;
    const char* label;
};

struct Decade {
    int start, end;
    QString label() const;
    bool operator==(const Decade&) const = default;
};

QList<Genre> genresFor(Kind kind);
bool isAnimeType(Kind kind);
QString kindLabel(Kind kind);
// Five decades back from the one holding the year, then "Older" from 1950 when it fits.
QList<Decade> decadeOptions(int currentYear);
// The country code of a locale name ("de_DE" → "DE"), withdrawn codes replaced; empty when
// the name has none.
QString localeCountry(const QString& localeName);
QString languageLabel(const QString& language);
// A chosen genre's id as the given kind's list knows it.
int carriedGenre(int id, Kind to);
// The age certifications of a country, mildest first; empty for a country without a list.
QStringList certificationsOf(const QString& country);

class DiscoverFilters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search and anime pages.")
    // The kind and what follows from it alone.
    Q_PROPERTY(int type READ typeValue WRITE setTypeValue NOTIFY kindChanged)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY kindChanged)
    Q_PROPERTY(bool certificationAvailable READ certificationAvailable NOTIFY kindChanged)
    Q_PROPERTY(QVariantList kinds READ kindsValue CONSTANT)
    Q_PROPERTY(QString country READ country CONSTANT)
    // The choices: the discover arguments but the page, and what the bar shows of them. The
    // chips and panels, read through functions, follow this signal.
    Q_PROPERTY(QVariantMap choices READ choices NOTIFY choicesChanged)
    Q_PROPERTY(bool anySet READ anySet NOTIFY choicesChanged)
    Q_PROPERTY(bool active READ active NOTIFY choicesChanged)
    Q_PROPERTY(bool matchAll READ matchAll WRITE setMatchAll NOTIFY choicesChanged)
    Q_PROPERTY(bool hideWatched READ hideWatched NOTIFY choicesChanged)

  public:
    DiscoverFilters(QList<Kind> types, QList<Kind> gridTypes, std::optional<QString> country,
                    QObject* parent = nullptr);

    Kind type() const { return type_; }
    void setType(Kind kind);
    void toggleGenre(int id);
    void setMatchAll(bool all);
    void setSort(Sort sort);
    void setMinRating(std::optional<int> n);
    void setMaxRating(std::optional<int> n);
    void setMinVotes(std::optional<int> n);
    void setDecade(std::optional<Decade> decade);
    void setYear(std::optional<int> year);
    void setCertification(std::optional<QString> certification);
    void setLanguage(std::optional<QString> language);
    Q_INVOKABLE void toggleHideWatched();
    Q_INVOKABLE void clear();

    bool anySet() const;
    bool active() const;
    QStringList certificationOptions() const;
    bool certificationAvailable() const;
    QJsonObject args(int page) const;
    // Every choice as args() carries it (the certification even where the kind has none), but
    // the page.
    QVariantMap choices() const;

    const QList<Genre>& genres() const { return genres_; }
    bool matchAll() const { return matchAll_; }
    Sort sort() const { return sort_; }
    std::optional<int> minRating() const { return minRating_; }
    std::optional<int> maxRating() const { return maxRating_; }
    std::optional<int> minVotes() const { return minVotes_; }
    std::optional<Decade> decade() const { return decade_; }
    std::optional<int> year() const { return year_; }
    std::optional<QString> certification() const { return certification_; }
    std::optional<QString> language() const { return language_; }
    bool hideWatched() const { return hideWatched_; }
    QString country() const { return country_.value_or(QString()); }
    QString typeLabel() const { return kindLabel(type_); }

    // For the bar: the value a panel chip shows ("" for none), whether its filter is set.
    Q_INVOKABLE QString chipValue(const QString& panel) const;
    Q_INVOKABLE bool chipSet(const QString& panel) const;
    // The option sections of a panel: [{title, options: [{label, selected, value}]}];
    // choose() applies one option's value.
    Q_INVOKABLE QVariantList panelSections(const QString& panel, int currentYear) const;
    Q_INVOKABLE void choose(const QString& panel, const QVariantMap& value);
    Q_INVOKABLE void selectNextKind();

    int typeValue() const { return int(type_); }
    void setTypeValue(int kind) { setType(Kind(kind)); }
    QVariantList kindsValue() const;

  signals:
    void kindChanged();
    void choicesChanged();

  private:
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    QList<Kind> types_;
    QList<Kind> gridTypes_;
    Kind type_;
    QList<Genre> genres_;
    bool matchAll_ = true;
    Sort sort_ = Sort::popular;
    std::optional<int> minRating_, maxRating_, minVotes_, year_;
    std::optional<Decade> decade_;
    std::optional<QString> certification_, language_, country_;
    bool hideWatched_ = false;
    QVariantList kindTold_;
    QVariantMap choicesTold_;
};

} // namespace vt::discover
