// What the account syncs' rigs share: scratch stores whose waits run on a virtual clock and the
// events posted kept. Their wall time (lastSync, a code's expiry, the records' times) is
// kAccountsNow plus the virtual time that passed.
#pragma once

#include "dispatch/bridge.h"
#include "runtime/clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/eventually.h"
#include "support/scratch.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

inline constexpr std::int64_t kAccountsNow = 1'900'000'000'000; // 2030-03-17

class AccountStoresRig {
  public:
    std::int64_t now() const {
        using namespace std::chrono;
        return kAccountsNow + duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
    }
    void advance(std::chrono::milliseconds d) { clock.advance(d); }
    // "prefs.json" as saved.
    Json stored() { return Json::parse(slurp(dir / "prefs.json")); }

    ScratchDir dir;
    async::ManualClock clock;
    async::ScopedClock scoped{clock};
    async::CancelToken stop; // ends the loops a test starts
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<store::RecordStore> records;

  protected:
    AccountStoresRig() {
        bridge::set_poster(&Capture::post);
        bridge::set_port(5);
        bridge::clear_last_events();
        Capture::instance().clear();
        prefs = store::load_prefs(dir / "prefs.json");
        records = store::open(dir / "records.json", [this] { return now(); });
    }
    ~AccountStoresRig() { stop.cancel(); }

    // Every value of the event `name` posted since the rig was made.
    static std::vector<Json> posted(const std::string& name) {
        std::vector<Json> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == name) out.push_back(m["v"]);
        }
        return out;
    }
};

} // namespace vt::test
