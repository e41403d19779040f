// The catalogue's rows over real stores in a scratch folder, with the fake TMDB in the
// environment.
#pragma once

#include "addons/lookup.h"
#include "addons/manifest_cache.h"
#include "catalog/anime_lists.h"
#include "catalog/commands.h"
#include "catalog/images.h"
#include "catalog/tmdb.h"
#include "catalog/warnings.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_tmdb.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <memory>
#include <string>

namespace vt::test {

class CatalogRig : public TableCaller {
  public:
    CatalogRig() {
        // Runs before the client and the commands are built, so the fake is already in place for
        // whatever looks up the TMDB endpoint, during construction or later. The environment
        // belongs to the whole process, not to this rig.
        tmdb.use_in_environment();
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        auto client = http::build_client();
        images_ = images::open_cache(dir / "cache" / "images", client);
        // The commands work on the same stores that records() and prefs() hand out, so a test can
        // write a record directly and see the next command act on it, or run a command and read
        // the store afterwards.
        catalog::register_commands(*table, {*records_, *prefs_, manifests_, series_, client, caches,
                                            images_,
                                            std::make_shared<discover::DubLists>(dir / "dubs.json"),
                                            std::make_shared<warnings::WarningsCache>()});
        table_ = table;
    }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }
    const std::shared_ptr<images::ImageCache>& images() const { return images_; }
    // What the TMDB lookups run on: these stores, a client and this rig's caches.
    tmdb::Access access() { return {*records_, http::build_client(), caches}; }

    FakeTmdb tmdb;
    tmdb::Caches caches;
    // Declared before the stores, so it is constructed before they open their files in it and
    // destroyed only after the rig has let go of them.
    ScratchDir dir;

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
    std::shared_ptr<images::ImageCache> images_;
    addons::ManifestCache manifests_;
    addons::SeriesCache series_;
};

} // namespace vt::test
