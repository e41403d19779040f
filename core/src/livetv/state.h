// The one live TV state of the core: the cache folder, the preferences it keeps its settings in
// ("iptv" of prefs.json), the channels and guide of the last refresh and the refresh status. It
// is made once by init, kept in a set-once cell, and shared by every command and refresh task.
//
// Locks, taken in this order when two are held: the published state's, status_lock,
// channels_lock, guide_lock, then the preferences lock; settings_lock comes before the
// preferences lock and is never held with the first four. None is held across a wait.
#pragma once

#include "dispatch/published_state.h"
#include "livetv/records.h"
#include "names/livetv.h"
#include "runtime/async.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::store {
struct PrefsStore;
}

namespace vt::livetv {

namespace fs = std::filesystem;

struct CountryCount {
    std::string code;
    std::uint64_t count = 0;
};

struct LiveTvStatus {
    std::vector<CountryCount> countries;
    std::optional<std::string> error; // of the last pass; cleared when one starts
    std::int64_t loadedAt = 0;        // Unix ms when the last pass stored its channels
    std::uint64_t otherLanguage = 0;
    bool loading = false;
    std::optional<bool> queuedRefresh; // the forced flag of a request made during a pass
};

// A source's channels and guide addresses, or the sentence why it gave none.
struct Loaded {
    std::vector<Channel> channels;
    std::vector<std::string> guide_urls;
};
using LoadResult = tl::expected<Loaded, std::string>;

struct LiveTvState;

// What tests replace; the defaults are the program's.
struct Seams {
    std::function<std::int64_t()> wall; // Unix ms; empty: the system clock
    // Files are cut off beyond this many bytes, received or unpacked; guides, which providers
    // make far larger than playlists, beyond the second.
    std::uint64_t max_file_bytes = 256ull << 20;
    std::uint64_t max_guide_bytes = 2ull << 30;
    // The longest wait for more of an answer.
    std::chrono::milliseconds read_gap{60'000};
    // Called at the start of each step of a pass (its number, 1 to 14); a throw there ends the
    // pass abnormally.
    std::function<void(int step)> pass_step;
};

struct LiveTvState {
    LiveTvState(fs::path folder, std::shared_ptr<store::PrefsStore> prefs, Seams seams = {});

    const fs::path folder; // "livetv" in the cache folder, 0700
    const std::shared_ptr<store::PrefsStore> prefs;
    const Seams seams;

    mutable std::shared_mutex channels_lock;
    std::vector<Channel> channels; // guarded by channels_lock
    mutable std::shared_mutex guide_lock;
    GuideMap guide; // guarded by guide_lock
    // A pass has stored its guide since the start: until then a guide being read is not yet
    // in guide, and its absence says nothing. Guarded by guide_lock.
    bool guide_read = false;
    HockeyIndex hockey; // guarded by guide_lock: which programmes of guide are hockey games
    mutable std::mutex status_lock;
    LiveTvStatus status; // guarded by status_lock
    // Held around every read, change and write back of an "iptv" key, so two writers never
    // build on the same old value.
    mutable std::mutex settings_lock;
    // "livetv" in change order: a pass and the commands publish from their own threads, and a
    // snapshot built before another's change can't be posted after it.
    mutable dispatch::PublishedState<Json> published{names::event::livetv,
                                                     [](const Json& state) { return state; }};

    std::int64_t now_ms() const;
};

// The cell's state; null before init.
std::shared_ptr<LiveTvState> current();

// Makes the folder "livetv" in cache_dir, the state and the cell (the first state stays), and
// starts a refresh when sources are stored. The state in the cell.
std::shared_ptr<LiveTvState> init(std::shared_ptr<store::PrefsStore> prefs, fs::path cache_dir,
                                  Seams seams = {});

// A stored setting: missing, readable, or present and unreadable (which no write replaces).
enum class Stored { absent, value, unreadable };
struct StoredSources {
    Stored stored = Stored::absent;
    std::vector<Source> sources;
};
StoredSources read_stored_sources(const LiveTvState& state);
// The sources, none when missing or unreadable.
std::vector<Source> load_sources(const LiveTvState& state);
// A list of texts under key; empty when missing or when one element isn't a text.
std::vector<std::string> load_setting_list(const LiveTvState& state, std::string_view key);
bool load_english_only(const LiveTvState& state);
// Stores value under key of "iptv" (made an object first when it isn't one) and saves prefs.json.
void save_setting(store::PrefsStore& prefs, std::string_view key, Json value);
void save_setting_list(store::PrefsStore& prefs, std::string_view key,
                       std::vector<std::string> list);
void save_sources(const LiveTvState& state, const std::vector<Source>& sources);

// The sentence for a change of the sources while the stored list can't be read.
inline constexpr std::string_view kSourcesUnreadable =
    "Your live TV sources couldn't be read. Check prefs.json.";

// The live TV state object: "sources", "loading", "error", "countries", "shownCountries",
// "englishOnly", "otherLanguage", "loadedAt", "channels", "guide".
Json build_state(const LiveTvState& state);
Json source_summaries(const std::vector<Source>& sources);
Json country_counts_json(const std::vector<CountryCount>& counts);

} // namespace vt::livetv
