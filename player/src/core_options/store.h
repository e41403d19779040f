// A core's options: the definitions it declared (libretro's version 0, 1 and 2 forms), the values
// chosen for this game (the first option file that exists, with the launch file's values laid
// over it), the value handed to the core for every defined key, the keys it hid and the update
// flag. The store lives inside the frontend state and is used under its lock only.
#pragma once

#include "base/launch.h"

#include <libretro.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt::retro_player::core_options {

struct CoreOptionValue {
    std::string value;
    std::string label; // the value itself when the core gave none
    bool operator==(const CoreOptionValue&) const = default;
};

struct CoreOptionCategory {
    std::string key;
    std::string desc;
    std::string info;
    bool operator==(const CoreOptionCategory&) const = default;
};

struct CoreOptionDef {
    std::string key;
    std::string desc;
    std::string info;
    std::string category_key;
    std::string desc_categorized;
    std::string info_categorized;
    std::vector<CoreOptionValue> values;
    std::string default_value;
};

struct CoreOptionStore {
    std::vector<CoreOptionDef> definitions;
    std::vector<CoreOptionCategory> categories;
    std::string game_path;
    std::optional<std::string> config_dir;
    std::optional<std::string> options_file;
    std::set<std::string> hidden;
    // Node-based, and a value is assigned in place: the address handed to the core stays valid
    // until that option's value changes.
    std::unordered_map<std::string, std::string> effective;
    retro_core_options_update_display_callback_t update_display = nullptr;
    retro_common::TextMap launch_values;
    retro_common::TextMap stored_values;
    bool updated = false;
    bool slow_pc = false;
};

CoreOptionStore new_store(const retro_common::TextMap& core_options);
// Sets the config folder and the game path unless the folder text is empty.
CoreOptionStore set_paths(CoreOptionStore store, std::string_view config_dir,
                          std::string_view game_path);

// stored_values = the first existing option file for the game, its folder or the core, with
// launch_values laid over it.
void load_values(CoreOptionStore& store, std::string_view core_name);

// The three definition forms; each replaces the definitions whole and sets the update flag.
void set_variables(CoreOptionStore& store, const retro_variable* variables);
void set_definitions_v1(CoreOptionStore& store, const retro_core_option_definition* definitions);
void set_definitions_v2(CoreOptionStore& store, const retro_core_options_v2* options);

// The effective value's NUL-terminated text, or null when the key has none.
const char* get_value(const CoreOptionStore& store, std::string_view key);
// False, changing nothing, unless the key is defined and the value is one of its values.
bool set_value(CoreOptionStore& store, std::string_view key, std::string_view value);
void set_visible(CoreOptionStore& store, std::string_view key, bool visible);

// (key, effective value) in definition order; the value empty when the key has none.
std::vector<std::pair<std::string, std::string>> current_values(const CoreOptionStore& store);
// [{"key":…,"desc":…,"info":…},…]
std::string categories_json(const std::vector<CoreOptionCategory>& categories);

} // namespace vt::retro_player::core_options
