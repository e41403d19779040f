#include "app.h"

#include "addons/lookup.h"
#include "background.h"
#include "bridge.h"
#include "episodes_cache.h"
#include "hwdecode.h"
#include "platform/lock_file.h"
#include "prefs/prefs_store.h"
#include "repos/context.h"
#include "save.h"
#include "store/record_store.h"
#include "updater.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vt::app {
namespace {

namespace fs = std::filesystem;

constinit cells::Cell<fs::path> cache_dir_cell;

// Two cores on one data folder would each rewrite the whole stores from their own memory and
// lose the other's changes, so the first start-up holds this lock for the life of the process.
bool lock_data_dir(const fs::path& data_dir) {
    auto lock = ::platform::lock_file((data_dir / "vantrel.lock").string());
    if (!lock) {
        // A folder that can't hold the file fails its stores' saves too; only a live owner stops us.
        std::fprintf(stderr, "core: %s\n", lock.error().c_str());
        return lock.error() != ::platform::kLockHeldElsewhere;
    }
    new ::platform::FileLock(std::move(*lock)); // held until the process ends
    return true;
}

void finish_saves() {
    store::flush_all();
}

// A later vt_init (the interface restarted): keep everything, only publish every state again.
void restart() {
    bridge::clear_last_events();
    async::post([] {
        if (auto app = current())
            publish_all(app);
    });
}

} // namespace

// Each area adds its step here under its number; steps of areas not built yet are absent and
// their cells stay empty, so their commands answer their readiness texts.
void start(fs::path data_dir, fs::path cache_dir, std::string version) {
    if (lib::application().is_set()) {
        restart();
        return;
    }
    // 1. The data and cache folders; a failure shows later as stores that fail to save.
    // The data folder holds sign-ins and keys: only its owner may enter it.
    std::error_code ignored;
    save::make_private_dir(data_dir);
    fs::create_directories(cache_dir, ignored);
    // Another running core owns this data folder: stay unstarted, so every command answers
    // that the core isn't started and nothing here is overwritten.
    if (!lock_data_dir(data_dir))
        return;
    // 3. The hardware-decoding answer, or its probe on a thread of its own.
    start_hwdecode_probe(data_dir);
    // 8. The cache folder, for the features that keep files there.
    cache_dir_cell.set(cache_dir);
    // 9. The shared HTTP client; every command and task borrows a clone of it.
    auto client = http::build_client();
    // 10. and 11. The preferences store, then the record store; pending record saves are
    // finished when the process exits normally.
    auto prefs = load_prefs(data_dir / "prefs.json");
    auto records = store::open(data_dir / "records.json");
    std::atexit(finish_saves);
    // 17. The updater; its schedule starts with the background task.
    auto update = updater::create(cache_dir / "updates", version);
    // 20. The upcoming episodes, seeded from their cache in the preferences.
    auto upcoming = std::make_shared<episodes::Upcoming>(episodes::load_upcoming_cache(*prefs));
    // 22. The application record.
    auto core = std::make_shared<CoreApp>();
    core->prefs = std::move(prefs);
    core->records = std::move(records);
    core->client = std::move(client);
    core->updater = std::move(update);
    // 12. and 21. The add-on manifest cache and the series cache, empty.
    core->manifests = std::make_shared<addons::ManifestCache>(core->client);
    core->series_meta = std::make_shared<addons::SeriesCache>();
    core->upcoming = std::move(upcoming);
    core->background = build_background_hooks();
    const CoreApp* built = core.get();
    // The command table goes in before the application cell lets requests through.
    lib::install(build_commands(), &current_profile_id);
    // 23. The application cell; a concurrent first start-up may have won, and its record stays.
    lib::application().set(std::move(core));
    // 30. The background task, never awaited; only the record that won the cell gets one.
    if (auto app = current(); app.get() == built)
        async::spawn([app](async::CancelToken) { return background_task(app); });
}

std::shared_ptr<CoreApp> current() {
    auto app = lib::application().get();
    return app ? *app : nullptr;
}

fs::path cache_dir() {
    auto dir = cache_dir_cell.get();
    return dir ? *dir : fs::path();
}

std::string current_profile_id(CoreApp& app) {
    return repos::current(app).id;
}

bool current_profile_is_kids(CoreApp& app) {
    return repos::current(app).kids;
}

} // namespace vt::app
