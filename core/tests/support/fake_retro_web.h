// Fakes of the two web services the retro library reads names from, on 127.0.0.1:
// - the code-hosting service's git-trees API, listing libretro-thumbnails repositories in the
//   documented reply {"sha", "url", "tree": [{"path", "mode", "type", "sha", "size", "url"}],
//   "truncated"}, answering 415 (as the service does) unless "Accept" asks for its JSON;
// - the encyclopedia's MediaWiki query API (/w/api.php, action=query, prop=extracts), answering
//   title lookups and ranked searches as {"batchcomplete", "query": {"pages": {id: {"pageid",
//   "ns", "title", "index", "extract"}}}} and an unknown title as a missing page.
// Every request is counted.
#pragma once

#include "support/fake_web.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class FakeThumbnailApi {
  public:
    FakeThumbnailApi(); // started
    // The repository's files: each path becomes a blob (a folder for a path ending in "/").
    void set_repository(const std::string& repository, std::vector<std::string> paths);
    // Every listing of the repository answers this status with the service's error body.
    void fail_repository(const std::string& repository, int status);
    std::string base() const { return server_.base(); }
    int requests(const std::string& repository) const;
    int requests() const;
    // The "Accept" header of the last request.
    std::string last_accept() const;

    // The listing body for these paths, as the service writes it.
    static std::string listing(const std::vector<std::string>& paths);

  private:
    FakeServer server_;
    mutable std::mutex lock_;
    std::map<std::string, std::vector<std::string>> repositories_; // guarded by lock_
    std::map<std::string, int> failures_;                          // guarded by lock_
    std::map<std::string, int> requests_;                          // guarded by lock_
    std::string accept_;                                           // guarded by lock_
};

class FakeEncyclopedia {
  public:
    struct Page {
        std::string title;
        std::string extract;
    };
    FakeEncyclopedia(); // started
    // An article a title lookup finds (redirects aside, by its exact title).
    void add_article(const Page& page);
    // What a search for exactly this text finds, best first; the answer lists the pages in
    // reverse order, so only "index" tells the rank.
    void add_search(const std::string& text, std::vector<Page> ranked);
    // Every query answers this status instead.
    void fail_with(std::optional<int> status);
    std::string base() const { return server_.base(); }
    // The "titles" or "gsrsearch" value of every query so far, in order.
    std::vector<std::string> queries() const;

  private:
    FakeServer server_;
    mutable std::mutex lock_;
    std::map<std::string, Page> articles_;              // guarded by lock_
    std::map<std::string, std::vector<Page>> searches_; // guarded by lock_
    std::optional<int> failure_;                        // guarded by lock_
    std::vector<std::string> queries_;                  // guarded by lock_
};

} // namespace vt::test
