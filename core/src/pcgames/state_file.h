// "state.json": the saved part of the PC-games state as compact JSON, its strict reader and the
// writer thread's body.
#pragma once

#include "pcgames/state.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vt::pcgames {

// Compact UTF-8, the keys in the order of Saved, every key present ("installDir" null for none).
std::string serialize_saved(const Saved& saved);

// One JSON object (white space around it, nothing else); known keys of the right types, other
// keys skipped whole; a key given twice in the root or in a record (or a map of them) refuses
// the whole text.
tl::expected<Saved, std::string> deserialize_state(std::string_view text);

// The text parsed with a key given twice refused in every object that isn't inside a skipped
// value; the error names the record ("struct Game: duplicate field `id`").
tl::expected<Json, std::string> parse_state_text(std::string_view text);

// A record's text read alone, a key given twice refused the same way.
tl::expected<Game, std::string> game_from_text(std::string_view text);
tl::expected<Download, std::string> download_from_text(std::string_view text);
tl::expected<Played, std::string> played_from_text(std::string_view text);
tl::expected<GogInstall, std::string> gog_install_from_text(std::string_view text);

// The writer thread's job: the text to "state.tmp" (synced), then renamed over path. A failure
// leaves the old file; the save routine tries the text again while no newer one came.
void write_state_file(const fs::path& path, std::string_view text);

} // namespace vt::pcgames
