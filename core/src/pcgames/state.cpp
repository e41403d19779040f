/*
 * Keeps the PC-games state in memory and carries it to two places: the disk, through a writer
 * thread, and the interface, as one JSON message. Loading reads the saved part, settles what an
 * ended process left unfinished and sets up the writer. Later a caller changes the state under its
 * lock, releases the lock, then asks for a save, a post or both. Building the text takes the
 * message lock, then the state lock, then the runtime lock, and patches the text of the previous
 * build, so byte offsets kept from one build must match the text exactly at the next.
 */
#include "pcgames/state.h"

#include "dispatch/bridge.h"
#include "names/pcgames.h"
#include "pcgames/queue.h"
#include "pcgames/refresh.h"
#include "pcgames/state_file.h"
#include "pcgames/stores.h"
#include "pcgames/tool_mark.h"
#include "runtime/cells.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace vt::pcgames {
namespace {

// Filled once by init and never replaced, so the state a caller gets from current() stays the
// process's one state.
constinit cells::Cell<StatePtr> state_cell;

// A state file that is there but unusable is copied aside before any save can replace it.
Saved read_saved(const fs::path& file) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link counts as a file that is
    // there and isn't mistaken for a first start.
    if (!fs::exists(fs::symlink_status(file, ec))) return default_saved();
    auto bytes = save::read_file(file);
    auto saved = bytes ? deserialize_state(*bytes)
                       : tl::expected<Saved, std::string>(tl::unexpect, "it can't be read");
    if (saved) return std::move(*saved);
    fs::path bad = file;
    bad += ".bad";
    // Overwriting means only the newest unusable file is kept. A failed copy lands in `ec` and
    // changes just the log line, so the start goes on with default values.
    fs::copy_file(file, bad, fs::copy_options::overwrite_existing, ec);
    log::line("pcgames",
              fmt::format("{} couldn't be read ({}); {}", file.filename().string(), saved.error(),
                          ec ? "it couldn't be copied aside either"
                             : "a copy is kept as " + bad.filename().string()));
    return default_saved();
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text)
        json::append_string(out, *text);
    else
        out += "null";
}

void append_number(std::string& out, std::int64_t n) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no check.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The result points into the map: use it only while holding the lock that guards the map, and
// before the entry is changed or erased. Null means there is no such key.
template <class Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
    auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

// Only an unset folder falls back to the default; a set one is returned as it is, even when empty.
// The caller holds the state lock.
std::string effective_install_dir(const Saved& saved) {
    return saved.installDir ? *saved.installDir : default_install_dir();
}

// Both arrays of the look are indexed by a store's place in STORES, so a store added there needs
// both of them to grow.
static_assert(std::tuple_size_v<decltype(FileLook::signedIn)> == STORES.size());

// The look at the sign-in files and tools, taken again when it is older than kFileLookMs or this
// system changed them since; under the runtime lock.
const FileLook& look_at_files(PcGamesState& state) {
    auto& look = state.file_look;
    const auto changes = state.file_changes.load(std::memory_order_acquire);
    const auto now = state.clock();
    // With a limit of 1000, a look taken at 5000 serves builds up to 5999, and one at 6000 looks
    // again. A changed count ends it at once, whatever its age.
    if (look.at && look.changes == changes && now - *look.at < kFileLookMs) return look;
    // The count is read before the files: a change during the look makes the next build look
    // again.
    look.at = now;
    look.changes = changes;
    for (std::size_t i = 0; i < STORES.size(); ++i) {
        look.signedIn[i] = store_signed_in(state.folder, STORES[i].id, false);
        look.toolReady[i] = tool_ready(state.tools.binFolder, STORES[i].tool);
    }
    return look;
}

// One store entry: the seven keys in order.
void append_store(std::string& out, const PcGamesState& state, const StoreInfo& store,
                  bool signed_in, bool tool_is_ready) {
    // The sign-in flag comes in as an argument because its source differs by store: a look at
    // files, or the saved flag. A missing name or error is written as null, so the keys are there
    // for every store.
    const auto& s = state.saved;
    const auto& r = state.runtime;
    out += "{\"id\":";
    json::append_string(out, store.id);
    out += ",\"name\":";
    json::append_string(out, store.name);
    out += ",\"signedIn\":";
    json::append_bool(out, signed_in);
    out += ",\"user\":";
    const auto* user = find_in(s.names, store.id);
    append_optional(out, user ? std::optional(*user) : std::nullopt);
    out += ",\"refreshing\":";
    json::append_bool(out, contains(r.refreshing, store.id));
    out += ",\"error\":";
    const auto* error = find_in(r.storeErrors, store.id);
    append_optional(out, error ? std::optional(*error) : std::nullopt);
    out += ",\"toolReady\":";
    json::append_bool(out, tool_is_ready);
    out += '}';
}

