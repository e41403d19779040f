/*
 * Lists the GOG library, turns database releases into games, and installs, launches, removes and
 * signs in through gogdl; the store record at the end hands these operations to the rest of the
 * program. A listing gathers ids page by page, looks up those that aren't saved yet and merges in
 * the install records. The records tie the jobs together: a finished install writes one, the next
 * listing reads it and an uninstall erases it. They are touched under state_lock, which is let go
 * before anything is awaited.
 */
#include "pcgames/gog_library.h"

#include "http/endpoints.h"
#include "pcgames/gog.h"
#include "pcgames/install_info.h"
#include "pcgames/progress.h"
#include "pcgames/queue.h"
#include "pcgames/runner.h"
#include "pcgames/store_tool.h"
#include "pcgames/stores.h"
#include "pcgames/uninstall.h"
#include "platform/process.h"
#include "runtime/semaphore.h"
#include "runtime/text.h"

#include <cstdlib>
#include <limits>
#include <set>

#include <unistd.h>

namespace vt::pcgames {
namespace {

// A library of more pages than this, or one that hands out a page token twice, never ends.
constexpr int kMaxPages = 1000;
// A listing starts a task for each id at once; this is how many of them may be past the semaphore
// at a time.
constexpr std::size_t kLookupsInFlight = 6;
constexpr char kGogClientId[] = "30512864713092846";

// A picture's address made from its template: each "{formatter}" is cut out and each "{ext}"
// becomes the wanted file type, so "a{formatter}.{ext}" with "webp" gives "a.webp". None when the
// template isn't a string.
std::optional<std::string> picture(const Json& game, std::string_view key, std::string_view ext) {
    const Json& format = member_of(member_of(game, key), "url_format");
    if (!format.is_string()) return std::nullopt;
    std::string url = format.get<std::string>();
    // The 11 here and the 5 below are the lengths of the placeholders. Each pass takes one
    // placeholder away and the inserted type contains none, so both loops end.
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

// The permit is a local of this coroutine, so it is held until the lookup has answered. The
// semaphore is shared because the spawned tasks each need it alive until their turn comes.
awaitable<std::optional<Game>> looked_up(StatePtr state, std::shared_ptr<async::Semaphore> limit,
                                         std::string id, std::optional<Game> known) {
    auto permit = co_await limit->acquire();
    co_return co_await gog_release_lookup(state, std::move(id), std::move(known));
}

} // namespace

// Only a release of type "game" or "mod" with a title becomes a game. The pictures, developers and
// summary may all be missing without the release being dropped.
std::optional<Game> gog_game_from_release(const std::string& id, const Json& release) {
    const Json& type = member_of(release, "type");
    if (!(type == "game" || type == "mod") || !type.is_string()) return std::nullopt;
    const Json& game = member_of(release, "game");
    // Only an explicit false hides a game; one without this member stays in the library.
    if (const Json& visible = member_of(game, "visible_in_library");
        visible == false && visible.is_boolean())
        return std::nullopt;
    // The release's own title comes first, and the game's stands in when the release has no "*"
    // string.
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
    // The logo is preferred for the cover and the background stands in for it; the square picture
    // falls back to whichever was chosen. A game with a background alone therefore shows it in all
    // three places.
    g.artCover = logo ? logo : background;
    g.artSquare = cover ? cover : g.artCover;
    g.artBackground = background;
    std::string developers;
    if (const Json& list = member_of(game, "developers"); list.is_array())
        for (const auto& d : list)
            if (auto name = json_string_field(d, "name")) {
                // The separator goes before every name but the first, and entries without a "name"
                // string are passed over: "A" and "B" give "A, B".
                if (!developers.empty()) developers += ", ";
                developers += *name;
            }
    if (!developers.empty()) g.developer = developers;
    g.description = localised(member_of(release, "summary"));
    g.storeUrl = endpoints::address(endpoints::Service::GogStore) + "/game/" + escape_url_part(id);
    g.canRunOffline = true;
    return g;
}

// A known game comes back just as it was given. A failed request and a release that isn't a
// listable game both give none, so the caller can't tell them apart.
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
    // An unsigned number also counts as an integer in this JSON library. One above the signed
    // 64-bit maximum must therefore be kept out of the signed branch below as well, where the
    // conversion would turn it negative.
    if (id.is_number_unsigned() &&
        id.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::to_string(id.get<std::uint64_t>());
    if (id.is_number_integer() && !id.is_number_unsigned())
        return std::to_string(id.get<std::int64_t>());
    return std::nullopt;
}

// A failed sign-in or a failed page ends the whole listing, so a library read halfway is never
// returned as if it were complete. A failed account name or a single failed lookup doesn't end it.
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
    // The account's name is asked for only while none is saved, which spares later listings the
    // request. The lock is already released, since the answer is awaited.
    if (!named)
        if (auto name = co_await gog_account_name(state)) set_account_name(*state, "gog", name);

