// The retro player's settings as the user edits them: the global and per-system values, the
// controller bindings written as RetroArch input keys, the shader presets, the advanced settings
// offered with their choices and the speed-test advice; and the "retroSettings" document.
#pragma once

#include "retro/files.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::retro {

struct RetroState;

inline constexpr std::string_view kReservedSetting = "Vantrel sets that one itself.";

struct ShaderEntry {
    std::string_view id;
    std::string_view name;
    std::string_view preset; // below "shaders_slang"; empty for "off"
    std::string_view about;
};
extern const std::span<const ShaderEntry> SHADERS;

struct SetupRole {
    std::string_view role;
    std::string_view opposite; // empty when the role has none
};
extern const std::span<const SetupRole> SETUP_ROLES;

struct PadInput {
    std::string_view name;
    std::string_view kind; // "btn" or "axis"
    std::string_view code;
};
extern const std::span<const PadInput> PAD_INPUTS;

struct GameSetting {
    std::string_view key;
    std::string_view section;
    std::string_view label;
    std::string_view help;
    std::string_view default_value;
    std::span<const std::pair<std::string_view, std::string_view>> choices; // value, label
};
extern const std::span<const GameSetting> GAME_SETTINGS;

// Keys the program sets itself: every "*_directory", "*_dir" and "*_path", and 26 more.
bool is_reserved_setting(std::string_view key);
const PadInput* pad_input_code(std::string_view name);
// "+1" and "-1" swapped; a code without a sign stays.
std::string opposite_axis(std::string_view code);
// The speed-test advice for a core that needed `share` of a frame's time.
std::string_view speed_test_advice(double share);

// <shader folder>/shaders_slang/<preset> of a known shader id when that file exists.
std::optional<std::filesystem::path> shader_preset_path(const std::filesystem::path& shader_folder,
                                                        std::string_view id);

struct PlayerSettings {
    TextMap settings;                  // the merged settings, ordered by key
    std::optional<std::string> shader; // the preset's path
};
// A system's player settings: "ra" overlaid with the system's own, "apply_cheats_after_load"
// added from "vt_cheats" when neither level has it, and the shader the system's (or else the
// global) "vt_shader" names. Takes the state lock itself.
PlayerSettings build_player_settings(RetroState& state, std::string_view system_id);

// The document of "retro.settings" and "retroSettings". Takes the state lock itself.
Json build_settings(RetroState& state);
// Builds the document and posts it as "retroSettings" (only when its text changed).
void publish_settings(const std::shared_ptr<RetroState>& state);

// "retro.setSetting": stores (or with no value removes) one setting, globally or for a system;
// a reserved key fails with kReservedSetting and changes nothing.
tl::expected<void, std::string> handle_set_setting(const std::shared_ptr<RetroState>& state,
                                                   const std::string& key,
                                                   std::optional<std::string> value,
                                                   std::optional<std::string> system);

using Binds = std::vector<std::pair<std::string, std::string>>; // role, pad input name
// "retro.setControls": the player-1 pad keys from the binds; without binds back to automatic.
void handle_set_controls(const std::shared_ptr<RetroState>& state, std::optional<Binds> binds);

} // namespace vt::retro
