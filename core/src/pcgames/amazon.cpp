#include "pcgames/amazon.h"

#include "http/endpoints.h"
#include "pcgames/runner.h"

#include <algorithm>

namespace vt::pcgames {

std::optional<Game> amazon_game_from_entitlement(const Json& e,
                                                 const std::map<std::string, Json>& installed,
                                                 const std::vector<std::string>& updates) {
    const Json& product = member_of(e, "product");
    const Json& detail = member_of(product, "productDetail");
    const Json& details = member_of(detail, "details");
    auto id = json_string_field(product, "id");
    if (!id) id = json_string_field(e, "id");
    if (!id) return std::nullopt;
    Game g;
    g.id = *id;
    g.store = "amazon";
    g.title = json_string_field(product, "title").value_or("???");
    const auto background2 = json_string_field(details, "backgroundUrl2");
    const auto icon = json_string_field(detail, "iconUrl");
    g.artCover = background2 ? background2 : icon;
    g.artSquare = icon;
    g.artLogo = json_string_field(details, "logoUrl");
    const auto background1 = json_string_field(details, "backgroundUrl1");
    g.artBackground = background1 ? background1 : background2;
    g.developer = json_string_field(details, "developer");
    g.description = json_string_field(details, "shortDescription");
    if (auto it = installed.find(g.id); it != installed.end()) {
        g.installed = true;
        g.installPath = json_string_field(it->second, "path");
        if (const auto& size = member_of(it->second, "size"); size.is_number_unsigned())
            g.installSize = size.get<std::uint64_t>();
        g.version = json_string_field(it->second, "version");
        g.updateAvailable = std::find(updates.begin(), updates.end(), g.id) != updates.end();
    }
    g.canRunOffline = true;
    g.storeUrl = endpoints::address(endpoints::Service::Amazon);
    return g;
}

awaitable<Listing> list_amazon(StatePtr state) {
    std::vector<std::string> sync{"library", "sync"};
    auto run = co_await run_tool(state, "amazon", std::move(sync));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    const auto folder = state->folder / "nile_config" / "nile";
    if (auto user = read_json_file(folder / "current_user.json"))
        if (auto name = json_string_field(*user, "name"))
            set_account_name(*state, "amazon", std::move(name));
    std::vector<std::string> updates;
    std::vector<std::string> ask{"list-updates", "--json"};
    if (auto listed = co_await run_tool(state, "amazon", std::move(ask)))
        if (auto answer = run_answer(*listed); answer && answer->is_array())
            for (const auto& id : *answer)
                if (id.is_string()) updates.push_back(id.get<std::string>());
    const auto installed_file = read_json_file(folder / "installed.json");
    const auto installed =
        installed_file ? index_by_id(*installed_file) : std::map<std::string, Json>{};
    const auto library = read_json_file(folder / "library.json");
    if (!library || !library->is_array()) {
        if (run->success) co_return std::vector<Game>{};
        co_return tl::unexpected(summarize_tool_error(*run));
    }
    std::vector<Game> games;
    for (const auto& entitlement : *library)
        if (auto game = amazon_game_from_entitlement(entitlement, installed, updates))
            games.push_back(std::move(*game));
    co_return games;
}

} // namespace vt::pcgames
