/*
 * Runs two scripted HTTP services on a shared base that logs each request and picks its answer.
 * handle() does this under m_: a script for the path wins, then the service's own behave(), then a
 * canned answer, then 404. Scripted answers pass through finish(), where a service can turn them
 * into real token state. The answer is settled before any hold or delay, which run with m_
 * released so that tests can still read the log and change scripts. Because behave() and finish()
 * already run under m_, they must not call the public methods that lock it.
 */
#include "support/fake_trakt_simkl.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace vt::test {

using JsonText = nlohmann::ordered_json;

namespace {

// Stands in for a body until finish() swaps it for a token answer or a refusal. The leading
// control character makes it invalid JSON, so no JSON body can be mistaken for it.
constexpr const char* kGrantMarker = "\x01grant";

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The scheme is matched exactly, with its one space; a missing header or another scheme gives an
// empty token.
std::string bearer_of(const FakeService::Seen& seen) {
    const std::string header = seen.header("Authorization");
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

// Parsing with exceptions off turns a malformed or empty body into a discarded value, which
// text_member() then reads as having no members.
JsonText body_json(const FakeService::Seen& seen) {
    return JsonText::parse(seen.body, nullptr, false);
}

// A missing key, a value that isn't a string and a body that isn't an object all give "", so
// callers compare text without checking the shape first.
std::string text_member(const JsonText& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                  : std::string();
}

// RFC 7636's S256: the unpadded base64url of the verifier's SHA-256.
std::string s256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int held = 0;
    // Bytes are pushed in on the right and taken out six bits at a time, the mask dropping bits
    // already used. Three bytes give four characters and leave nothing held. The 32 digest bytes
    // therefore give 42 characters with 4 bits left over.
    for (unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += alphabet[(bits >> held) & 63];
        }
    }
    // The 4 remaining bits are shifted left by 2 to fill the last group, making 43 characters in
    // all.
    if (held) out += alphabet[(bits << (6 - held)) & 63];
    return out;
}

Scripted json_answer(int status, const JsonText& body) {
    return {status, body.dump(), std::chrono::milliseconds(0)};
}

} // namespace

std::string FakeService::Seen::header(const std::string& name) const {
    // Both sides are lowered because HTTP header names ignore case. When a name occurs more than
    // once, the first match in the map's order is returned.
    for (const auto& [n, v] : headers)
        if (lower(n) == lower(name)) return v;
    return {};
}

FakeService::FakeService(int threads) {
    // A held or delayed answer keeps its worker thread, so the pool size limits how many can wait
    // at once.
    server_.routes().new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        Seen seen{req.method, req.path, req.target.empty() ? req.path : req.target, req.body, {}};
        for (const auto& [n, v] : req.headers)
            seen.headers.emplace(n, v);
        int status = 404;
        std::string body;
        // Logging and the choice of answer happen here, before the waits below. A test can thus
        // see a held request in the log, and a script set during the wait doesn't alter its
        // answer.
        handle(seen, status, body);
        std::shared_ptr<Turns> turns;
        {
            // Copies the shared pointer instead of waiting under the lock: take() may block, and
            // every other request and log read needs m_. The copy also keeps the turns alive if
            // hold() replaces them meanwhile.
            std::lock_guard guard(m_);
            if (auto held = holds_.find(seen.path); held != holds_.end()) turns = held->second;
            if (auto lines = answer_headers_.find(seen.path); lines != answer_headers_.end())
                for (const auto& [name, value] : lines->second)
                    res.set_header(name, value);
        }
        if (turns) turns->take();
        // The delay comes on top of a hold, starting once the turn has been taken.
        if (int d = delay_ms_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
        res.status = status;
        if (!body.empty()) res.set_content(body, std::string(kUncompressedJson));
    };
    server_.routes().Get(R"(/.*)", serve);
    server_.routes().Post(R"(/.*)", serve);
    server_.routes().Delete(R"(/.*)", serve);
}

