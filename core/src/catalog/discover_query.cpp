/*
 * Turns loosely typed JSON filters into the ordered parameters of a TMDB discover request.
 * build_query reads the type first, because the series and anime flags it yields decide the genre
 * ids, the names of the date parameters and whether a certification applies. Text, number and
 * genre filters go through helpers that report an unusable value as absent, so its parameter is
 * left out or takes a default. path_of reads the series flag kept in the Query, so path and
 * parameters agree.
 */
#include "catalog/discover_query.h"

#include "runtime/lenient.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace vt::discover {
namespace {

using Limits = std::numeric_limits<std::int64_t>;

// from_chars takes a leading minus but no plus, so the plus is cut here. "+7" gives 7, while "+-7"
// is refused, since the rest would otherwise read as -7.
std::optional<std::int64_t> integer_text(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early means trailing characters, as in "12a"; an empty text, a leading space or an
    // overflow sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> text_arg(const Json& args, std::string_view key) {
    return lenient::value_text(args, key);
}

// Film genres that TMDB numbers differently for series.
std::int64_t series_genre(std::int64_t id) {
    switch (id) {
    case 12:
    case 28:
        return 10759;
    case 14:
    case 878:
        return 10765;
    case 10752:
        return 10768;
    default:
        return id;
    }
}

std::vector<std::int64_t> genre_ids(const Json& args, bool series) {
    std::vector<std::int64_t> ids;
    const Json* genres = lenient::member(args, "genres");
    if (!genres || !genres->is_array()) return ids;
    for (const auto& element : *genres) {
        std::optional<std::int64_t> id;
        // is_number_integer is also true of unsigned values, so the second branch excludes them;
        // otherwise one above the signed maximum would wrap negative there. Reals and texts are
        // skipped, unlike in int_arg.
        if (element.is_number_unsigned() &&
            element.get<std::uint64_t>() <= static_cast<std::uint64_t>(Limits::max()))
            id = static_cast<std::int64_t>(element.get<std::uint64_t>());
        else if (element.is_number_integer() && !element.is_number_unsigned())
            id = element.get<std::int64_t>();
        if (!id) continue;
        // Repeats are judged after the mapping, which can fold two ids into one: for a series,
        // [28, 12, 35] becomes [10759, 35].
        const std::int64_t genre = series ? series_genre(*id) : *id;
        bool repeated = false;
        for (auto seen : ids)
            repeated = repeated || seen == genre;
        if (!repeated) ids.push_back(genre);
    }
    return ids;
}

std::string genre_text(const Json& args, bool series, bool anime) {
    // TMDB reads a comma as "and", a pipe as "or". Only a boolean false selects the pipe; a
    // missing or non-boolean matchAll keeps the comma.
    const Json* match_all = lenient::member(args, "matchAll");
    const char* separator =
        match_all && match_all->is_boolean() && !match_all->get<bool>() ? "|" : ",";
    auto ids = genre_ids(args, series);
    std::string text;
    bool has_animation = false;
    for (auto id : ids) {
        if (!text.empty()) text += separator;
        text += std::to_string(id);
        has_animation = has_animation || id == 16;
    }
    // Anime needs genre 16 in the text: no genres give "16", 35 alone gives "16,35", and a list
    // already holding 16 stays as it is.
    if (anime) {
        if (ids.empty()) return "16";
        if (!has_animation) return "16," + text;
    }
    return text;
}

} // namespace

std::optional<std::int64_t> int_arg(const Json& args, std::string_view key) {
    const Json* value = lenient::member(args, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(Limits::max()) ? Limits::max()
                                                             : static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double real = value->get<double>();
        // Not-a-number fails both range tests below and would reach the cast.
        if (std::isnan(real)) return 0;
        // The bound is 2^63, one above the signed maximum, which a double cannot hold exactly.
        // Casting a value outside the range would be undefined behaviour.
        if (real >= 9.2233720368547758e18) return Limits::max();
        if (real <= -9.2233720368547758e18) return Limits::min();
        return static_cast<std::int64_t>(real);
    }
    if (value->is_string()) return integer_text(value->get_ref<const std::string&>());
    return std::nullopt;
}

Query build_query(const Json& args, std::string_view today) {
    const std::string type = text_arg(args, "type").value_or("movie");
    Query query;
    // Any type other than the two film ones counts as a series, unknown texts included; a missing
    // type means a film.
    query.series = type != "movie" && type != "anime_movie";
    const bool anime = type == "anime" || type == "anime_movie";
    const bool series = query.series;
    auto& pairs = query.pairs;
    if (anime) pairs.emplace_back("with_keywords", std::string(kAnimeKeyword));
    if (auto genres = genre_text(args, series, anime); !genres.empty())
        pairs.emplace_back("with_genres", std::move(genres));

    const auto sort = text_arg(args, "sort");
    std::string sort_by = "popularity.desc";
    if (sort == "newest")
        sort_by = series ? "first_air_date.desc" : "primary_release_date.desc";
    else if (sort == "top")
        sort_by = "vote_average.desc";
    pairs.emplace_back("sort_by", std::move(sort_by));

    pairs.emplace_back("vote_count.gte", std::to_string(int_arg(args, "minVotes").value_or(50)));
    if (auto least = int_arg(args, "minRating"))
        pairs.emplace_back("vote_average.gte", std::to_string(*least));
    if (auto most = int_arg(args, "maxRating"))
        pairs.emplace_back("vote_average.lte", std::to_string(*most));

    const std::string dates = series ? "first_air_date" : "primary_release_date";
    const auto start = int_arg(args, "decadeStart");
    const auto end = int_arg(args, "decadeEnd");
    // A year outranks the decade and drops the cap at today. A decade needs both ends; with one
    // alone, only the cap applies.
    if (auto year = int_arg(args, "year")) {
        pairs.emplace_back(series ? "first_air_date_year" : "primary_release_year",
                           std::to_string(*year));
    } else if (start && end) {
        pairs.emplace_back(dates + ".gte", std::to_string(*start) + "-01-01");
        std::string last = std::to_string(*end) + "-12-31";
        // Four-digit years make text order calendar order: with today 2024-05-10, an end of 2029
        // yields today and 1999 yields 1999-12-31.
        pairs.emplace_back(dates + ".lte", last < today ? std::move(last) : std::string(today));
    } else {
        pairs.emplace_back(dates + ".lte", std::string(today));
    }

    if (!series) {
        auto certification = text_arg(args, "certification");
        auto country = text_arg(args, "country");
        // Certifications are national, so neither value is sent without the other.
        if (certification && country) {
            pairs.emplace_back("certification_country", std::move(*country));
            pairs.emplace_back("certification.lte", std::move(*certification));
        }
    }
    if (auto language = text_arg(args, "language"); language && *language != "en-dub")
        pairs.emplace_back("with_original_language", std::move(*language));
    pairs.emplace_back("include_adult", "false");
    return query;
}

std::string path_of(const Query& query) {
    return query.series ? "/discover/tv" : "/discover/movie";
}

} // namespace vt::discover
