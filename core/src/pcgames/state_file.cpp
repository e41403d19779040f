/*
 * Turns the saved part of the PC-games state into one JSON text and back. Writing appends straight
 * to a single string. Reading takes two steps: the strict parser builds a Json tree, told through
 * Kind labels where each container stands, and take_member then moves the root's values out of
 * that tree into a Saved that starts from default_saved. A failure at either step travels up as a
 * "place: what" string and no partly filled Saved is returned. The single-record readers use the
 * same parser, with the record's own kind as the root.
 */
#include "pcgames/state_file.h"

#include "store/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace vt::pcgames {
namespace {

// "state.tmp" beside the file, synced before the rename; no second attempt after a failed one.
constexpr save::Variant kStateVariant{save::TempName::Tmp, false};

// What a container of the state file is, from where it stands: the kinds that hold keys of their
// own refuse one given twice; a skipped value (an unknown key's, or a record's field) is never
// looked into.
enum class Kind {
    // The kinds pass through the strict reader as plain ints, so Skip has to stay first to keep
    // the value 0.
    Skip, // 0: not looked into
    Root,
    GamesMap,
    GameList,
    Game,
    GogMap,
    GogInstall,
    PlayedMap,
    Played,
    Queue,
    Download,
    NamesMap,
};

// These texts open the error messages, so a record reads as "struct Game: ...". The lists and Skip
// have no text of their own and fall to "state file".
std::string_view label_text(Kind kind) {
    switch (kind) {
    case Kind::Root:
        return "state file";
    case Kind::GamesMap:
        return "games";
    case Kind::Game:
        return "struct Game";
    case Kind::GogMap:
        return "gogInstalled";
    case Kind::GogInstall:
        return "struct GogInstall";
    case Kind::PlayedMap:
        return "played";
    case Kind::Played:
        return "struct Played";
    case Kind::Download:
        return "struct Download";
    case Kind::NamesMap:
        return "names";
    default:
        return "state file";
    }
}

// The kind of the value under a key of a container of that kind.
Kind member_kind(Kind parent, std::string_view key) {
    // In the maps the key is data (a store or an id), so it doesn't affect the result; only the
    // root chooses by key. For example, "games" in the root gives GamesMap, "steam" in that gives
    // GameList, and element_kind then gives Game. Records fall to the default, so an object nested
    // in a Game is Skip.
    switch (parent) {
    case Kind::Root:
        if (key == "games") return Kind::GamesMap;
        if (key == "gogInstalled") return Kind::GogMap;
        if (key == "played") return Kind::PlayedMap;
        if (key == "queue") return Kind::Queue;
        if (key == "names") return Kind::NamesMap;
        return Kind::Skip;
    case Kind::GamesMap:
        return Kind::GameList;
    case Kind::GogMap:
        return Kind::GogInstall;
    case Kind::PlayedMap:
        return Kind::Played;
    default:
        return Kind::Skip;
    }
}

// The two arrays whose elements are records of this file. Another array is labelled Skip already,
// and its elements stay so.
Kind element_kind(Kind array) {
    if (array == Kind::GameList) return Kind::Game;
    if (array == Kind::Queue) return Kind::Download;
    return Kind::Skip;
}

// The labels of the strict reader: where each of the file's containers stands.
store::Labels state_labels(Kind root) {
    store::Labels labels;
    labels.root = int(root);
    // A missing key means that the parent is an array. The parent's label is the whole context the
    // lambda gets, so Kind has to tell apart places that need different treatment.
    labels.child = [](int parent, std::optional<std::string_view> key) {
        const auto kind = Kind(parent);
        return int(key ? member_kind(kind, *key) : element_kind(kind));
    };
    labels.name = [](int label) { return label_text(Kind(label)); };
    return labels;
}

using Fault = tl::unexpected<std::string>;

Fault fault(std::string_view where, std::string_view what) {
    return Fault(fmt::format("{}: {}", where, what));
}

// The key goes through the JSON string writer because store names and ids are data and may need
// escapes.
void append_key(std::string& out, std::string_view key) {
    json::append_string(out, key);
    out += ':';
}

// Appends each member of a map as "key":<written value>.
template <class Map, class Write> void append_map(std::string& out, const Map& map, Write write) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        // The comma comes before each member but the first, so an empty map gives "{}" and there
        // is never a trailing comma.
        if (!first) out += ',';
        first = false;
        append_key(out, key);
        write(value);
    }
    out += '}';
}

