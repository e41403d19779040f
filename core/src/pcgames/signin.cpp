/*
 * Signs the user in to the game stores. For a login page or a pasted code, the handlers look up
 * the store's own function through store_ops. Steam instead runs its tool as a child under the job
 * key "login": its JSON lines go to the interface as events while it runs, a guard code is written
 * to the kept input, and its last answer decides the outcome. Two atomic flags in state->tools
 * hold whether a Steam sign-in is running and whether it was cancelled. After a successful code or
 * Steam login the state is saved before a refresh starts.
 */
#include "pcgames/signin.h"
#include "names/pcgames.h"

#include "dispatch/bridge.h"
#include "http/endpoints.h"
#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/steam.h"
#include "pcgames/store_tool.h"
#include "pcgames/tools.h"
#include "runtime/text.h"

#include <utility>
#include <vector>

namespace vt::pcgames {
namespace {

using Args = std::vector<std::string>;

// Answers both a store that store_ops doesn't know and one that lacks the function asked for.
constexpr char kOtherWay[] = "This store signs in another way";

// A progress line's event value as text, when it is one of the four the interface shows. Written
// directly: the sign-in's output can be long, and only the copied members need a dump.
std::optional<std::string> login_event(const Json& line) {
    const auto& kind = member_of(line, "event");
    if (!kind.is_string()) return std::nullopt;
    // get_ref throws on a value of another type, so the string check has to come first.
    const auto& name = kind.get_ref<const std::string&>();
    if (name == "qr_scanned") return std::string(R"({"event":"qrScanned"})");
    if (name == "qr_challenge")
        return R"({"event":"qr","url":)" + json::dump(member_of(line, "url")) + "}";
    // The kind falls back to "device" when the type isn't a string:
    // {"event":"guard_required","type":null} becomes {"event":"guard","kind":"device"}.
    if (name == "guard_required") {
        const auto& type = member_of(line, "type");
        return R"({"event":"guard","kind":)" +
               (type.is_string() ? json::dump(type) : std::string(R"("device")")) + "}";
    }
    if (name == "awaiting_confirmation")
        return R"({"event":"confirm","message":)" + json::dump(member_of(line, "message")) + "}";
    return std::nullopt;
}

// Two shapes of answer count. When the event is "result", ok alone decides, so a false ok fails
// even beside a true logged_in. The comparison is with a JSON true, so the string "true" doesn't
// pass.
bool signed_in(const Json& answer) {
    if (member_of(answer, "event") == Json("result")) return member_of(answer, "ok") == Json(true);
    return member_of(answer, "logged_in") == Json(true);
}

// The tool may repeat what it was given: a failure text never carries the password.
std::string without_secret(std::string text, const std::optional<SteamCredentials>& credentials) {
    if (!credentials || credentials->password.empty()) return text;
    for (auto at = text.find(credentials->password); at != std::string::npos;
         at = text.find(credentials->password, at))
        text.replace(at, credentials->password.size(), "********");
    return text;
}

// The credentials are a reference, so the caller must keep them alive until this coroutine ends;
// steam_sign_in does so by awaiting it with them in its own frame.
awaitable<Done> run_steam_sign_in(StatePtr state,
                                  const std::optional<SteamCredentials>& credentials) {
    const Done cancelled = tl::unexpected(std::string("cancelled"));
    // A cancel while the daemon or the tool is made ready has no run to stop yet: it is looked
    // at after each step, and by the runner right after the run is registered.
    auto wanted = [state] { return !state->tools.steamSignInCancelled.load(); };
    auto up = co_await ensure_steam_daemon(state);
    // The cancel is looked at before the error, so a step that fails after a cancel still reports
    // "cancelled".
    if (!wanted()) co_return cancelled;
    if (!up) co_return tl::unexpected(std::move(up.error()));
    const std::string store = "steam";
    auto tool = co_await ensure_tool(state, store);
    if (!wanted()) co_return cancelled;
    if (!tool) co_return tl::unexpected(std::move(tool.error()));
    Args args{"login", "--qr", "--json"};
    std::string first_input;
    if (credentials) {
        args = {"login", "-u", credentials->username, "--password-stdin", "--json"};
        // The password goes in through standard input, and the line feed ends the line for the
        // tool.
        first_input = credentials->password + "\n";
    }
    StillWanted still = [wanted]() -> awaitable<bool> { co_return wanted(); };
    // This overload passes an empty RunWatch: no silence limit ends the run while the user is
    // scanning or typing, and stop_store_runs doesn't reach it. Stopping it goes through the key
    // "login".
    auto run = co_await run_tool_piped(state, *tool, std::move(args),
                                       tool_env(state->folder, store), std::string("login"), true,
                                       forward_steam_login_event, forward_steam_login_event,
                                       std::move(first_input), std::move(still));
    // Looked at before the output is read, since a stopped run may have left no full answer.
    if (run.stopped) co_return cancelled;
    auto answer = steam_answer(run);
    if (!answer) co_return tl::unexpected(without_secret(std::move(answer.error()), credentials));
    if (!signed_in(*answer))
        co_return tl::unexpected(std::string("Steam didn't sign in. Try again."));
    const auto& account = member_of(*answer, "account");
    // An account that isn't a string clears the name but doesn't fail the sign-in.
    set_account_name(*state, store,
                     account.is_string() ? std::optional(account.get<std::string>())
                                         : std::nullopt);
    co_return Done{};
}

} // namespace

std::string epic_login_url() {
    return endpoints::address(endpoints::Service::EpicLogin) + "/epiclogin";
}

awaitable<tl::expected<std::string, std::string>> handle_login_url(StatePtr state,
                                                                   std::string store) {
    const auto* ops = store_ops(store);
    if (!ops || !ops->login_url) co_return tl::unexpected(std::string(kOtherWay));
    // Said before the store's page opens: a sign-in the tool can't take would be typed for
    // nothing.
    if (auto usable = tool_usable(*state, store); !usable)
        co_return tl::unexpected(std::move(usable.error()));
    co_return co_await ops->login_url(state);
}

awaitable<Done> handle_login_code(StatePtr state, std::string store, std::string code) {
    // A pasted code often brings spaces or a line end with it.
    code = std::string(text::trim(code));
    const auto* ops = store_ops(store);
    if (!ops || !ops->login_code) co_return tl::unexpected(std::string(kOtherWay));
    auto done = co_await ops->login_code(state, std::move(code));
    if (!done) co_return done;
    save_state(*state);
    start_refresh(state, std::move(store));
    co_return done;
}

void forward_steam_login_event(std::string_view line) {
    // Only an object can name an event: other lines (the tool's plain text) aren't parsed.
    const auto text = text::trim(line);
    if (!text.starts_with('{')) return;
    // With exceptions turned off, a broken line gives a discarded value, which is dropped below
    // instead of throwing into the output reader.
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return;
    if (auto event = login_event(value)) bridge::emit_text(names::event::pcgamesLogin, *event);
}

void finish_steam_sign_in(StatePtr state) {
    {
        // The inner block releases the lock before save_state is called, and the flag is set first
        // so that the save can include it.
        std::lock_guard guard(state->state_lock);
        state->saved.steamSignedIn = true;
    }
    save_state(*state);
    start_refresh(state, "steam");
}

awaitable<Done> steam_sign_in(StatePtr state, std::optional<SteamCredentials> credentials) {
    auto& running = state->tools.steamSignIn;
    // exchange tests and sets in one step, so of two calls at the same moment one gets false and
    // goes on, and the other is refused.
    if (running.exchange(true))
        co_return tl::unexpected(std::string("A Steam sign-in is already running."));
    // Cleared for each new attempt; a cancel left from an earlier one would otherwise end this one
    // at its first check.
    state->tools.steamSignInCancelled = false;
    // Clears the running flag on every way out, errors and exceptions included. It is created
    // after the refusal above, so a refused call can't clear the flag of the sign-in that is still
    // going.
    struct Ended {
        std::atomic<bool>& running;
        ~Ended() { running = false; }
    } ended{running};
    if (auto usable = tool_usable(*state, "steam"); !usable)
        co_return tl::unexpected(std::move(usable.error()));
    co_return co_await run_steam_sign_in(state, credentials);
}

awaitable<Done> handle_steam_login(StatePtr state, std::optional<SteamCredentials> credentials) {
    auto done = co_await steam_sign_in(state, std::move(credentials));
    if (done) finish_steam_sign_in(state);
    co_return done;
}

awaitable<bool> handle_steam_guard(StatePtr state, std::string code) {
    auto& tools = state->tools;
    // Held through the write, so the input can't be swapped or dropped by other holders of this
    // lock between the check and its use.
    auto guard = co_await tools.interactive_lock.lock();
    // False means no run is keeping its input, or, from write, that the tool's end is gone.
    if (!tools.interactive) co_return false;
    co_return tools.interactive->write(std::string(text::trim(code)) + "\n");
}

} // namespace vt::pcgames
