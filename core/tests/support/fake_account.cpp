/*
 * Plays an account API for tests behind one HTTP address, picking the behaviour from the "route"
 * query parameter. A request is logged, given a scripted answer if its route has one, kept waiting
 * while the route is held, and only then judged against the tokens and records. Server threads and
 * the test's thread share the state in Impl under its mutex. Records carry a growing seq and each
 * token remembers how far it was answered, so a sync returns just what is new to that token.
 */
#include "support/fake_account.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace vt::test {

using JsonText = nlohmann::ordered_json;

struct FakeAccount::Impl {
    struct Kept {
        std::string text; // the record as JSON text
        std::int64_t modified = 0;
        std::uint64_t seq = 0; // when the account kept it
    };

    mutable std::mutex m;
    std::map<std::string, std::vector<Scripted>> scripts; // guarded by m
    std::map<std::string, std::size_t> served;            // guarded by m
    std::set<std::string> held;                           // guarded by m
    std::condition_variable released;
    std::map<std::string, User> tokens;          // guarded by m
    bool refusing = false;                       // guarded by m
    std::map<std::string, Kept> kept;            // guarded by m
    std::uint64_t seq = 0;                       // guarded by m
    // Also read and written under m. Logging out leaves the entry, so a token accepted again goes
    // on from its old place instead of getting every record.
    std::map<std::string, std::uint64_t> sent;   // highest seq answered, by token
    std::vector<Seen> log;                       // guarded by m
    std::map<std::string, std::size_t> answered; // guarded by m
    std::vector<std::string> sync_answers;       // guarded by m

    // Under m.
    void keep(const std::string& key, std::string text, std::int64_t modified) {
        // A replaced record gets a new seq as well, so tokens that already had the old text are
        // sent the new one.
        kept[key] = Kept{std::move(text), modified, ++seq};
    }

    // Under m: the records kept since the token's last answer, in the order they were kept.
    std::string answer_records(const std::string& token) {
        std::vector<const Kept*> fresh;
        // A new token gets 0 here and the first seq is 1, so it receives the whole set. A token
        // last answered at 3 receives the records kept as 4 and 5.
        const std::uint64_t since = sent[token];
        for (const auto& [key, k] : kept)
            if (k.seq > since) fresh.push_back(&k);
        // The map runs by key, so the order of keeping has to be restored from seq.
        std::sort(fresh.begin(), fresh.end(),
                  [](const Kept* a, const Kept* b) { return a->seq < b->seq; });
        std::string out = R"({"records":[)";
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (i) out += ',';
            out += fresh[i]->text;
        }
        out += "]}";
        // m is held from the scan to here, so no record can be kept in between and then be skipped
        // next time.
        sent[token] = seq;
        sync_answers.push_back(out);
        return out;
    }
};

namespace {

std::string bearer_token(const std::string& header) {
    constexpr std::string_view prefix = "Bearer ";
    // "Bearer TOKEN-1" gives "TOKEN-1". The match is case-sensitive, and any other header gives
    // "", which answer treats as not signed in.
    return header.starts_with(prefix) ? header.substr(prefix.size()) : std::string();
}

// With the charset named cpp-httplib leaves the body as it is: its on-the-fly Brotli would take
// longer over a large answer than everything the client does with it.
void answer_json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    if (!body.empty()) res.set_content(body, "application/json; charset=utf-8");
}

} // namespace

FakeAccount::FakeAccount() : impl_(std::make_unique<Impl>()) {
    reset();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        answer(req, res);
        // answer has let go of m by now, as it must: one thread can't lock a std::mutex twice. The
        // count rises before the library sends the response, so it doesn't show that the client
        // has received it.
        std::lock_guard lock(impl_->m);
        ++impl_->answered[req.get_param_value("route")];
    };
    server_.routes().Get("/account/api.php", handler);
    server_.routes().Post("/account/api.php", handler);
    server_.start();
}

