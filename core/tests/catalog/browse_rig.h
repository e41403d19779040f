// "search", "discover" and "warnings" over real stores in a scratch folder, beside the profile,
// library and add-on rows, with the fake TMDB in the environment.
#pragma once

#include "addons/commands.h"
#include "addons/lookup.h"
#include "addons/manifest_cache.h"
#include "catalog/anime_lists.h"
#include "catalog/commands.h"
#include "catalog/images.h"
#include "catalog/tmdb.h"
#include "catalog/warnings.h"
#include "dispatch/command_table.h"
#include "library/commands.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_tmdb.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vt::test {

// Wires the stores, the caches and one command table together, then answers commands through that
// table as a dispatcher would, one blocking call at a time.
class BrowseRig {
  public:
    BrowseRig() {
        // Comes first so that whatever is built below already finds the fake's address in the
        // environment.
        tmdb.use_in_environment();
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        manifests_ = std::make_shared<addons::ManifestCache>();
        series_ = std::make_shared<addons::SeriesCache>();
        dubs = std::make_shared<discover::DubLists>(dir / "english_dubs.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        profiles::register_commands(*table, {*records_, *prefs_});
        library::register_commands(*table, {*records_});
        addons::register_commands(*table, {*records_, *prefs_, *manifests_});
        auto client = http::build_client();
        // The dub list and warnings cache are shared with the rig's public members, so a test can
        // seed them before a call, as with rig.dubs->hold().
        catalog::register_commands(
            *table, {*records_, *prefs_, *manifests_, *series_, client, caches,
                     images::open_cache(dir / "cache" / "images", client), dubs, warnings});
        table_ = table;
    }
    // The profile is looked up at each call, so a switch made by one command applies to the next.
    // Ids count up from 1.
    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args),
                              profiles::current(*records_, *prefs_).id};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }
    // The reply, or "error: " and the failure sentence.
    Json reply(const std::string& name, Json args = Json::object()) {
        // Folds success and failure into one Json value, so a test can compare either with a
        // single EXPECT_EQ.
        auto r = call(name, std::move(args));
        return r ? *r : Json("error: " + r.error());
    }
    // Writes the record straight into the store, without dispatching a command.
    void set_key() { store::put(*records_, std::string(tmdb::kKeyRecord), Json("a-key")); }
    void set_kids() {
        // A grown-up profile stays beside the kids one.
        EXPECT_TRUE(call("profiles.add", Json{{"name", "Grown-up"}}));
        auto done = call("profiles.setKids", Json{{"id", "default"}, {"kids", true}});
        EXPECT_TRUE(done) << (done ? "" : done.error());
    }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }

    // The folder and the fake are declared before the stores: members are destroyed in reverse
    // order, so both outlive the stores that use them.
    ScratchDir dir;
    FakeTmdb tmdb;
    tmdb::Caches caches;
    std::shared_ptr<discover::DubLists> dubs;
    std::shared_ptr<warnings::WarningsCache> warnings = std::make_shared<warnings::WarningsCache>();

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
    std::shared_ptr<addons::ManifestCache> manifests_;
    std::shared_ptr<addons::SeriesCache> series_;
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

} // namespace vt::test
