// A core for tests, kept on this machine. test::Core: real stores in a private folder with the
// profile, library, progress and add-on command rows and the title look-ups, called as the
// dispatcher calls them.
// start_core: the whole core started in this process, the one way a test starts it; a test's
// call of it labels the test realtime.
// Either way every web address the core knows points at this machine (keep_web_local).
#pragma once

#include "addons/commands.h"
#include "addons/lookup.h"
#include "catalog/commands.h"
#include "catalog/tmdb.h"
#include "dispatch/command_table.h"
#include "http/endpoints.h"
#include "library/commands.h"
#include "profiles/current.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/eventually.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "updater/updater.h"

#include <vantrel_core_loader.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace vt::test {

// An address where nothing listens.
inline constexpr const char* closed_address = "http://127.0.0.1:1";

// The update service of a started core: a local https feed (the test CA trusted) that has no
// build on offer, so the start-up check ends quietly.
class LocalUpdateFeed {
  public:
    // Made on first use; it stops when the process exits, before the TLS library is torn down
    // under its thread.
    static LocalUpdateFeed& instance() {
        static LocalUpdateFeed* feed = [] {
            auto* made = new LocalUpdateFeed();
            std::atexit([] { instance().server_.stop(); });
            return made;
        }();
        return *feed;
    }
    std::string base() const { return server_.base(); }
    int checks() const { return checks_; }

  private:
    LocalUpdateFeed() {
        server_.on_get("/Updates/vantreldesktop/latest.php",
                       [this](const WebRequest&, WebAnswer& res) {
                           ++checks_;
                           res.status = 404;
                       });
        server_.start();
    }
    FakeServer server_{FakeServer::Scheme::Https};
    std::atomic<int> checks_{0};
};

// Where keep_web_local points the update service: a closed port, or the local feed.
enum class UpdateFeed { closed, local };

// Points every VANTREL_ENDPOINT_<NAME> at this machine: the fake that fakes gives for NAME, the
// loopback fake a test has set already, the update feed as asked, or else a closed port. Call
// it before the core reads its addresses.
inline void keep_web_local(UpdateFeed feed, const std::map<std::string, std::string>& fakes = {}) {
    const auto on_loopback = [](std::string_view a) {
        return a.starts_with("http://127.0.0.1:") || a.starts_with("https://127.0.0.1:");
    };
    for (const auto& entry : endpoints::table()) {
        const std::string variable = "VANTREL_ENDPOINT_" + std::string(entry.name);
        const char* set = std::getenv(variable.c_str());
        std::string address = closed_address;
        if (auto fake = fakes.find(std::string(entry.name)); fake != fakes.end())
            address = fake->second;
        else if (set && on_loopback(set))
            address = set;
        else if (entry.service == endpoints::Service::PlenwickUpdate && feed == UpdateFeed::local)
            address = LocalUpdateFeed::instance().base();
        ::setenv(variable.c_str(), address.c_str(), 1);
    }
    if (feed == UpdateFeed::local)
        ::setenv("VANTREL_CA_FILE", test_certificates().ca_file.c_str(), 1);
}

// Starts the core in this process (once per process: a later start only republishes).
inline void start_core(const fs::path& data, const fs::path& cache, const std::string& version,
                       const std::map<std::string, std::string>& fakes = {}) {
    keep_web_local(UpdateFeed::local, fakes);
    startup::start(data, cache, version);
}

// Waits (up to 10 s) until the started core's first update check has ended. A test that ends
// its process sooner would tear the TLS library down under the check's handshake.
inline bool first_update_check_ended() {
    return eventually([] {
        auto app = startup::current();
        return app && app->updater && app->updater->state().last_checked != 0;
    });
}

// The same for a core started through the shared library: the check's "update" event (its
// lastChecked no longer 0) has been posted.
inline bool first_update_event_posted() {
    return eventually([] {
        for (const auto& text : Capture::instance().texts())
            if (text.find(R"("n":"update")") != std::string::npos &&
                text.find(R"("lastChecked":0,)") == std::string::npos)
                return true;
        return false;
    });
}

// The same through the shared library's vt_init, as the interface starts it.
inline void start_core(const core_loader::Exports& core, std::int64_t port, const fs::path& data,
                       const fs::path& cache, const std::string& version) {
    keep_web_local(UpdateFeed::local);
    core.init(port, data.c_str(), cache.c_str(), version.c_str());
}

class Core {
  public:
    Core() : Core(fs::path()) {}
    // On the stores of folder (a fresh scratch folder when empty), as a later start finds them.
    explicit Core(const fs::path& folder) {
        keep_web_local(UpdateFeed::closed);
        const fs::path dir = folder.empty() ? dir_.path() : folder;
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        manifests_ = std::make_shared<addons::ManifestCache>();
        series_ = std::make_shared<addons::SeriesCache>();
        auto table = std::make_shared<dispatch::CommandTable>();
        profiles::register_commands(*table, {*records_, *prefs_});
        library::register_commands(*table, {*records_});
        addons::register_commands(*table, {*records_, *prefs_, *manifests_});
        catalog::register_title_commands(*table,
                                         {*records_, *prefs_, *manifests_, *series_, *tmdb_});
        table_ = table;
    }
    // The command's outcome, with the profile taken when it arrives, as the dispatcher does.
    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args),
                              profiles::current(*records_, *prefs_).id};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }
    std::string error(const std::string& name, Json args = Json::object()) {
        auto r = call(name, std::move(args));
        return r ? "ok: " + r->dump() : r.error();
    }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }

  private:
    ScratchDir dir_;
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
    std::shared_ptr<addons::ManifestCache> manifests_;
    std::shared_ptr<addons::SeriesCache> series_;
    std::shared_ptr<tmdb::Caches> tmdb_ = std::make_shared<tmdb::Caches>();
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

inline Json j(const std::string& text) {
    return Json::parse(text);
}

} // namespace vt::test
