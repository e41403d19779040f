// A fake MDBList API on 127.0.0.1, answering as the service documents: "/user" gives the
// account for a key it knows and 401 with MDBList's error object for any other (or a status a
// test forces), "/imdb/movie/<id>" and "/imdb/show/<id>" give the title with its "ratings"
// array ({source, value, score, votes, url}). Every request is logged with its query as sent
// (the key form-encoded), so a test can look for the key elsewhere.
#pragma once

#include "support/fake_web.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class FakeMdbList {
  public:
    struct Seen {
        std::string path;
        std::string query; // as sent: "apikey=<form-encoded key>"
    };
    struct Rating {
        std::string source;
        std::string value; // JSON text: 7.5, "7", null…
        std::optional<std::string> url = std::nullopt;
    };

    FakeMdbList(); // started
    // A key "/user" and the title paths accept.
    void accept(const std::string& key);
    // Every "/user" answers status from now on (its account for 2xx, the error object else).
    void force_user_status(int status);
    // The title "/imdb/<media>/<id>" ("movie" or "show") with these ratings.
    void title(const std::string& media, const std::string& id, std::vector<Rating> ratings);
    // Every title not set answers with these ratings (none: 404 with the error object).
    void any_title(std::optional<std::vector<Rating>> ratings);
    // The seven sources the title page shows, with plausible values.
    static std::vector<Rating> seven_sources();

    std::string base() const { return server_.base(); }
    std::vector<Seen> seen() const;
    std::size_t count(const std::string& path) const;
    void clear_log();
    // Points VANTREL_ENDPOINT_MDBLIST here and VANTREL_ENDPOINT_MDBLIST_SITE at this root.
    void use_in_environment() const;

  private:
    FakeServer server_;
    mutable std::mutex lock_;
    std::vector<std::string> keys_;             // guarded by lock_
    std::optional<int> user_status_;            // guarded by lock_
    std::map<std::string, std::string> titles_; // body by path; guarded by lock_
    std::optional<std::vector<Rating>> any_;    // guarded by lock_
    std::vector<Seen> seen_;                    // guarded by lock_
};

} // namespace vt::test
