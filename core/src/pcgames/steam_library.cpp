/*
 * Fits Steam into the common store interface: kSteamTool at the end is a table of functions for
 * listing, installing, launching, sizing, removing and signing out. The work that needs the daemon
 * goes through steam_request or ensure_steam_daemon. The JSON answers are read leniently with a
 * few small helpers, for which a member of the wrong type is the same as a missing one. Progress
 * lines of a running install are turned into the fields of its Download. The saved state is locked
 * for short stretches that never span a co_await.
 */
#include "pcgames/steam_library.h"

#include "http/endpoints.h"
#include "pcgames/install_info.h"
#include "pcgames/queue.h"
#include "pcgames/steam.h"
#include "pcgames/store_tool.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace vt::pcgames {
namespace {

// The pointer leads into value and is good only as long as value is. A value that isn't an object
// gives null too, so callers need a single test.
const Json* find_member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The member's string as it stands, or none.
std::optional<std::string> string_of(const Json& value, std::string_view key) {
    const Json* m = find_member(value, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

// The second key is tried when the first is missing or not a string; an empty string counts as
// found.
std::optional<std::string> first_string(const Json& value, std::string_view a, std::string_view b) {
    auto first = string_of(value, a);
    return first ? first : string_of(value, b);
}

bool exactly_true(const Json& value, std::string_view key) {
    const Json* m = find_member(value, key);
    return m && m->is_boolean() && m->get<bool>();
}

} // namespace

std::optional<Game> steam_game_from_entry(const Json& entry) {
    // The parser stores non-negative integers as unsigned, so this test refuses negatives,
    // fractions and strings at once. The number becomes decimal text, 440 giving "440".
    const Json* app = find_member(entry, "app_id");
    if (!app || !app->is_number_unsigned()) return std::nullopt;
    Game g;
    g.id = std::to_string(app->get<std::uint64_t>());
    g.store = "steam";
    g.title = string_of(entry, "name").value_or("???");
    // An empty object stands in when "assets" is missing or of another type, so the art lookups
    // below need no test of their own. It is static because assets is a reference to it.
    static const Json no_assets = Json::object();
    const Json* found = find_member(entry, "assets");
    const Json& assets = found && found->is_object() ? *found : no_assets;
    g.artCover = first_string(assets, "header", "hero");
    g.artSquare = first_string(assets, "capsule", "header");
    g.artLogo = string_of(assets, "logo");
    g.artBackground = first_string(assets, "hero", "background");
    g.installed = exactly_true(entry, "is_installed");
    g.installPath = string_of(entry, "install_path");
    if (const Json* size = find_member(entry, "size_on_disk"); size && size->is_number_unsigned())
        g.installSize = size->get<std::uint64_t>();
    g.updateAvailable = exactly_true(entry, "update_available");
    // An entry without "online_required" counts as able to run offline.
    g.canRunOffline = !exactly_true(entry, "online_required");
    if (const Json* minutes = find_member(entry, "playtime_forever_minutes")) {
        // is_number_integer is true for unsigned numbers as well, so the second branch excludes
        // them and takes just the negatives. An unsigned value too large for int64 leaves the
        // playtime unset instead of wrapping.
        if (minutes->is_number_unsigned() &&
            minutes->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
            g.storePlaytime = std::int64_t(minutes->get<std::uint64_t>());
        else if (minutes->is_number_integer() && !minutes->is_number_unsigned())
            g.storePlaytime = minutes->get<std::int64_t>();
    }
    g.storeUrl = string_of(entry, "store_url")
                     .value_or(endpoints::address(endpoints::Service::Steam) + "/app/" + g.id);
    return g;
}

awaitable<Listing> list_steam(StatePtr state) {
    // Copied out under the lock in a block of its own, so that the lock is released before the
    // co_await below.
    bool named = false;
    {
        std::lock_guard guard(state->state_lock);
        named = state->saved.names.contains("steam");
    }
    if (!named) {
        std::vector<std::string> account{"account"};
        // The name is an extra: when this request fails or holds none of the three members, the
        // listing goes on, and a later one asks again as long as no name is saved.
        if (auto answer = co_await steam_request(state, std::move(account))) {
            std::optional<std::string> name = string_of(*answer, "account");
            if (!name) name = string_of(*answer, "account_name");
            if (!name) name = string_of(*answer, "persona_name");
            if (name) set_account_name(*state, "steam", std::move(name));
        }
    }
    std::vector<std::string> list{"list"};
    auto answer = co_await steam_request(state, std::move(list));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    std::vector<Game> games;
    // Entries without a usable "app_id" are left out one by one; an answer that isn't an array
    // gives an empty listing, not an error.
    if (answer->is_array())
        for (const auto& entry : *answer)
            if (auto game = steam_game_from_entry(entry)) games.push_back(std::move(*game));
    co_return games;
}

bool parse_progress_event(std::string_view line, Download& job) {
    const auto text = text::trim(line);
    // A cheap look at the first character spares the parse for ordinary output lines. The returns
    // of false all come before the first change to job.
    if (!text.starts_with('{')) return false;
    auto value = json::parse_outside(text);
    if (!value || !value->is_object()) return false;
    const Json* event = find_member(*value, "event");
    if (!event || *event != "progress" || !event->is_string()) return false;
    const Json* percent = find_member(*value, "percent");
    const Json* total = find_member(*value, "total_bytes");
    const Json* done = find_member(*value, "bytes_downloaded");
    const Json* speed = find_member(*value, "speed_bps");
    const Json* eta = find_member(*value, "eta_seconds");
    // Percent, amount, speed and time left are cleared before they are set, so a value missing
    // from this line doesn't linger from an earlier one.
    job.percent.reset();
    if (percent && percent->is_number())
        job.percent = percent->get<double>();
    else if (total && total->is_number() && total->get<double>() > 0)
        job.percent =
            (done && done->is_number() ? done->get<double>() : 0.0) / total->get<double>() * 100.0;
    job.downloaded.reset();
    if (done && done->is_number_unsigned())
        job.downloaded = format_size(done->get<std::uint64_t>());
    job.speed.reset();
    // Kept in units of 1,048,576, so 5,242,880 becomes 5.0.
    if (speed && speed->is_number()) job.speed = speed->get<double>() / 1'048'576.0;
    job.eta.reset();
    if (eta && eta->is_number_unsigned()) job.eta = format_eta(eta->get<std::uint64_t>());
    // Unlike the fields above, a size that is already known is kept.
    if (!job.size && total && total->is_number_unsigned()) job.size = total->get<std::uint64_t>();
    return true;
}

namespace {

// Rounded as printf rounds, without a format string's parse.
std::string fixed_with_unit(double value, int decimals, std::string_view unit) {
    char digits[64]; // 2^64 bytes is 17,179,869,184 GB
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals)
            .ptr;
    std::string text(digits, end);
    text += unit;
    return text;
}

// bytes / 2^shift as a whole number with the unit, rounded as printf rounds the exact quotient
// (to the nearest, a tie to the even one) but in integers: an install makes one for each amount
// line its tool prints.
std::string whole_with_unit(std::uint64_t bytes, int shift, std::string_view unit) {
    // The mask keeps the low bits that the shift drops, and half is the value of the topmost of
    // them. With shift 10, 2,560 bytes are 2 and a tie, which stays 2, while 3,584 are 3 and a
    // tie, which becomes 4. The shift has to be from 1 to 63.
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    std::uint64_t whole = bytes >> shift;
    const std::uint64_t rest = bytes & ((half << 1) - 1);
    if (rest > half || (rest == half && whole % 2 == 1)) ++whole;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    std::string text(digits, end);
    text += unit;
    return text;
}

} // namespace

std::string format_size(std::uint64_t bytes) {
    // The unit is chosen from the exact bytes before rounding, so 1,048,575 gives "1024 KB" and
    // not "1 MB", and 500 gives "0 KB".
    if (bytes < 1'048'576) return whole_with_unit(bytes, 10, " KB");
    if (bytes < 1'073'741'824) return whole_with_unit(bytes, 20, " MB");
    return fixed_with_unit(double(bytes) / 1'073'741'824.0, 1, " GB");
}

std::string format_eta(std::uint64_t seconds) {
    // 3,725 seconds are 1 hour, 2 minutes and 5 seconds, "01:02:05". Two digits are a minimum, so
    // 360,000 gives "100:00:00".
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The action is looked at before the percent, so an update or repair never takes the resuming
// form. A percent of 0 counts as present and resumes. The library folder is passed for a fresh
// install alone.
std::vector<std::string> steam_install_args(const Download& job, const std::string& base) {
    if (job.action == JobAction::update) return {"update", job.id, "--json"};
    if (job.action == JobAction::repair) return {"verify", job.id, "--json"};
    if (job.percent) return {"install", "resume", job.id, "--json"};
    return {"install", job.id, "-p", "windows", "--library", base, "--json"};
}

namespace {

using Args = std::vector<std::string>;

// The config folder is the one where daemon_info in steam.cpp looks for daemon.info, so the two
// have to change together.
EnvList steam_env(const fs::path& pcgames) {
    return {{"AURELIA_CONFIG_DIR", path_text(pcgames / "aurelia")},
            {"AURELIA_DAEMON_SOCKET", steam_pipe_name()},
            {"AURELIA_NO_SPAWN", "1"}};
}

// The daemon does the download: it runs before the tool is asked.
awaitable<tl::expected<InstallPlan, std::string>> plan_steam_install(StatePtr state, Download job,
                                                                     JobPlaces places) {
    // Fails here when the tool can't be had. A daemon that didn't come up in time isn't an error
    // at this point and shows in the install run.
    auto up = co_await ensure_steam_daemon(state);
    if (!up) co_return tl::unexpected(std::move(up.error()));
    InstallPlan plan{steam_install_args(job, places.base), {}};
    plan.waited = true;
    co_return plan;
}

// The daemon goes on downloading until it is told; its answer is passed over.
awaitable<void> stop_steam_install(StatePtr state, std::string id, bool pause) {
    // Named: GCC 12 can't take a braced list inside a co_await.
    Args request{"install", pause ? "pause" : "stop", std::move(id)};
    (void)co_await steam_request(state, std::move(request));
}

// The second parameter is unnamed because Steam has no use for it; it is there to fit the table's
// launch_args.
tl::expected<Args, std::string> steam_launch_args(const std::string& id,
                                                  const std::optional<std::string>&) {
    return Args{"play", id, "--json"};
}

awaitable<Done> uninstall_steam(StatePtr state, Game game) {
    Args arguments{"uninstall", game.id};
    // Success is the absence of an error; what the answer holds isn't read.
    auto answer = co_await steam_request(state, std::move(arguments));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    co_return Done{};
}

awaitable<tl::expected<InstallSizes, std::string>> steam_sizes(StatePtr state, std::string id) {
    // The install command as a dry run, which has the tool report sizes without installing. The
    // library folder is left out.
    Args arguments{"install", id, "-p", "windows", "--dry-run"};
    auto answer = co_await steam_request(state, std::move(arguments));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    co_return InstallSizes{first_size(*answer, {"download_bytes", "download_size", "total_bytes"}),
                           first_size(*answer, {"install_bytes", "disk_size", "size_on_disk"})};
}

awaitable<void> steam_sign_out(StatePtr state) {
    Args sign_out{"logout"};
    // The result is dropped, so the signed-in flag is cleared below even when the request fails.
    // The lock is taken after the wait, so it isn't held while the tool runs.
    co_await steam_request(state, std::move(sign_out));
    std::lock_guard guard(state->state_lock);
    state->saved.steamSignedIn = false;
}

} // namespace

// Designated initialisers have to follow the order in which StoreTool declares its members, so a
// new entry goes in at its declared place.
const StoreTool kSteamTool{
    .env = steam_env,
    .daemon = true,
    .list = list_steam,
    .plan_install = plan_steam_install,
    .install_succeeded = steam_run_succeeded,
    .read_progress = parse_progress_event,
    .stop_install = stop_steam_install,
    .launch_args = steam_launch_args,
    .uninstall = uninstall_steam,
    .sizes = steam_sizes,
    .sign_out = steam_sign_out,
};

} // namespace vt::pcgames
