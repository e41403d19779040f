/*
 * Finds out which torrents TorBox or Premiumize holds ready, taking fresh answers from the
 * availability cache and asking about the rest in batches. Each answered batch is recorded before
 * the next is sent, so a later failure ends the call without a result but keeps what was learned.
 * An empty optional means the answer is unknown, an empty set that none of the torrents is held.
 */
#include "debrid/cache_check.h"

#include "debrid/sign_in.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::debrid {
namespace {

using Found = std::optional<std::set<std::string>>;

bool success(const http::HttpReply& r) {
    return r.status >= 200 && r.status <= 299 && r.json && r.json->is_object();
}

http::Request torbox_request(const DebridResolver& c, const std::string& token,
                             const std::vector<std::string>& batch) {
    auto r = c.client().post(api_address(Provider::TorBox) + "/v1/api/torrents/checkcached");
    r.query("format", "object").query("list_files", "false");
    r.header("Authorization", "Bearer " + token);
    r.with_json(Json{{"hashes", batch}});
    return r;
}

http::Request premiumize_request(const DebridResolver& c, const std::string& token,
                                 const std::vector<std::string>& batch) {
    // One "items[]" field per hash, in batch order; premiumize_found relies on that order to match
    // flags to hashes.
    Headers fields;
    for (const auto& hash : batch)
        fields.emplace_back("items[]", hash);
    return http::form_post(c.client(),
                           api_address(Provider::Premiumize) +
                               "/api/cache/check?apikey=" + http::form_encode(token),
                           fields, std::nullopt);
}

// TorBox names the held torrents as the keys of "data"; asked about one hash, any key means it.
Found torbox_found(const http::HttpReply& r, const std::vector<std::string>& batch) {
    // Only a "success" that reads as false rejects the reply here.
    if (!success(r) || lenient::value_bool(*r.json, "success") == false) return std::nullopt;
    std::set<std::string> found;
    const Json* data = lenient::member(*r.json, "data");
    // No entries is a real answer, so this returns an empty set and not nullopt, and the batch is
    // recorded as not held.
    if (!data || !data->is_object() || data->empty()) return found;
    std::set<std::string> keys;
    for (const auto& [key, value] : data->items())
        keys.insert(vt::text::ascii_lower(key));
    // Returns the hash as it was asked, not the key in the reply, so the caller's record finds it
    // in the batch.
    if (batch.size() == 1) return std::set<std::string>{batch.front()};
    // The keys were lowered but the hashes are not, so a hash must be in lower case to match.
    for (const auto& hash : batch)
        if (keys.contains(hash)) found.insert(hash);
    return found;
}

// Premiumize answers one flag per asked hash, in order.
Found premiumize_found(const http::HttpReply& r, const std::vector<std::string>& batch) {
    if (!success(r) || lenient::value_text(*r.json, "status") != "success") return std::nullopt;
    const Json* response = lenient::member(*r.json, "response");
    if (!response || !response->is_array()) return std::nullopt;
    std::set<std::string> found;
    // Stops at the shorter list. For hashes a, b, c and the response [true, false], found is {a},
    // and c is then recorded as not held, just like b.
    for (std::size_t i = 0; i < batch.size() && i < response->size(); ++i)
        if (lenient::value_bool((*response)[i]) == true) found.insert(batch[i]);
    return found;
}

// Takes its arguments by value so that they outlive the wait for the reply. Any provider but
// TorBox is asked as Premiumize, so the caller must let only these two through.
awaitable<Found> ask_batch(std::shared_ptr<DebridResolver> c, Provider provider, std::string token,
                           std::vector<std::string> batch, async::CancelToken cancel) {
    auto request = provider == Provider::TorBox ? torbox_request(*c, token, batch)
                                                : premiumize_request(*c, token, batch);
    request.cancel_with(cancel);
    auto reply = co_await http::send(std::move(request));
    if (!reply) co_return std::nullopt;
    co_return provider == Provider::TorBox ? torbox_found(*reply, batch)
                                           : premiumize_found(*reply, batch);
}

} // namespace

awaitable<std::optional<std::set<std::string>>> check_cache(std::shared_ptr<DebridResolver> context,
                                                            Provider provider,
                                                            std::vector<std::string> hashes,
                                                            async::CancelToken token) {
    // One now for every freshness test of the call and every entry it writes.
    const std::int64_t now = context->now();
    const auto known = context->availability().fresh(provider, hashes, now);
    std::vector<std::string> ask;
    for (const auto& hash : hashes)
        if (!known.contains(hash)) ask.push_back(hash);

    // Fetched even when the cache answers everything, so without a usable token the call gives no
    // result at all.
    auto key = co_await fresh_token(context->service(), provider, token);
    if (!key) co_return std::nullopt;

    std::set<std::string> result;
    // With a batch size of 100, for instance, 250 hashes would go out as 0 to 99, 100 to 199 and
    // 200 to 249; with nothing to ask the loop is skipped.
    for (std::size_t at = 0; at < ask.size(); at += cache_check_batch) {
        // Other services have no check here, so for them any hash left to ask makes the whole
        // answer unknown.
        if (provider != Provider::TorBox && provider != Provider::Premiumize)
            co_return std::nullopt;
        const auto end = std::min(ask.size(), at + cache_check_batch);
        std::vector<std::string> batch(ask.begin() + static_cast<std::ptrdiff_t>(at),
                                       ask.begin() + static_cast<std::ptrdiff_t>(end));
        auto found = co_await ask_batch(context, provider, *key, batch, token);
        if (!found) co_return std::nullopt;
        // Must come before the merge, which moves the hashes out of found; recorded afterwards,
        // held torrents would be stored as not held.
        context->availability().record(provider, batch, *found, now);
        result.merge(*found);
    }
    // Adds the held ones among the fresh answers; fresh negative ones are left out, like hashes a
    // batch didn't find.
    for (const auto& [hash, cached] : known)
        if (cached) result.insert(hash);
    co_return result;
}

} // namespace vt::debrid
