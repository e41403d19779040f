/*
 * Builds the library's Epic games from the files legendary keeps on disk, and wraps legendary's
 * command lines for the other store actions. A listing runs the tool first and reads its files
 * afterwards, since the run is what leaves them there. The metadata files are split among a few
 * parallel readers, each of which turns a file into a game with the shared install records and
 * latest versions. The remaining functions build arguments or judge a finished run, and the record
 * at the end hands them to the code that treats stores alike. They all rely on one "legendary"
 * folder inside the PC-games folder.
 */
#include "pcgames/epic.h"

#include "http/endpoints.h"
#include "pcgames/install_info.h"
#include "pcgames/progress.h"
#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/signin.h"
#include "pcgames/store_tool.h"
#include "pcgames/stores.h"
#include "pcgames/uninstall.h"

#include <array>

namespace vt::pcgames {
namespace {

// Any one test is enough to hide an item; a field that is absent or of another type hides nothing.
bool skipped(const Json& m) {
    if (json_string_field(m, "namespace") == "ue") return true;
    if (const auto& categories = member_of(m, "categories"); categories.is_array())
        for (const auto& c : categories) {
            auto path = json_string_field(c, "path");
            static constexpr std::array<std::string_view, 5> kSkipped = {
                "mods", "assets", "plugins", "projects", "asset-format"};
            // The whole path is compared, so "mods" is skipped but a longer path such as "mods/x"
            // isn't.
            if (path && std::find(kSkipped.begin(), kSkipped.end(), *path) != kSkipped.end())
                return true;
        }
    // Only the first release is looked at.
    if (const auto& releases = member_of(m, "releaseInfo");
        releases.is_array() && !releases.empty()) {
        // ["iOS", "Android"] counts 2 with mobile_only still true, so the item is skipped;
        // "Windows" beside "iOS" clears the flag. The count is needed because an empty list would
        // also leave the flag true.
        int platforms = 0;
        bool mobile_only = true;
        for (const auto& p : member_of(releases[0], "platform"))
            if (p.is_string()) {
                ++platforms;
                mobile_only &= p == "iOS" || p == "Android";
            }
        if (platforms > 0 && mobile_only) return true;
    }
    // An add-on names the game it belongs to here; a null value counts as naming none.
    if (auto it = m.find("mainGameItem"); m.is_object() && it != m.end() && !it->is_null())
        return true;
    return false;
}

// The first image of one of the types: its url's text (none when it has none).
std::optional<std::optional<std::string>>
first_image(const Json& images, std::initializer_list<std::string_view> types) {
    if (!images.is_array()) return std::nullopt;
    // The order of the images decides, not that of the types: with types A, B and images B, A, the
    // result is B's url. An image of a fitting type without a url still ends the search.
    for (const auto& image : images) {
        const auto& type = member_of(image, "type");
        if (!type.is_string()) continue;
        for (auto t : types)
            if (type == t) return json_string_field(image, "url");
    }
    return std::nullopt;
}

// Makes "no such image" and "image without a url" the same empty result.
std::optional<std::string> image(const Json& images,
                                 std::initializer_list<std::string_view> types) {
    return first_image(images, types).value_or(std::nullopt);
}

// Attributes nest as customAttributes, then the name, then "value". Only text is taken, so a JSON
// true gives none.
std::optional<std::string> custom_value(const Json& m, std::string_view name) {
    const auto& value = member_of(member_of(member_of(m, "customAttributes"), name), "value");
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// The title percent-encoded (unreserved characters kept), so a "&" or "#" can't end the query.
std::string store_search(const std::string& title) {
    return endpoints::address(endpoints::Service::Epic) + "/browse?q=" + escape_url_part(title);
}

} // namespace

namespace {

constexpr std::size_t kReadParts = 4;

// Shared read-only by all the parts, so no lock is needed.
struct ReadInputs {
    std::vector<fs::path> files;
    std::optional<Json> installed;
    LatestVersions latest;
};

// The games of one share of the metadata files (every parts-th slice, in order).
std::vector<Game> read_part(const ReadInputs& in, std::size_t part, std::size_t parts) {
    std::vector<Game> games;
    // Each end equals the next part's begin, so no file is lost or read twice: 1000 files in 3
    // parts give 0-333, 333-666 and 666-1000.
    const std::size_t begin = in.files.size() * part / parts;
    const std::size_t end = in.files.size() * (part + 1) / parts;
    for (std::size_t i = begin; i < end; ++i) {
        auto file = read_json_file(in.files[i]);
        if (!file) continue;
        auto app = json_string_field(*file, "app_name");
        // The id later becomes an argument of legendary's command line, so a file whose id fails
        // the check gives no game.
        if (!app || !tool_safe_id(*app)) continue;
        // Points into the shared inputs, and stays null for a game that isn't installed.
        const Json* inst = nullptr;
        if (in.installed)
            if (auto found = in.installed->find(*app); found != in.installed->end()) inst = &*found;
        if (auto game =
                epic_game_from_metadata(*app, member_of(*file, "metadata"), inst, in.latest))
            games.push_back(std::move(*game));
    }
    return games;
}

} // namespace

LatestVersions epic_latest_versions(const Json& assets) {
    LatestVersions out;
    if (!assets.is_object()) return out;
    for (const auto& [platform, list] : assets.items()) {
        if (!list.is_array()) continue;
        for (const auto& asset : list) {
            auto app = json_string_field(asset, "app_name");
            auto build = json_string_field(asset, "build_version");
            // An entry lacking either field is ignored; of two with the same app and platform, the
            // later wins.
            if (app && build) out[{*app, platform}] = *build;
        }
    }
    return out;
}

// installed is the app's record from installed.json, or null, which leaves the install fields at
// their defaults.
std::optional<Game> epic_game_from_metadata(const std::string& app, const Json& m,
                                            const Json* installed, const LatestVersions& latest) {
    if (skipped(m)) return std::nullopt;
    const auto& images = member_of(m, "keyImages");
    const auto wide = image(images, {"DieselGameBox", "OfferImageWide"});
    auto tall = image(images, {"DieselGameBoxTall", "OfferImageTall"});
    // A separate, second search: since image order decides, listing this type with the others
    // could let it win over a better one.
    if (!tall) tall = image(images, {"DieselStoreFrontTall"});
    Game g;
    g.id = app;
    g.store = "epic";
    g.title = json_string_field(m, "title").value_or(app);
    // Cover prefers wide and square prefers tall, each falling back to the other; the background
    // takes only a wide image.
    g.artCover = wide ? wide : tall;
    g.artSquare = tall ? tall : wide;
    g.artLogo = image(images, {"DieselGameBoxLogo"});
    g.artBackground = wide;
    g.developer = json_string_field(m, "developer");
    g.description = json_string_field(m, "description");
    g.thirdParty = custom_value(m, "ThirdPartyManagedApp");
    if (!g.thirdParty) g.thirdParty = custom_value(m, "ThirdPartyManagedProvider");
    // A missing attribute compares unequal to "true", so it gives false.
    g.canRunOffline = custom_value(m, "CanRunOffline") == "true";
    // Needs the title set above, which may be the app name.
    g.storeUrl = store_search(g.title);
    if (installed) {
        g.installed = true;
        g.installPath = json_string_field(*installed, "install_path");
        // A negative or fractional size is left out.
        if (const auto& size = member_of(*installed, "install_size"); size.is_number_unsigned())
            g.installSize = size.get<std::uint64_t>();
        g.version = json_string_field(*installed, "version");
        const auto platform = json_string_field(*installed, "platform");
        // Versions are compared for difference, not order: "1.0" installed and "1.1" latest for
        // the same platform means an update, and so would the reverse. Without an entry for that
        // platform there is none.
        if (platform && g.version) {
            auto it = latest.find({app, *platform});
            g.updateAvailable = it != latest.end() && it->second != *g.version;
        }
    }
    return g;
}

awaitable<Listing> list_epic(StatePtr state) {
    std::vector<std::string> list{"list", "--third-party"};
    auto run = co_await run_tool(state, "epic", std::move(list));
    // Only a run that gave no result stops here. One that ended unsuccessfully goes on to the
    // files, and its failure matters only if the metadata folder can't be opened.
    if (!run) co_return tl::unexpected(std::move(run.error()));
    const auto folder = state->folder / "legendary";
    if (auto user = read_json_file(folder / "user.json"))
        if (auto name = json_string_field(*user, "displayName"))
            set_account_name(*state, "epic", std::move(name));
    auto installed = read_json_file(folder / "installed.json");
    if (installed && !installed->is_object()) installed.reset();
    const auto assets = read_json_file(folder / "assets.json");
    const auto latest = assets ? epic_latest_versions(*assets) : LatestVersions{};

    std::error_code ec;
    fs::directory_iterator it(folder / "metadata", ec);
    if (ec) {
        // After a successful run, a metadata folder that can't be opened means an empty library.
        if (run->success) co_return std::vector<Game>{};
        co_return tl::unexpected(summarize_tool_error(*run));
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    // The files are read and parsed on the blocking pool, a few parts side by side; the games
    // keep the folder's order.
    auto shared = std::make_shared<const ReadInputs>(
        ReadInputs{std::move(files), std::move(installed), latest});
    // Whole groups of 256 files, from 1 to 4 parts: 100 files give 0, raised to 1; 600 give 2;
    // 5000 give 19, lowered to 4.
    const std::size_t parts = std::clamp<std::size_t>(shared->files.size() / 256, 1, kReadParts);
    std::vector<async::TaskHandle<std::vector<Game>>> reads;
    // All parts are spawned before the first is joined, otherwise they would run one after
    // another. Each holds its own reference to the inputs.
    for (std::size_t part = 0; part < parts; ++part)
        reads.push_back(async::spawn([shared, part, parts](async::CancelToken) {
            return async::run_blocking(
                [shared, part, parts] { return read_part(*shared, part, parts); });
        }));
    std::vector<Game> games;
    // Joined in the order of the parts, whichever finishes first, which keeps the folder's order.
    for (auto& read : reads)
        if (auto part = co_await read.join())
            games.insert(games.end(), std::make_move_iterator(part->begin()),
                         std::make_move_iterator(part->end()));
    co_return games;
}

// Only an install uses base; update and repair name just the game. "-y" answers legendary's
// questions in advance.
std::vector<std::string> epic_install_args(const Download& job, const std::string& base) {
    if (job.action == JobAction::update) return {"update", job.id, "-y", "--skip-sdl"};
    if (job.action == JobAction::repair) return {"repair", job.id, "-y", "--skip-sdl"};
    return {"install", job.id,        "--platform", "Windows",   "--base-path",
            base,      "--skip-dlcs", "-y",         "--skip-sdl"};
}

namespace {

using Args = std::vector<std::string>;

// Must name the same folder that the listing and the sign-in code read from.
EnvList epic_env(const fs::path& pcgames) {
    return {{"LEGENDARY_CONFIG_PATH", path_text(pcgames / "legendary")}};
}

// Awaits nothing; it is a coroutine to fit the store record.
awaitable<tl::expected<InstallPlan, std::string>> plan_epic_install(StatePtr, Download job,
                                                                    JobPlaces places) {
    co_return InstallPlan{epic_install_args(job, places.base), {}};
}

// legendary can end with 0 after an error it logged.
bool epic_install_succeeded(const ToolRun& run) {
    return run.err.find("ERROR:") == std::string::npos;
}

// The unnamed second argument has no effect on the launch.
tl::expected<Args, std::string> epic_launch_args(const std::string& id,
                                                 const std::optional<std::string>&) {
    return Args{"launch", id};
}

awaitable<Done> uninstall_epic(StatePtr state, Game game) {
    Args arguments{"uninstall", game.id, "-y"};
    co_return co_await run_uninstall_tool(state, "epic", std::move(arguments));
}

// The sizes come from the "manifest" part of legendary's JSON answer; a run without a usable
// answer passes its error on.
awaitable<tl::expected<InstallSizes, std::string>> epic_sizes(StatePtr state, std::string id) {
    Args arguments{"info", id, "--json"};
    auto answer = tool_answer(co_await run_tool(state, "epic", std::move(arguments)));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    const Json& manifest = member_of(*answer, "manifest");
    co_return InstallSizes{size_member(manifest, "download_size"),
                           size_member(manifest, "disk_size")};
}

awaitable<tl::expected<std::string, std::string>> epic_login_page(StatePtr) {
    co_return epic_login_url();
}

awaitable<Done> epic_code(StatePtr state, std::string code) {
    // Named first: GCC 12 can't take a literal's array as a coroutine's temporary.
    const std::string store = "epic";
    Args args{"auth", "--code", std::move(code)};
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    // Either sign is a failure: the logged error, or no stored sign-in afterwards. The run's own
    // success flag isn't consulted.
    if (run->err.find("ERROR: Logging in") != std::string::npos ||
        !store_signed_in(state->folder, store, false))
        co_return tl::unexpected("Epic didn't accept the sign-in. " + summarize_tool_error(*run));
    std::optional<std::string> name;
    if (auto user = read_json_file(state->folder / "legendary" / "user.json"))
        name = json_string_field(*user, "displayName");
    // Called even when no name was found, unlike in the listing, which then leaves the account
    // name alone.
    set_account_name(*state, store, std::move(name));
    co_return Done{};
}

// The tool's result is ignored and user.json is removed either way, so a failed run still drops
// the local sign-in file; a file already gone is no error.
awaitable<void> epic_sign_out(StatePtr state) {
    Args sign_out{"auth", "--delete"};
    co_await run_tool(state, "epic", std::move(sign_out));
    std::error_code ignored;
    fs::remove(state->folder / "legendary" / "user.json", ignored);
}

} // namespace

// Designated initialisers must follow the order in which StoreTool declares its members; members
// not named here keep their defaults.
const StoreTool kEpicTool{
    .env = epic_env,
    .sign_in_file = "legendary/user.json",
    .list = list_epic,
    .plan_install = plan_epic_install,
    .install_succeeded = epic_install_succeeded,
    .read_progress = parse_tool_progress,
    .launch_args = epic_launch_args,
    .uninstall = uninstall_epic,
    .sizes = epic_sizes,
    .login_url = epic_login_page,
    .login_code = epic_code,
    .sign_out = epic_sign_out,
};

} // namespace vt::pcgames
