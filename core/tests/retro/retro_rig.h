// A retro state on scratch folders with the "retro." rows, a capturing poster and the remote log
// in a folder of the test's own; ROM trees made of empty files.
#pragma once

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "remotes/log.h"
#include "retro/commands.h"
#include "retro/state.h"
#include "support/area_rig.h"
#include "support/eventually.h"
#include "support/posted_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

namespace fs = std::filesystem;

// The remote log of this test process, in a private folder of its own.
inline const fs::path& log_folder() {
    return area_log_folder("retro");
}

inline std::vector<std::string> log_lines() {
    return remote_log_lines(log_folder(), "retro");
}

// The system's python3, which has python3-msgpack (a user's own python may not).
inline std::string system_python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// A game database at file made by python3-msgpack from JSON records (reals as floats); offset
// replaces the metadata offset.
inline void write_rdb(const fs::path& file, const Json& records,
                      std::optional<std::uint64_t> offset = std::nullopt) {
    fs::create_directories(file.parent_path());
    const fs::path list = file.string() + ".json";
    spit(list, records.dump());
    std::vector<std::string> argv = {system_python(),
                                     (source_tree() / "core/tests/retro/make_rdb.py").string(),
                                     file.string(), list.string()};
    if (offset) {
        argv.push_back("--offset");
        argv.push_back(std::to_string(*offset));
    }
    ASSERT_EQ(run_program(argv), 0) << "python3-msgpack missing? run scripts/install-deps.sh";
    fs::remove(list);
}

// The "retro" events posted so far, oldest first.
inline std::vector<Json> retro_events() {
    return events_named("retro");
}

class RetroRig {
  public:
    RetroRig() {
        log_folder();
        ::setenv("VANTREL_RETROARCH_DIR", (dir_ / "retroarch").c_str(), 1);
        ::setenv("VANTREL_RETRO_PLAYER", (dir_ / "player" / "vantrel-retro").c_str(), 1);
        capture_posts();
        bridge::clear_last_events();
    }
    const fs::path& root() const { return dir_.path(); }
    fs::path data() const { return dir_ / "data"; }
    fs::path retro() const { return data() / "retro"; }

    // Loads the stores as the start-up does (the cell stays unset).
    std::shared_ptr<retro::RetroState>& load() {
        state_ = retro::load_state(data());
        auto table = std::make_shared<dispatch::CommandTable>();
        table->add_readiness("retro.", "Retro Games isn't ready");
        retro::register_commands(*table, {[s = state_] { return s; }});
        table_ = table;
        return state_;
    }
    std::shared_ptr<retro::RetroState>& state() { return state_; }

    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args), ""};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }

    // Waits for a scan that starts after the first `after` "retro" events: an event that says
    // scanning true, then the first after it that says false.
    std::optional<Json> scanned(std::size_t after = 0,
                                std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto posted = Capture::instance().posted().size();
            const auto events = retro_events();
            bool started = false;
            for (std::size_t i = after; i < events.size(); ++i) {
                if (events[i]["scanning"] == true) started = true;
                if (started && events[i]["scanning"] == false) return events[i];
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            Capture::instance().wait_for(posted + 1, std::chrono::milliseconds(200));
        }
    }

    // Waits, after scanned(), for the thumbnail look-up that the scan's end starts on a thread
    // of its own (its repositories stay loading until it has published). A test that ends
    // under it lets the thread meet the process's statics as they are destroyed.
    bool thumbnails_looked_up(const std::shared_ptr<retro::RetroState>& state) {
        return eventually([&] {
            std::lock_guard guard(state->thumbnail_lock);
            return state->thumbnails_loading.empty();
        });
    }

  private:
    ScratchDir dir_;
    std::shared_ptr<retro::RetroState> state_;
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

} // namespace vt::test
