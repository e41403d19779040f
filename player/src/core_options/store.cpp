/*
 * Turns the option lists a libretro core declares into one effective value per key and hands those
 * values back as C strings. load_values gathers the user's choices into stored_values. Each of the
 * three definition functions converts its own C form into CoreOptionDef entries and ends in
 * install, which picks every key's value from stored_values, the slow-PC rule or the default.
 * Choices loaded after that reach effective only with the next definition call, so load_values has
 * to run first. get_value reads effective, and set_value changes it directly.
 */
#include "core_options/store.h"

#include "base/option_files.h"
#include "base/paths.h"
#include "base/text.h"
#include "json_writer.h"
#include "log/log.h"

#include <algorithm>
#include <filesystem>

namespace vt::retro_player::core_options {

namespace {

// Null becomes empty text, so optional fields of the C structs can be passed in unchecked.
std::string copy_text(const char* text) {
    return text ? retro_common::text::lossy_utf8(text) : std::string();
}

std::vector<CoreOptionValue> read_values(const retro_core_option_value* values) {
    std::vector<CoreOptionValue> out;
    // The C array has a fixed size and a null value ends it early; the bound comes first so that a
    // full array without a terminator isn't read past its end.
    for (std::size_t i = 0; i < RETRO_NUM_CORE_OPTION_VALUES_MAX && values[i].value; ++i) {
        std::string value = copy_text(values[i].value);
        // The label is built before value is moved from on the next line, as it may be a copy of
        // it.
        std::string label = values[i].label ? copy_text(values[i].label) : value;
        out.push_back({std::move(value), std::move(label)});
    }
    return out;
}

// Only a null default falls back to the first value; a default the core did give is kept even if
// it isn't in the list.
std::string default_of(const char* given, const std::vector<CoreOptionValue>& values) {
    if (given) return copy_text(given);
    return values.empty() ? std::string() : values.front().value;
}

bool has_value(const CoreOptionDef& def, std::string_view value) {
    return std::any_of(def.values.begin(), def.values.end(),
                       [&](const CoreOptionValue& v) { return v.value == value; });
}

// Effective values for the new list. Entries are assigned in place, and only when they change,
// so an address a core holds survives a re-definition that keeps its option's value.
void install(CoreOptionStore& store, std::vector<CoreOptionDef> definitions) {
    // Values are chosen into a separate map first, so that effective can be compared with the new
    // list and changed only where it differs. A key defined twice ends up with the later
    // definition's value.
    std::unordered_map<std::string, std::string> chosen;
    for (const auto& def : definitions) {
        std::string value;
        const auto stored = store.stored_values.find(def.key);
        // A stored value counts only while the core still offers it: with "4x" stored and just
        // "1x" and "2x" defined, the choice falls through to the rules below.
        if (stored != store.stored_values.end() && has_value(def, stored->second)) {
            value = stored->second;
        } else if (store.slow_pc && def.key.ends_with("frameskip") && has_value(def, "auto")) {
            // Reached only without a usable stored value, so the user's own frameskip choice wins
            // over the slow-PC rule.
            value = "auto";
            log::write_line("slow for this PC: " + def.key + " = auto");
        } else {
            value = def.default_value;
        }
        if (value.find('\0') != std::string::npos) value.clear();
        chosen[def.key] = std::move(value);
    }
    // Only keys missing from the new list are erased. Clearing the whole map would free the text
    // behind addresses the core may still hold for keys that stay.
    std::erase_if(store.effective,
                  [&](const auto& entry) { return !chosen.contains(entry.first); });
    for (auto& [key, value] : chosen) {
        // Creates an empty entry for a new key, so a defined key is found by get_value even when
        // its value is empty. Growing the map moves no existing entry.
        auto& slot = store.effective[key];
        if (slot != value) slot = std::move(value);
    }
    store.definitions = std::move(definitions);
    store.updated = true;
}

} // namespace

CoreOptionStore new_store(const retro_common::TextMap& core_options) {
    CoreOptionStore store;
    store.launch_values = core_options;
    // The launch values serve as stored values from the start, so they apply even if load_values
    // returns early; launch_values keeps its own copy to lay over each file that is loaded.
    store.stored_values = core_options;
    return store;
}

CoreOptionStore set_paths(CoreOptionStore store, std::string_view config_dir,
                          std::string_view game_path) {
    if (!config_dir.empty()) {
        store.config_dir = std::string(config_dir);
        store.game_path = std::string(game_path);
    }
    return store;
}

void load_values(CoreOptionStore& store, std::string_view core_name) {
    // Without a config folder stored_values stays as new_store set it.
    if (!store.config_dir) return;
    // Cleared first, so that a reload that finds no file doesn't keep the previous path.
    store.options_file.reset();
    for (const auto& candidate :
         retro_common::option_file_paths(*store.config_dir, core_name, store.game_path)) {
        std::error_code ec;
        // The error_code form reports a missing or unreadable candidate as false instead of
        // throwing, and the search goes on to the next. The first hit ends it: files aren't
        // merged.
        if (std::filesystem::is_regular_file(candidate, ec)) {
            store.options_file = candidate;
            break;
        }
    }
    retro_common::TextMap values;
    if (store.options_file) {
        // A file that can't be read counts as empty, leaving just the launch values.
        for (auto& pair :
             retro_common::read_config(*store.options_file).value_or(retro_common::Pairs{}))
            values[pair.key] = std::move(pair.value);
    }
    // Laid over last, so a launch value replaces the file's value for the same key.
    for (const auto& [key, value] : store.launch_values)
        values[key] = value;
    store.stored_values = std::move(values);
    if (store.options_file) log::write_line("core options from " + *store.options_file);
}

// Splits the version 0 text "description; value|value". "Speed; fast|slow" gives the description
// "Speed", the values "fast" and "slow", and the default "fast", since this form has no default
// field. A null list defines no options and so empties the store's definitions.
void set_variables(CoreOptionStore& store, const retro_variable* variables) {
    using retro_common::text::trim;
    std::vector<CoreOptionDef> definitions;
    for (std::size_t i = 0; variables && variables[i].key; ++i) {
        CoreOptionDef def;
        def.key = copy_text(variables[i].key);
        const std::string text = copy_text(variables[i].value);
        const auto semicolon = text.find(';');
        // Without a semicolon substr takes the whole text, which makes it all description and
        // leaves the option without values.
        def.desc = std::string(trim(std::string_view(text).substr(0, semicolon)));
        if (semicolon != std::string::npos) {
            std::string_view rest = trim(std::string_view(text).substr(semicolon + 1));
            while (true) {
                const auto bar = rest.find('|');
                const std::string_view part = rest.substr(0, bar);
                // Empty parts are dropped, so "a||b" gives two values. This form has no labels, so
                // the value serves as its own.
                if (!part.empty()) def.values.push_back({std::string(part), std::string(part)});
                if (bar == std::string_view::npos) break;
                rest.remove_prefix(bar + 1);
            }
        }
        def.default_value = def.values.empty() ? std::string() : def.values.front().value;
        definitions.push_back(std::move(def));
    }
    install(store, std::move(definitions));
}

// The list ends at the first null key. Values are read before the default, because default_of may
// need the first of them.
void set_definitions_v1(CoreOptionStore& store, const retro_core_option_definition* definitions) {
    std::vector<CoreOptionDef> list;
    for (std::size_t i = 0; definitions && definitions[i].key; ++i) {
        const auto& in = definitions[i];
        CoreOptionDef def;
        def.key = copy_text(in.key);
        def.desc = copy_text(in.desc);
        def.info = copy_text(in.info);
        def.values = read_values(in.values);
        def.default_value = default_of(in.default_value, def.values);
        list.push_back(std::move(def));
    }
    install(store, std::move(list));
}

void set_definitions_v2(CoreOptionStore& store, const retro_core_options_v2* options) {
    // Null leaves the store as it was, whereas a struct with a null definitions pointer installs
    // an empty list.
    if (!options) return;
    std::vector<CoreOptionCategory> categories;
    for (std::size_t i = 0; options->categories && options->categories[i].key; ++i) {
        const auto& in = options->categories[i];
        categories.push_back({copy_text(in.key), copy_text(in.desc), copy_text(in.info)});
    }
    store.categories = std::move(categories);
    std::vector<CoreOptionDef> list;
    for (std::size_t i = 0; options->definitions && options->definitions[i].key; ++i) {
        const auto& in = options->definitions[i];
        CoreOptionDef def;
        def.key = copy_text(in.key);
        def.desc = copy_text(in.desc);
        def.info = copy_text(in.info);
        def.category_key = copy_text(in.category_key);
        def.desc_categorized = copy_text(in.desc_categorized);
        def.info_categorized = copy_text(in.info_categorized);
        def.values = read_values(in.values);
        def.default_value = default_of(in.default_value, def.values);
        list.push_back(std::move(def));
    }
    install(store, std::move(list));
}

// The pointer leads into the store's own text, so it lasts until that key's value changes or a new
// definition list drops the key.
const char* get_value(const CoreOptionStore& store, std::string_view key) {
    const auto found = store.effective.find(std::string(key));
    return found == store.effective.end() ? nullptr : found->second.c_str();
}

// Changes effective but not stored_values, so the next definition call chooses this key's value
// afresh.
bool set_value(CoreOptionStore& store, std::string_view key, std::string_view value) {
    const auto def = std::find_if(store.definitions.begin(), store.definitions.end(),
                                  [&](const CoreOptionDef& d) { return d.key == key; });
    if (def == store.definitions.end() || !has_value(*def, value)) return false;
    auto& slot = store.effective[std::string(key)];
    // An equal value isn't assigned again, which keeps the address a core may hold; the update
    // flag is set either way.
    if (slot != value) slot = std::string(value);
    store.updated = true;
    return true;
}

// The key isn't checked against the definitions, so a core may hide an option before declaring it.
// Showing a key that isn't hidden does nothing.
void set_visible(CoreOptionStore& store, std::string_view key, bool visible) {
    if (visible)
        store.hidden.erase(std::string(key));
    else
        store.hidden.insert(std::string(key));
}

std::vector<std::pair<std::string, std::string>> current_values(const CoreOptionStore& store) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& def : store.definitions) {
        const char* value = get_value(store, def.key);
        out.emplace_back(def.key, value ? value : "");
    }
    return out;
}

std::string categories_json(const std::vector<CoreOptionCategory>& categories) {
    namespace json = retro_common::json;
    std::string out = "[";
    for (const auto& c : categories) {
        // Anything beyond the opening bracket means a category was already written, so a comma is
        // due; an empty list gives "[]".
        if (out.size() > 1) out += ',';
        out += "{\"key\":";
        json::write_string(out, c.key);
        out += ",\"desc\":";
        json::write_string(out, c.desc);
        out += ",\"info\":";
        json::write_string(out, c.info);
        out += '}';
    }
    return out + "]";
}

} // namespace vt::retro_player::core_options
