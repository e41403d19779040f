// The retro feature's JSON files in the retro folder: the saved settings, the library, the
// description cache, the benchmark results and the thumbnail name lists; their strict readers
// and the one save routine every retro store goes through.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::retro {

namespace fs = std::filesystem;

using TextMap = std::map<std::string, std::string>; // ordered by key, as written

struct RetroSavedSettings {
    std::vector<std::string> folders;
    TextMap ra;
    std::map<std::string, TextMap> systems;
};

struct Game {
    std::string id{};
    std::string title{};
    std::string system{};
    std::string path{};
    std::optional<std::string> dbName{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> genre{};
    std::optional<std::string> developer{};
    std::optional<std::string> publisher{};
    std::optional<std::int64_t> players{};
    std::optional<std::string> franchise{};
    bool operator==(const Game&) const = default;
};

Json settings_json(const RetroSavedSettings& settings);
Json game_json(const Game& game);
// The library as library.json holds it: compact JSON, the games in order.
std::string library_text(const std::vector<Game>& library);

// Whole-file readers: the value, or why the text is not one of the form.
tl::expected<RetroSavedSettings, std::string> read_settings(std::string_view text);
tl::expected<std::vector<Game>, std::string> read_library(std::string_view text);
tl::expected<std::unordered_map<std::string, std::string>, std::string>
read_descriptions(std::string_view text);

// The retro save routine: compact JSON to "<name>.tmp" (synced), then renamed over the file. A
// failure leaves the old file and is logged "retro: couldn't save <name>: <error>"; false then.
bool save_json(const fs::path& folder, std::string_view file_name, const Json& value);
// The same routine for a text already written as compact JSON.
bool save_text(const fs::path& folder, std::string_view file_name, std::string_view text);

void save_settings(const fs::path& folder, const RetroSavedSettings& settings);
void save_library(const fs::path& folder, std::string_view file_name,
                  const std::vector<Game>& library);
void save_descriptions(const fs::path& folder, std::string_view file_name,
                       const std::unordered_map<std::string, std::string>& descriptions);
void save_benchmarks(const fs::path& folder, const std::map<std::string, double>& benchmarks);
void save_name_list(const fs::path& folder, std::string_view file_name,
                    const std::vector<std::string>& names);

// A store's bytes: none when the file is missing; the reason when it exists but can't be read.
tl::expected<std::optional<std::string>, std::string> read_existing(const fs::path& file);
// Renames a faulty store to "<name>.bad" (replacing an older one) and logs
// "retro: <name> couldn't be read (<reason>)", so the next save can't destroy it.
void set_aside_faulty(const fs::path& file, std::string_view reason);

// A store read at start-up: its value, or the empty default when it is missing or faulty; a
// faulty one is set aside first when set_aside is true.
template <class T, class Read> T load_store(const fs::path& file, Read read, bool set_aside) {
    auto bytes = read_existing(file);
    if (bytes && !*bytes) return T{};
    std::string reason;
    if (bytes) {
        auto value = read(**bytes);
        if (value) return std::move(*value);
        reason = std::move(value.error());
    } else {
        reason = std::move(bytes.error());
    }
    if (set_aside) set_aside_faulty(file, reason);
    return T{};
}

} // namespace vt::retro
