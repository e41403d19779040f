/*
 * Works out which torrents the connected services already hold and writes the result on the
 * streams. The hashes are gathered first, then one task per checking service runs, and all are
 * joined before any stream is marked. Hashes are lower-cased on both sides, since they are
 * compared as plain strings.
 */
#include "debrid/marks.h"

#include "runtime/text.h"

#include <algorithm>

namespace vt::debrid {
namespace {

using Held = std::optional<std::set<std::string>>;

// Both the gathering of hashes and the marking use this test, so each marked stream had its hash
// asked about.
bool torrent_only(const addons::Stream& s) {
    return (!s.url || text::is_blank(*s.url)) && s.infoHash && !text::is_blank(*s.infoHash);
}

// Services may spell hashes in capitals; compare lower-cased on both sides (hexadecimal or
// base32: ASCII case is all there is to fold).
Held lowered(Held held) {
    if (!held) return held;
    std::set<std::string> out;
    for (const auto& h : *held)
        out.insert(text::ascii_lower(h));
    return out;
}

// The parameters are taken by value, so the coroutine owns them while it is suspended.
awaitable<Held> ask(std::shared_ptr<CacheChecks> checks, Provider provider,
                    std::vector<std::string> hashes, async::CancelToken token) {
    auto held = co_await checks->check_cached(provider, std::move(hashes), token);
    co_return lowered(std::move(held));
}

// held[i] must be the answer of checkers[i]; the order of checkers decides which service is named.
// An empty answer means that the service failed to tell, not that it holds nothing.
media::DebridMark mark_for(const std::string& hash, const std::vector<Provider>& checkers,
                           const std::vector<Held>& held, bool some_unasked) {
    for (std::size_t i = 0; i < checkers.size(); ++i)
        if (held[i] && held[i]->contains(hash)) {
            const auto& service = info(checkers[i]);
            return {true, std::string(service.display_name), std::string(service.short_name)};
        }
    const bool all_answered =
        std::all_of(held.begin(), held.end(), [](const Held& h) { return h.has_value(); });
    // "Not cached" needs full knowledge. With two services connected and only one able to check,
    // its "no" leaves the mark unknown. With no checker at all, all_answered is true for the empty
    // list, and some_unasked keeps the mark unknown.
    if (!some_unasked && all_answered) return {false, std::nullopt, std::nullopt};
    return {std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

std::vector<Provider> cache_checking_services(const std::vector<Provider>& services) {
    std::vector<Provider> out;
    std::copy_if(services.begin(), services.end(), std::back_inserter(out),
                 [](Provider p) { return info(p).checks_cache; });
    return out;
}

awaitable<std::vector<addons::Stream>> mark_streams(std::shared_ptr<CacheChecks> checks,
                                                    std::vector<addons::Stream> streams,
                                                    async::CancelToken token) {
    const auto services = checks->connected_services();
    if (services.empty()) co_return streams;
    std::vector<std::string> hashes;
    for (const auto& s : streams) {
        if (!torrent_only(s)) continue;
        auto h = text::ascii_lower(*s.infoHash);
        if (std::find(hashes.begin(), hashes.end(), h) == hashes.end()) hashes.push_back(h);
    }
    if (hashes.empty()) co_return streams;
    const auto checkers = cache_checking_services(services);
    const bool some_unasked = checkers.size() < services.size();

    std::vector<async::TaskHandle<Held>> asked;
    for (Provider p : checkers)
        asked.push_back(async::spawn([checks, p, hashes, token](async::CancelToken) {
            return ask(checks, p, hashes, token);
        }));
    std::vector<Held> held;
    // Joined in the order they were started, which keeps held in step with checkers. A task that
    // failed counts as no answer, so one failing service can't spoil the others' results.
    for (const auto& task : asked) {
        auto result = co_await task.join();
        held.push_back(result ? std::move(*result) : Held{});
    }
    for (auto& s : streams)
        if (torrent_only(s))
            s.debrid = mark_for(text::ascii_lower(*s.infoHash), checkers, held, some_unasked);
    co_return streams;
}

} // namespace vt::debrid
