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
        debrid::Settings settings;
        settings.now = [clock = now] { return clock->load(); };
        service = debrid::load_accounts(store::load_prefs(dir / "prefs.json"), http::Client(),
                                        std::move(settings));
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
    static void point(const std::string& name, const FakeDebrid& fake) {
        ::setenv(("VANTREL_ENDPOINT_" + name).c_str(), fake.base().c_str(), 1);
    }
};

} // namespace vt::test
