/*
 * Serves a JSON API at "/api/<method>" whose accounts, add-on collection and scripted replies live
 * in one Impl, shared under a mutex by the request handler and the test. A request is logged
 * first, picks its scripted answer if there is one, waits while its method is held, and otherwise
 * is answered from the live state. A login issues a key that the collection calls then require.
 * Tests steer this with script(), hold() and release(), and observe it through log() and
 * answered().
 */
#include "support/fake_stremio.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vt::test {

using JsonText = nlohmann::ordered_json;

// log grows when a request arrives and answered when its answer is ready, so a held request shows
// in the first but not yet in the second. served is the position in each method's script.
struct FakeStremio::Impl {
    mutable std::mutex m;
    std::map<std::string, std::vector<Scripted>> scripts; // guarded by m
    std::map<std::string, std::size_t> served;            // guarded by m
    std::set<std::string> held;                           // guarded by m
    std::condition_variable released;
    std::set<std::string> keys;                  // guarded by m
    std::size_t logins = 0;                      // guarded by m
    JsonText addons = JsonText::array();         // guarded by m
    std::int64_t modified = 1'700'000'000'000;   // guarded by m
    std::vector<Seen> log;                       // guarded by m
    std::map<std::string, std::size_t> answered; // guarded by m
};

namespace {

std::string error(const std::string& message, int code) {
    return JsonText{{"error", {{"message", message}, {"code", code}}}}.dump();
}

std::string result(JsonText value) {
    return JsonText{{"result", std::move(value)}}.dump();
}

} // namespace

FakeStremio::FakeStremio() : impl_(std::make_unique<Impl>()) {
    // The route is registered before the server starts. The count is raised after answer()
    // returns, because answer() takes the same non-recursive mutex; it means the reply is
    // prepared, not that the client has read it.
    server_.on_post("/api/([A-Za-z]+)", [this](const WebRequest& req, WebAnswer& res) {
        const std::string method = req.path.substr(req.path.rfind('/') + 1);
        answer(method, req.body, res);
        std::lock_guard lock(impl_->m);
        ++impl_->answered[method];
    });
    server_.start();
}

// The handler uses impl_: the server stops before it goes.
FakeStremio::~FakeStremio() {
    server_.stop();
}

void FakeStremio::answer(const std::string& method, const std::string& body, WebAnswer& res) {
    std::optional<Scripted> scripted;
    {
        // A unique_lock is needed because the wait below releases the mutex, letting release() and
        // other requests in.
        std::unique_lock lock(impl_->m);
        impl_->log.push_back({method, body});
        if (auto it = impl_->scripts.find(method);
            it != impl_->scripts.end() && !it->second.empty()) {
            // The last scripted answer repeats: with two answers, requests get index 0, 1, 1 and
            // so on. It is chosen before the wait, so script() called during a hold doesn't alter
            // a request already waiting.
            std::size_t& n = impl_->served[method];
            scripted = it->second[std::min(n, it->second.size() - 1)];
            ++n;
        }
        // The condition is checked again on each wake-up, since release() wakes the waiters of
        // every method. A method that isn't held passes straight through.
        impl_->released.wait(lock, [&] { return impl_->held.count(method) == 0; });
    }
    if (scripted) {
        // Sleeps with the mutex free, so a slow answer doesn't stall other requests or the test.
        if (scripted->delay.count() > 0) std::this_thread::sleep_for(scripted->delay);
        res.status = scripted->status;
        if (!scripted->body.empty()) res.set(scripted->body, std::string(kUncompressedJson));
        return;
    }

    // The live answer is worked out after any hold, so it reflects the state at release time.
    // Errors also go out with status 200 and are told apart by their body.
    const JsonText in = JsonText::parse(body, nullptr, false);
    std::lock_guard lock(impl_->m);
    res.status = 200;
    const auto reply = [&](std::string text) {
        res.set(std::move(text), std::string(kUncompressedJson));
    };
    if (!in.is_object()) return reply(error("Invalid request", 0));
    const std::string key = in.value("authKey", "");
    if (method == "login") {
        if (in.value("email", "") != kEmail || in.value("password", "") != kPassword)
            return reply(error("Wrong passphrase or password", 3));
        // The first login gives "KEY-1", the second "KEY-2", and both stay valid until logged out,
        // dropped or reset.
        std::string fresh = "KEY-" + std::to_string(++impl_->logins);
        impl_->keys.insert(fresh);
        return reply(result({{"authKey", fresh}, {"user", {{"_id", "u-ada"}, {"email", kEmail}}}}));
    }
    if (method == "logout") {
        // Comes before the session check, so logging out with an unknown key also succeeds.
        impl_->keys.erase(key);
        return reply(result({{"success", true}}));
    }
    if (!impl_->keys.count(key)) return reply(error("Session does not exist", 1));
    if (method == "addonCollectionGet")
        return reply(result({{"addons", impl_->addons}, {"lastModified", impl_->modified}}));
    if (method == "addonCollectionSet") {
        if (!in.contains("addons") || !in["addons"].is_array())
            return reply(error("addons must be an array", 0));
        // Replaces the whole collection without looking at its elements, and moves lastModified up
        // by one.
        impl_->addons = in["addons"];
        ++impl_->modified;
        return reply(result({{"success", true}}));
    }
    reply(error("Unknown method", 0));
}

