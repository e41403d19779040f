/*
 * Finds a short text about a library game on Wikipedia and caches it under the game's id.
 * handle_describe copies the game and any cached text under the state's lock, lets the lock go for
 * the requests, and takes it again to store and save what was found. In between,
 * description_queries gives the addresses in order of preference and description_from_answer picks
 * one page of each answer; the first text ends the search. A miss is not stored, so the next call
 * for that game asks again.
 */
#include "retro/descriptions.h"

#include "http/client.h"
#include "http/endpoints.h"
#include "retro/library_state.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/titles.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::retro {
namespace {

// Already holds the "?" and its parameters, so callers append theirs with a leading "&". With
// redirects on, a page's title can differ from the one asked for, so the answer's titles are
// checked again.
constexpr std::string_view kIntroQuery = "/w/api.php?action=query&format=json&prop=extracts"
                                         "&exintro=1&explaintext=1&exsentences=4&redirects=1";

std::string title_lookup(std::string_view base, std::string_view title) {
    return std::string(base) + std::string(kIntroQuery) + "&titles=" + http::form_encode(title);
}

std::string search(std::string_view base, std::string_view text) {
    return std::string(base) + std::string(kIntroQuery) +
           "&generator=search&gsrlimit=3&gsrsearch=" + http::form_encode(text);
}

// Search results carry their relevance in "index", since the pages object is keyed by page id and
// its order says nothing. Pages without one rank 0.
std::int64_t page_rank(const Json& page) {
    const auto index = page.find("index");
    return index != page.end() && index->is_number_integer() ? index->get<std::int64_t>() : 0;
}

// Containment in either direction counts, so a longer article title or a longer game title still
// matches. An empty page key is refused first, because an empty string is found in every string.
bool qualifies(std::string_view page_key, std::string_view game_key) {
    return page_key.find(game_key) != std::string_view::npos ||
           (!page_key.empty() && game_key.find(page_key) != std::string_view::npos);
}

} // namespace

std::array<std::string, 3> description_queries(std::string_view title, std::string_view system) {
    const std::string base = endpoints::address(endpoints::Service::Wikipedia);
    return {title_lookup(base, fmt::format("{} (video game)", title)), title_lookup(base, title),
            search(base, fmt::format("{} {} video game", title, system))};
}

std::optional<std::string> description_from_answer(const Json& answer, std::string_view title) {
    if (!answer.is_object()) return std::nullopt;
    const auto query = answer.find("query");
    if (query == answer.end() || !query->is_object()) return std::nullopt;
    const auto pages = query->find("pages");
    if (pages == query->end() || !pages->is_object()) return std::nullopt;
    std::vector<const Json*> ordered;
    for (const auto& page : *pages)
        ordered.push_back(&page);
    // Indexes 3, 1, 2 are tried as 1, 2, 3; equal ranks keep the object's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Json* a, const Json* b) { return page_rank(*a) < page_rank(*b); });
    const std::string game_key = rdb::name_key(title);
    for (const Json* page : ordered) {
        if (!page->is_object()) continue;
        const auto page_title = page->find("title");
        const std::string page_key = page_title != page->end() && page_title->is_string()
                                         ? rdb::name_key(page_title->get_ref<const std::string&>())
                                         : std::string();
        if (!qualifies(page_key, game_key)) continue;
        const auto extract = page->find("extract");
        if (extract == page->end() || !extract->is_string()) continue;
        const std::string_view text = text::trim(extract->get_ref<const std::string&>());
        if (text::lower(text).find("game") == std::string::npos) continue;
        // A text such as "X may refer to: a 1990 game" passes the test for "game" above, so lists
        // of meanings need their own test.
        if (text.find("may refer to") != std::string_view::npos) continue;
        return std::string(text);
    }
    return std::nullopt;
}

awaitable<Json> handle_describe(std::shared_ptr<RetroState> state, std::string id) {
    std::optional<Game> game;
    std::optional<std::string> cached;
    {
        std::lock_guard guard(state->lock);
        const auto found = std::find_if(state->library.begin(), state->library.end(),
                                        [&](const Game& g) { return g.id == id; });
        // A copy, because the library may change while the requests below are suspended.
        if (found != state->library.end()) game = *found;
        if (auto it = state->descriptions.find(id); it != state->descriptions.end())
            cached = it->second;
    }
    // An id no longer in the library gives null even when a text is cached for it.
    if (!game) co_return Json(nullptr);
    if (cached) co_return Json(std::move(*cached));
    const http::Client* client = state->client();
    if (!client) co_return Json(nullptr);
    const auto* system = system_by_id(game->system);
    const std::string_view system_name = system ? system->short_name : std::string_view();
    std::optional<std::string> text;
    for (auto& url : description_queries(game->title, system_name)) {
        auto answer = co_await http::get_json(*client, std::move(url), {});
        // A failed request counts like an answer without a fitting page: the next query is tried.
        if (!answer) continue;
        text = description_from_answer(*answer, game->title);
        if (text) break;
    }
    if (!text) co_return Json(nullptr);
    {
        std::lock_guard guard(state->lock);
        state->descriptions[id] = *text;
        state->games_changed();
        // Saved while the lock is held, so overlapping calls can't write the file in another order
        // than they changed the map.
        save_descriptions(state->folder, "descriptions.json", state->descriptions);
    }
    publish_state(state);
    co_return Json(*text);
}

} // namespace vt::retro