    std::vector<std::string> ids;
    std::optional<std::string> page;
    std::set<std::string> tokens;
    const auto base = endpoints::address(endpoints::Service::GogLibrary) + "/users/" +
                      escape_url_part(*user) + "/releases";
    for (int pages = 0;; ++pages) {
        // The count is of pages already read: 1000 pages are accepted, and a token for one more
        // ends the listing as failed.
        if (pages == kMaxPages) co_return Failed(std::string("GOG's library didn't answer"));
        auto url = page ? base + "?page_token=" + escape_url_part(*page) : base;
        auto answer = co_await gog_fetch_json(state, std::move(url), token);
        if (!answer) co_return Failed(std::string("GOG's library didn't answer"));
        if (const Json& items = member_of(*answer, "items"); items.is_array())
            for (const auto& item : items) {
                // The library service lists items of other platforms too; only GOG's own are kept.
                if (member_of(item, "platform_id") != "gog" ||
                    !member_of(item, "platform_id").is_string())
                    continue;
                // The id later becomes an argument on gogdl's command line, so one that
                // tool_safe_id refuses never enters the library.
                if (auto id = gog_external_id(item); id && tool_safe_id(*id))
                    ids.push_back(std::move(*id));
            }
        page = json_string_field(*answer, "next_page_token");
        if (!page) break;
        // A token handed out twice would list the same pages for ever.
        if (!tokens.insert(*page).second)
            co_return Failed(std::string("GOG's library didn't answer"));
    }

    // Both copies are taken in one holding of the lock, so they belong to the same moment, and the
    // lookups can then run without it.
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
        // Everything is captured by value: the task may run after this turn of the loop, when id
        // and known are gone.
        lookups.push_back(async::spawn([state, limit, id, known](async::CancelToken) {
            return looked_up(state, limit, id, known);
        }));
    }
    std::vector<std::optional<Game>> results;
    results.reserve(lookups.size());
    // Joined in the order they were started, so the results keep the library's order however the
    // requests finish. A task that failed counts as an empty result.
    for (auto& lookup : lookups) {
        auto result = co_await lookup.join();
        results.push_back(result ? std::move(*result) : std::nullopt);
    }
    co_return apply_gog_installs(std::move(results), installs);
}

std::vector<std::string> gog_install_args(const Download& job, const std::string& base,
                                          const std::string& game_folder,
                                          const std::string& support, const std::string& language) {
    // gogdl calls an install "download", while update and repair go by their own names. An install
    // is given the base folder, below which gogdl makes the game's folder; the other two are given
    // the game's folder itself.
    const bool install = job.action != JobAction::update && job.action != JobAction::repair;
    return {install ? std::string("download") : std::string(job.action.text()),
            job.id,
            "--platform",
            "windows",
            "--path",
            install ? base : game_folder,
            "--support",
            support,
            "--skip-dlcs",
            "--lang",
            language};
}

