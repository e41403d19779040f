/*
 * Loads and saves the remotes' profiles, settles which action a button code has, and writes the
 * state that is sent over the bridge. A saved mapping goes before a known model's override, and
 * that before the general default; a mapping of "system" counts as none. init() and post_state()
 * take remotes.lock themselves, so they must not be called with it held. The functions that take a
 * RemoteRegistry, and save_and_log(), take no lock and need a registry that doesn't change
 * meanwhile.
 */
#include "remotes/registry.h"

#include "dispatch/bridge.h"
#include "names/remotes.h"
#include "remotes/codes.h"
#include "remotes/devices.h"
#include "remotes/pad_poll.h"
#include "remotes/profiles_file.h"
#include "runtime/async.h"
#include "runtime/cells.h"
#include "runtime/json.h"
#include "runtime/log.h"
#include "store/save.h"

#include "platform/foreground.h"
#include "platform/input_inject.h"

#include <fmt/format.h>

#include <cerrno>
#include <memory>

namespace vt::remotes {
namespace fs = std::filesystem;
namespace {

// "remotes.json.tmp", renamed over the target; a failed rename is not retried.
constexpr save::Variant kRemotesVariant{save::TempName::JsonTmp, false};

// Filled by the first call of shared(), so Remotes isn't built during static initialization.
constinit cells::Cell<std::unique_ptr<Remotes>> shared_cell;

std::optional<std::string_view> kind_override(const KnownRemote* kind, std::string_view code) {
    if (!kind) return std::nullopt;
    for (const auto& row : kind->overrides)
        if (row.code == code) return row.action;
    return std::nullopt;
}

std::optional<std::string_view> default_for(const KnownRemote* kind, std::string_view code) {
    if (auto o = kind_override(kind, code)) return o;
    return default_action(code);
}

// Lets state_text() bind a reference for a live device that has no saved profile.
const Profile kEmptyProfile{};

} // namespace

// state_text() lists the names in this order. "none" is an action that action_for() returns like
// the others; "system" is left out because it only stands for the default.
const std::array<std::string_view, 27> kActions = {
    "none",    "up",       "down",      "left",       "right",      "select",     "back",
    "home",    "menu",     "playPause", "play",       "pause",      "stop",       "fastForward",
    "rewind",  "next",     "previous",  "volumeUp",   "volumeDown", "mute",       "search",
    "library", "calendar", "settings",  "fullscreen", "channelUp",  "channelDown"};

std::size_t PressKeyHash::operator()(const PressKey& k) const {
    const std::size_t h = std::hash<std::string_view>{}(k.device);
    // Doubling leaves the lowest bit free for the direction, so a button's press hashes odd and
    // its release even.
    return (h * 31 + std::hash<std::string_view>{}(k.code)) * 2 + (k.down ? 1 : 0);
}

Remotes::Remotes()
    : log([](std::string_view line) { log::line("remote", line); }),
      start_thread(async::start_detached),
      foreground([desktop = std::shared_ptr<platform::Foreground>(platform::make_foreground())] {
          // Copies of this closure share the one Foreground made here.
          return desktop->own_window_active();
      }),
      tap_keysym(platform::inject::tap_keysym) {}

// Without a link, or with one whose state function is unset, the answer is a default GameState.
GameState game_state(const Remotes& remotes) {
    const GameLink* link = remotes.game.get();
    return link && link->state ? link->state() : GameState{};
}

Remotes& shared() {
    if (!shared_cell.is_set()) shared_cell.set(std::make_unique<Remotes>());
    return **shared_cell.get();
}

std::optional<std::string> action_for(const RemoteRegistry& reg, std::string_view id,
                                      std::string_view code, const KnownRemote* kind) {
    if (auto p = reg.saved.find(std::string(id)); p != reg.saved.end()) {
        if (auto m = p->second.mappings.find(std::string(code));
            m != p->second.mappings.end() && m->second != "system")
            return m->second;
    }
    if (auto d = default_for(kind, code)) return std::string(*d);
    return std::nullopt;
}

// Creates a profile where the id has none. True only for a code not yet in the profile, which
// tells the caller whether anything changed.
bool record_seen(RemoteRegistry& reg, const std::string& id, const std::string& code) {
    return reg.saved[id].seen.insert(code).second;
}

// An explicit remote = false is a choice too and is kept, since the test is for a value being
// there. A profile with seen codes alone is written only while its device is live and counts as a
// remote.
bool keep_profile(const RemoteRegistry& reg, const std::string& id, const Profile& profile) {
    if (profile.remote || !profile.mappings.empty()) return true;
    auto live = reg.live.find(id);
    return live != reg.live.end() && is_remote(live->second, &profile);
}

std::string state_text(const RemoteRegistry& reg) {
    CodeSet ids;
    for (const auto& [id, _] : reg.live)
        ids.insert(id);
    // An unset choice doesn't equal true, so an offline profile without mappings needs an explicit
    // yes to be listed.
    for (const auto& [id, p] : reg.saved)
        if (p.remote == true || !p.mappings.empty()) ids.insert(id);

    // Written as text: the state is thousands of small objects on the window thread's path, and
    // a DOM built only to be dumped was most of its cost.
    std::string out;
    // Capacity only: three devices reserve 12800 bytes, and longer text still grows.
    out.reserve(512 + ids.size() * 4096);
    out += "{\"devices\":[";
    const char* device_comma = "";
    for (const auto& id : ids) {
        auto live_it = reg.live.find(id);
        const LiveDevice* live = live_it == reg.live.end() ? nullptr : &live_it->second;
        auto saved_it = reg.saved.find(id);
        const Profile& profile = saved_it == reg.saved.end() ? kEmptyProfile : saved_it->second;
        const std::string& name = live ? live->name : profile.name;
        const std::uint16_t vendor = live ? live->vendor : profile.vendor;
        const std::uint16_t product = live ? live->product : profile.product;
        const KnownRemote* kind = known_remote_for_device(vendor, name);

        out += device_comma;
        device_comma = ",";
        out += "{\"id\":";
        json::append_string(out, id);
        out += ",\"name\":";
        json::append_string(out,
                            name.empty() ? std::string_view("Remote") : std::string_view(name));
        out += ",\"vendor\":";
        out += std::to_string(vendor);
        out += ",\"product\":";
        out += std::to_string(product);
        out += ",\"bus\":";
        json::append_string(out, live ? std::string_view(live->usb ? "usb" : "bluetooth")
                                      : std::string_view(profile.bus));
        out += ",\"connected\":";
        json::append_bool(out, live != nullptr);
        out += ",\"readable\":";
        json::append_bool(out, live ? live->readable : true);
        out += ",\"remote\":";
        // Offline, only an explicit no gives false: an unset choice differs from false and so
        // gives true.
        json::append_bool(out, live ? is_remote(*live, &profile) : profile.remote != false);
        out += ",\"remoteChoice\":";
        if (profile.remote)
            json::append_bool(out, *profile.remote);
        else
            out += "null";
        out += ",\"profile\":";
        if (kind)
            json::append_string(out, kind->name);
        else
            out += "null";
        out += ",\"customized\":";
        // Counts "system" mappings too, unlike "custom" below.
        json::append_bool(out, !profile.mappings.empty());

        // The union of seen, declared and mapped codes, so a mapped button is listed even if it
        // was neither declared nor seen.
        CodeSet codes = profile.seen;
        if (live) codes.insert(live->buttons.begin(), live->buttons.end());
        for (const auto& [code, _] : profile.mappings)
            codes.insert(code);
        out += ",\"buttons\":[";
        const char* button_comma = "";
        for (const auto& code : codes) {
            auto m = profile.mappings.find(code);
            // Must follow the same rule as action_for(), or the state would show another action
            // than the one it gives.
            const bool custom = m != profile.mappings.end() && m->second != "system";
            const auto fallback = default_for(kind, code);
            out += button_comma;
            button_comma = ",";
            out += "{\"code\":";
            json::append_string(out, code);
            out += ",\"label\":";
            json::append_string(out, button_label(code));
            out += ",\"action\":";
            if (custom)
                json::append_string(out, m->second);
            else if (fallback)
                json::append_string(out, *fallback);
            else
                out += "null";
            out += ",\"custom\":";
            json::append_bool(out, custom);
            out += ",\"defaultAction\":";
            if (fallback)
                json::append_string(out, *fallback);
            else
                out += "null";
            out += '}';
        }
        out += "]}";
    }
    out += "],\"learning\":";
    if (reg.learning)
        json::append_string(out, *reg.learning);
    else
        out += "null";
    out += ",\"actions\":[";
    const char* action_comma = "";
    for (auto a : kActions) {
        out += action_comma;
        action_comma = ",";
        json::append_string(out, a);
    }
    out += "]}";
    return out;
}

// Parsed from the same text, so both forms agree; state_text() must keep its commas and quoting
// valid, or parse() throws.
Json build_state(const RemoteRegistry& reg) {
    return Json::parse(state_text(reg));
}

// None means the file was saved, or that saving is off because path is unset; a string is the
// reason of the failure.
std::optional<std::string> save_profiles(const RemoteRegistry& reg) {
    if (!reg.path) return std::nullopt;
    // Holds pointers into reg.saved, which must stay unchanged until the text is built.
    std::map<std::string, const Profile*> kept;
    for (const auto& [id, profile] : reg.saved)
        if (keep_profile(reg, id, profile)) kept.emplace(id, &profile);
    const std::string text = serialize_remotes_file(kept);
    // Cleared so that an older error isn't reported as the cause; a failure that leaves 0 reads
    // "unknown failure".
    errno = 0;
    if (save::write_file(*reg.path, text, kRemotesVariant)) return std::nullopt;
    // The save routine leaves the cause of its failed step in errno.
    const int cause = errno;
    return cause ? std::generic_category().message(cause) : std::string("unknown failure");
}

// A failure is only logged: the profiles stay in memory, and the next save writes the whole text
// again.
void save_and_log(Remotes& remotes) {
    if (auto failed = save_profiles(remotes.registry))
        remotes.log(fmt::format("remotes: couldn't save remotes.json: {}", *failed));
}

void post_state(Remotes& remotes) {
    std::string state;
    {
        // The text is built under the lock and sent after its release, so the bridge isn't called
        // with it held.
        std::lock_guard guard(remotes.lock);
        state = state_text(remotes.registry);
    }
    bridge::emit_state_text(names::event::remotes, state);
}

void post_state() {
    post_state(shared());
}

void init(Remotes& remotes, const fs::path& data_dir) {
    {
        std::lock_guard guard(remotes.lock);
        const fs::path path = data_dir / "remotes.json";
        bool keep_saving = true;
        if (auto bytes = save::read_file(path)) {
            // The saved profiles are replaced only once the whole text was accepted; a rejected
            // file leaves them as they were.
            if (auto profiles = deserialize_remotes_file(*bytes)) {
                remotes.registry.saved = std::move(*profiles);
            } else {
                // Kept aside before any save can replace it, so the user's mappings survive
                // one bad value. Where it cannot be kept, this run saves nothing over it.
                fs::path bad = path;
                bad += ".bad";
                std::error_code ec;
                fs::rename(path, bad, ec);
                if (!ec) {
                    remotes.log("remotes: remotes.json couldn't be read; kept it as "
                                "remotes.json.bad");
                } else {
                    keep_saving = false;
                    remotes.log(fmt::format("remotes: remotes.json couldn't be read nor kept "
                                            "aside ({}); changes stay unsaved in this run",
                                            ec.message()));
                }
            }
        }
        // Saving is on from here, as save_profiles() does nothing while path is unset. This is
        // also reached when read_file() gives nothing, so a first save can create the file.
        if (keep_saving) remotes.registry.path = path;
    }
    post_state(remotes);
}

void init(const fs::path& data_dir) {
    init(shared(), data_dir);
    // Comes last, so the saved profiles are in place before the thread starts.
    start_xinput_thread();
}

} // namespace vt::remotes