// Overwrites the variable for the whole process, so call it before the code under test reads its
// endpoint.
void FakeStremio::use_in_environment() const {
    ::setenv("VANTREL_ENDPOINT_STREMIO_API", base().c_str(), 1);
}

// Clearing held before the wake-up lets waiting requests go. One without a script then meets the
// emptied state, where its old key is unknown. The modification time isn't reset.
void FakeStremio::reset() {
    std::lock_guard lock(impl_->m);
    impl_->scripts.clear();
    impl_->served.clear();
    impl_->held.clear();
    impl_->released.notify_all();
    impl_->keys.clear();
    impl_->logins = 0;
    impl_->addons = JsonText::array();
    impl_->log.clear();
    impl_->answered.clear();
}

// Starts the new list at its first answer. An empty list brings the live answers back.
void FakeStremio::script(const std::string& method, std::vector<Scripted> answers) {
    std::lock_guard lock(impl_->m);
    impl_->scripts[method] = std::move(answers);
    impl_->served[method] = 0;
}

void FakeStremio::hold(const std::string& method) {
    std::lock_guard lock(impl_->m);
    impl_->held.insert(method);
}

void FakeStremio::release(const std::string& method) {
    std::lock_guard lock(impl_->m);
    impl_->held.erase(method);
    impl_->released.notify_all();
}

std::string FakeStremio::collection() const {
    std::lock_guard lock(impl_->m);
    return impl_->addons.dump();
}

// Parses before locking, so invalid JSON throws and leaves the collection as it was. The
// modification time doesn't move.
void FakeStremio::set_collection(const std::string& addons_json) {
    JsonText parsed = JsonText::parse(addons_json);
    std::lock_guard lock(impl_->m);
    impl_->addons = std::move(parsed);
}

void FakeStremio::accept(const std::string& key) {
    std::lock_guard lock(impl_->m);
    impl_->keys.insert(key);
}

bool FakeStremio::accepts(const std::string& key) const {
    std::lock_guard lock(impl_->m);
    return impl_->keys.count(key) != 0;
}

void FakeStremio::drop(const std::string& key) {
    std::lock_guard lock(impl_->m);
    impl_->keys.erase(key);
}

std::vector<FakeStremio::Seen> FakeStremio::log() const {
    std::lock_guard lock(impl_->m);
    return impl_->log;
}

std::vector<FakeStremio::Seen> FakeStremio::log(const std::string& method) const {
    std::vector<Seen> out;
    // Filters a copy taken by log(), so the elements can be moved out and the mutex isn't locked
    // twice.
    for (auto& seen : log())
        if (seen.method == method) out.push_back(std::move(seen));
    return out;
}

std::size_t FakeStremio::answered(const std::string& method) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->answered.find(method);
    return it == impl_->answered.end() ? 0 : it->second;
}

// Scripts keep their position, so the next request continues where the script stood.
void FakeStremio::clear_log() {
    std::lock_guard lock(impl_->m);
    impl_->log.clear();
    impl_->answered.clear();
}

std::string FakeStremio::descriptor(const std::string& url, const std::string& name) {
    JsonText manifest = {
        {"id", "org.example." + name},
        {"version", "1.0.0"},
        {"name", name},
        {"description", "The " + name + " add-on"},
        {"types", {"movie", "series"}},
        {"resources", {"catalog", "meta", "stream"}},
        {"catalogs",
         JsonText::array({{{"type", "movie"}, {"id", name + "-top"}, {"name", "Top"}}})},
    };
    return JsonText{{"transportUrl", url},
                    {"transportName", "http"},
                    {"manifest", std::move(manifest)},
                    {"flags", {{"official", false}, {"protected", false}}}}
        .dump();
}

Scripted FakeStremio::wrong_password() {
    return {200, error("Wrong passphrase or password", 3)};
}
Scripted FakeStremio::session_gone() {
    return {200, error("Session does not exist", 1)};
}
Scripted FakeStremio::blank() {
    return {200, ""};
}
Scripted FakeStremio::array() {
    return {200, "[]"};
}
Scripted FakeStremio::server_error() {
    return {500, ""};
}
Scripted FakeStremio::without_addons() {
    return {200, result({{"lastModified", 1'700'000'000'000}})};
}
// Both arguments are JSON texts: a string needs its own quotes, and null or a number makes an odd
// login reply. An empty email_json leaves the field out. The key isn't registered, so call
// accept() if live calls should honour it.
Scripted FakeStremio::login_as(const std::string& key_json, const std::string& email_json) {
    JsonText user = {{"_id", "u-ada"}};
    if (!email_json.empty()) user["email"] = JsonText::parse(email_json);
    return {200, result({{"authKey", JsonText::parse(key_json)}, {"user", std::move(user)}})};
}

} // namespace vt::test
