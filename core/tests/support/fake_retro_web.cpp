/*
 * Imitates two web services from data a test sets: GitHub's recursive tree listing for thumbnail
 * repositories, and an encyclopedia's query API for article extracts. Each fake registers one GET
 * handler, starts its server, and then answers from maps filled by its setters. The handlers note
 * the request before checking it, so refused and failed requests are counted or logged too. Each
 * fake's lock is held for the whole handler and in the setters and getters, so a test may change
 * the data while the server runs.
 */
#include "support/fake_retro_web.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vt::test {
namespace {

using Ordered = nlohmann::ordered_json;

const std::string kJson(kUncompressedJson);

// A made-up 40-digit object name for a path.
std::string sha_of(const std::string& text) {
    // Each step scrambles h and takes its top four bits as one hex digit, since the low bits of
    // such a sequence repeat after a few steps. The same path gives the same name throughout a
    // run, but std::hash promises nothing across runs or libraries, so tests shouldn't spell these
    // names out.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string sha(40, '0');
    std::size_t h = std::hash<std::string>{}(text);
    for (std::size_t i = 0; i < sha.size();
         ++i, h = h * 6364136223846793005u + 1442695040888963407u)
        sha[i] = kHex[(h >> 60) & 15];
    return sha;
}

// Only 403 and 404 have their own text; other statuses, the 415 of a malformed request included,
// share the last one.
std::string error_body(int status) {
    const char* message = status == 403   ? "API rate limit exceeded for 127.0.0.1."
                          : status == 404 ? "Not Found"
                                          : "Server Error";
    return Ordered{{"message", message},
                   {"documentation_url", "https://docs.github.com/rest/git/trees#get-a-tree"}}
        .dump();
}

// The index is the search rank and is present only for search results; a lookup by title passes
// nullopt and the field is left out.
Ordered page_object(int id, const FakeEncyclopedia::Page& page, std::optional<int> index) {
    Ordered p{{"pageid", id}, {"ns", 0}, {"title", page.title}};
    if (index) p["index"] = *index;
    p["extract"] = page.extract;
    return p;
}

} // namespace

FakeThumbnailApi::FakeThumbnailApi() {
    server_.on_get(R"(/repos/libretro-thumbnails/([^/]+)/git/trees/master)",
                   [this](const WebRequest& req, WebAnswer& answer) {
                       static const std::string kPrefix = "/repos/libretro-thumbnails/";
                       // For "/repos/libretro-thumbnails/A/git/trees/master" the rest is
                       // "A/git/trees/master", and cutting at the first slash gives "A".
                       const std::string rest = req.path.substr(kPrefix.size());
                       const std::string repository = rest.substr(0, rest.find('/'));
                       std::lock_guard guard(lock_);
                       ++requests_[repository];
                       accept_ = req.header("Accept");
                       // A request without the right Accept header or without recursive=1 is
                       // refused even for a known repository, so a client that asks wrongly can't
                       // pass a test by luck.
                       if (accept_ != "application/vnd.github+json" ||
                           req.param("recursive") != "1") {
                           answer.status = 415;
                           answer.set(error_body(415), kJson);
                           return;
                       }
                       // Looked up before the repositories, so a forced failure wins over a
                       // listing that is set, and works for a repository that has none.
                       if (auto f = failures_.find(repository); f != failures_.end()) {
                           answer.status = f->second;
                           answer.set(error_body(f->second), kJson);
                           return;
                       }
                       const auto found = repositories_.find(repository);
                       if (found == repositories_.end()) {
                           answer.status = 404;
                           answer.set(error_body(404), kJson);
                           return;
                       }
                       answer.set(listing(found->second), kJson);
                   });
    server_.start();
}

std::string FakeThumbnailApi::listing(const std::vector<std::string>& paths) {
    Ordered tree = Ordered::array();
    for (const auto& path : paths) {
        // A trailing slash in the test's list marks a folder: "Named_Boxarts/" becomes the path
        // "Named_Boxarts" with type "tree" and no size. Folders get an entry only if the list
        // names them; they aren't derived from the file paths.
        const bool folder = path.ends_with('/');
        const std::string p = folder ? path.substr(0, path.size() - 1) : path;
        Ordered entry{{"path", p},
                      {"mode", folder ? "040000" : "100644"},
                      {"type", folder ? "tree" : "blob"},
                      {"sha", sha_of(p)}};
        // The size is invented but steady: a 7-character path such as "a/b.png" gives 1007.
        if (!folder) entry["size"] = 1000 + p.size();
        entry["url"] = "https://api.github.com/repos/libretro-thumbnails/x/git/blobs/" + sha_of(p);
        tree.push_back(std::move(entry));
    }
    return Ordered{{"sha", sha_of("master")},
                   {"url", "https://api.github.com/repos/libretro-thumbnails/x/git/trees/master"},
                   {"tree", std::move(tree)},
                   {"truncated", false}}
        .dump();
}

