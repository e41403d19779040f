// An Epic library refresh of 5,000 games (the fake legendary has already written 5,000 metadata
// files, installed.json and assets.json) until its final "pcgames" post, the tool's start
// included, against reading and parsing the same 5,002 files once with nlohmann.
#include "dispatch/bridge.h"
#include "pcgames/refresh.h"
#include "pcgames/state.h"
#include "support/capture.h"
#include "support/pcgames/fake_tools.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
namespace pc = vt::pcgames;
using vt::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the figures by value, so sorting leaves the caller's run order alone. It needs at least
// one figure; with the five rounds here it picks v[2], the third smallest, and an even count would
// give the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The title number is scrambled so that titles don't follow the file order: i = 1 gives 2919 and i
// = 2 gives 838. As 7919 and 5000 share no factor, all 5,000 titles still differ.
Json metadata(int i) {
    Json images = Json::array();
    for (auto type : {"DieselGameBox", "DieselGameBoxTall", "DieselGameBoxLogo", "Thumbnail"})
        images.push_back({{"type", type},
                          {"url", fmt::format("https://cdn.example/{}/{}.jpg", type, i)},
                          {"width", 1920},
                          {"height", 1080}});
    return {{"app_name", fmt::format("app{:05}", i)},
            {"app_title", fmt::format("Game {}", i)},
            {"metadata",
             {{"title", fmt::format("Game number {}", (i * 7919) % 5000)},
              {"namespace", fmt::format("ns{}", i)},
              {"developer", "Studio"},
              {"description", std::string(300, 'd')},
              {"keyImages", images},
              {"categories", Json::array({{{"path", "games"}}, {{"path", "applications"}}})},
              {"releaseInfo", Json::array({{{"platform", Json::array({"Windows", "Mac"})}}})},
              {"customAttributes", {{"CanRunOffline", {{"type", "STRING"}, {"value", "true"}}}}}}}};
}

// Reads in binary, so the parser gets the bytes as they are on disk. A file that can't be opened
// gives an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    auto state = pc::load_state(dir.path());
    vt::test::install_fake_tools(state->tools.binFolder);
    vt::test::use_fake_files(dir.path());
    const auto epic = state->folder / "legendary";
    // Creates the parent folder too, which the three files written beside "metadata" further down
    // rely on.
    fs::create_directories(epic / "metadata");
    Json installed = Json::object(), assets = Json::array();
    for (int i = 0; i < 5000; ++i) {
        const Json m = metadata(i);
        vt::test::spit(epic / "metadata" / (m["app_name"].get<std::string>() + ".json"), m.dump());
        assets.push_back({{"app_name", m["app_name"]}, {"build_version", "1.0"}});
        // Every tenth game is installed, 500 in all, at version 0.9 while its asset entry says
        // 1.0.
        if (i % 10 == 0)
            installed[m["app_name"].get<std::string>()] = {{"install_path", "/g"},
                                                           {"version", "0.9"},
                                                           {"platform", "Windows"},
                                                           {"install_size", 1000}};
    }
    vt::test::spit(epic / "installed.json", installed.dump());
    vt::test::spit(epic / "assets.json", Json({{"Windows", assets}}).dump());
    vt::test::spit(epic / "user.json", R"({"displayName":"Ann"})");
    vt::bridge::set_poster(&vt::test::Capture::post);
    vt::bridge::set_port(7);

    std::vector<double> runs, floors;
    for (int round = 0; round < 5; ++round) {
        // Drops the posts captured in the round before, outside the timed part.
        vt::test::Capture::instance().clear();
        auto t = Clock::now();
        {
            // The guard ends with this block, so the lock is not held while block_on waits for the
            // refresh.
            std::lock_guard guard(state->runtime_lock);
            state->runtime.refreshing.push_back("epic");
        }
        // Blocks until the refresh has finished, so the figure covers the whole task and not just
        // its start.
        vt::async::block_on(pc::refresh_store(state, "epic", pc::sign_outs(*state, "epic")));
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());

        t = Clock::now();
        // Summing the top-level sizes puts every parse to use. With the files as written above it
        // comes to 500 + 1 + 5,000 x 3 = 15,501.
        std::size_t parsed = 0;
        for (const auto& name : {"installed.json", "assets.json"})
            parsed += Json::parse(read_all(epic / name)).size();
        for (const auto& entry : fs::directory_iterator(epic / "metadata"))
            parsed += Json::parse(read_all(entry.path())).size();
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        if (parsed == 0) fmt::print("nothing parsed\n");
    }
    std::size_t games = 0;
    {
        std::lock_guard guard(state->state_lock);
        games = state->saved.games["epic"].size();
    }
    fmt::print("{} games listed; median of 5\n", games);
    // The ratio divides one median by the other rather than pairing rounds, and the target is only
    // printed: missing it doesn't change the exit code.
    fmt::print(
        "epic refresh   {:7.1f} ms   read+parse floor {:7.1f} ms   ratio {:.2f} (target <= 2)\n",
        median(runs), median(floors), median(runs) / median(floors));
}
