// A retro state ready to play: one Game Boy game in a ROM folder, its core present, a known
// speed, the fake player of the test kit as the player program, a recording priority layer, a
// window whose monitor the test sets, and clocks the test moves.
#pragma once

#include "http/client.h"
#include "platform/app_window.h"
#include "priority_fake.h"
#include "retro/files.h"
#include "retro/session.h"
#include "retro/state.h"
#include "retro_rig.h"
#include "tree_path.h"

#include <atomic>
#include <fstream>

namespace vt::test {

// The state's seams point at these for the whole test program: a session's detached threads may
// still use them after its test ended.
class FakeWindow : public platform::AppWindow {
  public:
    void reset() {
        rect.reset();
        raises = 0;
    }
    std::optional<platform::Rect> monitor() override { return rect; }
    bool raise() override {
        ++raises;
        return rect.has_value();
    }
    std::optional<platform::Rect> rect;
    std::atomic<int> raises{0};
};

// The clocks of the session tests: the wall clock and the monotonic one, in ms.
inline std::atomic<std::int64_t> wall_now{1'790'000'000'000};
inline std::atomic<std::int64_t> steady_now{1'000'000};
inline std::int64_t test_wall() {
    return wall_now.load();
}
inline std::int64_t test_steady() {
    return steady_now.load();
}

// The fake player's script for the next start, and what it recorded.
class PlayerScript {
  public:
    explicit PlayerScript(const fs::path& folder)
        : script_(folder / "script.txt"), record_(folder / "record.txt") {
        ::setenv("VT_FAKE_PLAYER_SCRIPT", script_.c_str(), 1);
        ::setenv("VT_FAKE_PLAYER_RECORD", record_.c_str(), 1);
        ::unsetenv("VT_FAKE_PLAYER_HEADLESS");
        set({"send {\"t\":\"started\",\"core\":\"Gambatte\",\"fps\":59.7,\"sample_rate\":32768,"
             "\"width\":160,\"height\":144}",
             "serve"});
    }
    void set(const std::vector<std::string>& lines) {
        std::ofstream out(script_);
        for (const auto& l : lines)
            out << l << "\n";
    }
    // The lines the fake recorded with this prefix ("cmd: ", "argv: "), prefix removed.
    std::vector<std::string> recorded(const std::string& prefix) const {
        std::vector<std::string> out;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
        return out;
    }
    void clear_record() const { std::ofstream(record_, std::ios::trunc); }

  private:
    fs::path script_;
    fs::path record_;
};

// Polls test every 20 ms up to the limit.
template <class Test>
bool eventually(Test test, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SessionRig {
  public:
    SessionRig() : script(rig.root()), priority(shared_priority()), window(shared_window()) {
        priority.clear();
        window.reset();
        roms = rig.root() / "roms";
        rom = roms / "gb" / "Test Cart.gb";
        touch(rom, std::string(4096, 'x'));
        auto& s = rig.load();
        s->player = vt::test::tree_path(VT_FAKE_RETRO_PLAYER);
        s->priority = &priority;
        s->window = &window;
        s->now = test_wall;
        s->monotonic_ms = test_steady;
        s->system_cores = rig.root() / "debian-cores";
        touch(rig.retro() / "cores" / "gambatte_libretro.so", "core");
        spit(rig.retro() / "benchmarks.json", R"({"gambatte_libretro":0.5})");
        std::lock_guard guard(s->lock);
        s->settings.folders = {roms.string()};
        s->library = {
            retro::Game{.id = "g1", .title = "Test Cart", .system = "gb", .path = rom.string()}};
    }
    ~SessionRig() {
        // A player still running is ended, so the next test starts alone.
        std::shared_ptr<platform::Process> player;
        {
            std::lock_guard guard(state()->lock);
            if (state()->running) player = state()->running->process;
        }
        if (player) {
            const auto ended = events_named("retroEnded").size();
            player->kill();
            // The exit watch is over once it posted the end.
            eventually([&] { return events_named("retroEnded").size() > ended; });
        }
    }
    static platform::FakePriority& shared_priority() {
        static auto* p = new platform::FakePriority();
        return *p;
    }
    static FakeWindow& shared_window() {
        static auto* w = new FakeWindow();
        return *w;
    }
    std::shared_ptr<retro::RetroState>& state() { return rig.state(); }
    Outcome call(const std::string& name, Json args = Json::object()) {
        return rig.call(name, std::move(args));
    }
    bool running() {
        std::lock_guard guard(state()->lock);
        return state()->running.has_value();
    }
    std::shared_ptr<retro::PlayerSession> session() {
        std::lock_guard guard(state()->lock);
        return state()->running ? state()->running->connection : nullptr;
    }
    // Launches g1 and waits until the fake player connected.
    void play(Json args = {{"id", "g1"}}) {
        auto r = call("retro.launch", std::move(args));
        ASSERT_TRUE(r) << r.error();
        ASSERT_TRUE(eventually([&] {
            auto s = session();
            return s && s->connected();
        }));
    }
    // Waits for the player's end as the exit watch books it.
    bool ended() {
        return eventually([&] { return !events_named("retroEnded").empty(); });
    }

    RetroRig rig;
    PlayerScript script;
    fs::path roms;
    fs::path rom;
    platform::FakePriority& priority;
    FakeWindow& window;
};

} // namespace vt::test
