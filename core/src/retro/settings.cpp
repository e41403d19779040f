/*
 * Turns the stored retro settings into three things: the merged values for starting a system's
 * player, the document shown to the user, and the changes written back to disk. The static tables
 * (shaders, setup roles, pad inputs, offered settings) are searched linearly and supply the
 * document's fixed parts. Both setters work alike: they change the settings and save them under
 * the state lock, release it, then publish. That release is needed because publishing rebuilds the
 * document through a function that takes the same lock itself.
 */
#include "retro/settings.h"

#include "dispatch/bridge.h"
#include "names/retro.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "runtime/utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace vt::retro {
namespace {

// Compared as whole keys, so "log_to_file" doesn't cover "log_to_file_timestamp" and each variant
// needs its own entry. Keys ending in a folder or path suffix are caught by pattern instead.
constexpr std::string_view kReservedKeys[] = {
    "log_to_file",
    "log_verbosity",
    "log_to_file_timestamp",
    "frontend_log_level",
    "libretro_log_level",
    "network_cmd_enable",
    "network_cmd_port",
    "quit_press_twice",
    "input_exit_emulator",
    "input_quit_gamepad_combo",
    "input_pause_toggle",
    "input_menu_toggle",
    "input_menu_toggle_btn",
    "input_menu_toggle_axis",
    "input_menu_toggle_gamepad_combo",
    "input_desktop_menu_toggle",
    "menu_show_load_content_animation",
    "video_monitor_index",
    "video_shader_enable",
    "config_save_on_exit",
    "savestate_auto_save",
    "savestate_auto_load",
    "sort_savefiles_enable",
    "sort_savestates_enable",
    "sort_savefiles_by_content_enable",
    "sort_savestates_by_content_enable",
};

constexpr std::string_view kCoreSuffix = "_libretro";

// Starts from an explicit object so that an empty map comes out as {} and not as null.
Json text_map(const TextMap& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map)
        out[key] = value;
    return out;
}

// The set drops duplicates and sorts by id, so the order doesn't depend on the library's. It holds
// views into the library's games, so the caller must keep the library unchanged meanwhile;
// build_settings does so by holding the state lock. Ids without a known system are left out.
Json library_systems(const std::vector<Game>& library) {
    std::set<std::string_view> ids;
    for (const auto& game : library)
        ids.insert(game.system);
    Json out = Json::array();
    for (auto id : ids)
        if (const auto* system = system_by_id(id))
            out.push_back(Json{{"id", system->id}, {"name", system->short_name}});
    return out;
}

// An entry without a preset file, such as "off", gets null as its preset rather than an empty
// string.
Json shader_list() {
    Json out = Json::array();
    for (const auto& s : SHADERS)
        out.push_back(Json{{"id", s.id},
                           {"name", s.name},
                           {"preset", s.preset.empty() ? Json(nullptr) : Json(s.preset)},
                           {"about", s.about}});
    return out;
}

