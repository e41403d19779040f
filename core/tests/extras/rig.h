// The extras rows over real stores in a scratch folder, with the MDBList fake in the
// environment; what the rows stored is read back from the files.
#pragma once

#include "dispatch/command_table.h"
#include "extras/commands.h"
#include "extras/ratings.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_mdblist.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <memory>
#include <string>

namespace vt::test {

class ExtrasRig : public TableCaller {
  public:
    ExtrasRig() {
        mdblist.use_in_environment();
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        extras::register_commands(*table, {*records_, *prefs_, http::build_client(), cache});
        table_ = table;
    }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }

    // "prefs.json" as it is on disk.
    Json prefs_file() const { return Json::parse(slurp(dir / "prefs.json")); }
    // The stored MDBList key as a fresh store finds it in "records.json".
    std::optional<Json> key_on_disk() const {
        store::flush_all();
        auto reopened = store::open(dir / "records.json");
        return store::get(*reopened, std::string(extras::kKeyRecord));
    }

    FakeMdbList mdblist;
    ScratchDir dir;
    std::shared_ptr<extras::RatingsCache> cache = std::make_shared<extras::RatingsCache>();

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
};

} // namespace vt::test
