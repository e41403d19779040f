/*
 * Keeps watch parties in memory and answers one POST path for them. A request is parsed, logged,
 * turned into a reply by answer_for and then perhaps held back before it is sent. The methods a
 * test calls directly change the same parties without passing through the request log, so a later
 * poll shows their effect just as it shows a client's. One non-recursive mutex covers the parties,
 * delays, log and counter: the private helpers expect it to be held already and must not call the
 * public methods, which take it themselves.
 */
#include "support/fake_party.h"

#include <cstdlib>

namespace vt::test {
namespace {

using Json = nlohmann::ordered_json;

// Sets the status through the reference and returns the body, so a branch of answer_for can refuse
// a request in one return statement.
Json failure(int& status, int code, const std::string& text) {
    status = code;
    return Json{{"error", text}};
}

} // namespace

// The handler is registered before the server starts, so the first request already finds it.
FakeParty::FakeParty() {
    server_.on_post("/party/api.php",
                    [this](const WebRequest& req, WebAnswer& answer) { handle(req, answer); });
    server_.start();
}

// The flag is set and the waiters woken before the server is stopped, so a handler sitting in a
// long delay finishes at once instead of holding up the shutdown.
FakeParty::~FakeParty() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    released_.notify_all();
    server_.stop();
}

void FakeParty::use_in_environment() const {
    ::setenv("VANTREL_ENDPOINT_PLENWICK_PARTY", base().c_str(), 1);
}

// Appends to what is still queued, so two calls for one action add up; the waits are used up in
// the order given.
void FakeParty::delay_next(const std::string& action,
                           std::vector<std::chrono::milliseconds> waits) {
    std::lock_guard guard(lock_);
    auto& queue = delays_[action];
    queue.insert(queue.end(), waits.begin(), waits.end());
}

void FakeParty::handle(const WebRequest& req, WebAnswer& answer) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object; it is still logged and then gets the 400 of answer_for.
    const auto body = Json::parse(req.body, nullptr, false);
    std::unique_lock guard(lock_);
    seen_.push_back(body);
    const std::string action = body.is_object() && body.value("action", Json()).is_string()
                                   ? body["action"].get<std::string>()
                                   : "";
    // The answer is made on arrival and only its sending waits, as over a slow line: a delayed
    // poll carries the party as it stood when it was asked.
    int status = 200;
    const auto reply = answer_for(body, status);
    // The delay is taken off the queue before the wait starts, so an overlapping request of the
    // same action gets the next one. With waits of 300 ms and 0 ms, the second poll can overtake
    // the first.
    if (auto it = delays_.find(action); it != delays_.end() && !it->second.empty()) {
        const auto wait = it->second.front();
        it->second.pop_front();
        // Waiting releases the mutex, so other requests and the test can go on changing the
        // parties meanwhile. The predicate is also checked before sleeping, so a handler that gets
        // here after closing_ is set doesn't wait at all.
        released_.wait_for(guard, wait, [this] { return closing_; });
    }
    answer.status = status;
    answer.set(reply.dump(), std::string(kUncompressedJson));
}

Json FakeParty::answer_for(const Json& body, int& status) {
    // The object check has to come first, because value() throws on any other JSON type.
    if (!body.is_object() || !body.value("action", Json()).is_string())
        return failure(status, 400, "Unknown action.");
    const auto action = body["action"].get<std::string>();
    // A field that is missing or not a string reads as empty, so it fails the lookups below like
    // an unknown code or member id.
    const auto text = [&](const char* key) {
        auto v = body.value(key, Json());
        return v.is_string() ? v.get<std::string>() : std::string();
    };
    // Handled ahead of the party lookup, since a create request has no code yet. The creator
    // becomes the first member, flagged as host.
    if (action == "create") {
        const auto code = new_code();
        auto& party = parties_[code];
        party.host_key = "hk-" + code + "-" + std::to_string(++next_);
        party.video = body.value("video", Json());
        party.position = body.value("position", 0.0);
        party.playing = body.value("playing", false);
        const auto member = new_member(party, text("name"), true);
        return Json{{"code", code}, {"hostKey", party.host_key}, {"memberId", member}};
    }
    auto it = parties_.find(text("code"));
    if (it == parties_.end()) return failure(status, 404, "No party with that code.");
    auto& party = it->second;
    const auto member_of = [&](const std::string& id) -> Member* {
        for (auto& m : party.members)
            if (m.id == id) return &m;
        return nullptr;
    };
    if (action == "join") {
        // An ended party stays in the map, so joining it gives 410 rather than the 404 of an
        // unknown code, and polls can still report that it ended.
        if (party.ended) return failure(status, 410, "That party has ended.");
        // The newcomer is added before party_json runs, so the reply's member list already
        // includes them.
        const auto member = new_member(party, text("name"), false);
        party.messages.push_back({++next_, "", text("name") + " joined the party"});
        return Json{{"memberId", member}, {"party", party_json(party)}};
    }
    if (action == "poll") {
        const long since = body.value("since", 0L);
        Json messages = Json::array();
        // Strictly greater, so a client passes the last id it has seen and gets no repeats. Ids
        // start above 0, so a missing "since" gives the whole history.
        for (const auto& m : party.messages)
            if (m.id > since)
                messages.push_back({{"id", m.id}, {"from", m.from}, {"text", m.text}});
        return Json{{"party", party_json(party)}, {"messages", messages}};
    }
    if (action == "state") {
        if (text("hostKey") != party.host_key)
            return failure(status, 403, "Only the host can do that.");
        // A state replaces all three values instead of merging: a field left out falls back to
        // null, 0 or false.
        party.video = body.value("video", Json());
        party.position = body.value("position", 0.0);
        party.playing = body.value("playing", false);
        return Json{{"ok", true}};
    }
    if (action == "chat") {
        auto* member = member_of(text("memberId"));
        if (!member) return failure(status, 403, "You aren't in this party.");
        // The sender's name comes from the member list, not from the request.
        party.messages.push_back({++next_, member->name, text("text")});
        return Json{{"ok", true}};
    }
    if (action == "leave") {
        for (auto m = party.members.begin(); m != party.members.end(); ++m) {
            if (m->id != text("memberId")) continue;
            if (m->host) party.ended = true;
            // The notice needs the name, so it is written before the erase, which invalidates the
            // iterator; the break then leaves the loop. An unknown member id changes nothing and
            // is still answered with ok.
            party.messages.push_back({++next_, "", m->name + " left the party"});
            party.members.erase(m);
            break;
        }
        return Json{{"ok", true}};
    }
    return failure(status, 400, "Unknown action.");
}

