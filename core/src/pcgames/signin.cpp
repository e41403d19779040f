#include "pcgames/signin.h"
#include "names/pcgames.h"

#include "dispatch/bridge.h"
#include "http/endpoints.h"
#include "pcgames/gog.h"
#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/steam.h"
#include "pcgames/stores.h"
#include "pcgames/tools.h"
#include "runtime/text.h"

#include <utility>
#include <vector>

namespace vt::pcgames {
namespace {

using Args = std::vector<std::string>;
using Done = tl::expected<void, std::string>;

constexpr char kGogClientId[] = "30512864713092846";
constexpr char kOtherWay[] = "This store signs in another way";

// The member's text trimmed, or "" (the Amazon page's values go back to nile as they are).
std::string text_or_empty(const Json& object, std::string_view key) {
    return json_string_field(object, key).value_or(std::string());
}

awaitable<Done> epic_code(StatePtr state, std::string code) {
    // Named first: GCC 12 can't take a literal's array as a coroutine's temporary.
    const std::string store = "epic";
    Args args{"auth", "--code", std::move(code)};
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    if (run->err.find("ERROR: Logging in") != std::string::npos ||
        !store_signed_in(state->folder, store, false))
        co_return tl::unexpected("Epic didn't accept the sign-in. " + summarize_tool_error(*run));
    std::optional<std::string> name;
    if (auto user = read_json_file(state->folder / "legendary" / "user.json"))
        name = json_string_field(*user, "displayName");
    set_account_name(*state, store, std::move(name));
    co_return Done{};
}

awaitable<Done> amazon_code(StatePtr state, std::string code) {
    std::optional<Json> pending;
    {
        std::lock_guard guard(state->runtime_lock);
        pending.swap(state->runtime.amazonLogin);
    }
    if (!pending) co_return tl::unexpected(std::string("Open Amazon's sign-in page again"));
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
    if (run->err.find("Succesfully registered a device") == std::string::npos &&
        run->err.find("Successfully registered a device") == std::string::npos)
        co_return tl::unexpected("Amazon didn't accept the sign-in. " + summarize_tool_error(*run));
    std::optional<std::string> name;
    if (auto user = read_json_file(state->folder / "nile_config" / "nile" / "current_user.json"))
        name = json_string_field(*user, "name");
    set_account_name(*state, store, std::move(name));
    co_return Done{};
}

awaitable<Done> gog_code(StatePtr state, std::string code) {
    const auto auth = state->folder / "gog" / "auth.json";
    std::error_code ignored;
    fs::create_directories(auth.parent_path(), ignored);
    const std::string store = "gog";
    Args args{"auth", "--code", std::move(code)};
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    auto answer = run_answer(*run);
    if (!answer) co_return tl::unexpected(summarize_tool_error(*run));
    const auto& error = member_of(*answer, "error");
    if (!error.is_null() && error != Json(false)) {
        // Deleted before the failure is replied: a refused code leaves no half sign-in behind.
        fs::remove(auth, ignored);
        files_changed(*state);
        co_return tl::unexpected(std::string("GOG didn't accept the sign-in. Try again."));
    }
    if (auto name = co_await gog_account_name(state)) set_account_name(*state, store, *name);
    co_return Done{};
}

// A progress line's event value as text, when it is one of the four the interface shows. Written
// directly: the sign-in's output can be long, and only the copied members need a dump.
std::optional<std::string> login_event(const Json& line) {
    const auto& kind = member_of(line, "event");
    if (!kind.is_string()) return std::nullopt;
    const auto& name = kind.get_ref<const std::string&>();
    if (name == "qr_scanned") return std::string(R"({"event":"qrScanned"})");
    if (name == "qr_challenge")
        return R"({"event":"qr","url":)" + json::dump(member_of(line, "url")) + "}";
    if (name == "guard_required") {
        const auto& type = member_of(line, "type");
        return R"({"event":"guard","kind":)" +
               (type.is_string() ? json::dump(type) : std::string(R"("device")")) + "}";
    }
    if (name == "awaiting_confirmation")
        return R"({"event":"confirm","message":)" + json::dump(member_of(line, "message")) + "}";
    return std::nullopt;
}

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

awaitable<Done> run_steam_sign_in(StatePtr state,
                                  const std::optional<SteamCredentials>& credentials) {
    if (auto up = co_await ensure_steam_daemon(state); !up)
        co_return tl::unexpected(std::move(up.error()));
    const std::string store = "steam";
    auto tool = co_await ensure_tool(state, store);
    if (!tool) co_return tl::unexpected(std::move(tool.error()));
    Args args{"login", "--qr", "--json"};
    std::string first_input;
    if (credentials) {
        args = {"login", "-u", credentials->username, "--password-stdin", "--json"};
        first_input = credentials->password + "\n";
    }
    auto run = co_await run_tool_piped(
        state, *tool, std::move(args), tool_env(state->folder, store), std::string("login"), true,
        forward_steam_login_event, forward_steam_login_event, std::move(first_input));
    if (run.stopped) co_return tl::unexpected(std::string("cancelled"));
    auto answer = steam_answer(run);
    if (!answer) co_return tl::unexpected(without_secret(std::move(answer.error()), credentials));
    if (!signed_in(*answer))
        co_return tl::unexpected(std::string("Steam didn't sign in. Try again."));
    const auto& account = member_of(*answer, "account");
    set_account_name(*state, store,
                     account.is_string() ? std::optional(account.get<std::string>())
                                         : std::nullopt);
    co_return Done{};
}

} // namespace

std::string gog_login_url() {
    const auto host = endpoints::address(endpoints::Service::GogAuth);
    return host + "/auth?client_id=" + kGogClientId +
           "&redirect_uri=" + escape_url_part(host + "/on_login_success?origin=client") +
           "&response_type=code&layout=galaxy";
}

std::string epic_login_url() {
    return endpoints::address(endpoints::Service::EpicLogin) + "/epiclogin";
}

awaitable<tl::expected<std::string, std::string>> handle_login_url(StatePtr state,
                                                                   std::string store) {
    if (store == "gog") co_return gog_login_url();
    if (store == "epic") co_return epic_login_url();
    if (store != "amazon") co_return tl::unexpected(std::string(kOtherWay));
    Args args{"auth", "--login", "--non-interactive"};
    auto run = co_await run_tool(state, store, std::move(args));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    auto answer = run_answer(*run);
    const auto& url = answer ? member_of(*answer, "url") : member_of(Json(), "url");
    if (!url.is_string()) co_return tl::unexpected(summarize_tool_error(*run));
    auto page = url.get<std::string>();
    {
        std::lock_guard guard(state->runtime_lock);
        state->runtime.amazonLogin = std::move(*answer);
    }
    co_return page;
}

awaitable<Done> handle_login_code(StatePtr state, std::string store, std::string code) {
    code = std::string(text::trim(code));
    Done done = tl::unexpected(std::string(kOtherWay));
    if (store == "epic")
        done = co_await epic_code(state, std::move(code));
    else if (store == "amazon")
        done = co_await amazon_code(state, std::move(code));
    else if (store == "gog")
        done = co_await gog_code(state, std::move(code));
    if (!done) co_return done;
    save_state(*state);
    start_refresh(state, std::move(store));
    co_return done;
}

void forward_steam_login_event(std::string_view line) {
    // Only an object can name an event: other lines (the tool's plain text) aren't parsed.
    const auto text = text::trim(line);
    if (!text.starts_with('{')) return;
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return;
    if (auto event = login_event(value)) bridge::emit_text(names::event::pcgamesLogin, *event);
}

void finish_steam_sign_in(StatePtr state) {
    {
        std::lock_guard guard(state->state_lock);
        state->saved.steamSignedIn = true;
    }
    save_state(*state);
    start_refresh(state, "steam");
}

awaitable<Done> steam_sign_in(StatePtr state, std::optional<SteamCredentials> credentials) {
    auto& running = state->tools.steamSignIn;
    if (running.exchange(true))
        co_return tl::unexpected(std::string("A Steam sign-in is already running."));
    struct Ended {
        std::atomic<bool>& running;
        ~Ended() { running = false; }
    } ended{running};
    co_return co_await run_steam_sign_in(state, credentials);
}

awaitable<Done> handle_steam_login(StatePtr state, std::optional<SteamCredentials> credentials) {
    auto done = co_await steam_sign_in(state, std::move(credentials));
    if (done) finish_steam_sign_in(state);
    co_return done;
}

awaitable<bool> handle_steam_guard(StatePtr state, std::string code) {
    auto& tools = state->tools;
    auto guard = co_await tools.interactive_lock.lock();
    if (!tools.interactive) co_return false;
    co_return tools.interactive->write(std::string(text::trim(code)) + "\n");
}

} // namespace vt::pcgames
