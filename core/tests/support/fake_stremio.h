// A fake Stremio API on 127.0.0.1, answering as the service does: every method is a POST of a
// JSON body to "/api/<method>", every answer HTTP 200 with {"result": …} or
// {"error": {"message", "code"}}:
//   login               {"type":"Login","email","password","facebook"} → {"result":{"authKey",
//                       "user":{"_id","email"}}} with a new key for the one account it knows
//                       (ada@example.org, kPassword), else an error naming the password;
//   logout              {"authKey"} → {"result":{"success":true}}, the key no longer accepted;
//   addonCollectionGet  {"authKey","update"} → {"result":{"addons":[…],"lastModified"}};
//   addonCollectionSet  {"authKey","addons"} → {"result":{"success":true}}, the collection
//                       replaced;
// a key it doesn't know gets {"error":{"message":"Session does not exist","code":1}}. It keeps
// one collection in memory, so cores that sign in to it meet there. A script set for a method
// answers in place of all of that (the error modes below); every request is logged.
#pragma once

#include "support/fake_web.h"
#include "support/scripted.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

class FakeStremio {
  public:
    struct Seen {
        std::string method; // "login", "addonCollectionGet", …
        std::string body;
    };

    static constexpr const char* kEmail = "ada@example.org";
    static constexpr const char* kPassword = "pw-Zq81-correct-horse";

    FakeStremio();
    ~FakeStremio();

    // The base address for VANTREL_ENDPOINT_STREMIO_API, and the API's own ("/api").
    std::string base() const { return server_.base(); }
    std::string api() const { return base() + "/api"; }
    void use_in_environment() const;

    // As new: no scripts, holds, sessions, add-ons or log.
    void reset();

    // The answers of method from now on, each in turn and the last one repeated; an empty list
    // gives the method its own behaviour back.
    void script(const std::string& method, std::vector<Scripted> answers);
    // Requests of method wait while held; answered() tells how many were answered.
    void hold(const std::string& method);
    void release(const std::string& method);

    // The collection as a JSON array text, and its replacement.
    std::string collection() const;
    void set_collection(const std::string& addons_json);
    // A session key the API accepts without a login.
    void accept(const std::string& key);
    bool accepts(const std::string& key) const;
    // Ends a session, as the service does by itself.
    void drop(const std::string& key);

    std::vector<Seen> log() const;
    std::vector<Seen> log(const std::string& method) const;
    std::size_t answered(const std::string& method) const;
    void clear_log();

    // A descriptor as the service keeps one: transportUrl, transportName, a manifest with id,
    // version, name, description, types, resources and catalogs, and flags.
    static std::string descriptor(const std::string& url, const std::string& name);

    // The error modes.
    static Scripted wrong_password(); // {"error":{"message":"Wrong passphrase or password"}}
    static Scripted session_gone();   // {"error":{"message":"Session does not exist"}}
    static Scripted blank();          // 200, no body
    static Scripted array();          // 200, []
    static Scripted server_error();   // 500, no body
    static Scripted without_addons(); // {"result":{"lastModified":…}}
    // A login answer with the key and the user's e-mail given as JSON texts (no e-mail when
    // empty).
    static Scripted login_as(const std::string& key_json, const std::string& email_json);

  private:
    struct Impl;
    void answer(const std::string& method, const std::string& body, WebAnswer& res);

    FakeServer server_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vt::test
