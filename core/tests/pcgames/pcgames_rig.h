// A PC-games state on a scratch data folder with the "pcgames." rows, a capturing poster and the
// diagnostic log in a folder of the test's own.
#pragma once

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "pcgames/commands.h"
#include "pcgames/state.h"
#include "startup/log_routes.h"
#include "support/capture.h"
#include "support/eventually.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

namespace fs = std::filesystem;

// The diagnostic log of this test process, in a private folder of its own (it is opened in
// $XDG_RUNTIME_DIR/vantrel at the first line).
inline const fs::path& pcgames_log_folder() {
    static const fs::path folder = [] {
        auto dir = private_root() / ("pcgames-log-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // Lines go where they go in the program: these areas' to the remote log.
        startup::install_log_routes();
        return dir;
    }();
    return folder;
}

// The log's lines that mention PC games.
inline std::vector<std::string> pcgames_log_lines() {
    std::vector<std::string> lines;
    std::ifstream in(pcgames_log_folder() / "vantrel" / "vantrel-remote.log");
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find("pcgames: "); at != std::string::npos)
            lines.push_back(line.substr(at));
    return lines;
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
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        auto message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("t", "") == "e" &&
            message.value("n", "") == "pcgames")
            out.push_back(message["v"]);
    }
    return out;
}

// A file with its folders.
inline void touch(const fs::path& file, const std::string& text = "") {
    fs::create_directories(file.parent_path());
    spit(file, text);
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
        bridge::set_poster(&Capture::post);
        bridge::set_port(7);
        Capture::instance().clear();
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
