/*
 * Walks a torrent through the connected debrid services one at a time until one gives a direct
 * link. resolve_torrent normalises the info hash, builds a cache key from it and the file hints,
 * and returns a stored link before a service is asked. Otherwise it gets a token for each service
 * in turn and hands over to resolve_on, then stores the link or folds the failures into one
 * sentence. SilentServices carries the services that gave no answer from one attempt to the next,
 * under its own lock.
 */
#include "debrid/resolve.h"

#include "debrid/magnet.h"
#include "debrid/sign_in.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::debrid {
namespace {

constexpr const char* absent = "-";

template <class N> std::string number(const std::optional<N>& n) {
    return n ? "#" + std::to_string(*n) : std::string(absent);
}

std::string quoted(const std::optional<std::string>& text) {
    if (!text) return absent;
    std::string out = "\"";
    for (char c : *text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base32_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

// Regroups 5-bit characters into 4-bit hex digits, highest bits first. "MZ" is 12 and 25, or 01100
// 11001, which gives 0110 and 0110, so "66" with two bits left over. Leftover bits are dropped,
// but the 32 characters normal_info_hash passes are 160 bits, exactly 40 digits.
std::optional<std::string> from_base32(std::string_view text) {
    std::string hex;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int v = base32_value(c);
        if (v < 0) return std::nullopt;
        // At most 3 bits are still held here, so 8 matter after the shift; older ones may fall off
        // the top.
        bits = (bits << 5) | static_cast<std::uint32_t>(v);
        held += 5;
        while (held >= 4) {
            held -= 4;
            hex += "0123456789abcdef"[(bits >> held) & 0xF];
        }
    }
    return hex;
}

// The preferred service first, then every other connected one that its cache mark doesn't
// rule out.
std::vector<Provider> order_of(DebridResolver& c, const std::vector<Provider>& connected,
                               const std::optional<std::string>& mark, const std::string& hash) {
    std::vector<Provider> order;
    const auto preferred = provider_from_name(connected, mark);
    if (preferred) order.push_back(*preferred);
    for (Provider p : connected) {
        // With no preferred service this comparison is false for each p, so none is skipped here.
        if (p == preferred) continue;
        // Only a mark equal to false drops a service. The preferred one was added above without
        // this test.
        if (info(p).checks_cache && c.availability().marked(p, hash) == false) continue;
        order.push_back(p);
    }
    return order;
}

// Needs at least one name, as names.back() has no meaning on an empty list. A, B and C read "Not
// cached on A, B or C".
std::string not_cached_on(const std::vector<std::string>& names) {
    if (names.size() == 1) return fmt::format("Not cached on {}. Pick another source.", names[0]);
    std::string first;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        first += (i ? ", " : "") + names[i];
    return fmt::format("Not cached on {} or {}. Pick another source.", first, names.back());
}

} // namespace

std::optional<std::string> normal_info_hash(std::string_view text) {
    const auto hash = text::trim(text);
    if (hash.size() == 40 &&
        std::all_of(hash.begin(), hash.end(), [](char c) { return hex_value(c) >= 0; })) {
        return text::ascii_lower(hash);
    }
    if (hash.size() == 32) return from_base32(hash);
    return std::nullopt;
}

void SilentServices::add(Provider provider) {
    std::lock_guard lock(m_);
    // Each service is kept once, at the place where it first fell silent.
    if (std::find(silent_.begin(), silent_.end(), provider) == silent_.end())
        silent_.push_back(provider);
}

bool SilentServices::has(Provider provider) const {
    std::lock_guard lock(m_);
    return std::find(silent_.begin(), silent_.end(), provider) != silent_.end();
}

std::string SilentServices::names() const {
    std::lock_guard lock(m_);
    std::string out;
    for (Provider p : silent_)
        out += (out.empty() ? "" : ", ") + std::string(info(p).display_name);
    return out;
}

// Hash h with no index, the name a"b, season 1 and episode 2 gives h|-|"a\"b"|#1|#2.
std::string resolution_key(const std::string& hash, const FileHints& hints) {
    return fmt::format("{}|{}|{}|{}|{}", hash, number(hints.file_idx), quoted(hints.file_name),
                       number(hints.season), number(hints.episode));
}

awaitable<tl::expected<ResolvedLink, std::string>>
resolve_torrent(std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
                std::shared_ptr<DebridResolver> context, TorrentStream stream,
                async::CancelToken cancel, std::shared_ptr<SilentServices> silent) {
    const auto hash = stream.info_hash ? normal_info_hash(*stream.info_hash) : std::nullopt;
    if (!hash) co_return tl::unexpected(std::string("This source has no torrent to play."));
    const auto connected = context->connected_services();
    if (connected.empty())
        co_return tl::unexpected(
            std::string("Connect a debrid service in Settings → Debrid to play torrents."));

    FileHints hints{stream.file_name, std::nullopt, season, episode};
    // A negative index counts as no index, since the cast would turn -1 into 4294967295.
    if (stream.file_idx && *stream.file_idx >= 0)
        hints.file_idx = static_cast<std::uint32_t>(*stream.file_idx);
    const std::string key = resolution_key(*hash, hints);
    if (auto cached = context->links().find(key, context->now(), connected)) co_return *cached;

    FileHint hint{magnet_link(*hash, stream.file_name, stream.sources), hints};
    std::optional<std::string> last_error;
    std::vector<std::string> not_cached;
    std::optional<std::string> skipped;
    for (Provider p : order_of(*context, connected, stream.mark_provider, *hash)) {
        if (silent && silent->has(p)) {
            // Only the first skipped service is remembered, and it is reported only if no other
            // service had anything to say.
            if (!skipped) skipped = fmt::format("{} isn't answering.", info(p).display_name);
            continue;
        }
        auto token = co_await fresh_token(context->service(), p, cancel);
        if (!token) {
            // A signed-out service is passed over without a message, so an earlier error stays the
            // one reported.
            if (token.error() != NoToken::signed_out) last_error = no_token_text(p, token.error());
            continue;
        }
        auto outcome = co_await resolve_on(p, context, *token, hint, cancel);
        if (auto* link = std::get_if<ResolvedLink>(&outcome)) {
            context->links().store(key, *link, context->now());
            co_return std::move(*link);
        }
        if (std::holds_alternative<NotCached>(outcome))
            not_cached.emplace_back(info(p).display_name);
        else if (auto* failed = std::get_if<StepFailed>(&outcome))
            last_error = std::move(failed->message);
        else {
            // NoAnswer is the one alternative left here. The service joins the silent ones, so a
            // later attempt that shares the list goes past it.
            last_error = fmt::format("{} didn't respond.", info(p).display_name);
            if (silent) silent->add(p);
        }
    }
    // The order of these checks ranks the messages: the last error, then the services without the
    // torrent, then the first silent one. The general sentence is left for when no service gave a
    // reason, such as when all were signed out.
    if (!last_error && not_cached.empty()) last_error = std::move(skipped);
    if (last_error) co_return tl::unexpected(std::move(*last_error));
    if (!not_cached.empty()) co_return tl::unexpected(not_cached_on(not_cached));
    co_return tl::unexpected(std::string("Couldn't get a link for this source."));
}

} // namespace vt::debrid
