// The collections' rows over real stores in a scratch folder, with the fake TMDB and fakes of
// Trakt, MDBList and a file host on 127.0.0.1.
#pragma once

#include "addons/manifest_cache.h"
#include "catalog/tmdb.h"
#include "collections/commands.h"
#include "dispatch/command_table.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "support/fake_tmdb.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <httplib.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

// An MDBList export of count titles "tt<first>" … in order.
inline std::string mdblist_export(int first, int count) {
    // The ids are padded to seven digits: a first of 1 and a count of 3 give tt0000001 to
    // tt0000003.
    Json list = Json::array();
    for (int i = first; i < first + count; ++i)
        list.push_back(Json{{"imdb_id", fmt::format("tt{:07}", i)},
                            {"title", "Title " + std::to_string(i)},
                            {"mediatype", "movie"},
                            {"release_year", 2000}});
    return list.dump();
}

class CollectionsRig : public TableCaller {
  public:
    // The fakes' addresses are put in place before the stores are opened and the commands
    // registered. Both sets of commands work on the same two stores, so a test can read back
    // through records() what a command wrote.
    CollectionsRig() {
        tmdb.use_in_environment();
        keep_web_local(UpdateFeed::closed, {{"TRAKT", trakt.base()},
                                            {"MDBLIST_SITE", mdblist.base()},
                                            {"TMDB", tmdb.api()},
                                            {"TMDB_SITE", tmdb.base()},
                                            {"ARTWORK", "http://127.0.0.1:9"}});
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        profiles::register_commands(*table, {*records_, *prefs_});
        collections::register_commands(*table, services());
        table_ = table;
    }
    collections::Services services() {
        // Builds another HTTP client on each call, while the stores and caches handed over are the
        // rig's own.
        return {*records_, *prefs_, http::build_client(), manifests_, tmdb_caches, caches};
    }
    // Tests call this themselves, because a rig without the key is a case of its own. The value
    // turns up in requests as api_key=k.
    void set_tmdb_key() { store::put(*records_, "settings/tmdbKey", Json("k")); }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }
    // Imports a pasted document; its pack id.
    Json import_text(const Json& doc) {
        // The result is taken without a check, so a refused document stops the test here rather
        // than in a later comparison.
        return call("collections.import", {{"input", doc.dump()}}).value();
    }

    // Declared first and so destroyed last: the folder is still there while the stores, declared
    // below it, are released.
    ScratchDir dir;
    FakeTmdb tmdb;
    FakeLists trakt;
    FakeLists mdblist;
    tmdb::Caches tmdb_caches;
    collections::Caches caches;

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
    addons::ManifestCache manifests_;
};

} // namespace vt::test