FakeService::~FakeService() {
    // Stops the server in the destructor body, before any member goes; the route handler uses the
    // scripts, log and holds, which are declared after server_ and would be destroyed first.
    server_.stop();
}

// Left to the derived constructors, because requests call behave(), which is pure virtual until
// the derived object exists.
void FakeService::start() {
    server_.start();
}

void FakeService::handle(const Seen& seen, int& status, std::string& body) {
    std::lock_guard guard(m_);
    log_.push_back(seen);
    Scripted answer{404, R"({"error":"not found"})", {}};
    // An empty list counts as no script, which is how script() with no answers restores the
    // service's own behaviour.
    if (auto s = scripts_.find(seen.path); s != scripts_.end() && !s->second.empty()) {
        answer = s->second.front();
        // The last answer stays in place. With {pending, pending, grant}, the third request and
        // all later ones get the grant.
        if (s->second.size() > 1) s->second.erase(s->second.begin());
        // finish() changes the copy, not the stored script, so a repeated grant keeps its marker
        // and issues a new pair each time.
        finish(seen, answer);
    } else if (!behave(seen, answer)) {
        if (auto c = canned_.find(seen.path); c != canned_.end()) answer = c->second;
    }
    status = answer.status;
    body = answer.body;
}

void FakeService::script(const std::string& route, std::vector<Scripted> answers) {
    std::lock_guard guard(m_);
    scripts_[route] = std::move(answers);
}

void FakeService::canned(const std::string& path, Scripted answer) {
    std::lock_guard guard(m_);
    canned_[path] = std::move(answer);
}

std::vector<FakeService::Seen> FakeService::log() const {
    std::lock_guard guard(m_);
    return log_;
}

std::size_t FakeService::count(const std::string& path) const {
    std::lock_guard guard(m_);
    return std::count_if(log_.begin(), log_.end(), [&](const Seen& s) { return s.path == path; });
}

// Null turns remove the hold for later requests; one already waiting has its own copy and still
// needs its turn.
void FakeService::hold(const std::string& path, std::shared_ptr<Turns> turns) {
    std::lock_guard guard(m_);
    if (turns)
        holds_[path] = std::move(turns);
    else
        holds_.erase(path);
}

void FakeService::answer_headers(const std::string& path,
                                 std::vector<std::pair<std::string, std::string>> lines) {
    std::lock_guard guard(m_);
    if (lines.empty())
        answer_headers_.erase(path);
    else
        answer_headers_[path] = std::move(lines);
}

void FakeService::reset() {
    std::lock_guard guard(m_);
    answer_headers_.clear();
    scripts_.clear();
    canned_.clear();
    holds_.clear();
    log_.clear();
    delay_ms_ = 0;
}

void FakeService::clear_log() {
    std::lock_guard guard(m_);
    log_.clear();
}

// --- Trakt

FakeTrakt::FakeTrakt(int threads) : FakeService(threads) {
    start();
}

Scripted FakeTrakt::pending() {
    return json_answer(400, JsonText{{"error", "authorization_pending"}});
}
Scripted FakeTrakt::slow_down() {
    return json_answer(429, JsonText{{"error", "slow_down"}});
}
Scripted FakeTrakt::status(int s) {
    return {s, "", {}};
}
Scripted FakeTrakt::grant() {
    return {200, kGrantMarker, {}};
}

bool FakeTrakt::accepts(const std::string& access) const {
    std::lock_guard guard(m_);
    auto it = access_.find(access);
    return it != access_.end() && it->second;
}

// Doesn't lock, for use from behave() and finish(): std::mutex isn't recursive, so calling
// accepts() there would lock m_ twice on one thread.
bool FakeTrakt::accepts_held(const std::string& access) const {
    auto it = access_.find(access);
    return it != access_.end() && it->second;
}

std::string FakeTrakt::last_access() const {
    std::lock_guard guard(m_);
    return last_access_;
}

