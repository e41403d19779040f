// Real stores in a private folder with the profile, library, progress and add-on command rows,
// called as the dispatcher calls them.
#pragma once

#include "addons/commands.h"
#include "addons/lookup.h"
#include "catalog/tmdb.h"
#include "dispatch/command_table.h"
#include "library/commands.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/scratch.h"

#include <memory>
#include <string>

namespace vt::test {

class Core {
  public:
    Core() : Core(fs::path()) {}
    // On the stores of folder (a fresh scratch folder when empty), as a later start finds them.
    explicit Core(const fs::path& folder) {
        const fs::path dir = folder.empty() ? dir_.path() : folder;
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        manifests_ = std::make_shared<addons::ManifestCache>();
        series_ = std::make_shared<addons::SeriesCache>();
        auto table = std::make_shared<dispatch::CommandTable>();
        profiles::register_commands(*table, {*records_, *prefs_});
        library::register_commands(*table, {*records_});
        addons::register_commands(*table, {*records_, *prefs_, *manifests_, *series_, *tmdb_});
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
