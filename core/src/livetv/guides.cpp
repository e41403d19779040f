/*
 * Reads the guides of a refresh one after another and merges them into one result. guide_wanted
 * turns the channels into a filter of ids, name keys and a time window. read_guides hands that
 * filter to read_one for each distinct address, which fetches the guide and then parses it on the
 * blocking pool. A guide that fails is skipped, so the others still count.
 */
#include "livetv/guides.h"

#include "livetv/fetch.h"
#include "livetv/matching.h"
#include "runtime/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::livetv {
namespace {

using Read = tl::expected<XmltvResult, std::string>;

// A guide through its cache file, or in memory for a source whose id names no file of ours.
awaitable<Read> read_one(std::shared_ptr<LiveTvState> state, GuidePair pair, GuideWanted wanted,
                         bool force) {
    const auto limits = guide_limits_of(*state);
    const auto name = guide_file(pair.source_id, pair.url);
    if (!name) {
        auto bytes = co_await fetch(pair.url, limits);
        if (!bytes) co_return tl::unexpected(std::move(bytes.error()));
        // The lambda borrows bytes and wanted from this coroutine's frame, which stays alive while
        // the co_await is suspended.
        auto read = [&] { return read_xmltv(*bytes, wanted); };
        auto result = co_await async::run_blocking(std::move(read));
        co_return result;
    }
    auto file = co_await cached_fetch(state, *name, pair.url, force, limits);
    if (!file) co_return tl::unexpected(std::move(file.error()));
    auto read = [&] { return read_xmltv_file(*file, wanted); };
    auto result = co_await async::run_blocking(std::move(read));
    co_return result;
}

} // namespace

GuideWanted guide_wanted(const std::vector<Channel>& channels, std::int64_t now) {
    GuideWanted wanted;
    std::int64_t days = 0;
    for (const auto& c : channels) {
        if (const auto id = c.tvgId()) wanted.ids.emplace(*id);
        wanted.keys.insert(name_key(c.name()));
        days = std::max(days, c.catchupDays());
    }
    // With no catch-up the window still reaches 6 hours back; a single channel with 3 days widens
    // it to 72 hours for all of them.
    const std::int64_t back = std::max<std::int64_t>(6 * kHourMs, days * 24 * kHourMs);
    wanted.from = now - back;
    wanted.to = now + kGuideAheadMs;
    return wanted;
}

awaitable<GuidesRead> read_guides(std::shared_ptr<LiveTvState> state, std::vector<GuidePair> pairs,
                                  GuideWanted wanted, bool force) {
    GuidesRead out;
    TextSet seen;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& pair = pairs[i];
        // The address is marked before it is read, so one that fails isn't tried again for a later
        // source. The first pair can't be a repeat, so i == 0 below means a guide that was really
        // tried.
        if (!seen.insert(pair.url).second) continue;
        std::optional<Read> read;
        try {
            read = co_await read_one(state, pair, wanted, force);
        } catch (const std::exception& e) {
            // A reading that fails inside adds nothing and no line.
            log::line("livetv", fmt::format("a guide from {} couldn't be read: {}",
                                            url_host(pair.url), e.what()));
            continue;
        }
        if (!*read) {
            // The failure names the host only: an Xtream guide's address holds the password.
            if (i == 0)
                out.error = fmt::format("Guide: {}", read->error());
            else
                log::line("livetv", fmt::format("a guide failed: {}", read->error()));
            continue;
        }
        merge_guide(out.programmes, out.names, std::move((*read)->programmes),
                    std::move((*read)->names));
    }
    co_return out;
}

} // namespace vt::livetv
