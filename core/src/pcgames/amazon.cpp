/*
 * Drives nile through run_tool for the Amazon store and reads the JSON files under
 * nile_config/nile. Listing syncs first, then joins library.json with installed.json and the list
 * of updates by game id. Sign-in takes two calls in order: amazon_login_page keeps nile's answer
 * in runtime.amazonLogin, and amazon_code takes it out and hands its values back to nile with the
 * code. kAmazonTool ties these functions together as the store's record.
 */
#include "pcgames/amazon.h"

#include "http/endpoints.h"
#include "pcgames/install_info.h"
#include "pcgames/progress.h"
#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/store_tool.h"
#include "pcgames/stores.h"
#include "pcgames/uninstall.h"

#include <algorithm>

namespace vt::pcgames {

// Anything but an array gives an empty map, and entries without a text id are skipped. The values
// are copied, so the map doesn't depend on the list staying alive.
std::map<std::string, Json> index_by_id(const Json& list) {
    std::map<std::string, Json> out;
    if (!list.is_array()) return out;
    for (const auto& value : list)
        if (auto id = json_string_field(value, "id")) out[*id] = value;
    return out;
}

std::optional<Game> amazon_game_from_entitlement(const Json& e,
                                                 const std::map<std::string, Json>& installed,
                                                 const std::vector<std::string>& updates) {
    // These lookups are chained without checks and rely on member_of coping with a missing member;
    // only the id is required for a game.
    const Json& product = member_of(e, "product");
    const Json& detail = member_of(product, "productDetail");
    const Json& details = member_of(detail, "details");
    auto id = json_string_field(product, "id");
    if (!id) id = json_string_field(e, "id");
    // The id later becomes an argument on nile's command line, so an entitlement whose id fails
    // tool_safe_id is left out of the listing.
    if (!id || !tool_safe_id(*id)) return std::nullopt;
    Game g;
    g.id = *id;
    g.store = "amazon";
    g.title = json_string_field(product, "title").value_or("???");
    const auto background2 = json_string_field(details, "backgroundUrl2");
    const auto icon = json_string_field(detail, "iconUrl");
    // Cover and background fall back differently: with only backgroundUrl2 present, both use it;
    // with only an icon, the cover takes the icon and the background stays unset.
    g.artCover = background2 ? background2 : icon;
    g.artSquare = icon;
    g.artLogo = json_string_field(details, "logoUrl");
    const auto background1 = json_string_field(details, "backgroundUrl1");
    g.artBackground = background1 ? background1 : background2;
    g.developer = json_string_field(details, "developer");
    g.description = json_string_field(details, "shortDescription");
    // Install details come only from installed.json, and an update is flagged only for a game
    // found there, even if nile lists its id.
    if (auto it = installed.find(g.id); it != installed.end()) {
        g.installed = true;
        g.installPath = json_string_field(it->second, "path");
        // A size that is missing, negative or stored as text leaves installSize unset.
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
    // The sync has to finish before library.json is read below, or the listing would show the
    // library as it was before.
    auto run = co_await run_tool(state, "amazon", std::move(sync));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    const auto folder = state->folder / "nile_config" / "nile";
    if (auto user = read_json_file(folder / "current_user.json"))
        if (auto name = json_string_field(*user, "name"))
            set_account_name(*state, "amazon", std::move(name));
    std::vector<std::string> updates;
    std::vector<std::string> ask{"list-updates", "--json"};
    // A failure here is not passed on: the games are still listed, just with no updates flagged.
    if (auto listed = co_await run_tool(state, "amazon", std::move(ask)))
        if (auto answer = run_answer(*listed); answer && answer->is_array())
            for (const auto& id : *answer)
                if (id.is_string()) updates.push_back(id.get<std::string>());
    const auto installed_file = read_json_file(folder / "installed.json");
    const auto installed =
        installed_file ? index_by_id(*installed_file) : std::map<std::string, Json>{};
    const auto library = read_json_file(folder / "library.json");
    // With no readable library, the sync's own result decides: success means an empty list,
    // failure becomes the error. When the file is readable, a failed sync still lists what it
    // holds.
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

// A new install is given the base folder, a repair the game's own folder, and an update just the
// id.
std::vector<std::string> amazon_install_args(const Download& job, const std::string& base,
                                             const std::string& game_folder) {
    if (job.action == JobAction::update) return {"update", job.id};
    if (job.action == JobAction::repair) return {"verify", "--path", game_folder, job.id};
    return {"install", "--base-path", base, job.id};
}

namespace {

using Args = std::vector<std::string>;

// This path is one level above the nile_config/nile folder read elsewhere here, so the two have to
// change together.
EnvList amazon_env(const fs::path& pcgames) {
    return {{"NILE_CONFIG_PATH", path_text(pcgames / "nile_config")}};
}

awaitable<tl::expected<InstallPlan, std::string>> plan_amazon_install(StatePtr, Download job,
                                                                      JobPlaces places) {
    co_return InstallPlan{amazon_install_args(job, places.base, places.game_folder), {}};
}

tl::expected<Args, std::string> amazon_launch_args(const std::string& id,
                                                   const std::optional<std::string>&) {
    return Args{"launch", id};
}

awaitable<Done> uninstall_amazon(StatePtr state, Game game) {
    Args arguments{"uninstall", game.id};
    co_return co_await run_uninstall_tool(state, "amazon", std::move(arguments));
}

awaitable<tl::expected<InstallSizes, std::string>> amazon_sizes(StatePtr state, std::string id) {
    Args arguments{"install", "--info", "--json", id};
    auto answer = tool_answer(co_await run_tool(state, "amazon", std::move(arguments)));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    // The disk size falls back to the download size, so an answer with only download_size 500
    // gives 500 for both.
    co_return InstallSizes{size_member(*answer, "download_size"),
                           first_size(*answer, {"disk_size", "download_size"})};
}

// The member's text trimmed, or "" (the page's values go back to nile as they are).
std::string text_or_empty(const Json& object, std::string_view key) {
    return json_string_field(object, key).value_or(std::string());
}

// nile's page, its answer kept as the pending sign-in for the code.
awaitable<tl::expected<std::string, std::string>> amazon_login_page(StatePtr state) {
    Args args{"auth", "--login", "--non-interactive"};
    auto run = co_await run_tool(state, "amazon", std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    auto answer = run_answer(*run);
    // Without an answer the lookup runs on an empty value, so a missing answer and a missing url
    // both end in the error below.
    const auto& url = answer ? member_of(*answer, "url") : member_of(Json(), "url");
    if (!url.is_string()) co_return tl::unexpected(summarize_tool_error(*run));
    // Copied before the answer is moved into the state, because url refers into that answer.
    auto page = url.get<std::string>();
    {
        // Held only for the assignment, with no co_await inside. Opening the page again replaces
        // the earlier pending answer.
        std::lock_guard guard(state->runtime_lock);
        state->runtime.amazonLogin = std::move(*answer);
    }
    co_return page;
}

awaitable<Done> amazon_code(StatePtr state, std::string code) {
    std::optional<Json> pending;
    {
        std::lock_guard guard(state->runtime_lock);
        // Taking the answer out makes it good for one attempt: after a refused code the sign-in
        // page has to be opened again.
        pending.swap(state->runtime.amazonLogin);
    }
    if (!pending) co_return tl::unexpected(std::string("Open Amazon's sign-in page again"));
    // A value missing from the answer becomes an empty argument, so each option still has one
    // after it.
    Args args{"register",
              "--code",
              std::move(code),
              "--code-verifier",
              text_or_empty(*pending, "code_verifier"),
              "--serial",
              text_or_empty(*pending, "serial"),
              "--client-id",
              text_or_empty(*pending, "client_id")};
    const std::string store = "amazon";
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    // Success is judged by nile's message on its error output, not by run->success; either
    // spelling counts.
    if (run->err.find("Succesfully registered a device") == std::string::npos &&
        run->err.find("Successfully registered a device") == std::string::npos)
        co_return tl::unexpected("Amazon didn't accept the sign-in. " + summarize_tool_error(*run));
    std::optional<std::string> name;
    if (auto user = read_json_file(state->folder / "nile_config" / "nile" / "current_user.json"))
        name = json_string_field(*user, "name");
    set_account_name(*state, store, std::move(name));
    co_return Done{};
}

// The tool's result is ignored and the file goes regardless, since kAmazonTool names that same
// file as sign_in_file. The error_code form keeps a failed removal from throwing.
awaitable<void> amazon_sign_out(StatePtr state) {
    Args sign_out{"auth", "--logout"};
    co_await run_tool(state, "amazon", std::move(sign_out));
    std::error_code ignored;
    fs::remove(state->folder / "nile_config" / "nile" / "current_user.json", ignored);
}

} // namespace

// Designated initializers must keep the order in which StoreTool declares its members.
const StoreTool kAmazonTool{
    .env = amazon_env,
    .sign_in_file = "nile_config/nile/current_user.json",
    .list = list_amazon,
    .plan_install = plan_amazon_install,
    .read_progress = parse_tool_progress,
    .launch_args = amazon_launch_args,
    .uninstall = uninstall_amazon,
    .sizes = amazon_sizes,
    .login_url = amazon_login_page,
    .login_code = amazon_code,
    .sign_out = amazon_sign_out,
};

} // namespace vt::pcgames