// Reads every member of a map-shaped object with take; the first failure ends the read.
template <class Take>
tl::expected<void, std::string> take_map(Json& value, std::string_view name, Take take) {
    // Checked before the walk, because items() would accept an array too and hand out its indexes
    // as keys.
    if (!value.is_object()) return fault("state file", fmt::format("`{}` is not an object", name));
    for (auto& [key, member] : value.items())
        if (auto done = take(key, member); !done) return tl::unexpected(std::move(done.error()));
    return {};
}

// One bad game refuses the list, and through take_map and take_member the whole text with it. The
// store is passed in just to name the place in the error.
tl::expected<std::vector<Game>, std::string> take_games(Json& list, const std::string& store) {
    if (!list.is_array())
        return fault("state file", fmt::format("`games.{}` is not an array", store));
    std::vector<Game> games;
    games.reserve(list.size());
    for (auto& item : list) {
        auto game = take_game(item);
        if (!game) return tl::unexpected(std::move(game.error()));
        games.push_back(std::move(*game));
    }
    return games;
}

// Handles one key of the root. Each branch checks the value's type before it takes anything from
// it, and the strings and records are moved out of the tree, so v isn't to be read again
// afterwards. A root key that is absent never gets here, and its field keeps the value from
// default_saved.
tl::expected<void, std::string> take_member(Saved& s, std::string_view key, Json& v) {
    using Done = tl::expected<void, std::string>;
    if (key == "games")
        return take_map(v, key, [&s](const std::string& store, Json& list) -> Done {
            auto games = take_games(list, store);
            if (!games) return tl::unexpected(std::move(games.error()));
            // Assigned, not merged: a list already held for this store is replaced.
            s.games[store] = std::move(*games);
            return {};
        });
    if (key == "gogInstalled")
        return take_map(v, key, [&s](const std::string& id, Json& item) -> Done {
            auto install = take_gog_install(item);
            if (!install) return tl::unexpected(std::move(install.error()));
            s.gogInstalled[id] = std::move(*install);
            return {};
        });
    if (key == "played")
        return take_map(v, key, [&s](const std::string& game, Json& item) -> Done {
            auto played = take_played(item);
            if (!played) return tl::unexpected(std::move(played.error()));
            s.played[game] = *played;
            return {};
        });
    if (key == "names")
        return take_map(v, key, [&s](const std::string& store, Json& item) -> Done {
            if (!item.is_string())
                return fault("state file", fmt::format("`names.{}` is not a string", store));
            // get_ref reaches the string inside the tree, so the move takes its buffer without a
            // copy. It throws on another type, which is why is_string comes first.
            s.names[store] = std::move(item.get_ref<std::string&>());
            return {};
        });
    if (key == "installDir") {
        // Null is what serialize_saved writes for no folder. It changes nothing here, so the field
        // stays as default_saved made it.
        if (v.is_null()) return {};
        if (!v.is_string()) return fault("state file", "`installDir` is not a string or null");
        s.installDir = std::move(v.get_ref<std::string&>());
        return {};
    }
    if (key == "queue") {
        if (!v.is_array()) return fault("state file", "`queue` is not an array");
        // The downloads are appended in file order, which keeps the order of the queue across a
        // restart. A bad one leaves a half-filled queue, but deserialize_state then drops the
        // whole Saved.
        auto& queue = s.queue.edit();
        queue.reserve(v.size());
        for (auto& item : v) {
            auto download = take_download(item);
            if (!download) return tl::unexpected(std::move(download.error()));
            queue.push_back(std::move(*download));
        }
        return {};
    }
    if (key == "steamSignedIn") {
        if (!v.is_boolean()) return fault("state file", "`steamSignedIn` is not true or false");
        s.steamSignedIn = v.get<bool>();
        return {};
    }
    // An unknown key is a success, and its value is dropped: it won't be in the next text that
    // serialize_saved writes.
    return {};
}

} // namespace

