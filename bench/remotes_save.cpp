// The remote layer's path when the button engine sees a code for the first time, on the host's
// window thread: record_seen, save_profiles ("remotes.json") and state_text, over 50 live
// remotes with 40 codes each. The floor, measured in the same run: nlohmann's dump of the same
// prebuilt document, saved as any crash-safe save is: written to a private temporary file,
// synced, renamed over the target, and the folder synced so that the rename itself survives a
// crash. (The floor once left out the folder's sync, which the one save routine makes: it held
// ours against less than ours does.)
#include "remotes/devices.h"
#include "remotes/profiles_file.h"
#include "remotes/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vt::Json;
using Clock = std::chrono::steady_clock;
using namespace vt::remotes;

namespace {

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures measure(int runs, const std::function<void(int)>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        fn(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100]};
}

void raw_save(const fs::path& target, const std::string& bytes) {
    fs::path temp = target;
    temp.replace_extension("json.tmp");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

const char* const kCodes[] = {"consumer:", "key:f", "button:", "hat:", "vendor:01:"};

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / fmt::format("vt-bench-remotes-{}", ::getpid());
    fs::create_directories(dir);
    RemoteRegistry reg;
    reg.path = dir / "remotes.json";
    for (int d = 0; d < 50; ++d) {
        LiveDevice live{.name = fmt::format("Living Room Remote {}", d),
                        .vendor = std::uint16_t(0x1000 + d),
                        .product = std::uint16_t(d),
                        .usb = false};
        live.id = device_key(Bus::Bluetooth, live.vendor, live.product, live.name);
        Profile p{
            .name = live.name, .vendor = live.vendor, .product = live.product, .bus = "bluetooth"};
        for (int c = 0; c < 40; ++c) {
            const std::string code = fmt::format("{}{:04x}", kCodes[c % 5], 0x30 + c);
            p.seen.insert(code);
            if (c % 8 == 0) p.mappings[code] = "select";
            if (c % 2 == 0) live.buttons.insert(code);
        }
        reg.saved[live.id] = p;
        reg.live[live.id] = live;
    }
    // The floor's document: the one save_profiles writes, built beforehand.
    std::map<std::string, const Profile*> all;
    for (const auto& [id, p] : reg.saved)
        all.emplace(id, &p);
    const Json prebuilt = Json::parse(serialize_remotes_file(all));
    const std::string first_id = reg.saved.begin()->first;

    const int runs = 300;
    std::size_t bytes = 0, state_bytes = 0;
    // Interleaved, so both see the same load.
    const auto path = [&](int i) {
        const std::string code = fmt::format("key:new{}", i);
        record_seen(reg, first_id, code);
        if (auto failed = save_profiles(reg))
            std::fprintf(stderr, "save failed: %s\n", failed->c_str());
        state_bytes = state_text(reg).size(); // what post_state emits
    };
    const auto floor = [&](int) {
        const std::string text = prebuilt.dump(2);
        bytes = text.size();
        raw_save(dir / "floor.json", text);
    };
    Figures p{}, f{};
    {
        std::vector<double> pt, ft;
        for (int i = 0; i < runs; ++i) {
            auto t = Clock::now();
            path(i);
            pt.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            // Each run sees a code for the first time; the set keeps its size.
            reg.saved[first_id].seen.erase(fmt::format("key:new{}", i));
            t = Clock::now();
            floor(i);
            ft.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
        std::sort(pt.begin(), pt.end());
        std::sort(ft.begin(), ft.end());
        p = {pt[runs / 2], pt[runs * 95 / 100]};
        f = {ft[runs / 2], ft[runs * 95 / 100]};
    }
    fmt::print("remotes.json: {} profiles x 40 codes, {} bytes; the state {} bytes\n", 50, bytes,
               state_bytes);
    fmt::print(
        "path  (record_seen + save_profiles + state_text):  median {:.3f} ms, p95 {:.3f} ms\n",
        p.median, p.p95);
    fmt::print(
        "floor (dump + write, sync, rename):                median {:.3f} ms, p95 {:.3f} ms\n",
        f.median, f.p95);
    fmt::print("ratio: median {:.2f} (target <= 1.5), p95 {:.2f} (target <= 2)\n",
               p.median / f.median, p.p95 / f.p95);
    // Without the disk: what is ours alone, against the dump alone.
    const Figures cpu_path = measure(runs, [&](int) {
        std::map<std::string, const Profile*> kept;
        for (const auto& [id, prof] : reg.saved)
            if (keep_profile(reg, id, prof)) kept.emplace(id, &prof);
        (void)serialize_remotes_file(kept).size();
        (void)state_text(reg).size();
    });
    const Figures cpu_floor = measure(runs, [&](int) { (void)prebuilt.dump(2).size(); });
    fmt::print("in memory: path median {:.3f} ms against the dump's {:.3f} ms\n", cpu_path.median,
               cpu_floor.median);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
