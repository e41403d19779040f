// A fake of the plenwick party server on 127.0.0.1: POST "/party/api.php" with a JSON object whose
// "action" is create, join, poll, state, chat or leave. Codes are six capital letters, member ids
// and host keys grow with each party, message ids grow with each message of a party, and a code
// it doesn't know fails with an "error" text that starts "No party". A joining member adds a
// notice without a sender; the host leaving ends the party ("ended": true). Every request body is
// logged as sent. A test can delay the answers of one action, one request after another, to make
// polls overlap, and can play a scripted host or guest straight on the server's state.
#pragma once

#include "support/fake_web.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

class FakeParty {
  public:
    FakeParty(); // started
    ~FakeParty();
    FakeParty(const FakeParty&) = delete;
    FakeParty& operator=(const FakeParty&) = delete;

    // "http://127.0.0.1:<port>", the PLENWICK_PARTY address.
    std::string base() const { return server_.base(); }
    void use_in_environment() const;

    // The next requests of this action each wait the next of these delays before answering.
    void delay_next(const std::string& action, std::vector<std::chrono::milliseconds> waits);

    // The scripted other side, straight on the server's state.
    // A party hosted by name; answers its code. Its host key is host_key(code).
    std::string host(const std::string& name, const nlohmann::ordered_json& video, double position,
                     bool playing);
    std::string host_key(const std::string& code) const;
    void set_state(const std::string& code, const nlohmann::ordered_json& video, double position,
                   bool playing);
    // A message from name ("" for a notice); answers its id.
    long say(const std::string& code, const std::string& from, const std::string& text);
    void add_member(const std::string& code, const std::string& name);
    void end(const std::string& code);
    // The party object a poll answers, or null for an unknown code.
    nlohmann::ordered_json party(const std::string& code) const;

    // Every request body, in the order they arrived.
    std::vector<nlohmann::ordered_json> seen() const;
    // The bodies of one action.
    std::vector<nlohmann::ordered_json> seen(const std::string& action) const;
    void clear_log();

  private:
    struct Member {
        std::string id;
        std::string name;
        bool host = false;
    };
    struct Message {
        long id = 0;
        std::string from;
        std::string text;
    };
    struct Party {
        std::string host_key;
        std::vector<Member> members;
        std::vector<Message> messages;
        nlohmann::ordered_json video;
        double position = 0;
        bool playing = false;
        bool ended = false;
    };

    void handle(const WebRequest& req, WebAnswer& answer);
    nlohmann::ordered_json answer_for(const nlohmann::ordered_json& body,
                                      int& status);                           // lock_ held
    nlohmann::ordered_json party_json(const Party& party) const;              // lock_ held
    std::string new_code();                                                   // lock_ held
    std::string new_member(Party& party, const std::string& name, bool host); // lock_ held

    FakeServer server_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool closing_ = false;                                                // guarded by lock_
    std::map<std::string, Party> parties_;                                // guarded by lock_
    std::map<std::string, std::deque<std::chrono::milliseconds>> delays_; // guarded by lock_
    std::vector<nlohmann::ordered_json> seen_;                            // guarded by lock_
    long next_ = 0;                                                       // guarded by lock_
};

} // namespace vt::test
