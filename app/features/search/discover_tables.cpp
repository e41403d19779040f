// The discover filters' fixed tables: genres per kind, certifications per country, languages,
// the withdrawn country codes and the genre carry-over between kinds.

#include "features/search/discover_filters.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <array>
#include <span>
#include <utility>

namespace vt::discover {

namespace {

constexpr std::array<Genre, 18> kMovieGenres{{{28, "Action"},
                                              {12, "Adventure"},
                                              {16, "Animation"},
                                              {35, "Comedy"},
                                              {80, "Crime"},
                                              {99, "Documentary"},
                                              {18, "Drama"},
                                              {10751, "Family"},
                                              {14, "Fantasy"},
                                              {36, "History"},
                                              {27, "Horror"},
                                              {10402, "Music"},
                                              {9648, "Mystery"},
                                              {10749, "Romance"},
                                              {878, "Sci-Fi"},
                                              {53, "Thriller"},
                                              {10752, "War"},
                                              {37, "Western"}}};
// Shares eight ids with the film list, such as 16, 18 and 37, but the combined genres have ids of
// their own, which kToTv and kFromTv translate.
constexpr std::array<Genre, 12> kTvGenres{{{10759, "Action & Adventure"},
                                           {16, "Animation"},
                                           {35, "Comedy"},
                                           {80, "Crime"},
                                           {99, "Documentary"},
                                           {18, "Drama"},
                                           {10751, "Family"},
                                           {10762, "Kids"},
                                           {9648, "Mystery"},
                                           {10765, "Sci-Fi & Fantasy"},
                                           {10768, "War & Politics"},
                                           {37, "Western"}}};
// Each id here is also a film id, so a genre carried from films to anime needs no translation,
// though it may not be offered: 37 has no entry here.
constexpr std::array<Genre, 9> kAnimeGenres{{{28, "Action"},
                                             {12, "Adventure"},
                                             {35, "Comedy"},
                                             {18, "Drama"},
                                             {14, "Fantasy"},
                                             {27, "Horror"},
                                             {10749, "Romance"},
                                             {878, "Sci-Fi"},
                                             {9648, "Mystery"}}};

struct Certifications {
    const char* country;
    // Each country fills all five places. A shorter row would compile with null pointers at its
    // end, and certificationsOf would hand those out as empty ratings.
    std::array<const char*, 5> ratings;
};
constexpr std::array<Certifications, 5> kCertifications{{
    {"US", {"G", "PG", "PG-13", "R", "NC-17"}},
    {"DE", {"0", "6", "12", "16", "18"}},
    {"GB", {"U", "PG", "12A", "15", "18"}},
    {"FR", {"U", "10", "12", "16", "18"}},
    {"NL", {"AL", "6", "9", "12", "16"}},
}};

// The keys are in upper case because localeCountry raises the code before it compares. A
// replacement is returned as it stands and not looked up again.
constexpr std::array<std::pair<const char*, const char*>, 6> kWithdrawn{
    {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}}};

constexpr std::array<std::pair<int, int>, 5> kToTv{
    {{28, 10759}, {12, 10759}, {14, 10765}, {878, 10765}, {10752, 10768}}};
// The way back cannot undo kToTv, where two genres can share one target: 12 goes to 10759 and
// returns as 28, and 14 goes to 10765 and returns as 878.
constexpr std::array<std::pair<int, int>, 4> kFromTv{
    {{10759, 28}, {10762, 10751}, {10765, 878}, {10768, 10752}}};

template <size_t N> QList<Genre> listOf(const std::array<Genre, N>& table) {
    return QList<Genre>(table.begin(), table.end());
}

} // namespace

QList<Genre> genresFor(Kind kind) {
    switch (kind) {
    case Kind::movies:
        return listOf(kMovieGenres);
    case Kind::tv:
        return listOf(kTvGenres);
    // anime and animeMovies share one list.
    default:
        return listOf(kAnimeGenres);
    }
}

// An id without an entry in the table comes back unchanged, so the result is not sure to be in the
// new kind's list: 27 carried to tv stays 27, which kTvGenres does not hold. A caller that needs
// an offered genre has to check it against genresFor.
int carriedGenre(int id, Kind to) {
    // The two arrays differ in length and so in type; as spans both arms of the choice have one
    // type.
    const auto& table = to == Kind::tv ? std::span(kToTv.data(), kToTv.size())
                                       : std::span(kFromTv.data(), kFromTv.size());
    for (auto [from, mapped] : table)
        if (from == id) return mapped;
    return id;
}

QStringList certificationsOf(const QString& country) {
    for (const Certifications& c : kCertifications) {
        // The comparison is exact, so the country has to come in upper case, as localeCountry
        // gives it.
        if (country == QLatin1String(c.country)) {
            QStringList out;
            for (const char* r : c.ratings)
                out << QString::fromLatin1(r);
            return out;
        }
    }
    return {};
}

QString localeCountry(const QString& localeName) {
    const qsizetype sep = localeName.indexOf(QRegularExpression("[_-]"));
    if (sep < 0) return {};
    // Drops an encoding or modifier after the country: "de_DE.UTF-8" is cut at the dot to "DE",
    // and "de_DE@euro" at the at sign.
    QString code = localeName.mid(sep + 1).section('.', 0, 0).section('@', 0, 0).toUpper();
    if (code.isEmpty()) return {};
    for (auto [old, now] : kWithdrawn)
        if (code == QLatin1String(old)) return QString::fromLatin1(now);
    return code;
}

} // namespace vt::discover
