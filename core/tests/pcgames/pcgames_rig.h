// A PC-games state on a scratch data folder with the "pcgames." rows, a capturing poster and the
// diagnostic log in a folder of the test's own.
#pragma once

#include "dispatch/command_table.h"
#include "pcgames/commands.h"
#include "pcgames/state.h"
#include "support/area_rig.h"
#include "support/eventually.h"
#include "support/posted_events.h"
#include "support/table_caller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

namespace fs = std::filesystem;

// The diagnostic log of this test process, in a private folder of its own.
inline const fs::path& pcgames_log_folder() {
    return area_log_folder("pcgames");
}

// The log's lines that mention PC games.
inline std::vector<std::string> pcgames_log_lines() {
    return remote_log_lines(pcgames_log_folder(), "pcgames: ");
}

// A game of a store's library with only its id and title, the rest as a record starts.
inline pcgames::Game pc_game(std::string store, std::string id, std::string title) {
    pcgames::Game g;
    g.id = std::move(id);
    g.store = std::move(store);
    g.title = std::move(title);
    return g;
}

// The "pcgames" events posted since the rig was made, oldest first.
inline std::vector<Json> pcgames_events() {
    return events_named("pcgames");
}

// A reader table's check: an empty `error` expects success, else a failure starting with it.
template <class T>
void expect_read(const tl::expected<T, std::string>& got, std::string_view text,
                 std::string_view error) {
    const std::string why = got ? "" : got.error();
    if (error.empty())
        EXPECT_EQ(why, "") << text;
    else
        EXPECT_TRUE(!got && why.starts_with(error)) << text << ": " << why;
}

class PcGamesRig : public TableCaller {
  public:
    PcGamesRig() {
        pcgames_log_folder();
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::unsetenv("USERPROFILE");
        capture_posts();
    }
    fs::path data() const { return dir_ / "data"; }
    fs::path folder() const { return data() / "pcgames"; }
    fs::path state_file() const { return folder() / "state.json"; }

    // Loads the state as the start-up does (the cell stays unset).
    pcgames::PcGamesState& load() {
        state_ = pcgames::load_state(data());
        auto table = std::make_shared<dispatch::CommandTable>();
        table->add_readiness("pcgames.", "PC Games isn't ready");
        pcgames::register_commands(*table, {[s = state_] { return s; }});
        table_ = table;
        return *state_;
    }
    pcgames::StatePtr& state() { return state_; }

    // The state file once it holds what the last save wrote.
    std::string saved_text() {
        pcgames::flush_saves(*state_);
        return slurp(state_file());
    }

  private:
    ScratchDir dir_;
    pcgames::StatePtr state_;
};

} // namespace vt::test
