// Making a store tool present: its release (address and SHA-256) from the release table, which
// is configuration (built in from tool_releases.json; VANTREL_PCGAMES_TOOLS names a file of the
// same form that replaces it), downloaded on first use one at a time, checked, and moved into
// the tools folder under its fixed name while the interface is told which tool downloads.
#pragma once

#include "pcgames/state.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

struct ReleaseSource {
    std::string url;
    std::string sha256; // lower-case hex
};

// The tool's row of the release table in use; why there is none.
tl::expected<ReleaseSource, std::string> release_source(std::string_view tool);

// The sentence of a download answered outside 200 to 299: "… with status 404 Not Found".
std::string status_sentence(int status);

// Whether the store's tool can be used (it is in place, or its release table row can fetch it),
// looked at without the network; else what to do, as one sentence: "The Epic Games tool
// (legendary) isn't installed, and Vantrel can't download it yet. …".
// `then` ends the sentence: what to do once the tool is in place ("then sign in").
tl::expected<void, std::string> tool_usable(const PcGamesState& state, std::string_view store,
                                            std::string_view then = "then sign in");

// The store's tool can't be fetched and isn't in place: the sentence of every action that needs it
// ("…, then try again."), as the state's "toolMissing"; none when it can be used.
std::optional<std::string> missing_tool(const PcGamesState& state, std::string_view store);

// The path of the store's tool, downloading it when nothing stands there yet; missing_tool's
// sentence when it can't be had.
awaitable<tl::expected<fs::path, std::string>> ensure_tool(StatePtr state, std::string store);

// Sets "toolDownloading" and posts the state.
void set_tool_download(PcGamesState& state, std::optional<std::string> tool);

} // namespace vt::pcgames