// Whole milliseconds since the epoch, or null when the file can't be examined. The seconds are
// widened to 64 bits before multiplying; 5 s and 250,000,000 ns give 5250.
Json modified_ms(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// Accepts a core's key with or without the suffix. A core missing from the table is shown by its
// stripped key, so "abc_libretro" would come out as "abc". The result may be a view into the
// argument, which must outlive it.
std::string_view core_display_name(std::string_view key) {
    if (key.size() > kCoreSuffix.size() - 1 && key.ends_with(kCoreSuffix))
        key.remove_suffix(kCoreSuffix.size());
    for (const auto& system : SYSTEMS)
        if (system.core == key) return system.core_name;
    return key;
}

// One entry per core of "benchmarks.json", by key; empty unless it is an object of numbers.
Json speed_tests(const fs::path& file) {
    Json out = Json::array();
    auto bytes = read_existing(file);
    if (!bytes || !*bytes) return out;
    auto value = json::parse_outside(**bytes);
    if (!value || !value->is_object()) return out;
    // The pointers reach into value, which therefore has to stay alive and unchanged until the
    // list is built.
    std::map<std::string, const Json*> shares; // by key; "budget" is the number as stored
    for (const auto& [key, share] : value->items()) {
        // One entry that isn't a number discards the whole file's results; out is still empty here
        // because filling waits for the second loop.
        if (!share.is_number()) return out;
        shares[key] = &share;
    }
    for (const auto& [key, share] : shares)
        out.push_back(Json{{"emulator", core_display_name(key)},
                           {"budget", *share},
                           {"chose", speed_test_advice(share->get<double>())}});
    return out;
}

// Choices are written as [value, label] pairs in an array, which keeps the table's order.
Json advanced_settings() {
    Json out = Json::array();
    for (const auto& s : GAME_SETTINGS) {
        Json choices = Json::array();
        for (const auto& [value, label] : s.choices)
            choices.push_back(Json::array({value, label}));
        out.push_back(Json{{"key", s.key},
                           {"section", s.section},
                           {"label", s.label},
                           {"help", s.help},
                           {"default", s.default_value},
                           {"choices", std::move(choices)}});
    }
    return out;
}

const SetupRole* setup_role(std::string_view role) {
    for (const auto& r : SETUP_ROLES)
        if (r.role == role) return &r;
    return nullptr;
}

// The suffix test matters: a player-1 key without "_btn" or "_axis" is not a pad binding and
// survives when the controls are rewritten.
bool player1_pad_key(std::string_view key) {
    return key.starts_with("input_player1_") && (key.ends_with("_btn") || key.ends_with("_axis"));
}

} // namespace

bool is_reserved_setting(std::string_view key) {
    for (std::string_view suffix : {"_directory", "_dir", "_path"})
        if (key.ends_with(suffix)) return true;
    return std::find(std::begin(kReservedKeys), std::end(kReservedKeys), key) !=
           std::end(kReservedKeys);
}

const PadInput* pad_input_code(std::string_view name) {
    for (const auto& input : PAD_INPUTS)
        if (input.name == name) return &input;
    return nullptr;
}

std::string opposite_axis(std::string_view code) {
    std::string out(code);
    if (!out.empty() && out[0] == '+')
        out[0] = '-';
    else if (!out.empty() && out[0] == '-')
        out[0] = '+';
    return out;
}

std::string_view speed_test_advice(double share) {
    if (share * 2 <= 0.4) return "Run-ahead (1 frame)";
    if (share >= 0.85) return "Frame skipping when it falls behind";
    return "Nothing extra";
}

std::optional<fs::path> shader_preset_path(const fs::path& shader_folder, std::string_view id) {
    for (const auto& s : SHADERS) {
        if (s.id != id || s.preset.empty()) continue;
        fs::path path = shader_folder / "shaders_slang" / fs::path(s.preset);
        // The error code overload keeps a missing or unreadable file from throwing; it just yields
        // no preset.
        std::error_code ec;
        if (fs::exists(fs::status(path, ec))) return path;
        return std::nullopt;
    }
    return std::nullopt;
}

PlayerSettings build_player_settings(RetroState& state, std::string_view system_id) {
    std::lock_guard guard(state.lock);
    const auto& saved = state.settings;
    PlayerSettings out;
    out.settings = saved.ra;
    const auto own = saved.systems.find(std::string(system_id));
    // Own values are written after the global ones, so the system wins wherever both have a key.
    if (own != saved.systems.end())
        for (const auto& [key, value] : own->second)
            out.settings[key] = value;
    // Looked up in the merged map, so a system's own "vt_cheats" decides over the global one. Only
    // the exact text "true" turns it on; an absent value gives "false".
    if (!out.settings.contains("apply_cheats_after_load")) {
        const auto cheats = out.settings.find("vt_cheats");
        out.settings["apply_cheats_after_load"] =
            cheats != out.settings.end() && cheats->second == "true" ? "true" : "false";
    }
    std::string shader = "off";
    if (own != saved.systems.end() && own->second.contains("vt_shader"))
        shader = own->second.at("vt_shader");
    else if (saved.ra.contains("vt_shader"))
        shader = saved.ra.at("vt_shader");
    // Without a shader folder, or with an id that has no preset file, out.shader stays empty and
    // the other settings are still returned.
    const fs::path folder = resolve_asset_path(state, "shaders");
    if (!folder.empty())
        if (auto preset = shader_preset_path(folder, shader))
            out.shader = utf8::lossy(preset->string());
    return out;
}

