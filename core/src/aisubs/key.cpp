/*
 * Builds requests to the Gemini model address, and reads, checks and saves the key they carry.
 * set_key runs the steps in order: trim, remove if empty, fits_header, a GET from keyed_request,
 * the status check, and only then save_key. stored_key later reads the same preference.
 */
#include "aisubs/key.h"

#include "http/endpoints.h"
#include "runtime/text.h"
#include "store/prefs_store.h"

namespace vt::aisubs {

std::string model_url(std::string_view suffix) {
    return endpoints::address(endpoints::Service::Gemini) + "/v1beta/models/" + std::string(model) +
           std::string(suffix);
}

http::Request keyed_request(const http::Client& client, std::string method, std::string url,
                            std::string key) {
    http::Request request = client.request(std::move(method), std::move(url));
    request.header(std::string(key_header), std::move(key));
    return request;
}

std::string rejected_key_text() {
    return "Google didn't accept that key. Make one at " +
           endpoints::host_of(endpoints::address(endpoints::Service::AiStudio)) +
           " \u203A Get API key.";
}

bool fits_header(std::string_view key) {
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fail
    // the 0x20 test.
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::optional<std::string> stored_key(store::PrefsStore& prefs) {
    return prefs.read([](const store::PrefsData& d) -> std::optional<std::string> {
        if (!d.gemini_key || text::is_blank(*d.gemini_key)) return std::nullopt;
        return d.gemini_key;
    });
}

void save_key(store::PrefsStore& prefs, const std::string& key) {
    store::update_prefs(prefs, [&key](store::PrefsData& d) {
        d.gemini_key = key.empty() ? std::nullopt : std::optional(key);
    });
}

awaitable<tl::expected<void, std::string>> set_key(Services s, std::string key) {
    // Trimming comes first so that a key of blanks alone takes the removal path below.
    key = std::string(text::trim(key));
    if (key.empty()) {
        save_key(*s.prefs, key);
        co_return tl::expected<void, std::string>{};
    }
    // Google would refuse it too; sent as it is, it would add headers of its own choosing.
    if (!fits_header(key)) co_return tl::unexpected(rejected_key_text());
    // The key goes in as a copy because save_key still needs it after the answer.
    auto check = co_await http::send(keyed_request(s.client, "GET", model_url(), key));
    if (!check) co_return tl::unexpected(check.error().what());
    const auto status = check->status;
    // Any other status, 429 or 500 for example, says nothing against the key, so it is stored.
    if (status == 400 || status == 401 || status == 403)
        co_return tl::unexpected(rejected_key_text());
    save_key(*s.prefs, key);
    co_return tl::expected<void, std::string>{};
}

} // namespace vt::aisubs