// The redirect address has a query of its own, so it is escaped whole; unescaped, its parts would
// mix with the outer query. With "response_type=code" the sign-in ends in a code, which gog_code
// passes to gogdl.
std::string gog_login_url() {
    const auto host = endpoints::address(endpoints::Service::GogAuth);
    return host + "/auth?client_id=" + kGogClientId +
           "&redirect_uri=" + escape_url_part(host + "/on_login_success?origin=client") +
           "&response_type=code&layout=galaxy";
}

namespace {

using Args = std::vector<std::string>;

// The same file is named in gog_code, in gog_sign_out and as sign_in_file in the store record; all
// of them must be changed together.
std::vector<std::string> gog_auth_args(const fs::path& pcgames) {
    return {"--auth-config-path", path_text(pcgames / "gog" / "auth.json")};
}

void record_gog_install(PcGamesState& state, const Download& job, const std::string& base,
                        const GogInfo& info) {
    auto folder = find_gog_install_folder(base, job.id, info.folderName);
    if (!folder) return;
    // The folder's size is measured before the lock is taken, because walking a whole game's files
    // would keep everyone else waiting for the state. When no folder was found, nothing is
    // recorded.
    GogInstall install{*folder, info.versionName, folder_size(*folder)};
    std::lock_guard guard(state.state_lock);
    state.saved.gogInstalled[job.id] = std::move(install);
}

// gogdl needs the game's folder name, version and language first; an install records where the
// game went, since the refresh after it reads that.
awaitable<tl::expected<InstallPlan, std::string>> plan_gog_install(StatePtr state, Download job,
                                                                   JobPlaces places) {
    auto info = co_await gog_install_info(state, job.id);
    if (!info) co_return tl::unexpected(std::move(info.error()));
    const auto support = path_text(gog_support_folder(state->folder, job.id));
    InstallPlan plan{
        gog_install_args(job, places.base, places.game_folder, support, info->language), {}};
    plan.waited = true;
    // The info is moved away only here, after its language has gone into the arguments above. The
    // step owns its copies, since it runs when this coroutine has long ended.
    if (job.action == JobAction::install)
        plan.succeeded = [job, base = places.base, info = std::move(*info)](PcGamesState& s) {
            record_gog_install(s, job, base, info);
        };
    co_return plan;
}

// gogdl is told where the game lies, so a game without a saved folder can't be launched.
tl::expected<Args, std::string> gog_launch_args(const std::string& id,
                                                const std::optional<std::string>& folder) {
    if (!folder) return tl::unexpected(std::string("The game's folder is missing"));
    return Args{"launch", *folder, id, "--platform", "windows"};
}

// The link itself is examined, not its target, so a symbolic link in the uninstaller's place isn't
// run. With the error code given, a missing file answers false instead of throwing.
bool executable_here(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(file, ec)) && ::access(file.c_str(), X_OK) == 0;
}

