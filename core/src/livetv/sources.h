// Loading one source, and the two commands that change the stored sources: adding a source
// (tried once with a fresh download before it is saved) and removing one with its cache files.
#pragma once

#include "livetv/state.h"
#include "runtime/json.h"

#include <memory>
#include <string>

namespace vt::livetv {

// A source's channels and guide addresses through the cache (force: download whatever it
// holds); a source whose id is no cache id loads without the cache. An Xtream load sets the
// source's serverOffsetMs.
awaitable<LoadResult> load_source(std::shared_ptr<LiveTvState> state, Source& source, bool force);

// "s" and 12 hex digits of the SHA-256 of url, server and username followed by now_ms.
std::string new_source_id(const Source& source, std::int64_t now_ms);

// {"channels": N} once the source loaded with channels and is saved; else the sentence why.
awaitable<Outcome> handle_add_source(std::shared_ptr<LiveTvState> state, Source source);
// Null once the list without id is saved and id's cache files are gone.
awaitable<Outcome> handle_remove_source(std::shared_ptr<LiveTvState> state, std::string id);

// Null once the normalized codes are saved as "countries"; a refresh re-filters from the cache.
awaitable<Outcome> handle_set_countries(std::shared_ptr<LiveTvState> state,
                                        std::vector<std::string> codes);
// Null once "englishOnly" is saved; a refresh re-filters from the cache.
awaitable<Outcome> handle_set_english_only(std::shared_ptr<LiveTvState> state, bool on);

inline constexpr std::string_view kNotAPlaylist = "That link isn't an M3U playlist.";
inline constexpr std::string_view kNoChannels = "That playlist has no channels.";
inline constexpr std::string_view kPasteLink = "Paste the playlist's link (http\u2026).";

} // namespace vt::livetv
