// What installing a game will take, asked of the store's tool without installing anything: the
// download and disk sizes and the install folder; for GOG also the folder name, version and
// language that the GOG install itself needs.
#pragma once

#include "pcgames/runner.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

struct GogInfo {
    std::optional<std::uint64_t> downloadSize;
    std::optional<std::uint64_t> diskSize;
    std::optional<std::string> folderName;
    std::optional<std::string> versionName;
    std::string language;
};

// The member as a size: a number written as a non-negative integer; none for anything else.
std::optional<std::uint64_t> size_member(const Json& object, std::string_view key);
// The first of the keys that holds a size.
std::optional<std::uint64_t> first_size(const Json& answer,
                                        std::initializer_list<std::string_view> keys);
// The JSON answer of a run, whatever its exit code; its error summary when it printed none.
tl::expected<Json, std::string> tool_answer(const tl::expected<ToolRun, std::string>& run);

// The key's top-level size, else the "*" part plus the language's part of "size" (a sum of 0
// counts as none).
std::optional<std::uint64_t> gog_size(const Json& answer, std::string_view language,
                                      std::string_view key);

// gogdl's "info" of the game read: sizes in the chosen language (the first English one, else the
// first, else "en-US").
GogInfo read_gog_info(const Json& answer);

awaitable<tl::expected<GogInfo, std::string>> gog_install_info(StatePtr state, std::string id);

// "pcgames.installInfo": {"downloadSize", "diskSize", "dir"}.
awaitable<tl::expected<Json, std::string>> handle_install_info(StatePtr state, std::string store,
                                                               std::string id);

} // namespace vt::pcgames