// Replaces the earlier listing and also lifts a forced failure, so a test can let a repository
// recover by setting it again.
void FakeThumbnailApi::set_repository(const std::string& repository,
                                      std::vector<std::string> paths) {
    std::lock_guard guard(lock_);
    repositories_[repository] = std::move(paths);
    failures_.erase(repository);
}

// The listing is kept underneath, but there is no call that lifts only the failure; set_repository
// does that.
void FakeThumbnailApi::fail_repository(const std::string& repository, int status) {
    std::lock_guard guard(lock_);
    failures_[repository] = status;
}

// Zero for a repository that was not asked for; find is used so that asking adds no entry to the
// map.
int FakeThumbnailApi::requests(const std::string& repository) const {
    std::lock_guard guard(lock_);
    const auto found = requests_.find(repository);
    return found == requests_.end() ? 0 : found->second;
}

int FakeThumbnailApi::requests() const {
    std::lock_guard guard(lock_);
    int total = 0;
    for (const auto& [r, n] : requests_)
        total += n;
    return total;
}

std::string FakeThumbnailApi::last_accept() const {
    std::lock_guard guard(lock_);
    return accept_;
}

FakeEncyclopedia::FakeEncyclopedia() {
    server_.on_get("/w/api.php", [this](const WebRequest& req, WebAnswer& answer) {
        std::lock_guard guard(lock_);
        // One path serves both kinds of query: a search logs its search text, anything else its
        // title, both into the same list in order of arrival.
        const bool search = req.param("generator") == "search";
        queries_.push_back(search ? req.param("gsrsearch") : req.param("titles"));
        if (failure_) {
            answer.status = *failure_;
            // A failure has an HTML body, not JSON, so the client has to cope with a reply it
            // can't parse as well as with the status.
            answer.set("<html><body>Service unavailable</body></html>", "text/html");
            return;
        }
        // The parameters must match exactly; four sentences asked for as anything but "4" gets the
        // error object, with the answer's status left as it was.
        const bool plain = req.param("action") == "query" && req.param("format") == "json" &&
                           req.param("prop") == "extracts" && req.param("exintro") == "1" &&
                           req.param("explaintext") == "1" && req.param("exsentences") == "4" &&
                           req.param("redirects") == "1";
        if (!plain) {
            answer.set(
                Ordered{{"error", {{"code", "badquery"}, {"info", "Unexpected query."}}}}.dump(),
                kJson);
            return;
        }
        Ordered pages = Ordered::object();
        if (search) {
            const auto found = searches_.find(req.param("gsrsearch"));
            // An unknown search text, or a limit other than 3, gives a reply without any "query"
            // member, which differs from one with an empty page list.
            if (found == searches_.end() || req.param("gsrlimit") != "3") {
                answer.set(Ordered{{"batchcomplete", ""}}.dump(), kJson);
                return;
            }
            const auto& ranked = found->second;
            // Pages go in worst rank first, and ordered_json keeps that order. Three results
            // appear as 1002, 1001, 1000 with index 3, 2, 1, so a client that takes the first page
            // instead of sorting by index picks the wrong one.
            for (std::size_t i = ranked.size(); i-- > 0;)
                pages[std::to_string(1000 + i)] = page_object(int(1000 + i), ranked[i], int(i + 1));
        } else {
            const std::string title = req.param("titles");
            const auto found = articles_.find(title);
            // An unknown title still yields a page, under the key "-1" with a "missing" member, so
            // a client must look for that and not just for an empty list.
            if (found == articles_.end())
                pages["-1"] = Ordered{{"ns", 0}, {"title", title}, {"missing", ""}};
            else
                pages[std::to_string(500 + articles_.size())] =
                    page_object(int(500 + articles_.size()), found->second, std::nullopt);
        }
        answer.set(Ordered{{"batchcomplete", ""}, {"query", {{"pages", std::move(pages)}}}}.dump(),
                   kJson);
    });
    server_.start();
}

// Found only by this exact title; adding the same title again replaces the page. Articles and
// searches are separate, so an article added here doesn't turn up in a search.
void FakeEncyclopedia::add_article(const Page& page) {
    std::lock_guard guard(lock_);
    articles_[page.title] = page;
}

// The order of the list is the rank, best first. An empty list is still a known search and answers
// with an empty "pages" object.
void FakeEncyclopedia::add_search(const std::string& text, std::vector<Page> ranked) {
    std::lock_guard guard(lock_);
    searches_[text] = std::move(ranked);
}

// Applies to searches and title lookups alike until it is called again; nullopt brings the normal
// answers back.
void FakeEncyclopedia::fail_with(std::optional<int> status) {
    std::lock_guard guard(lock_);
    failure_ = status;
}

std::vector<std::string> FakeEncyclopedia::queries() const {
    std::lock_guard guard(lock_);
    return queries_;
}

} // namespace vt::test