// The game's record and its three play keys.
void append_game_entry(std::string& out, const PcGamesState& state, const Game& game,
                       std::string& key) {
    // The text must equal what game_key makes, since `played` and `playing` are looked up by it.
    // It is built in the caller's string so that one buffer serves the whole library.
    key.assign(game.store);
    key += ':';
    key += game.id;
    const auto* played = find_in(state.saved.played, key);
    out += '{';
    append_game_members(out, game);
    out += ",\"lastPlayed\":";
    append_number(out, played ? played->last : 0);
    out += ",\"minutesPlayed\":";
    // The time counted here and the store's own are added: 30 minutes played and 120 from the
    // store give 150. A game with neither shows 0.
    append_number(out, (played ? played->minutes : 0) + game.storePlaytime.value_or(0));
    out += ",\"playing\":";
    json::append_bool(out, contains(state.runtime.playing, key));
    out += '}';
}

} // namespace

Saved default_saved() {
    return {};
}

void make_tools(PcGamesTools& tools, const fs::path& bin) {
    save::make_private_dir(bin);
    tools.binFolder = bin;
    // No total time-out, since a tool download may take long; but a host that doesn't connect,
    // stalls or trickles (under 1 KiB/s for a minute) fails the command instead of holding the
    // download lock for ever.
    auto settings = http::client_settings();
    settings.total = std::nullopt;
    settings.connect = std::chrono::seconds(15);
    settings.read = std::chrono::seconds(60);
    settings.low_speed_bytes = 1024;
    settings.low_speed_time = std::chrono::seconds(60);
    tools.client = http::Client(settings);
}

StatePtr load_state(const fs::path& data_folder) {
    auto state = std::make_shared<PcGamesState>();
    state->folder = data_folder / "pcgames";
    save::make_private_dir(state->folder);
    state->saved = read_saved(state->folder / "state.json");
    // No run outlives the process that started it, so an entry saved as running has nothing behind
    // it now. As paused it doesn't start the worker by itself, because resume_at_start looks for
    // queued entries only.
    for (auto& entry : state->saved.queue.edit())
        if (entry.status == JobStatus::running) entry.status = JobStatus::paused;
    make_tools(state->tools, state->folder / "bin");
    // An installer a killed core left running is ended before any job can resume.
    start_tool_marks(*state);
    end_leftover_tool(*state);
    // The raw pointer avoids a cycle: the state owns the writer and the writer owns this function,
    // so a shared pointer here would keep the state alive for ever.
    state->file_writer = std::make_unique<save::Writer>([raw = state.get()] {
        std::optional<std::string> text;
        {
            std::lock_guard guard(raw->pending_lock);
            // Taking the text out keeps the lock short, with the disk write done after it is
            // released. It also leaves nothing behind, so a further request with no new save
            // writes nothing.
            text = std::exchange(raw->pending, std::nullopt);
        }
        if (text) write_state_file(raw->folder / "state.json", *text);
    });
    return state;
}

void init(const fs::path& data_folder) {
    // Checked before loading, because load_state does more than read: it would end a leftover tool
    // and set up a second writer for the same file.
    if (state_cell.is_set()) return;
    state_cell.set(load_state(data_folder));
}

StatePtr current() {
    const auto* state = state_cell.get();
    return state ? *state : nullptr;
}

std::string game_key(std::string_view store, std::string_view id) {
    std::string key;
    key.reserve(store.size() + 1 + id.size());
    key += store;
    key += ':';
    key += id;
    return key;
}

// Returns a copy, since a pointer into the library could dangle once the lock is released and a
// refresh replaces the list. An unknown store and an unknown id both give none.
std::optional<Game> find_game(PcGamesState& state, std::string_view store, std::string_view id) {
    std::lock_guard guard(state.state_lock);
    const auto* games = find_in(state.saved.games, store);
    if (!games) return std::nullopt;
    for (const auto& game : *games)
        if (game.id == id) return game;
    return std::nullopt;
}