void FakeAccount::answer(const httplib::Request& req, httplib::Response& res) {
    const std::string route = req.get_param_value("route");
    const std::string authorization = req.get_header_value("Authorization");
    std::optional<Scripted> scripted;
    {
        std::unique_lock lock(impl_->m);
        // Logged before any wait, so a test can see through count that a held request has arrived.
        impl_->log.push_back({req.method, route, req.body, authorization});
        if (auto it = impl_->scripts.find(route);
            it != impl_->scripts.end() && !it->second.empty()) {
            std::size_t& n = impl_->served[route];
            // With two answers, successive requests get index 0, 1, 1 and so on. The answer is
            // copied, so a later script or reset doesn't change it for a request still waiting.
            scripted = it->second[std::min(n, it->second.size() - 1)];
            ++n;
        }
        // The wait gives up m, so other requests and the test can go on. Scripted answers are held
        // here too.
        impl_->released.wait(lock, [&] { return impl_->held.count(route) == 0; });
    }
    if (scripted && scripted->delay.count() > 0) std::this_thread::sleep_for(scripted->delay);
    if (scripted) return answer_json(res, scripted->status, scripted->body);

    const std::string token = bearer_token(authorization);
    std::lock_guard lock(impl_->m);
    const auto user = impl_->tokens.find(token);
    // Looked up after the wait, so a token accepted or logged out in the meantime is judged by its
    // new state.
    const bool known = !token.empty() && user != impl_->tokens.end();
    if (route == "/devices/start" && req.method == "POST") {
        JsonText code = {{"deviceCode", "DEVICE-1"},
                         {"userCode", "WXYZ-1234"},
                         {"url", base() + "/account/link"},
                         {"expiresIn", 600},
                         {"interval", 2}};
        return answer_json(res, 200, code.dump());
    }
    if (route == "/devices/poll" && req.method == "POST")
        return answer_json(res, 200, R"({"token":"TOKEN-1"})");
    if (route == "/auth/me" && req.method == "GET") {
        if (!known) return answer_json(res, 401, R"({"error":"Not signed in."})");
        JsonText me = {{"user", {{"name", user->second.name}, {"email", user->second.email}}}};
        return answer_json(res, 200, me.dump());
    }
    if (route == "/auth/logout" && req.method == "POST") {
        if (known) impl_->tokens.erase(user);
        return answer_json(res, 200, "{}");
    }
    if (route == "/sync" && (req.method == "GET" || req.method == "POST")) {
        if (!known || impl_->refusing)
            return answer_json(res, 401, R"({"error":"Your session has expired."})");
        if (req.method == "POST") {
            // With exceptions off, broken JSON gives a discarded value, which is no object and so
            // ends in the 400.
            const JsonText body = JsonText::parse(req.body, nullptr, false);
            if (!body.is_object() || !body.contains("changes") || !body["changes"].is_array())
                return answer_json(res, 400, R"({"error":"Send your changes as a list."})");
            for (const auto& change : body["changes"]) {
                const std::string key = change.value("key", "");
                const std::int64_t modified = change.value("modified", std::int64_t{0});
                auto it = impl_->kept.find(key);
                // A tie goes to the record already kept: against a modified of 100, a change with
                // 100 is skipped and one with 101 replaces it.
                if (key.empty() || (it != impl_->kept.end() && it->second.modified >= modified))
                    continue;
                impl_->keep(key, change.dump(), modified);
            }
        }
        // Changes kept from this very request come back in its answer, as their seq is above the
        // token's last one.
        return answer_json(res, 200, impl_->answer_records(token));
    }
    answer_json(res, 404, R"({"error":"Unknown route."})");
}

// The handlers use impl_: the server stops before it goes.
FakeAccount::~FakeAccount() {
    // impl_ is declared after server_, so without this stop it would be destroyed first, under
    // handlers still running.
    server_.stop();
}

