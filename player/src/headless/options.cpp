/*
 * Loads a core just far enough to learn its options and prints them as one line of JSON on
 * standard output. options() sets up the shared frontend state, binds the core, lets it refresh
 * which options are visible, then builds the line under the state lock through option_entries and
 * field. If the core can't be bound, the line carries the error instead and the result is 1.
 */
#include "headless/options.h"

#include "frontend/core.h"
#include "frontend/state.h"
#include "json_writer.h"

#include <cstdio>

namespace vt::retro_player::headless {

namespace {

namespace json = retro_common::json;

// Flushed at once, so a reader at the other end of a pipe gets the whole line without waiting for
// the process to end.
void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Only the value goes through the JSON writer. The key is copied as it stands, so it must be plain
// text that needs no escaping, as the literals used here are.
void field(std::string& out, const char* key, const std::string& value) {
    out += '"';
    out += key;
    out += "\":";
    json::write_string(out, value);
}

} // namespace

std::string option_entries(const std::vector<core_options::CoreOptionDef>& definitions,
                           const std::unordered_map<std::string, std::string>& values,
                           const core_options::CoreOptionStore& store) {
    std::string out = "[";
    for (const auto& def : definitions) {
        // The opening bracket is the only character before the first entry, so a longer string
        // means a comma is due. No definitions at all give [].
        if (out.size() > 1) out += ',';
        out += '{';
        field(out, "key", def.key);
        out += ',';
        field(out, "desc", def.desc);
        out += ',';
        field(out, "info", def.info);
        out += ',';
        field(out, "category", def.category_key);
        out += ',';
        field(out, "descCategorized", def.desc_categorized);
        out += ',';
        field(out, "infoCategorized", def.info_categorized);
        // Each choice is a pair of value and label, in the order of the definition.
        out += ",\"values\":[";
        for (std::size_t i = 0; i < def.values.size(); ++i) {
            if (i) out += ',';
            out += '[';
            json::write_string(out, def.values[i].value);
            out += ',';
            json::write_string(out, def.values[i].label);
            out += ']';
        }
        out += "],";
        field(out, "default", def.default_value);
        out += ',';
        const auto value = values.find(def.key);
        // An option without a current value is still listed, with an empty string, rather than
        // left out.
        field(out, "value", value == values.end() ? std::string() : value->second);
        out += ",\"visible\":";
        // The store records the hidden options, so one it doesn't mention counts as visible.
        out += store.hidden.contains(def.key) ? "false" : "true";
        out += '}';
    }
    return out + "]";
}

int options(const retro_common::Launch& launch) {
    frontend::init_state(launch.systemDir, launch.saveDir, launch.core,
                         core_options::set_paths(core_options::new_store(launch.coreOptions),
                                                 launch.configDir, launch.rom),
                         60.0f);
    auto core = frontend::bind_core_symbols(launch.core);
    if (!core) {
        std::string line = "{\"ok\":false,\"error\":";
        json::write_string(line, core.error());
        write_line(line + "}");
        return 1;
    }

    retro_core_options_update_display_callback_t update_display = nullptr;
    // The pointer is copied out while the state is locked, and the lock ends with this statement.
    if (auto state = frontend::lock_state()) update_display = state->options.update_display;
    // Outside the lock: the core answers through the environment callback, which takes it.
    if (update_display) update_display();

    std::string line = "{\"ok\":true,";
    {
        // Taken again only after the core's update, so the line shows the visibility the core has
        // just set. The block ends the lock before the line is printed and the core closed.
        auto state = frontend::lock_state();
        const auto& store = state->options;
        std::unordered_map<std::string, std::string> values;
        for (auto& [key, value] : core_options::current_values(store))
            values.emplace(std::move(key), std::move(value));
        field(line, "library", core->info.library_name);
        line += ",\"file\":";
        if (store.options_file)
            json::write_string(line, *store.options_file);
        else
            line += "null";
        line += ",\"categories\":" + core_options::categories_json(store.categories);
        line += ",\"options\":" + option_entries(store.definitions, values, store) + "}";
    }
    write_line(line);
    // Comes last, after everything taken from the core has been copied into the line.
    frontend::close_core(*core);
    return 0;
}

} // namespace vt::retro_player::headless
