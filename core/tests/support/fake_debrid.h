// A fake debrid service: a FakeServer that answers each "METHOD /path" from a script (a list of
// answers given in turn, the last one repeated) and logs every request. The scripts of the five
// services answer what their documented APIs answer to a good sign-in; tests replace single
// routes to play pending, expired and refused sequences.
#pragma once

#include "support/fake_web.h"
#include "support/scripted.h"
#include "support/turns.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

struct Logged {
    std::string method;
    std::string path;
    std::map<std::string, std::string> params; // query and form fields (the last of a name)
    std::string body;
    std::string authorization;
    // Every query, form and multipart field, repeated names included.
    std::vector<std::pair<std::string, std::string>> fields = {};
};

class FakeDebrid {
  public:
    FakeDebrid();
    // The answers of "METHOD /path" from now on; unscripted routes answer 404.
    void script(const std::string& route, std::vector<Scripted> answers);
    // The answers of route (decided and logged already) wait for a turn of turns before they go;
    // none: they go at once. clear_holds lets every route answer at once again.
    void hold(const std::string& route, std::shared_ptr<Turns> turns);
    void clear_holds();
    std::vector<Logged> log() const;
    // How many requests went to route.
    std::size_t count(const std::string& route) const;
    void clear_log();
    std::string base() const { return server_.base(); }

  private:
    void answer(const httplib::Request& req, httplib::Response& res);

    FakeServer server_;
    mutable std::mutex m_;
    std::map<std::string, std::vector<Scripted>> scripts_; // guarded by m_
    std::map<std::string, std::size_t> served_;            // guarded by m_
    std::vector<Logged> log_;                              // guarded by m_
    std::map<std::string, std::shared_ptr<Turns>> holds_;  // guarded by m_
};

// The documented answers of a successful sign-in and account check at each service, and of a
// torrent the service holds ready: its add, file list, link and clean-up requests, the cache
// checks (nothing held) and the cloud listings.
void script_realdebrid(FakeDebrid& fake);
void script_alldebrid(FakeDebrid& fake);
void script_torbox(FakeDebrid& fake);
void script_premiumize(FakeDebrid& fake);
void script_debridlink(FakeDebrid& fake);

} // namespace vt::test