// For callers without the state lock. Code that already holds it, such as the building of the
// message, uses effective_install_dir, as a second lock of the same mutex would not be allowed.
std::string install_dir(PcGamesState& state) {
    std::lock_guard guard(state.state_lock);
    return effective_install_dir(state.saved);
}

std::string default_install_dir() {
    const char* home = std::getenv("USERPROFILE");
    // An empty variable counts as unset. On Linux a home of "/home/me" gives
    // "/home/me/Games/Vantrel"; with neither variable set, "/" already ends in the separator, so
    // none is added and the result is "/Games/Vantrel".
    if (!home || !*home) home = std::getenv("HOME");
    // As fs::path's join would make it, without its parse: every state built includes it.
    std::string dir = home && *home ? utf8::lossy(home) : std::string("/");
    if (dir.back() != fs::path::preferred_separator) dir += fs::path::preferred_separator;
    dir += "Games";
    dir += fs::path::preferred_separator;
    dir += "Vantrel";
    return dir;
}

namespace {

// The object up to the first "downloads" entry, with the look the stores were made from.
void append_state_head(std::string& out, PcGamesState& state) {
    // Needs both locks held: the state lock for `saved`, the runtime lock for the look and the
    // runtime lists.
    const auto& saved = state.saved;
    const auto& look = look_at_files(state);
    // Settled once for both lists below, so a store shown as signed out can't have its games
    // listed in the same message.
    std::array<bool, STORES.size()> signed_in{};
    for (std::size_t i = 0; i < STORES.size(); ++i)
        signed_in[i] = signed_in_by_flag(STORES[i]) ? saved.steamSignedIn : look.signedIn[i];
    out += "{\"stores\":[";
    for (std::size_t i = 0; i < STORES.size(); ++i) {
        if (i) out += ',';
        append_store(out, state, STORES[i], signed_in[i], look.toolReady[i]);
    }
    out += "],\"games\":[";
    // A flag rather than an index, because the libraries of several stores run into one array, and
    // a store that is skipped or has no games must leave no stray comma.
    bool first = true;
    std::string key;
    for (std::size_t i = 0; i < STORES.size(); ++i) {
        if (!signed_in[i]) continue;
        const auto* list = find_in(saved.games, STORES[i].id);
        if (!list) continue;
        for (const auto& game : *list) {
            if (!first) out += ',';
            first = false;
            append_game_entry(out, state, game, key);
        }
    }
    out += "],\"downloads\":[";
}

// The object after the last "downloads" entry, and the message's end.
void append_state_tail(std::string& out, PcGamesState& state) {
    out += "],\"installDir\":";
    json::append_string(out, effective_install_dir(state.saved));
    out += ",\"toolDownloading\":";
    append_optional(out, state.runtime.toolDownloading);
    // The first brace ends the state object, the second the event message around it;
    // build_state_text cuts that second one off again.
    out += "}}";
}

const std::string& message_head() {
    static const std::string head = bridge::event_head(names::event::pcgames);
    return head;
}

// The `size` bytes of text at `at` (npos: the rest) replaced by part, unless they read the same.
void replace_unless_same(std::string& text, std::size_t at, std::size_t size,
                         const std::string& part) {
    // A part of another length shifts all text after it, so the caller must correct its offsets
    // with the new size before using them again.
    if (text.compare(at, size, part) != 0) text.replace(at, size, part);
}

// The kept message made to show the state as it is now: the head and the tail made again and
// put in when they differ, each entry made again only when the queue says it may have changed
// (a change of the whole list makes every entry again). Under the message lock.
const std::string& remake_message(PcGamesState& state) {
    // Both locks are held for the whole build, so stores, games and downloads show the same
    // moment.
    std::lock_guard state_guard(state.state_lock);
    std::lock_guard runtime_guard(state.runtime_lock);
    const auto& queue = state.saved.queue;
    auto& m = state.message;
    auto& part = m.part;
    part.assign(message_head());
    append_state_head(part, state);
    // Patching in place relies on entry_sizes matching the queue index by index. With no text yet,
    // a changed list or a different count that doesn't hold, and everything is written afresh.
    if (m.text.empty() || queue.listed_since(m.seen) || m.entry_sizes.size() != queue.size()) {
        // The swap makes the new head the start of the text and leaves the old buffer in `part`,
        // where its room can be used again.
        m.text.swap(part);
        m.downloads_at = m.text.size();
        m.entry_sizes.resize(queue.size());
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (i) m.text += ',';
            // Measured after the comma, so an entry's size never includes it; the patching branch
            // steps over commas on its own.
            const auto before = m.text.size();
            append_download(m.text, queue[i]);
            m.entry_sizes[i] = m.text.size() - before;
        }
        append_state_tail(m.text, state);
    } else {
        // The old head is cut by its old length, so downloads_at may change only afterwards. If
        // the head grows from 500 to 512 bytes, 500 are replaced and the entries then begin at
        // 512.
        replace_unless_same(m.text, 0, m.downloads_at, part);
        m.downloads_at = part.size();
        std::size_t at = m.downloads_at;
        // `at` walks the entries in the text. From 512 with sizes 40 and 60, the first begins at
        // 512, the second at 553 after the comma, and the tail at 613. An empty queue leaves the
        // tail right at downloads_at.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (i) ++at; // the comma
            if (queue.changed_since(i, m.seen)) {
                part.clear();
                append_download(part, queue[i]);
                replace_unless_same(m.text, at, m.entry_sizes[i], part);
                // Stored after the replacement, which needs the old size, and before the step to
                // the next entry, which needs the new one.
                m.entry_sizes[i] = part.size();
            }
            at += m.entry_sizes[i];
        }
        part.clear();
        append_state_tail(part, state);
        replace_unless_same(m.text, at, std::string::npos, part);
    }
    // Read while the state lock is still held, so a queue change made after this build counts as
    // new for the next.
    m.seen = queue.changes();
    return m.text;
}

} // namespace

