// A fake of Google's Gemini API on 127.0.0.1, answering in the service's documented shapes:
// GET "/v1beta/models/<model>" gives the model object, POST "/v1beta/models/<model>:generate
// Content" a candidate whose parts a test sets, and failures come as the service's error object
// ({"error": {code, message, status, details}}). A key it doesn't know gets 400 with the reason
// "API_KEY_INVALID", a missing key 403, as the service answers them. Every request is logged
// with its method, path, query and headers; a generateContent body has its key order checked
// and its Base64 audio decoded, so a test compares what went out with the chunk.
#pragma once

#include "support/fake_web.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class FakeGemini {
  public:
    struct Seen {
        std::string method;
        std::string path;
        std::string query; // as sent, "" for none
        std::multimap<std::string, std::string> headers;
        std::string body;
        // generateContent only: what is wrong with the body ("" when nothing), and its audio.
        std::string problem;
        std::string audio;
        std::string header(const std::string& name) const; // case-blind, "" when absent
    };

    FakeGemini(); // started
    ~FakeGemini();
    FakeGemini(const FakeGemini&) = delete;
    FakeGemini& operator=(const FakeGemini&) = delete;

    // A key both routes accept.
    void accept(const std::string& key);
    // Every request answers this status from now on: its normal answer for 2xx, else the
    // service's error object for it, with the "API_KEY_INVALID" reason when asked. None: back
    // to the normal rules.
    void force_status(std::optional<int> status, bool key_invalid_reason = false);
    // The "parts" array (JSON text) of the candidate generateContent answers with.
    void answer_parts(std::string parts);
    // generateContent's whole 2xx body as it stands (blank, not JSON, no candidates); none: the
    // candidate with its parts.
    void answer_body(std::optional<std::string> body);
    // generateContent waits this long before it answers (zero: not at all). A waiting answer
    // ends when the fake is destroyed.
    void delay(std::chrono::milliseconds wait);

    std::string base() const { return server_.base(); }
    std::vector<Seen> seen() const;
    void clear_log();
    // GEMINI and AI_STUDIO, for keep_web_local.
    std::map<std::string, std::string> endpoints() const;
    void use_in_environment() const;

    // The body's text of a normal generateContent answer with these parts.
    static std::string candidate_answer(const std::string& parts);

  private:
    void handle(const std::string& method, const std::string& path, const std::string& query,
                const std::multimap<std::string, std::string>& headers, const std::string& body,
                int& status, std::string& answer);

    FakeServer server_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool closing_ = false;               // guarded by lock_
    std::vector<std::string> keys_;      // guarded by lock_
    std::optional<int> status_;          // guarded by lock_
    bool key_invalid_reason_ = false;    // guarded by lock_
    std::string parts_;                  // guarded by lock_
    std::optional<std::string> body_;    // guarded by lock_
    std::chrono::milliseconds delay_{0}; // guarded by lock_
    std::vector<Seen> seen_;             // guarded by lock_
};

} // namespace vt::test
