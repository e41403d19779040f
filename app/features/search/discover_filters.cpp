/*
 * Holds the user's filter choices and turns them into the arguments of a discover request and into
 * the option lists and chip texts of the filter panels. panelSections() gives each option an op
 * and a value; the picked option comes back through choose(), which calls the matching setter.
 * Setters adjust choices that no longer fit together, then call tell(), which emits only when
 * something differs from what was last told. Listeners then read the new state through args() or
 * the chip methods.
 */
#include "features/search/discover_filters.h"

#include <QJsonArray>
#include <QLocale>
#include <algorithm>

namespace vt::discover {

namespace {

// The kind lists are indexed by int(Kind) and the sort lists by int(Sort), so their order must
// follow the enums. A new kind or sort needs an entry in both of its lists, or the lookup runs
// past the end.
const char* const kKindArgs[] = {"movie", "series", "anime", "anime_movie"};
const char* const kKindLabels[] = {"Movies", "TV Shows", "Anime", "Anime Movies"};
const char* const kSortArgs[] = {"popular", "top", "newest"};
const char* const kSortLabels[] = {"Popular", "Top Rated", "Newest"};

// An unset choice becomes an explicit null, so its key stays in the request.
QJsonValue orNull(const std::optional<int>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// choose() reads op and v back: op picks the setter, and an invalid v, as in the "Any" options,
// unsets the choice.
QVariantMap option(const QString& label, bool selected, const QString& op, const QVariant& v,
                   bool closes = false) {
    return {{"label", label}, {"selected", selected}, {"op", op}, {"v", v}, {"closes", closes}};
}

} // namespace

// 1990 to 1999 differ by 9 and read "1990s"; a longer span such as 1950 to 1979 reads "Older".
QString Decade::label() const {
    return end - start == 9 ? QString::number(start) + "s" : QStringLiteral("Older");
}

bool isAnimeType(Kind kind) {
    return kind == Kind::anime || kind == Kind::animeMovies;
}

QString kindLabel(Kind kind) {
    return QString::fromLatin1(kKindLabels[int(kind)]);
}

// For 2025 the start is 2025 - 5 = 2020, which gives the 2020s back to the 1980s, then 1950 to
// 1979 as one last entry. That entry is left out when the five decades already reach 1950. The
// first decade may end after the current year.
QList<Decade> decadeOptions(int currentYear) {
    QList<Decade> out;
    int start = currentYear - currentYear % 10;
    for (int i = 0; i < 5; ++i, start -= 10)
        out.append({start, start + 9});
    const int before = out.back().start - 1;
    if (before > 1949) out.append({1950, before});
    return out;
}

// An unknown or empty code gives an empty label, which chipValue() relies on when no language is
// set.
QString languageLabel(const QString& language) {
    static const std::pair<const char*, const char*> names[] = {{"en", "English"},
                                                                {"en-dub", "English Dub"},
                                                                {"ja", "Japanese"},
                                                                {"ko", "Korean"},
                                                                {"hi", "Hindi"}};
    for (auto [code, name] : names)
        if (language == QLatin1String(code)) return QString::fromLatin1(name);
    return {};
}

// type_ is set from types_ after the move, so types_ must be declared before it in the class. An
// empty list of types starts on movies.
DiscoverFilters::DiscoverFilters(QList<Kind> types, QList<Kind> gridTypes,
                                 std::optional<QString> country, QObject* parent)
    : QObject(parent), types_(std::move(types)), gridTypes_(std::move(gridTypes)),
      type_(types_.value(0, Kind::movies)) {
    // A country passed in wins over the system's locale. If neither gives one, country_ stays
    // unset and no certifications are offered.
    if (!country) {
        const QString code = localeCountry(QLocale::system().name());
        if (!code.isEmpty()) country = code;
    }
    country_ = country;
    tell(); // the starting values, told to no one yet
}

// Both signals compare with a stored copy, so setting a value it already has emits nothing. The
// copy is replaced before the signal goes out, so a slot that calls back into a setter is compared
// with the newest state. A change of kind sends kindChanged first, then choicesChanged, since the
// type is among the choices.
void DiscoverFilters::tell() {
    if (QVariantList kind{int(type_), typeLabel(), certificationAvailable()}; kind != kindTold_) {
        kindTold_ = std::move(kind);
        emit kindChanged();
    }
    if (QVariantMap now = choices(); now != choicesTold_) {
        choicesTold_ = std::move(now);
        emit choicesChanged();
    }
}

void DiscoverFilters::setType(Kind kind) {
    if (kind == type_) return;
    type_ = kind;
    const QList<Genre> offered = genresFor(kind);
    QList<Genre> carried;
    for (const Genre& g : genres_) {
        // Chosen genres move over to the id they have under the new kind. Two old genres may end
        // up with the same id, and then the first is kept; an id the new kind doesn't offer finds
        // no match below and is dropped.
        const int id = carriedGenre(g.id, kind);
        const bool taken = std::any_of(carried.begin(), carried.end(),
                                       [id](const Genre& c) { return c.id == id; });
        if (taken) continue;
        for (const Genre& o : offered)
            if (o.id == id) carried.append(o);
    }
    genres_ = carried;
    // type_ must already be the new kind here, as certificationAvailable() reads it. Without these
    // two resets a choice would stay set that the new kind's panels no longer offer.
    if (!certificationAvailable()) certification_.reset();
    if (language_ == QStringLiteral("en-dub") && !isAnimeType(kind)) language_.reset();
    tell();
}

// A chosen genre is removed, another is added at the end, and an id the current kind doesn't offer
// changes nothing. The order of choosing is kept because chipValue() shows the first one.
void DiscoverFilters::toggleGenre(int id) {
    for (qsizetype i = 0; i < genres_.size(); ++i) {
        if (genres_[i].id == id) {
            genres_.removeAt(i);
            tell();
            return;
        }
    }
    for (const Genre& g : genresFor(type_)) {
        if (g.id == id) {
            genres_.append(g);
            tell();
            return;
        }
    }
}

void DiscoverFilters::setMatchAll(bool all) {
    matchAll_ = all;
    tell();
}
void DiscoverFilters::setSort(Sort sort) {
    sort_ = sort;
    tell();
}
void DiscoverFilters::setMinRating(std::optional<int> n) {
    minRating_ = n;
    // The end just set wins and pulls the other along: with 3 to 6, a minimum of 8 gives 8 to 8.
    // An unset end stays unset.
    if (minRating_ && maxRating_ && *maxRating_ < *minRating_) maxRating_ = minRating_;
    tell();
}
void DiscoverFilters::setMaxRating(std::optional<int> n) {
    maxRating_ = n;
    // The same the other way: with 5 to 9, a maximum of 3 gives 3 to 3.
    if (minRating_ && maxRating_ && *minRating_ > *maxRating_) minRating_ = maxRating_;
    tell();
}
void DiscoverFilters::setMinVotes(std::optional<int> n) {
    minVotes_ = n;
    tell();
}
void DiscoverFilters::setDecade(std::optional<Decade> decade) {
    decade_ = decade;
    // The exact year is picked from within the decade, so a new decade drops it; otherwise 1994
    // could stay set beside the 2000s.
    year_.reset();
    tell();
}
void DiscoverFilters::setYear(std::optional<int> year) {
    year_ = year;
    tell();
}
void DiscoverFilters::setCertification(std::optional<QString> certification) {
    certification_ = std::move(certification);
    tell();
}
void DiscoverFilters::setLanguage(std::optional<QString> language) {
    language_ = std::move(language);
    tell();
}
void DiscoverFilters::toggleHideWatched() {
    hideWatched_ = !hideWatched_;
    tell();
}

// The kind and the country are kept; everything the panels can set goes back, with one tell() at
// the end so listeners hear of it once.
void DiscoverFilters::clear() {
    genres_.clear();
    matchAll_ = true;
    sort_ = Sort::popular;
    minRating_.reset();
    maxRating_.reset();
    minVotes_.reset();
    decade_.reset();
    year_.reset();
    certification_.reset();
    language_.reset();
    hideWatched_ = false;
    tell();
}

// matchAll_ isn't counted: it only matters with genres chosen, and those already count.
bool DiscoverFilters::anySet() const {
    return !genres_.isEmpty() || minRating_ || maxRating_ || minVotes_ || decade_ || year_ ||
           certification_ || language_ || hideWatched_ || sort_ != Sort::popular;
}

// Kinds in gridTypes_ have results to show with no filter set; for the others the feed loads
// nothing until something is chosen.
bool DiscoverFilters::active() const {
    return anySet() || gridTypes_.contains(type_);
}

QStringList DiscoverFilters::certificationOptions() const {
    return country_ ? certificationsOf(*country_) : QStringList();
}

bool DiscoverFilters::certificationAvailable() const {
    return type_ == Kind::movies && !certificationOptions().isEmpty();
}

QJsonObject DiscoverFilters::args(int page) const {
    QJsonArray genres;
    for (const Genre& g : genres_)
        genres.append(g.id);
    QJsonObject a{{"type", kKindArgs[int(type_)]},   {"genres", genres},
                  {"matchAll", matchAll_},           {"sort", kSortArgs[int(sort_)]},
                  {"minRating", orNull(minRating_)}, {"maxRating", orNull(maxRating_)},
                  {"minVotes", orNull(minVotes_)},   {"year", orNull(year_)},
                  {"country", orNull(country_)},     {"language", orNull(language_)},
                  {"hideWatched", hideWatched_},     {"page", page}};
    // Unlike the choices above, an unset decade leaves its keys out instead of sending null, and
    // so does a certification that is unset or not available for the type.
    if (decade_) {
        a.insert("decadeStart", decade_->start);
        a.insert("decadeEnd", decade_->end);
    }
    if (certification_ && certificationAvailable()) a.insert("certification", *certification_);
    return a;
}

// What tell() compares. The page is no choice, so it goes; the certification is put in as it
// stands, because args() leaves it out when unavailable and a change to it would then go
// unnoticed.
QVariantMap DiscoverFilters::choices() const {
    QJsonObject a = args(0);
    a.remove("page");
    a.insert("certification", orNull(certification_));
    return a.toVariantMap();
}

QString DiscoverFilters::chipValue(const QString& panel) const {
    if (panel == QLatin1String("genre")) {
        if (genres_.isEmpty()) return {};
        QString first = QString::fromUtf8(genres_.front().label);
        // Three genres with Drama chosen first read "Drama +2".
        return genres_.size() == 1 ? first : first + " +" + QString::number(genres_.size() - 1);
    }
    if (panel == QLatin1String("sort"))
        return sort_ == Sort::popular ? QString() : QString::fromLatin1(kSortLabels[int(sort_)]);
    if (panel == QLatin1String("rating")) {
        QStringList parts;
        // A missing end is filled in for display only: a minimum of 7 reads "7–10", a maximum of 6
        // reads "0–6". With 100 votes the first becomes "7–10 · 100+ votes".
        if (minRating_ || maxRating_)
            parts << QString::number(minRating_.value_or(0)) + QString::fromUtf8("–") +
                         QString::number(maxRating_.value_or(10));
        if (minVotes_) parts << QString::number(*minVotes_) + "+ votes";
        return parts.join(QString::fromUtf8(" · "));
    }
    if (panel == QLatin1String("year")) {
        // The exact year is the narrower choice, so it hides the decade's label.
        if (year_) return QString::number(*year_);
        return decade_ ? decade_->label() : QString();
    }
    if (panel == QLatin1String("age")) return certification_.value_or(QString());
    if (panel == QLatin1String("language")) return languageLabel(language_.value_or(QString()));
    return {};
}

// Asks the choices themselves rather than chipValue(), whose text can be empty for a language code
// without a label.
bool DiscoverFilters::chipSet(const QString& panel) const {
    if (panel == QLatin1String("genre")) return !genres_.isEmpty();
    if (panel == QLatin1String("sort")) return sort_ != Sort::popular;
    if (panel == QLatin1String("rating")) return minRating_ || maxRating_ || minVotes_;
    if (panel == QLatin1String("year")) return decade_ || year_;
    if (panel == QLatin1String("age")) return certification_.has_value();
    if (panel == QLatin1String("language")) return language_.has_value();
    return false;
}

QVariantList DiscoverFilters::panelSections(const QString& panel, int currentYear) const {
    auto section = [](const QString& title, const QVariantList& options) {
        return QVariantMap{{"title", title}, {"options", options}};
    };
    QVariantList sections;
    if (panel == QLatin1String("genre")) {
        sections << section({}, {option("Match all", matchAll_, "matchAll", true),
                                 option("Match any", !matchAll_, "matchAll", false)});
        QVariantList genres;
        for (const Genre& g : genresFor(type_)) {
            const bool chosen = std::any_of(genres_.begin(), genres_.end(),
                                            [&](const Genre& c) { return c.id == g.id; });
            genres << option(QString::fromUtf8(g.label), chosen, "genre", g.id);
        }
        sections << section("Genres", genres);
    } else if (panel == QLatin1String("sort")) {
        QVariantList sorts;
        // The value is the index into the sort lists, which choose() casts back to Sort.
        for (int s = 0; s < 3; ++s)
            sorts << option(kSortLabels[s], int(sort_) == s, "sort", s, true);
        sections << section({}, sorts);
    } else if (panel == QLatin1String("rating")) {
        QVariantList from{option("Any", !minRating_, "min", {})};
        QVariantList to{option("Any", !maxRating_, "max", {})};
        // An unset optional equals no number, so then just the "Any" option is marked as selected.
        for (int n = 10; n >= 1; --n) {
            from << option(QString::number(n), minRating_ == n, "min", n);
            to << option(QString::number(n), maxRating_ == n, "max", n);
        }
        QVariantList votes{option("Any", !minVotes_, "votes", {})};
        for (int v : {50, 100, 500, 1000})
            votes << option(QString::number(v) + "+", minVotes_ == v, "votes", v);
        sections << section("From", from) << section("To", to) << section("Minimum votes", votes);
    } else if (panel == QLatin1String("year")) {
        QVariantList decades{option("Any", !decade_, "decade", {})};
        // A decade travels as a list of its two years, which choose() puts together again.
        for (const Decade& d : decadeOptions(currentYear))
            decades << option(d.label(), decade_ == d, "decade", QVariantList{d.start, d.end});
        sections << section("Decade", decades);
        if (decade_) {
            QVariantList years{option("Any", !year_, "year", {})};
            // The years stop at the current one: in 2025 the 2020s list 2025 down to 2020, not
            // 2029.
            for (int y = std::min(decade_->end, currentYear); y >= decade_->start; --y)
                years << option(QString::number(y), year_ == y, "year", y);
            sections << section("Exact year (optional)", years);
        }
    } else if (panel == QLatin1String("age")) {
        QVariantList ratings{option("Any", !certification_, "cert", {}, true)};
        for (const QString& c : certificationOptions())
            ratings << option(c, certification_ == c, "cert", c, true);
        sections << section("Up to (" + country() + ")", ratings);
    } else if (panel == QLatin1String("language")) {
        const bool anime = isAnimeType(type_);
        QVariantList langs{
            option("Any", !language_, "lang", {}, true),
            option("English", language_ == QStringLiteral("en"), "lang", "en", true)};
        // Offered for the same kinds that let setType() keep "en-dub".
        if (anime)
            langs << option("English Dub", language_ == QStringLiteral("en-dub"), "lang", "en-dub",
                            true);
        for (const char* code : {"ja", "ko", "hi"})
            langs << option(languageLabel(code), language_ == QLatin1String(code), "lang", code,
                            true);
        sections << section(anime ? "Original language, or English dub" : "Original language",
                            langs);
    }
    return sections;
}

void DiscoverFilters::choose(const QString& panel, const QVariantMap& option) {
    Q_UNUSED(panel);
    const QString op = option.value("op").toString();
    const QVariant v = option.value("v");
    // "Any" has to become nullopt here, since toInt() on its empty value would give 0 and set a
    // rating or year of 0.
    const std::optional<int> n =
        v.isValid() && !v.isNull() ? std::optional(v.toInt()) : std::nullopt;
    const std::optional<QString> t =
        v.isValid() && !v.isNull() ? std::optional(v.toString()) : std::nullopt;
    if (op == "matchAll")
        setMatchAll(v.toBool());
    else if (op == "genre")
        toggleGenre(v.toInt());
    else if (op == "sort")
        setSort(Sort(v.toInt()));
    else if (op == "min")
        setMinRating(n);
    else if (op == "max")
        setMaxRating(n);
    else if (op == "votes")
        setMinVotes(n);
    else if (op == "year")
        setYear(n);
    else if (op == "cert")
        setCertification(t);
    else if (op == "lang")
        setLanguage(t);
    else if (op == "decade") {
        // The "Any" decade gives an empty list, so the size tells it from a real pair of years.
        const QVariantList bounds = v.toList();
        setDecade(bounds.size() == 2 ? std::optional(Decade{bounds[0].toInt(), bounds[1].toInt()})
                                     : std::nullopt);
    }
}

void DiscoverFilters::selectNextKind() {
    // Wraps round: with three types, index 2 goes to 3 % 3 = 0. A type_ that isn't in the list has
    // index -1 and goes to the first. The list needs at least one type.
    const qsizetype at = types_.indexOf(type_);
    setType(types_[(at + 1) % types_.size()]);
}

QVariantList DiscoverFilters::kindsValue() const {
    QVariantList out;
    for (Kind k : types_)
        out << QVariantMap{{"value", int(k)}, {"label", kindLabel(k)}};
    return out;
}

} // namespace vt::discover