std::string build_state_text(PcGamesState& state) {
    std::lock_guard guard(state.message_lock);
    const auto& message = remake_message(state);
    const auto head = message_head().size();
    // Drops the event head in front and the one closing brace at the end: a message of 500 bytes
    // with a head of 20 gives 479.
    return message.substr(head, message.size() - head - 1);
}

Json build_state(PcGamesState& state) {
    return Json::parse(build_state_text(state));
}

// Counted from an arbitrary start, so only the difference between two readings means anything; not
// a time to save or show.
std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void files_changed(PcGamesState& state) {
    // Only raises the count and takes no lock, so it can be called with or without one held. The
    // look itself waits for the next build.
    state.file_changes.fetch_add(1, std::memory_order_release);
}

void post_state(PcGamesState& state) {
    std::lock_guard guard(state.message_lock);
    // remake_message returns a reference to the kept text, which another build could rewrite, so
    // the message is handed over while the lock is still held.
    bridge::emit_message(remake_message(state));
}

void save_state(PcGamesState& state) {
    {
        std::lock_guard guard(state.state_lock);
        auto text = serialize_saved(state.saved);
        ++state.saves;
        std::lock_guard pending(state.pending_lock);
        state.pending = std::move(text);
    }
    // Asked for only once the text is in place; the other way round the writer could run first,
    // find nothing and leave this save waiting for a later request.
    state.file_writer->request();
}

void flush_saves(PcGamesState& state) {
    state.file_writer->flush();
}

void handle_set_install_dir(PcGamesState& state, std::string path) {
    {
        std::lock_guard guard(state.state_lock);
        state.saved.installDir = std::move(path);
    }
    save_state(state);
    post_state(state);
}

awaitable<void> resume_at_start(StatePtr state) {
    refresh_signed_in_stores(state);
    bool queued = false;
    {
        std::lock_guard guard(state->state_lock);
        for (const auto& entry : state->saved.queue)
            queued = queued || entry.status == JobStatus::queued;
    }
    // The last use of `state`, so it can be moved. It comes after the block because the state lock
    // must not be held when the worker is started.
    if (queued) ensure_queue_worker(std::move(state));
    co_return;
}

std::optional<Json> read_json_file(const fs::path& path) {
    auto bytes = save::read_file(path);
    if (!bytes) return std::nullopt;
    auto value = json::parse_outside(*bytes);
    if (!value) return std::nullopt;
    return value;
}

std::optional<std::string> json_string_field(const Json& object, std::string_view key) {
    // A value that isn't an object, a missing key, a value of another type and blank text all give
    // none, so callers have one case to handle. The type is checked before get_ref, which throws
    // on a mismatch. "  abc " comes back as "abc".
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    auto text = std::string(text::trim(it->get_ref<const std::string&>()));
    if (text.empty()) return std::nullopt;
    return text;
}

} // namespace vt::pcgames
