// What the debrid tests share: one fake per service with every API address pointed at it, and a
// service on a scratch "prefs.json" whose clock the test sets.
#pragma once

#include "debrid/accounts.h"
#include "store/prefs_store.h"
#include "support/fake_debrid.h"
#include "support/scratch.h"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace vt::test {

inline constexpr std::int64_t rig_now = 1900000000000; // 2030-03-17, after every fixed date

class DebridRig {
  public:
    DebridRig() {
        script_all();
        debrid::Settings settings;
        settings.now = [clock = now] { return clock->load(); };
        service = debrid::load_accounts(store::load_prefs(dir / "prefs.json"), http::Client(),
                                        std::move(settings));
    }

    // As new for the next case of a table: default scripts, no account, no request, the clock
    // back (a stopped fake takes a second to let its connections go, so tests share one rig).
    void reset() {
        for (debrid::Provider p : debrid::all_providers)
            service->store_credential(p, std::nullopt);
        for (debrid::Provider p : debrid::all_providers)
            fake(p).clear_log();
        for (debrid::Provider p : debrid::all_providers)
            fake(p).clear_holds();
        script_all();
        now->store(rig_now);
    }

    FakeDebrid& fake(debrid::Provider p) {
        FakeDebrid* fakes[] = {&realdebrid, &alldebrid, &torbox, &premiumize, &debridlink};
        return *fakes[static_cast<std::size_t>(p)];
    }
    std::size_t requests() const {
        return realdebrid.log().size() + alldebrid.log().size() + torbox.log().size() +
               premiumize.log().size() + debridlink.log().size();
    }
    // "debrid_accounts" as the file on disk holds it; null without a file.
    Json stored() const {
        if (!fs::exists(dir / "prefs.json")) return Json();
        return Json::parse(slurp(dir / "prefs.json")).value("debrid_accounts", Json());
    }

    ScratchDir dir;
    FakeDebrid realdebrid, alldebrid, torbox, premiumize, debridlink;
    std::shared_ptr<std::atomic<std::int64_t>> now =
        std::make_shared<std::atomic<std::int64_t>>(rig_now);
    std::shared_ptr<debrid::DebridService> service;

  private:
    void script_all() {
        script_realdebrid(realdebrid);
        script_alldebrid(alldebrid);
        script_torbox(torbox);
        script_premiumize(premiumize);
        script_debridlink(debridlink);
        point("REALDEBRID", realdebrid);
        point("ALLDEBRID", alldebrid);
        point("TORBOX", torbox);
        point("PREMIUMIZE", premiumize);
        point("DEBRIDLINK", debridlink);
    }
    static void point(const std::string& name, const FakeDebrid& fake) {
        ::setenv(("VANTREL_ENDPOINT_" + name).c_str(), fake.base().c_str(), 1);
    }
};

// The one rig of the process, reset for the caller.
inline DebridRig& fresh_rig() {
    static DebridRig* rig = new DebridRig(); // never destroyed: its fakes serve until exit
    rig->reset();
    return *rig;
}

} // namespace vt::test