// The uninstaller's run, awaited; its end and a failed start are both passed over.
awaitable<void> run_uninstaller(fs::path program) {
    platform::SpawnOptions options;
    options.null_stdio = true;
    // These are Inno Setup's switches for a run without windows, questions or a restart, as nobody
    // is there to answer the uninstaller.
    auto child = platform::Process::spawn(
        {program.string(), "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}, options);
    if (!child) co_return;
    // The waiting function shares ownership of the process, so the process lives as long as the
    // wait does. The wait blocks, which is why it is handed to run_blocking.
    auto process = std::make_shared<platform::Process>(std::move(*child));
    auto wait = [process] { process->wait(); };
    co_await async::run_blocking(std::move(wait));
}

// This system installed the game: the uninstaller and the folder when the folder is a game's that
// may go, then the install record (kept when the folder should have gone and nothing of it did).
awaitable<Done> uninstall_gog(StatePtr state, Game game) {
    std::optional<Removal> removal;
    if (game.installPath) {
        const char* home = std::getenv("HOME");
        const fs::path folder(*game.installPath);
        // A folder that doesn't pass this test stays on the disk untouched, and only the install
        // record goes.
        if (removable_game_folder(folder, install_dir(*state), home ? home : "/")) {
            // The uninstaller has to run before the folder is removed, since it is looked for
            // inside that folder. Without one that can be executed, removing the folder is all
            // that happens.
            if (auto uninstaller = find_gog_uninstaller(folder);
                uninstaller && executable_here(*uninstaller))
                co_await run_uninstaller(*uninstaller);
            auto remove = [folder] { return remove_tree(folder); };
            removal = co_await async::run_blocking(std::move(remove));
        }
    }
    // With 3 failures and nothing removed, the record stays and the uninstall can be tried again.
    // With 3 failures and 40 removed, the record goes but the failure is still told below.
    if (removal && removal->failed > 0 && removal->removed == 0)
        co_return tl::unexpected(std::string("The game's folder couldn't be removed."));
    {
        std::lock_guard guard(state->state_lock);
        state->saved.gogInstalled.erase(game.id);
    }
    // The record is already gone although the reply is a failure, so the change is saved and the
    // library refreshed before that reply.
    if (removal && removal->failed > 0) {
        save_state(*state);
        start_refresh(state, "gog");
        co_return tl::unexpected(std::string("Only part of the game's folder could be removed."));
    }
    co_return Done{};
}

awaitable<tl::expected<InstallSizes, std::string>> gog_sizes(StatePtr state, std::string id) {
    auto info = co_await gog_install_info(state, id);
    if (!info) co_return tl::unexpected(std::move(info.error()));
    co_return InstallSizes{info->downloadSize, info->diskSize};
}

awaitable<tl::expected<std::string, std::string>> gog_login_page(StatePtr) {
    co_return gog_login_url();
}

awaitable<Done> gog_code(StatePtr state, std::string code) {
    const auto auth = state->folder / "gog" / "auth.json";
    std::error_code ignored;
    // gogdl is told to keep its sign-in file in this folder, so the folder is made first; a
    // failure to make it is passed over.
    fs::create_directories(auth.parent_path(), ignored);
    const std::string store = "gog";
    Args args{"auth", "--code", std::move(code)};
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    auto answer = run_answer(*run);
    if (!answer) co_return tl::unexpected(summarize_tool_error(*run));
    const auto& error = member_of(*answer, "error");
    // A null or false "error" means the code was accepted; any other value, such as true or a
    // text, means it was refused.
    if (!error.is_null() && error != Json(false)) {
        // Deleted before the failure is replied: a refused code leaves no half sign-in behind.
        fs::remove(auth, ignored);
        files_changed(*state);
        co_return tl::unexpected(std::string("GOG didn't accept the sign-in. Try again."));
    }
    // The sign-in has succeeded by now, so a name that can't be read doesn't undo it; the next
    // listing asks again while none is saved.
    if (auto name = co_await gog_account_name(state)) set_account_name(*state, store, *name);
    co_return Done{};
}

// gogdl keeps no sign-in of its own beyond the file.
awaitable<void> gog_sign_out(StatePtr state) {
    std::error_code ignored;
    fs::remove(state->folder / "gog" / "auth.json", ignored);
    co_return;
}

} // namespace

// The initialisers must keep the order in which StoreTool declares its fields. A field not named
// here keeps its default, among them daemon, which the launch code tests.
const StoreTool kGogTool{
    .auth_args = gog_auth_args,
    .sign_in_file = "gog/auth.json",
    .list = list_gog,
    .plan_install = plan_gog_install,
    .read_progress = parse_tool_progress,
    .launch_args = gog_launch_args,
    .uninstall = uninstall_gog,
    .sizes = gog_sizes,
    .login_url = gog_login_page,
    .login_code = gog_code,
    .sign_out = gog_sign_out,
};

} // namespace vt::pcgames
