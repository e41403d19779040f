// The user's Gemini key: checked with the service when it is set, kept in the preference
// "gemini_key" and nowhere else. It leaves the core only in the "x-goog-api-key" header of
// requests to the Gemini API; the interface sees at most its last four characters.
#pragma once

#include "aisubs/services.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt::aisubs {

// The model the key is checked against and the chunks are sent to.
inline constexpr std::string_view model = "gemini-3.5-flash-lite";
inline constexpr std::string_view key_header = "x-goog-api-key";

// "https://…/v1beta/models/<model>" on the Gemini base address; suffix follows the model name.
std::string model_url(std::string_view suffix = {});

// A request to the Gemini API under key, in its header. The client follows no redirect for a
// request with this header (it would go along to whichever host the redirect names).
http::Request keyed_request(const http::Client& client, std::string method, std::string url,
                            std::string key);

// "Google didn't accept that key. Make one at <AI Studio host> › Get API key."
std::string rejected_key_text();

// True when a key can go into a header as it is: no control character. The client refuses a
// line break in a header (it would start a header of its own); a key with one is no key.
bool fits_header(std::string_view key);

// "gemini_key" as stored, when it is not blank after trimming.
std::optional<std::string> stored_key(store::PrefsStore& prefs);

// Sets "gemini_key" to key, or removes it when key is empty, and saves the preferences.
void save_key(store::PrefsStore& prefs, const std::string& key);

// "aisubs.setKey": a blank key is removed without a request; any other is checked with one GET
// of the model and stored unless the service refuses it (400, 401, 403). A transport failure
// stores nothing and gives the client's text.
awaitable<tl::expected<void, std::string>> set_key(Services services, std::string key);

} // namespace vt::aisubs