std::string FakeTrakt::last_refresh() const {
    std::lock_guard guard(m_);
    return last_refresh_;
}

// Only the side effects of token_answer() are wanted here; both tokens are read under the same
// lock, so they belong to one pair even while requests issue others.
std::pair<std::string, std::string> FakeTrakt::issue() {
    std::lock_guard guard(m_);
    token_answer();
    return {last_access_, last_refresh_};
}

// The counter is raised first, so the first pair is "trakt-access-1" and "trakt-refresh-1", and no
// token repeats in this object's life. Earlier access tokens stay accepted until revoked.
Scripted FakeTrakt::token_answer() {
    ++issued_;
    last_access_ = "trakt-access-" + std::to_string(issued_);
    last_refresh_ = "trakt-refresh-" + std::to_string(issued_);
    access_[last_access_] = true;
    refresh_[last_refresh_] = true;
    JsonText body = JsonText::object();
    body["access_token"] = last_access_;
    body["token_type"] = "bearer";
    body["expires_in"] = token_life_.load();
    body["refresh_token"] = last_refresh_;
    body["scope"] = "public";
    body["created_at"] = 1'900'000'000;
    return json_answer(200, body);
}

void FakeTrakt::finish(const Seen& seen, Scripted& answer) {
    const JsonText asked = body_json(seen);
    // A scripted code answer still binds the challenge it was asked with.
    if (seen.path == "/oauth/device/code") challenge_ = text_member(asked, "code_challenge");
    // Other scripted answers, such as pending() or status(410), go out unchanged.
    if (answer.body != kGrantMarker) return;
    // The verifier is hashed again and compared with the challenge kept from the code request.
    // Before any such request the challenge is empty and can't match, since s256() gives 43
    // characters even for an empty verifier.
    if (text_member(asked, "client_id") != kClientId ||
        s256(text_member(asked, "code_verifier")) != challenge_) {
        ++pkce_mismatches_;
        answer = json_answer(400, JsonText{{"error", "invalid_grant"}});
        return;
    }
    answer = token_answer();
}

// Refusals return true as well, since the route was recognised; only false lets handle() look for
// a canned answer.
bool FakeTrakt::behave(const Seen& seen, Scripted& answer) {
    const JsonText asked = body_json(seen);
    if (seen.method == "POST" && seen.path == "/oauth/device/code") {
        if (text_member(asked, "client_id") != kClientId ||
            text_member(asked, "code_challenge_method") != "S256") {
            answer = json_answer(401, JsonText{{"error", "invalid_client"}});
            return true;
        }
        // There is one challenge for the whole fake, so a second code request replaces the first
        // one's, and a grant then needs the newer verifier.
        challenge_ = text_member(asked, "code_challenge");
        answer = json_answer(200, JsonText{{"device_code", "trakt-device-code"},
                                           {"user_code", "5055CC52"},
                                           {"verification_url", "https://trakt.tv/activate"},
                                           {"expires_in", 600},
                                           {"interval", 5}});
        return true;
    }
    // Without a script a poll stays pending for good; a test scripts grant() on this path to
    // complete the sign-in.
    if (seen.method == "POST" && seen.path == "/oauth/device/token") {
        answer = pending();
        return true;
    }
    if (seen.method == "POST" && seen.path == "/oauth/token") {
        const std::string refresh = text_member(asked, "refresh_token");
        auto it = refresh_.find(refresh);
        // Unknown and spent refresh tokens are refused alike. The iterator is tested for end()
        // before it is read, so that order must stay.
        if (text_member(asked, "grant_type") != "refresh_token" ||
            text_member(asked, "client_id") != kClientId || it == refresh_.end() || !it->second) {
            answer = json_answer(401, JsonText{{"error", "invalid_grant"}});
            return true;
        }
        it->second = false; // a refresh token is good for one renewal
        answer = token_answer();
        return true;
    }
    if (seen.method == "POST" && seen.path == "/oauth/revoke") {
        // Indexing adds an unknown token as not accepted, so revoking anything answers 200. The
        // refresh token of the same pair is untouched.
        access_[text_member(asked, "token")] = false;
        answer = json_answer(200, JsonText::object());
        return true;
    }
    if (seen.method == "GET" && seen.path == "/users/settings") {
        // Looks up without inserting; a request with no bearer token searches for "" and gets the
        // 401, since that key is missing or false.
        auto it = access_.find(bearer_of(seen));
        if (seen.header("trakt-api-version") != "2" || seen.header("trakt-api-key") != kClientId ||
            it == access_.end() || !it->second) {
            answer = json_answer(401, JsonText{{"error", "invalid_token"}});
            return true;
        }
        answer = json_answer(
            200, JsonText{{"user", {{"username", "ada"}, {"private", false}, {"name", "Ada"}}},
                          {"account", {{"timezone", "Europe/London"}}}});
        return true;
    }
    return false;
}

