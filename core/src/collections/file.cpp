/*
 * Turns a parsed collections document into rails, folders and typed sources, passing over parts it
 * can't read and rejecting the document as a whole only with a fixed sentence. validate drives the
 * work: collections_of finds the entries, read_folder reads each folder, and folder_sources gives
 * each source to read_source, which chooses a type by provider. A folder survives only with a
 * title and a readable source, and a rail only with a surviving folder. Keys are built from the
 * pack id, the collection's id and the folder's id, so the same document under the same pack id
 * gets the same keys again.
 */
#include "collections/file.h"

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <charconv>

namespace vt::collections {
namespace {

// Changes only a to z, whatever the locale, and leaves other bytes as they are.
std::string ascii_upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A whole decimal number with an optional sign, as written in a file ("10", "+10", 10).
std::optional<std::int64_t> whole_number(const Json& object, std::string_view key) {
    auto text = trimmed_text(object, key);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    // from_chars accepts a leading minus but not a plus, so the plus has to go first.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text: "12abc" and "10.0" are refused, as are empty text and
    // a value too large for 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Maps one key of a "filters" object to the parameter name for films and the one for series. Dates
// and years are named differently for the two.
struct FilterKey {
    std::string_view key;
    std::string_view film; // empty: not read for films
    std::string_view series;
};

constexpr FilterKey kFilters[] = {
    {"withGenres", "with_genres", "with_genres"},
    {"withoutGenres", "without_genres", "without_genres"},
    {"releaseDateGte", "primary_release_date.gte", "first_air_date.gte"},
    {"releaseDateLte", "primary_release_date.lte", "first_air_date.lte"},
    {"voteAverageGte", "vote_average.gte", "vote_average.gte"},
    {"voteAverageLte", "vote_average.lte", "vote_average.lte"},
    {"voteCountGte", "vote_count.gte", "vote_count.gte"},
    {"withOriginalLanguage", "with_original_language", "with_original_language"},
    {"withOriginCountry", "with_origin_country", "with_origin_country"},
    {"withKeywords", "with_keywords", "with_keywords"},
    {"withoutKeywords", "without_keywords", "without_keywords"},
    {"withCompanies", "with_companies", "with_companies"},
    {"withoutCompanies", "without_companies", "without_companies"},
    {"withNetworks", "", "with_networks"},
    {"year", "primary_release_year", "first_air_date_year"},
    {"watchRegion", "watch_region", "watch_region"},
    {"withWatchProviders", "with_watch_providers", "with_watch_providers"},
    {"withoutWatchProviders", "without_watch_providers", "without_watch_providers"},
};

// Reads two families of source. Discover, company and network become a discover query with
// parameters, while list, collection, person and director keep just an id. Type and media type are
// compared in upper case, so a file may write them in any case.
std::optional<CollectionSource> read_tmdb_source(const Json& source) {
    auto kind = trimmed_text(source, "tmdbSourceType");
    if (!kind) return std::nullopt;
    const std::string type = ascii_upper(*kind);
    const auto media = trimmed_text(source, "mediaType");
    const std::string media_type = media ? ascii_upper(*media) : "";
    // A network source is treated as series whatever its media type says, since with_networks has
    // no film counterpart in kFilters.
    const bool network = type == "NETWORK";
    const bool series =
        network || media_type == "TV" || media_type == "SHOW" || media_type == "SERIES";
    auto sort = trimmed_text(source, "sortBy");
    // "original" stands for no sort of its own, so it is dropped instead of being sent as a sort
    // value.
    if (sort == "original") sort.reset();

    if (type == "DISCOVER" || type == "COMPANY" || network) {
        TmdbDiscover discover{{}, std::move(sort), series};
        if (type != "DISCOVER") {
            auto id = whole_number(source, "tmdbId");
            if (!id || *id < 1) return std::nullopt;
            // The id goes in ahead of the filters. A "network" source with tmdbId "+49" gives
            // with_networks=49, marked as series, followed by the filters' parameters.
            discover.params.emplace_back(network ? "with_networks" : "with_companies",
                                         std::to_string(*id));
        }
        if (const Json* filters = lenient::member(source, "filters");
            filters && filters->is_object())
            fill_filters(*filters, series, discover.params);
        return discover;
    }
    // These kinds can't do without a positive id. Sort and filters are not carried over, and
    // PERSON and DIRECTOR differ only in the flag passed on.
    auto id = whole_number(source, "tmdbId");
    if (!id || *id < 1) return std::nullopt;
    if (type == "LIST") return TmdbList{*id};
    if (type == "COLLECTION") return TmdbCollection{*id};
    if (type == "PERSON" || type == "DIRECTOR") return TmdbPerson{*id, type == "DIRECTOR", series};
    return std::nullopt;
}

// A folder's readable sources: "sources" when it is a non-empty array, else "catalogSources".
std::vector<CollectionSource> folder_sources(const Json& folder) {
    const Json* list = lenient::member(folder, "sources");
    // The older list is consulted only when "sources" is missing, not an array or empty. A filled
    // "sources" whose entries are all unreadable does not fall back, and the folder ends up
    // without sources.
    if (!list || !list->is_array() || list->empty())
        list = lenient::member(folder, "catalogSources");
    std::vector<CollectionSource> sources;
    if (!list || !list->is_array()) return sources;
    for (const auto& entry : *list)
        if (auto source = read_source(entry)) sources.push_back(std::move(*source));
    return sources;
}

std::optional<CollectionFolder> read_folder(const Json& entry, const std::string& rail_key,
                                            std::size_t position) {
    auto title = trimmed_text(entry, "title");
    if (!title) return std::nullopt;
    auto sources = folder_sources(entry);
    if (sources.empty()) return std::nullopt;
    CollectionFolder folder;
    // A folder without an id is named by its position in the file's array: under rail key
    // "p1-heroes" the third folder gets "p1-heroes-f2". Unreadable folders still count towards the
    // position, so skipping one doesn't shift the keys after it.
    folder.key =
        rail_key + "-" + slug(trimmed_text(entry, "id").value_or("f" + std::to_string(position)));
    folder.title = std::move(*title);
    folder.sources = std::move(sources);
    folder.cover = trimmed_text(entry, "coverImageUrl");
    if (!folder.cover) folder.cover = trimmed_text(entry, "heroBackdropUrl");
    folder.description = trimmed_text(entry, "description");
    // Any other shape, or none, leaves the poster flag off.
    folder.poster = text::ascii_lower(trimmed_text(entry, "tileShape").value_or("")) == "poster";
    return folder;
}

} // namespace

std::optional<std::string> trimmed_text(const Json& object, std::string_view key) {
    auto value = lenient::value_text(object, key);
    if (!value) return std::nullopt;
    return std::string(text::trim(*value));
}

// A separator is only remembered in dash and written once another letter or digit follows, which
// merges runs and drops both ends. " Sci-Fi & Fantasy! " becomes "sci-fi-fantasy". Bytes outside
// ASCII separate too, so "Amélie" becomes "am-lie".
std::string slug(std::string_view name) {
    const std::string lowered = text::lower(name);
    std::string out;
    bool dash = false;
    for (char c : lowered) {
        if (!text::is_ascii_alnum(c)) {
            dash = true;
            continue;
        }
        if (dash && !out.empty()) out += '-';
        dash = false;
        out += c;
    }
    return out.empty() ? "x" : out;
}

// Returns copies of the entries. "collections" is looked at first, and when it is an array it
// decides the result: an object with an empty "collections" gives nothing even if it also has
// "folders".
std::vector<Json> collections_of(const Json& document) {
    if (document.is_array()) return std::vector<Json>(document.begin(), document.end());
    if (!document.is_object()) return {};
    if (const Json* list = lenient::member(document, "collections"); list && list->is_array())
        return std::vector<Json>(list->begin(), list->end());
    if (const Json* folders = lenient::member(document, "folders"); folders && folders->is_array())
        return std::vector<Json>(1, document);
    return {};
}

// A source without a provider is read as an addon catalog. An unknown provider gives none, so the
// folder can still live on its other sources.
std::optional<CollectionSource> read_source(const Json& source) {
    const std::string provider =
        text::ascii_lower(trimmed_text(source, "provider").value_or("addon"));
    if (provider == "tmdb") return read_tmdb_source(source);
    if (provider == "addon") {
        auto type = trimmed_text(source, "type");
        auto catalog = trimmed_text(source, "catalogId");
        if (!type || !catalog) return std::nullopt;
        return AddonCatalog{std::move(*type), std::move(*catalog), trimmed_text(source, "addonId"),
                            trimmed_text(source, "genre")};
    }
    if (provider == "trakt") {
        auto list = trimmed_text(source, "traktListId");
        // A list id of "0" is treated like a missing one.
        if (!list || *list == "0") return std::nullopt;
        return TraktList{std::move(*list)};
    }
    if (provider == "mdblist") {
        auto list = trimmed_text(source, "slug");
        if (!list) list = trimmed_text(source, "mdblistSlug");
        if (!list) return std::nullopt;
        return MdblistList{std::move(*list)};
    }
    return std::nullopt;
}

// Walks the table and not the file's object, so the parameters come out in the same order however
// the file is written, and keys not in the table are ignored. Existing params are kept, since it
// only appends.
void fill_filters(const Json& filters, bool series, Headers& params) {
    for (const auto& f : kFilters) {
        const auto name = series ? f.series : f.film;
        if (name.empty()) continue;
        if (auto value = trimmed_text(filters, f.key))
            params.emplace_back(std::string(name), std::move(*value));
    }
}

tl::expected<std::vector<CollectionRail>, std::string> validate(const Json& document,
                                                                const std::string& pack_id) {
    const auto entries = collections_of(document);
    if (entries.empty()) return tl::unexpected(std::string(kNotCollections));
    // The number of collections is checked before any is read, so an oversized file is refused
    // early.
    if (entries.size() > kMaxCollections) return tl::unexpected(std::string(kTooManyCollections));
    std::vector<CollectionRail> rails;
    std::size_t folders = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        CollectionRail rail;
        // Pack "p1" with the id "Marvel Films" gives "p1-marvel-films". A collection without an id
        // uses its position, so the first becomes "p1-c0".
        rail.key =
            pack_id + "-" + slug(trimmed_text(entry, "id").value_or("c" + std::to_string(i)));
        rail.title = trimmed_text(entry, "title").value_or("");
        rail.pack = pack_id;
        if (const Json* list = lenient::member(entry, "folders"); list && list->is_array())
            for (std::size_t j = 0; j < list->size(); ++j)
                if (auto folder = read_folder((*list)[j], rail.key, j))
                    rail.folders.push_back(std::move(*folder));
        // Counted before the next line moves the rail away, after which its folders could no
        // longer be relied on.
        folders += rail.folders.size();
        if (!rail.folders.empty()) rails.push_back(std::move(rail));
    }
    if (rails.empty()) return tl::unexpected(std::string(kNoReadableFolders));
    // Only folders that were readable count. A file with 600 folders of which 500 can be read
    // passes, and one more readable folder makes it fail.
    if (folders > kMaxFolders) return tl::unexpected(std::string(kTooManyFolders));
    return rails;
}

std::size_t folder_count(const std::vector<CollectionRail>& rails) {
    std::size_t n = 0;
    for (const auto& rail : rails)
        n += rail.folders.size();
    return n;
}

} // namespace vt::collections