std::string serialize_saved(const Saved& saved) {
    std::string out;
    std::size_t games = 0;
    for (const auto& [store, list] : saved.games)
        games += list.size();
    // A rough guess at the length, to spare regrowth while appending. 100 games, 10 played records
    // and 1 download reserve 256 + 64,000 + 640 + 320 = 65,216 bytes. A longer text still fits,
    // since the string grows as needed.
    out.reserve(256 + games * 640 + saved.played.size() * 64 + saved.queue.size() * 320);
    out += "{\"games\":";
    append_map(out, saved.games, [&out](const std::vector<Game>& list) {
        out += '[';
        for (const auto& g : list) {
            // The first game is known by its address, so the loop has to go by reference; a copy
            // would never compare equal and would put a comma before the first one.
            if (&g != list.data()) out += ',';
            out += '{';
            append_game_members(out, g);
            out += '}';
        }
        out += ']';
    });
    out += ",\"gogInstalled\":";
    append_map(out, saved.gogInstalled,
               [&out](const GogInstall& i) { append_gog_install(out, i); });
    out += ",\"played\":";
    append_map(out, saved.played, [&out](const Played& p) { append_played(out, p); });
    out += ",\"installDir\":";
    if (saved.installDir)
        json::append_string(out, *saved.installDir);
    else
        out += "null";
    out += ",\"queue\":[";
    for (const auto& d : saved.queue) {
        // The same address test as for the games, against the queue's underlying entries.
        if (&d != saved.queue.entries().data()) out += ',';
        append_download(out, d);
    }
    out += "],\"names\":";
    append_map(out, saved.names,
               [&out](const std::string& name) { json::append_string(out, name); });
    out += ",\"steamSignedIn\":";
    json::append_bool(out, saved.steamSignedIn);
    out += '}';
    return out;
}

namespace {

tl::expected<Json, std::string> parse_text(std::string_view text, Kind root_kind) {
    // The file is written without a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF"))
        return fault(label_text(root_kind), "it begins with a byte-order mark");
    // With the record's kind as the root label, a record read alone gives the same "struct Game"
    // errors as one inside the file.
    store::StrictRules rules;
    rules.max_depth = store::kStoreFileDepth;
    rules.labels = state_labels(root_kind);
    return store::parse_strict(text, rules);
}

// Record is deduced from the take function. The tree is local to this call, so take is free to
// move strings out of it.
template <class Record>
tl::expected<Record, std::string>
record_from_text(std::string_view text, Kind kind,
                 tl::expected<Record, std::string> (*take)(Json&)) {
    auto value = parse_text(text, kind);
    if (!value) return tl::unexpected(std::move(value.error()));
    return take(*value);
}

} // namespace

tl::expected<Json, std::string> parse_state_text(std::string_view text) {
    return parse_text(text, Kind::Root);
}

tl::expected<Game, std::string> game_from_text(std::string_view text) {
    return record_from_text(text, Kind::Game, take_game);
}

tl::expected<Download, std::string> download_from_text(std::string_view text) {
    return record_from_text(text, Kind::Download, take_download);
}

tl::expected<Played, std::string> played_from_text(std::string_view text) {
    return record_from_text(text, Kind::Played, take_played);
}

tl::expected<GogInstall, std::string> gog_install_from_text(std::string_view text) {
    return record_from_text(text, Kind::GogInstall, take_gog_install);
}

tl::expected<Saved, std::string> deserialize_state(std::string_view text) {
    auto root = parse_state_text(text);
    if (!root) return tl::unexpected(std::move(root.error()));
    // A bare array or number is valid JSON and passes the parser, so the shape of the root is
    // checked here.
    if (!root->is_object()) return fault("state file", "not an object");
    // Starting from the defaults lets a text that lacks some keys load: those fields simply keep
    // their default.
    Saved saved = default_saved();
    for (auto& [key, value] : root->items())
        if (auto done = take_member(saved, key, value); !done)
            return tl::unexpected(std::move(done.error()));
    return saved;
}

void write_state_file(const fs::path& path, std::string_view text) {
    save::write_file(path, text, kStateVariant);
}

} // namespace vt::pcgames
