// A fake plenwick account API on 127.0.0.1: one address, "/account/api.php", with the route in
// "?route=". It answers as the service does:
//   "/devices/start"  a device code (deviceCode, userCode, url, expiresIn, interval);
//   "/devices/poll"   from a script (pending, a 503, an error, a token at any depth…), the
//                     last answer repeated; by default the session of "TOKEN-1" at once;
//   "/auth/me"        {"user":{"name","email"}} for a token it accepts, 401 otherwise;
//   "/sync"           GET and POST {"changes":[…]} over its own record set: a change is kept
//                     when the account has no record of its key or an older one, and every
//                     answer gives {"records":[…]} with each record kept since that token's
//                     previous answer (all of them the first time); 401 for a token it doesn't
//                     accept, and for every token in the refusing mode;
//   "/auth/logout"    {} and the token is no longer accepted.
// A script set for a route answers in place of all of that. Every request is logged with its
// route and its Authorization header.
#pragma once

#include "support/fake_web.h"
#include "support/scripted.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class FakeAccount {
  public:
    struct Seen {
        std::string method;
        std::string route;
        std::string body;
        std::string authorization; // the header as sent, "" without one
    };
    struct User {
        std::string name;
        std::string email;
    };

    FakeAccount(); // started; accepts "TOKEN-1" as Ada <ada@example.org>
    ~FakeAccount();

    // The base address for VANTREL_ENDPOINT_PLENWICK_ACCOUNT, and the API's own address.
    std::string base() const { return server_.base(); }
    std::string api() const { return base() + "/account/api.php"; }
    void use_in_environment() const;

    // As new: no scripts, delays, records or log, only "TOKEN-1" accepted (a stopped fake takes
    // a while to let its connections go, so a test file shares one and resets it per test).
    void reset();

    // The answers of route from now on, each in turn and the last one repeated; an empty list
    // gives the route its own behaviour back.
    void script(const std::string& route, std::vector<Scripted> answers);
    // Answers of route wait while held (the session is judged once they go on).
    void hold(const std::string& route);
    void release(const std::string& route);

    // A token "/auth/me" and "/sync" accept, and its user.
    void accept(const std::string& token, User user);
    // While on, "/sync" answers 401 to every token.
    void refuse_sync(bool on);

    // A record of the account as its own store holds it.
    void put_record(const std::string& key, std::optional<std::string> value_json,
                    std::int64_t modified, bool deleted = false);
    // The account's records by key, each as {key, value?, modified, deleted}.
    std::map<std::string, std::string> records() const;

    // The bodies of the "/sync" answers made from the account's records since the log was
    // cleared, in order.
    std::vector<std::string> sync_answers() const;

    std::vector<Seen> log() const;
    std::size_t count(const std::string& route) const;
    // How many requests of route have had their answer made.
    std::size_t answered(const std::string& route) const;
    void clear_log();

    // Poll answers.
    static Scripted pending();                           // {"pending":true}
    static Scripted pending_text();                      // {"pending":"true"}
    static Scripted unavailable();                       // 503
    static Scripted refused(const std::string& message); // {"error": message}
    static Scripted granted(const std::string& token);   // {"token": token}

  private:
    struct Impl;
    void answer(const httplib::Request& req, httplib::Response& res);

    FakeServer server_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vt::test