void FakeAccount::reset() {
    std::lock_guard lock(impl_->m);
    impl_->scripts.clear();
    impl_->served.clear();
    impl_->held.clear();
    // Handlers waiting on a hold wake once the lock is free and go on with the reset state. Such a
    // request is gone from the log but still adds to answered.
    impl_->released.notify_all();
    impl_->tokens = {{"TOKEN-1", {"Ada", "ada@example.org"}}};
    impl_->refusing = false;
    impl_->kept.clear();
    impl_->sent.clear();
    impl_->log.clear();
    impl_->answered.clear();
    impl_->sync_answers.clear();
}

void FakeAccount::use_in_environment() const {
    ::setenv("VANTREL_ENDPOINT_PLENWICK_ACCOUNT", base().c_str(), 1);
}

void FakeAccount::script(const std::string& route, std::vector<Scripted> answers) {
    std::lock_guard lock(impl_->m);
    impl_->scripts[route] = std::move(answers);
    // A new list starts at its first answer, however far the old one had got.
    impl_->served[route] = 0;
}

void FakeAccount::hold(const std::string& route) {
    std::lock_guard lock(impl_->m);
    impl_->held.insert(route);
}

void FakeAccount::release(const std::string& route) {
    std::lock_guard lock(impl_->m);
    impl_->held.erase(route);
    impl_->released.notify_all();
}

void FakeAccount::accept(const std::string& token, User user) {
    std::lock_guard lock(impl_->m);
    impl_->tokens[token] = std::move(user);
}

void FakeAccount::refuse_sync(bool on) {
    std::lock_guard lock(impl_->m);
    impl_->refusing = on;
}

// Keeps the record without comparing modified, so a test can also put an older one over a newer.
// Without value_json the "value" member is left out, while the text "null" gives a null value.
void FakeAccount::put_record(const std::string& key, std::optional<std::string> value_json,
                             std::int64_t modified, bool deleted) {
    JsonText record = JsonText::object();
    record["key"] = key;
    if (value_json) record["value"] = JsonText::parse(*value_json);
    record["modified"] = modified;
    record["deleted"] = deleted;
    std::lock_guard lock(impl_->m);
    impl_->keep(key, record.dump(), modified);
}

std::map<std::string, std::string> FakeAccount::records() const {
    std::lock_guard lock(impl_->m);
    std::map<std::string, std::string> out;
    for (const auto& [key, k] : impl_->kept)
        out[key] = k.text;
    return out;
}

std::vector<std::string> FakeAccount::sync_answers() const {
    std::lock_guard lock(impl_->m);
    return impl_->sync_answers;
}

std::vector<FakeAccount::Seen> FakeAccount::log() const {
    std::lock_guard lock(impl_->m);
    return impl_->log;
}

std::size_t FakeAccount::count(const std::string& route) const {
    std::size_t n = 0;
    // log() takes the lock and returns a copy, so count must not hold m itself. Requests still
    // waiting are included, unlike in answered.
    for (const auto& seen : log())
        if (seen.route == route) ++n;
    return n;
}

std::size_t FakeAccount::answered(const std::string& route) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->answered.find(route);
    return it == impl_->answered.end() ? 0 : it->second;
}

void FakeAccount::clear_log() {
    std::lock_guard lock(impl_->m);
    // The answered counts, script positions and sync places stay, so after this count may be 0
    // while answered is not.
    impl_->log.clear();
    impl_->sync_answers.clear();
}

Scripted FakeAccount::pending() {
    return {200, R"({"pending":true})"};
}
Scripted FakeAccount::pending_text() {
    return {200, R"({"pending":"true"})"};
}
Scripted FakeAccount::unavailable() {
    return {503, R"({"error":"Try again later."})"};
}
Scripted FakeAccount::refused(const std::string& message) {
    // Built as JSON rather than joined text, so quotes in the message are escaped. The status is
    // 200: the client has to find the error in the body.
    return {200, JsonText{{"error", message}}.dump()};
}
Scripted FakeAccount::granted(const std::string& token) {
    return {200, JsonText{{"token", token}}.dump()};
}

} // namespace vt::test
