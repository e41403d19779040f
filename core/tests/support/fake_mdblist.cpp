/*
 * Imitates a ratings service on a local server, giving JSON for a user and for titles. One handler
 * logs each GET request, looks up its apikey among the accepted ones, and then tries the user
 * path, titles set by the test and the catch-all ratings, in that order, before it answers 404.
 * The handler and the setters share their state under lock_, so answers can change between
 * requests.
 */
#include "support/fake_mdblist.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace vt::test {
namespace {

const std::string kJson(kUncompressedJson);
constexpr const char* kBadKey = R"({"response":false,"error":"Invalid API key!"})";
constexpr const char* kNotFound = R"({"response":false,"error":"Not found"})";

// Escapes quotes and backslashes, so a"b becomes "a\"b". Control characters pass unchanged, so the
// text must not contain them.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The value of a rating goes in unquoted, so "7.8" becomes the number 7.8 and has to be valid JSON
// itself. A rating without a url gets null.
std::string title_body(const std::string& media, const std::string& id,
                       const std::vector<FakeMdbList::Rating>& ratings) {
    std::string list;
    for (const auto& r : ratings) {
        if (!list.empty()) list += ",";
        list += "{\"source\":" + quoted(r.source) + ",\"value\":" + r.value +
                ",\"score\":80,\"votes\":1234,\"url\":" + (r.url ? quoted(*r.url) : "null") + "}";
    }
    return "{\"title\":\"Title " + id + "\",\"year\":1999,\"type\":" + quoted(media) +
           ",\"ids\":{\"imdb\":" + quoted(id) + "},\"ratings\":[" + list + "]}";
}

} // namespace

FakeMdbList::FakeMdbList() {
    server_.routes().Get(R"((/.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        std::string query;
        if (auto at = req.target.find('?'); at != std::string::npos)
            query = req.target.substr(at + 1);
        const std::string key = req.get_param_value("apikey");
        // Held until the handler returns, so requests are answered one at a time and the titles
        // can't change while one is being sent back.
        std::lock_guard guard(lock_);
        seen_.push_back({path, query});
        const bool known = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
        if (path == "/user") {
            // A forced status replaces the verdict on the key in both directions: 200 lets an
            // unknown key pass, 401 turns down an accepted one. Other paths still go by the key.
            const int status = user_status_.value_or(known ? 200 : 401);
            if (status >= 200 && status < 300)
                res.set_content(
                    R"({"user_id":4711,"username":"couch","patron_status":"","api_requests":1000,"api_requests_count":3})",
                    kJson);
            else
                res.set_content(status == 401 || status == 403 ? kBadKey : kNotFound, kJson);
            res.status = status;
            return;
        }
        if (!known) {
            res.status = 401;
            return res.set_content(kBadKey, kJson);
        }
        // An exact title comes before the catch-all. No status is set here, which httplib sends as
        // 200.
        if (auto it = titles_.find(path); it != titles_.end())
            return res.set_content(it->second, kJson);
        const auto slash = path.rfind('/');
        const bool title_path = path.starts_with("/imdb/movie/") || path.starts_with("/imdb/show/");
        if (title_path && any_) {
            // "/imdb/" has 6 characters. In "/imdb/movie/tt1" the next slash is at 11, so 11 - 6 =
            // 5 characters give "movie", and the id "tt1" follows the last slash.
            const std::string media = path.substr(6, path.find('/', 6) - 6);
            return res.set_content(title_body(media, path.substr(slash + 1), *any_), kJson);
        }
        res.status = 404;
        res.set_content(kNotFound, kJson);
    });
    server_.start();
}

void FakeMdbList::accept(const std::string& key) {
    std::lock_guard guard(lock_);
    keys_.push_back(key);
}

void FakeMdbList::force_user_status(int status) {
    std::lock_guard guard(lock_);
    user_status_ = status;
}

// The body is built now and stored under its path, so a second call for the same title replaces
// the first.
void FakeMdbList::title(const std::string& media, const std::string& id,
                        std::vector<Rating> ratings) {
    std::lock_guard guard(lock_);
    titles_["/imdb/" + media + "/" + id] = title_body(media, id, ratings);
}

// nullopt turns the catch-all off; an empty list keeps it on and answers with no ratings.
void FakeMdbList::any_title(std::optional<std::vector<Rating>> ratings) {
    std::lock_guard guard(lock_);
    any_ = std::move(ratings);
}

std::vector<FakeMdbList::Rating> FakeMdbList::seven_sources() {
    return {{"imdb", "7.8", "https://www.imdb.com/title/"},
            {"tmdb", "76"},
            {"trakt", "81"},
            {"letterboxd", "3.9"},
            {"tomatoes", "91", "https://www.rottentomatoes.com/m/"},
            {"popcorn", "88"},
            {"metacritic", "79"}};
}

std::vector<FakeMdbList::Seen> FakeMdbList::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

// Compares the path without its query, so requests with different keys count together.
std::size_t FakeMdbList::count(const std::string& path) const {
    std::lock_guard guard(lock_);
    return std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; });
}

void FakeMdbList::clear_log() {
    std::lock_guard guard(lock_);
    seen_.clear();
}

// Both variables get the same address, so requests to either end up in one log. Values already set
// are replaced.
void FakeMdbList::use_in_environment() const {
    setenv("VANTREL_ENDPOINT_MDBLIST", base().c_str(), 1);
    setenv("VANTREL_ENDPOINT_MDBLIST_SITE", base().c_str(), 1);
}

} // namespace vt::test
