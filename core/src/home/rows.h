// The home rows: which add-on catalogues become rows, the rebuild that fills them one by one,
// and their "home" state. At most one rebuild counts at a time: each carries a generation, and
// only the newest one to lay out its rows may write into them.
#pragma once

#include "addons/lookup.h"
#include "http/client.h"
#include "media/records.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::home {

inline constexpr std::size_t kMaxRows = 14;
// A kids profile's row keeps this many items before the kids filter.
inline constexpr std::size_t kKidsRowItems = 40;

// One catalogue of one installed add-on, with copies of everything it came from. The entry's
// stored manifest copy travels inside the entry.
struct CatalogRef {
    addons::AddonEntry entry;
    addons::AddonManifest manifest;
    addons::AddonCatalog catalog;
};

// "<manifest id>:<type>:<catalog id>": the row's name in the layout and in the interface.
std::string row_key(const CatalogRef& ref);

// Every catalogue that needs no extra (none marked isRequired, no extraRequired), in add-on
// order and then manifest order. The home rows, "home.rows" and the slides all choose with it.
std::vector<CatalogRef> collect_catalogs(const std::vector<addons::LoadedAddon>& addons);
// The catalogues that may become home rows: collect_catalogs without the type "channel".
std::vector<CatalogRef> row_candidates(const std::vector<addons::LoadedAddon>& addons);

struct HomeRow {
    std::string key;
    std::string title;
    std::string addonName;
    std::vector<media::MetaPreview> items;
    bool loading = true;
    // The row as write_row writes it, made when the row changes: a publication then only joins
    // the rows' texts instead of writing every title of every row again.
    std::shared_ptr<const std::string> text;
    // Its items are those of the last home the profile was shown, until its own answer.
    bool from_last_home = false;
};

// {"key","title","addonName","items","loading"}, in this order.
Json write_row(const HomeRow& row);
// The same as compact text, with the items already written as items_text.
std::string row_text(const HomeRow& row, std::string_view items_text);

// The rows the core holds and the rebuild that fills them; lives for the process.
struct Rows {
    std::mutex lock;              // guards list and generation; never held across a wait
    std::vector<HomeRow> list;    // in row order; empty until the first rebuild lays out its rows
    std::uint64_t generation = 0; // the rebuild whose rows `list` holds

    // One "home" poster at a time, so a later copy is never overtaken. A publication asked for
    // while another one posts doesn't wait for it: the poster takes a fresh copy once more.
    std::mutex publishing; // guards posting and again
    bool posting = false;  // a thread is in publish's posting loop
    bool again = false;    // the rows changed since the poster took its copy
    // Touched only by the thread in publish's posting loop: the message of the last post, which
    // the bridge keeps as the state's last one, and the one before it, whose storage the next
    // post writes into once nobody else holds it.
    std::shared_ptr<std::string> sent;
    std::shared_ptr<std::string> spare;

    std::mutex slot_lock;                           // guards running and started
    std::optional<async::TaskHandle<void>> running; // the newest rebuild
    std::uint64_t started = 0;                      // the last generation handed out
};

// What the home area works on. Shared references: a rebuild outlives the call that started it.
struct Services {
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<store::PrefsStore> prefs; // names the current profile
    std::shared_ptr<addons::ManifestCache> manifests;
    std::shared_ptr<Rows> rows;
    http::Client client;
    // Where the last home shown is kept; empty: nowhere.
    std::filesystem::path last_home;
};

// The current profile's installed add-ons with their manifests, resolved all at once; those
// whose manifest can't be had are left out.
awaitable<std::vector<addons::LoadedAddon>> load_addons(Services s);

// Posts the held rows as the state "home". When another thread is posting them, returns at once
// and leaves the post of the rows as they are now to that thread.
void publish(Rows& rows);

// Starts a rebuild, keeps its handle, then aborts the one before. Returns at once.
void spawn_reload(Services s);

// The rebuild of generation: lays out the rows (all loading), posts them, then fills every row
// at once. Ends early once token is cancelled. With nothing held yet (the process's first home),
// the last home saved for the profile is laid out and posted first, and each row laid out
// afterwards shows that home's items of its catalogue until its own answer; the filled rows are
// saved as the last home once the rebuild ends.
awaitable<void> rows_task(Services s, std::uint64_t generation, async::CancelToken token);

// Fetches one row's first page and writes it into row `index`, only while the rows are still
// those of generation.
awaitable<void> catalog_row(Services s, CatalogRef ref, std::size_t index, std::uint64_t generation,
                            async::CancelToken token);

// The current profile's home layout record; {} when there is none or it is no object.
Json get_layout(store::RecordStore& records, store::PrefsStore& prefs);
// Stores value whole, of any kind, as the current profile's layout.
void set_layout(store::RecordStore& records, store::PrefsStore& prefs, Json value);

} // namespace vt::home
