#include "pcgames/gog_library.h"

#include "http/endpoints.h"
#include "pcgames/gog.h"
#include "runtime/semaphore.h"
#include "runtime/text.h"

#include <limits>
#include <set>

namespace vt::pcgames {
namespace {

// A library of more pages than this, or one that hands out a page token twice, never ends.
constexpr int kMaxPages = 1000;
constexpr std::size_t kLookupsInFlight = 6;

std::optional<std::string> picture(const Json& game, std::string_view key, std::string_view ext) {
    const Json& format = member_of(member_of(game, key), "url_format");
    if (!format.is_string()) return std::nullopt;
    std::string url = format.get<std::string>();
    for (std::size_t at; (at = url.find("{formatter}")) != std::string::npos;)
        url.erase(at, 11);
    for (std::size_t at; (at = url.find("{ext}")) != std::string::npos;)
        url.replace(at, 5, ext);
    return url;
}

// The "*" string of a localised member.
std::optional<std::string> localised(const Json& value) {
    const Json& text = member_of(value, "*");
    if (!text.is_string()) return std::nullopt;
    return text.get<std::string>();
}

awaitable<std::optional<Game>> looked_up(StatePtr state, std::shared_ptr<async::Semaphore> limit,
                                         std::string id, std::optional<Game> known) {
    auto permit = co_await limit->acquire();
    co_return co_await gog_release_lookup(state, std::move(id), std::move(known));
}

} // namespace

std::optional<Game> gog_game_from_release(const std::string& id, const Json& release) {
    const Json& type = member_of(release, "type");
    if (!(type == "game" || type == "mod") || !type.is_string()) return std::nullopt;
    const Json& game = member_of(release, "game");
    if (const Json& visible = member_of(game, "visible_in_library");
        visible == false && visible.is_boolean())
        return std::nullopt;
    auto title = localised(member_of(release, "title"));
    if (!title) title = localised(member_of(game, "title"));
    const std::string trimmed(text::trim(title.value_or("")));
    if (trimmed.empty()) return std::nullopt;
    Game g;
    g.id = id;
    g.store = "gog";
    g.title = trimmed;
    const auto background = picture(game, "background", "webp");
    const auto logo = picture(game, "logo", "jpg");
    const auto cover = picture(game, "vertical_cover", "jpg");
    g.artCover = logo ? logo : background;
    g.artSquare = cover ? cover : g.artCover;
    g.artBackground = background;
    std::string developers;
    if (const Json& list = member_of(game, "developers"); list.is_array())
        for (const auto& d : list)
            if (auto name = json_string_field(d, "name")) {
                if (!developers.empty()) developers += ", ";
                developers += *name;
            }
    if (!developers.empty()) g.developer = developers;
    g.description = localised(member_of(release, "summary"));
    g.storeUrl = endpoints::address(endpoints::Service::GogStore) + "/game/" + escape_url_part(id);
    g.canRunOffline = true;
    return g;
}

awaitable<std::optional<Game>> gog_release_lookup(StatePtr state, std::string id,
                                                  std::optional<Game> known) {
    if (known) co_return known;
    const auto url = endpoints::address(endpoints::Service::GogGamesDb) +
                     "/platforms/gog/external_releases/" + escape_url_part(id);
    auto release = co_await gog_fetch_json(state, url, std::nullopt);
    if (!release) co_return std::nullopt;
    co_return gog_game_from_release(id, *release);
}

std::optional<std::string> gog_external_id(const Json& item) {
    const Json& id = member_of(item, "external_id");
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_unsigned() &&
        id.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::to_string(id.get<std::uint64_t>());
    if (id.is_number_integer() && !id.is_number_unsigned())
        return std::to_string(id.get<std::int64_t>());
    return std::nullopt;
}

awaitable<Listing> list_gog(StatePtr state) {
    using Failed = tl::unexpected<std::string>;
    auto credentials = co_await gog_credentials(state);
    if (!credentials) co_return Failed(std::move(credentials.error()));
    const auto token = json_string_field(*credentials, "access_token");
    const auto user = json_string_field(*credentials, "user_id");
    if (!user) co_return Failed(std::string("GOG sign-in is missing the account"));
    bool named = false;
    {
        std::lock_guard guard(state->state_lock);
        named = state->saved.names.contains("gog");
    }
    if (!named)
        if (auto name = co_await gog_account_name(state)) set_account_name(*state, "gog", name);

    std::vector<std::string> ids;
    std::optional<std::string> page;
    std::set<std::string> tokens;
    const auto base = endpoints::address(endpoints::Service::GogLibrary) + "/users/" +
                      escape_url_part(*user) + "/releases";
    for (int pages = 0;; ++pages) {
        if (pages == kMaxPages) co_return Failed(std::string("GOG's library didn't answer"));
        auto url = page ? base + "?page_token=" + escape_url_part(*page) : base;
        auto answer = co_await gog_fetch_json(state, std::move(url), token);
        if (!answer) co_return Failed(std::string("GOG's library didn't answer"));
        if (const Json& items = member_of(*answer, "items"); items.is_array())
            for (const auto& item : items) {
                if (member_of(item, "platform_id") != "gog" ||
                    !member_of(item, "platform_id").is_string())
                    continue;
                if (auto id = gog_external_id(item)) ids.push_back(std::move(*id));
            }
        page = json_string_field(*answer, "next_page_token");
        if (!page) break;
        // A token handed out twice would list the same pages for ever.
        if (!tokens.insert(*page).second)
            co_return Failed(std::string("GOG's library didn't answer"));
    }

    std::map<std::string, Game> previous;
    std::map<std::string, GogInstall> installs;
    {
        std::lock_guard guard(state->state_lock);
        if (auto it = state->saved.games.find("gog"); it != state->saved.games.end())
            for (const auto& game : it->second)
                previous[game.id] = game;
        installs = state->saved.gogInstalled;
    }
    auto limit = std::make_shared<async::Semaphore>(kLookupsInFlight);
    std::vector<async::TaskHandle<std::optional<Game>>> lookups;
    lookups.reserve(ids.size());
    for (const auto& id : ids) {
        std::optional<Game> known;
        if (auto it = previous.find(id); it != previous.end()) known = it->second;
        lookups.push_back(async::spawn([state, limit, id, known](async::CancelToken) {
            return looked_up(state, limit, id, known);
        }));
    }
    std::vector<std::optional<Game>> results;
    results.reserve(lookups.size());
    for (auto& lookup : lookups) {
        auto result = co_await lookup.join();
        results.push_back(result ? std::move(*result) : std::nullopt);
    }
    co_return apply_gog_installs(std::move(results), installs);
}

} // namespace vt::pcgames