// --- SIMKL

FakeSimkl::FakeSimkl() : FakeService(16) {
    start();
}

Scripted FakeSimkl::pending() {
    return json_answer(200, JsonText{{"result", "KO"}, {"message", "Authorization pending"}});
}

Scripted FakeSimkl::granted(const std::string& token) {
    return json_answer(200, JsonText{{"result", "OK"}, {"access_token", token}});
}

void FakeSimkl::accept(const std::string& token) {
    std::lock_guard guard(m_);
    tokens_[token] = true;
}

bool FakeSimkl::accepts(const std::string& token) const {
    std::lock_guard guard(m_);
    auto it = tokens_.find(token);
    return it != tokens_.end() && it->second;
}

bool FakeSimkl::accepts_held(const std::string& token) const {
    auto it = tokens_.find(token);
    return it != tokens_.end() && it->second;
}

// A grant is recognised by its content: any scripted answer with a non-empty "access_token" makes
// that token accepted, whatever its route or status. So the token from granted("abc") starts to
// work when the answer is chosen for a request, not when the script is set.
void FakeSimkl::finish(const Seen&, Scripted& answer) {
    const JsonText body = JsonText::parse(answer.body, nullptr, false);
    if (const std::string token = text_member(body, "access_token"); !token.empty())
        tokens_[token] = true;
}

bool FakeSimkl::behave(const Seen& seen, Scripted& answer) {
    if (seen.method == "GET" && seen.path == "/oauth/pin") {
        // The id travels in the query, so the whole target is searched; the path has the query
        // removed.
        if (seen.target.find(std::string("client_id=") + kClientId) == std::string::npos) {
            answer = json_answer(400, JsonText{{"error", "client_id_failed"}});
            return true;
        }
        answer = json_answer(200, JsonText{{"result", "OK"},
                                           {"device_code", "DEVICE_CODE"},
                                           {"user_code", "AB12C"},
                                           {"verification_url", "https://simkl.com/pin"},
                                           {"expires_in", 900},
                                           {"interval", 5}});
        return true;
    }
    // The trailing slash keeps this apart from the code request above. Any code is pending here,
    // while a script must name the full path, such as "/oauth/pin/DEVICE_CODE", because scripts
    // are matched exactly.
    if (seen.method == "GET" && seen.path.starts_with("/oauth/pin/")) {
        answer = pending();
        return true;
    }
    if (seen.method == "POST" && seen.path == "/users/settings") {
        auto it = tokens_.find(bearer_of(seen));
        // A missing key header reads as "" and fails the comparison, so it is refused just like a
        // wrong key or an unknown token.
        if (seen.header("simkl-api-key") != kClientId || it == tokens_.end() || !it->second) {
            answer = json_answer(401, JsonText{{"error", "user_token_failed"}});
            return true;
        }
        answer = json_answer(200, JsonText{{"user", {{"name", "Ada Lovelace"}}},
                                           {"account", {{"id", 42}, {"timezone", "UTC"}}}});
        return true;
    }
    return false;
}

} // namespace vt::test