// What clients see of a party: the host key and the member ids are left out.
Json FakeParty::party_json(const Party& party) const {
    Json members = Json::array();
    for (const auto& m : party.members)
        members.push_back({{"name", m.name}, {"host", m.host}});
    return Json{{"video", party.video},
                {"position", party.position},
                {"playing", party.playing},
                {"ended", party.ended},
                {"members", members}};
}

std::string FakeParty::new_code() {
    // Six capital letters from a counter, so a test run always deals the same codes.
    std::string code;
    // The counter is shared with host keys, members and messages, so codes depend on all that
    // happened before. For the first party next_ becomes 1 and n is 112648, whose base-26 digits,
    // lowest first, are 16, 16, 10, 6, 0, 0: "QQKGAA".
    long n = 7919 * (++next_) + 104729;
    for (int i = 0; i < 6; ++i, n /= 26)
        code += char('A' + n % 26);
    // A code already dealt is skipped by trying again, which moves the counter on.
    return parties_.contains(code) ? new_code() : code;
}

// Names aren't checked, so two members may share one; only the id tells them apart.
std::string FakeParty::new_member(Party& party, const std::string& name, bool host) {
    Member m{"m" + std::to_string(++next_), name, host};
    party.members.push_back(m);
    return m.id;
}

// Takes the same steps in the same order as a create request, so the counter moves equally: the
// first party gets host key "hk-QQKGAA-2" and member "m3".
std::string FakeParty::host(const std::string& name, const Json& video, double position,
                            bool playing) {
    std::lock_guard guard(lock_);
    const auto code = new_code();
    auto& party = parties_[code];
    party.host_key = "hk-" + code + "-" + std::to_string(++next_);
    party.video = video;
    party.position = position;
    party.playing = playing;
    new_member(party, name, true);
    return code;
}

std::string FakeParty::host_key(const std::string& code) const {
    std::lock_guard guard(lock_);
    auto it = parties_.find(code);
    return it == parties_.end() ? "" : it->second.host_key;
}

// Needs no host key, unlike the "state" action. An unknown code throws std::out_of_range, as it
// does in say, add_member and end.
void FakeParty::set_state(const std::string& code, const Json& video, double position,
                          bool playing) {
    std::lock_guard guard(lock_);
    auto& party = parties_.at(code);
    party.video = video;
    party.position = position;
    party.playing = playing;
}

long FakeParty::say(const std::string& code, const std::string& from, const std::string& text) {
    std::lock_guard guard(lock_);
    auto& party = parties_.at(code);
    party.messages.push_back({++next_, from, text});
    // Still the id of the message just added, because the lock is held throughout.
    return next_;
}

void FakeParty::add_member(const std::string& code, const std::string& name) {
    std::lock_guard guard(lock_);
    new_member(parties_.at(code), name, false);
}

// Only sets the flag: the members stay and no notice is added, unlike when the host leaves.
void FakeParty::end(const std::string& code) {
    std::lock_guard guard(lock_);
    parties_.at(code).ended = true;
}

Json FakeParty::party(const std::string& code) const {
    std::lock_guard guard(lock_);
    auto it = parties_.find(code);
    return it == parties_.end() ? Json() : party_json(it->second);
}

std::vector<Json> FakeParty::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

// Bodies that aren't objects, or whose action is missing or not a string, match no action; they
// show up only in the full log.
std::vector<Json> FakeParty::seen(const std::string& action) const {
    std::lock_guard guard(lock_);
    std::vector<Json> out;
    for (const auto& body : seen_)
        if (body.is_object() && body.value("action", Json()) == action) out.push_back(body);
    return out;
}

// Clears only the log; parties, pending delays and the counter carry on.
void FakeParty::clear_log() {
    std::lock_guard guard(lock_);
    seen_.clear();
}

} // namespace vt::test