Json build_settings(RetroState& state) {
    std::lock_guard guard(state.lock);
    Json systems = Json::object();
    for (const auto& [id, map] : state.settings.systems)
        systems[id] = text_map(map);
    Json doc = Json::object();
    doc["ra"] = text_map(state.settings.ra);
    doc["systems"] = std::move(systems);
    doc["librarySystems"] = library_systems(state.library);
    doc["shaders"] = shader_list();
    // The callback is optional and runs with the state lock held; without one the count is 0.
    doc["pads"] = state.pad_count ? state.pad_count() : 0u;
    doc["updating"] = state.updating ? *state.updating : Json(nullptr);
    doc["updatedAt"] = modified_ms(state.folder / "updated");
    Json roles = Json::array();
    for (const auto& r : SETUP_ROLES)
        roles.push_back(r.role);
    doc["setupRoles"] = std::move(roles);
    doc["speedTests"] = speed_tests(state.folder / "benchmarks.json");
    doc["advanced"] = advanced_settings();
    return doc;
}

// The lock order is the published state's first, then the state lock inside build_settings.
// Calling this with the state lock held would take them the other way round.
void publish_settings(const std::shared_ptr<RetroState>& state) {
    // Built under the published state's lock, with its version.
    state->settings_published.change([&state](Json& doc) { doc = build_settings(*state); });
}

tl::expected<void, std::string> handle_set_setting(const std::shared_ptr<RetroState>& state,
                                                   const std::string& key,
                                                   std::optional<std::string> value,
                                                   std::optional<std::string> system) {
    if (is_reserved_setting(key)) return tl::unexpected(std::string(kReservedSetting));
    {
        std::lock_guard guard(state->lock);
        auto& settings = state->settings;
        // Indexing creates the system's map if it isn't there yet, even when the call only removes
        // a key.
        TextMap& target = system ? settings.systems[*system] : settings.ra;
        if (value)
            target[key] = std::move(*value);
        else
            target.erase(key);
        // Drops systems left without values, including one just created by a removal. It may
        // destroy the map target refers to, so target must not be used after this.
        std::erase_if(settings.systems, [](const auto& entry) { return entry.second.empty(); });
        save_settings(state->folder, settings);
    }
    publish_settings(state);
    return {};
}

void handle_set_controls(const std::shared_ptr<RetroState>& state, std::optional<Binds> binds) {
    {
        std::lock_guard guard(state->lock);
        TextMap& ra = state->settings.ra;
        // Old bindings go first, in both modes; otherwise a role missing from the new binds would
        // keep its previous button or axis.
        std::erase_if(ra, [](const auto& entry) { return player1_pad_key(entry.first); });
        if (!binds) {
            ra["vt_controller"] = "auto";
        } else {
            ra["vt_controller"] = "manual";
            ra["input_joypad_driver"] = "xinput";
            for (const auto& [role, name] : *binds) {
                const auto* input = pad_input_code(name);
                // An unknown input name skips only that bind, leaving its role unbound since the
                // old keys are already gone.
                if (!input) continue;
                ra["input_player1_" + role + "_" + std::string(input->kind)] =
                    std::string(input->code);
                // An axis bind also fills in the opposite direction: a role bound to "+1" gives
                // its opposite role "-1". Binds are applied in order, so a later one that writes
                // the same key replaces this value.
                if (input->kind != "axis") continue;
                if (const auto* r = setup_role(role); r && !r->opposite.empty())
                    ra["input_player1_" + std::string(r->opposite) + "_axis"] =
                        opposite_axis(input->code);
            }
        }
        save_settings(state->folder, state->settings);
    }
    publish_settings(state);
}

} // namespace vt::retro
