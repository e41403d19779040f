// Fakes of the Trakt and SIMKL APIs on 127.0.0.1, answering as the services document.
//
// FakeTrakt:
//   POST "/oauth/device/code"   {device_code, user_code, verification_url, expires_in, interval}
//                               for the client id; keeps the PKCE challenge it was given;
//   POST "/oauth/device/token"  from the poll script (400 pending by default, or 429, 404, 409,
//                               410, 418 and 200), a 200 only for a verifier whose S256 matches
//                               the challenge (a wrong one gets 400 invalid_grant); a 200 issues
//                               {access_token, token_type, expires_in, refresh_token, scope,
//                               created_at};
//   POST "/oauth/token"         a refresh token it issued and has not spent: a new pair (the old
//                               refresh token spent); anything else 401 {"error":"invalid_grant"};
//   POST "/oauth/revoke"        200 and the access token no longer accepted;
//   GET  "/users/settings"      {"user":{"username":…}} for an accepted bearer with the Trakt
//                               headers, 401 otherwise;
//   any other path              the canned answer for it (404 without one).
// FakeSimkl:
//   GET  "/oauth/pin"           {result "OK", device_code, user_code, verification_url,
//                               expires_in, interval} for ?client_id;
//   GET  "/oauth/pin/<code>"    from the poll script: "Authorization pending" until granted;
//   POST "/users/settings"      {"user":{"name":…},"account":{…}} for an accepted bearer and the
//                               client id's "simkl-api-key", 401 otherwise;
//   any other path              the canned answer for it.
// A script set for a route answers in its place, each answer in turn and the last repeated (a
// scripted Trakt code answer still keeps the challenge, and a scripted grant is checked as above).
// Every request is logged with its method, path, query, body and headers.
#pragma once

#include "support/fake_web.h"
#include "support/scripted.h"
#include "support/turns.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

class FakeService {
  public:
    struct Seen {
        std::string method;
        std::string path;   // without the query
        std::string target; // with it
        std::string body;
        std::multimap<std::string, std::string> headers;
        std::string header(const std::string& name) const; // case-blind, "" when absent
    };

    explicit FakeService(int threads);
    virtual ~FakeService();
    std::string base() const { return server_.base(); }

    // The answers of route (a path) from now on; an empty list gives it its own behaviour back.
    void script(const std::string& route, std::vector<Scripted> answers);
    // A path's answer when no script and no behaviour of its own answers it.
    void canned(const std::string& path, Scripted answer);
    // Every answer waits this long first.
    void delay(std::chrono::milliseconds d) { delay_ms_ = int(d.count()); }
    // The answers to path (decided and logged already) wait for a turn of turns before they go;
    // none: they go at once.
    void hold(const std::string& path, std::shared_ptr<Turns> turns);
    // Header lines every answer to path carries besides its own; none: no more.
    void answer_headers(const std::string& path,
                        std::vector<std::pair<std::string, std::string>> lines);
    // No scripts, canned answers, delay, holds or log (the tokens issued stay: each is new
    // anyway). A stopped fake takes a while to let its connections go, so tests share one.
    void reset();

    std::vector<Seen> log() const;
    std::size_t count(const std::string& path) const;
    void clear_log();

  protected:
    // The service's own behaviour for a request no script answers; false: not its route.
    virtual bool behave(const Seen& seen, Scripted& answer) = 0;
    // A scripted answer about to go out, under m_ (a grant issues its tokens here).
    virtual void finish(const Seen& seen, Scripted& answer) {}
    void start();

    mutable std::mutex m_;

  private:
    void handle(const Seen& seen, int& status, std::string& body);
    FakeServer server_;
    std::map<std::string, std::vector<Scripted>> scripts_; // guarded by m_
    std::map<std::string, Scripted> canned_;               // guarded by m_
    std::vector<Seen> log_;                                // guarded by m_
    std::map<std::string, std::shared_ptr<Turns>> holds_;  // guarded by m_
    std::map<std::string, std::vector<std::pair<std::string, std::string>>>
        answer_headers_; // guarded by m_
    std::atomic<int> delay_ms_{0};
};

class FakeTrakt : public FakeService {
  public:
    static constexpr const char* kClientId = "trakt-test-client-id-0123456789abcdefghijkl";
    // Started; the user "ada". `threads` answer at once, each holding a kept-alive connection
    // until it idles for a second.
    explicit FakeTrakt(int threads = 96);

    // Tokens issued so far: the access tokens accepted now and the refresh tokens unspent.
    bool accepts(const std::string& access) const;
    std::string last_access() const;
    std::string last_refresh() const;
    // Issues a pair as a sign-in would, for tests that store an account themselves.
    std::pair<std::string, std::string> issue();
    // What the token answers give as "expires_in" (Trakt's 3 months by default).
    void token_life(long long seconds) { token_life_ = seconds; }
    // How many poll answers were refused for a verifier that didn't match the challenge.
    int pkce_mismatches() const { return pkce_mismatches_; }

    // Poll and token answers.
    static Scripted pending();     // 400
    static Scripted slow_down();   // 429
    static Scripted status(int s); // 404, 409, 410, 418, 201 …
    static Scripted grant();       // 200 with a new pair (the verifier checked)

  protected:
    bool behave(const Seen& seen, Scripted& answer) override;
    void finish(const Seen& seen, Scripted& answer) override;
    bool accepts_held(const std::string& access) const; // accepts(), under m_

  private:
    Scripted token_answer();                 // under m_
    std::string challenge_;                  // guarded by m_
    std::map<std::string, bool> access_;     // guarded by m_: token → accepted
    std::map<std::string, bool> refresh_;    // guarded by m_: token → unspent
    std::string last_access_, last_refresh_; // guarded by m_
    int issued_ = 0;                         // guarded by m_
    std::atomic<long long> token_life_{7'776'000};
    std::atomic<int> pkce_mismatches_{0};
};

class FakeSimkl : public FakeService {
  public:
    static constexpr const char* kClientId = "simkl-test-client-id";
    FakeSimkl(); // started; the user "Ada Lovelace"

    void accept(const std::string& token);
    bool accepts(const std::string& token) const;

    // Poll answers.
    static Scripted pending(); // {"result":"KO","message":"Authorization pending"}
    static Scripted granted(const std::string& token); // {"result":"OK","access_token":token}

  protected:
    bool behave(const Seen& seen, Scripted& answer) override;
    void finish(const Seen& seen, Scripted& answer) override;
    bool accepts_held(const std::string& token) const; // accepts(), under m_

  private:
    std::map<std::string, bool> tokens_; // guarded by m_
};

} // namespace vt::test
