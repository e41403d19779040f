// The thumbnail thread: which names each repository really holds. Its requests block this thread
// only (the transfer runs on the HTTP thread, the waits on the runtime); the listing, which can be
// many megabytes, is parsed here and never on the runtime's threads. Every failure is silent: a
// repository without an index only means pictures addressed by the games' own names.
#include "retro/thumbnails.h"

#include "http/client.h"
#include "http/endpoints.h"
#include "retro/library_state.h"
#include "retro/scan.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/titles.h"
#include "runtime/async.h"

#include <sys/stat.h>

#include <algorithm>

namespace vt::retro {
namespace {

constexpr std::string_view kPrefix = "Named_Boxarts/";
constexpr std::string_view kSuffix = ".png";

std::string cache_name(std::string_view repository) {
    return "thumbs-" + std::string(repository) + ".json";
}

// The cache file's names when it parses as a list of texts.
std::optional<std::vector<std::string>> read_name_list(const fs::path& file) {
    auto bytes = read_existing(file);
    if (!bytes || !*bytes) return std::nullopt;
    auto value = json::parse_outside(**bytes);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(value->size());
    for (auto& item : *value) {
        if (!item.is_string()) return std::nullopt;
        names.push_back(std::move(item.get_ref<std::string&>()));
    }
    return names;
}

// Whether the file changed less than 7 days before now (Unix ms); a time in the future is stale.
bool fresh(const fs::path& file, std::int64_t now) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    const std::int64_t changed =
        std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    if (changed > now) return false;
    return (now - changed) / 1000 < kNameListFreshSeconds;
}

struct Listing {
    std::optional<std::uint16_t> status; // none: no answer
    std::string body;
};

awaitable<Listing> request_listing(http::Client client, std::string url) {
    Listing out;
    auto request = client.get(std::move(url));
    request.header("Accept", "application/vnd.github+json");
    const std::size_t cap = request.settings.max_answer;
    http::Sink sink;
    sink.head = [](std::uint16_t, std::int64_t) { return true; };
    sink.chunk = [&out, cap](std::string_view chunk) {
        if (out.body.size() + chunk.size() > cap) return false;
        out.body.append(chunk);
        return true;
    };
    auto status = co_await http::stream(std::move(request), std::move(sink));
    if (status) out.status = *status;
    co_return out;
}

// The repository's names: the fresh cache, else the listing, else (refused) the stale cache.
std::optional<std::vector<std::string>>
load_names(const RetroState& state, const http::Client& client, const std::string& repository) {
    const fs::path cache = state.folder / cache_name(repository);
    if (fresh(cache, state.now()))
        if (auto names = read_name_list(cache)) return names;
    const std::string url = endpoints::address(endpoints::Service::ThumbnailsApi) +
                            "/repos/libretro-thumbnails/" + repository +
                            "/git/trees/master?recursive=1";
    Listing listing;
    try {
        listing = async::block_on(request_listing(client, url));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!listing.status) return std::nullopt;
    if (*listing.status < 200 || *listing.status > 299) return read_name_list(cache);
    auto names = thumbnail_names_from_listing(listing.body);
    if (!names || names->empty()) return std::nullopt;
    save_name_list(state.folder, cache_name(repository), *names);
    return names;
}

// Matches every library game of the new indexes' repositories once, outside the state lock,
// so the next document only meets the match caches.
void warm_matches(
    RetroState& state,
    const std::vector<std::pair<std::string, std::shared_ptr<const NameIndex>>>& added) {
    struct Wanted {
        const NameIndex* index;
        std::string primary;
        std::string title;
    };
    std::vector<Wanted> wanted;
    {
        std::lock_guard guard(state.lock);
        for (const auto& game : state.library) {
            const auto* system = system_by_id(game.system);
            if (!system) continue;
            const std::string repository = thumbnail_repository_name(*system);
            const auto it = std::find_if(added.begin(), added.end(),
                                         [&](const auto& a) { return a.first == repository; });
            if (it == added.end()) continue;
            wanted.push_back({it->second.get(), thumbnail_match_key(game), game.title});
        }
    }
    for (const auto& w : wanted)
        (void)match_name_in_index(*w.index, w.primary, w.title);
}

} // namespace

std::optional<std::string> thumbnail_name_from_path(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto path = entry.find("path");
    if (path == entry.end() || !path->is_string()) return std::nullopt;
    const auto& text = path->get_ref<const std::string&>();
    if (text.size() < kPrefix.size() + kSuffix.size() || !text.starts_with(kPrefix) ||
        !text.ends_with(kSuffix))
        return std::nullopt;
    return text.substr(kPrefix.size(), text.size() - kPrefix.size() - kSuffix.size());
}

std::optional<std::vector<std::string>> thumbnail_names_from_listing(std::string_view body) {
    // Only the tree's paths are kept while parsing; the rest of a listing is never built.
    auto keep = [](int, Json::parse_event_t event, Json& parsed) {
        if (event != Json::parse_event_t::key) return true;
        const auto& key = parsed.get_ref<const std::string&>();
        return key == "tree" || key == "path";
    };
    auto value = http::parse_json(body, keep);
    if (!value || !value->is_object()) return std::nullopt;
    const auto tree = value->find("tree");
    if (tree == value->end() || !tree->is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : *tree)
        if (auto name = thumbnail_name_from_path(entry)) names.push_back(std::move(*name));
    return names;
}

void fetch_thumbnails(const std::shared_ptr<RetroState>& state,
                      std::vector<std::string> repositories) {
    const http::Client* client = state->client();
    std::vector<std::pair<std::string, std::shared_ptr<const NameIndex>>> added;
    for (const auto& repository : repositories) {
        auto names = client ? load_names(*state, *client, repository) : std::nullopt;
        std::shared_ptr<const NameIndex> index;
        if (names) index = build_name_index(std::move(*names));
        if (!index) continue;
        std::lock_guard guard(state->thumbnail_lock);
        state->thumbnail_indexes[repository] = index;
        added.emplace_back(repository, std::move(index));
    }
    warm_matches(*state, added);
    publish_state(state);
    // The repositories count as loading until their state is out, so that an empty loading
    // set means no look-up is still at work.
    std::lock_guard guard(state->thumbnail_lock);
    for (const auto& repository : repositories)
        state->thumbnails_loading.erase(repository);
}

void spawn_thumbnail_fetch(const std::shared_ptr<RetroState>& state) {
    if (!state || !state->client()) return;
    std::vector<std::string> repositories;
    {
        std::lock_guard guard(state->lock);
        std::lock_guard thumbnails(state->thumbnail_lock);
        for (const auto& game : state->library) {
            const auto* system = system_by_id(game.system);
            if (!system) continue;
            std::string repository = thumbnail_repository_name(*system);
            if (state->thumbnail_indexes.contains(repository) ||
                state->thumbnails_loading.contains(repository))
                continue;
            repositories.push_back(std::move(repository));
        }
        std::sort(repositories.begin(), repositories.end());
        repositories.erase(std::unique(repositories.begin(), repositories.end()),
                           repositories.end());
        state->thumbnails_loading.insert(repositories.begin(), repositories.end());
    }
    if (repositories.empty()) return;
    if (async::start_detached(
            [state, repositories]() mutable { fetch_thumbnails(state, std::move(repositories)); }))
        return;
    std::lock_guard thumbnails(state->thumbnail_lock);
    for (const auto& r : repositories)
        state->thumbnails_loading.erase(r);
}

} // namespace vt::retro
