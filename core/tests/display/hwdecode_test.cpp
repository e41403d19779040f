/*
 * Checks how the start-up step learns whether the graphics adapter decodes AV1 in hardware, and
 * how an adapter gets its name. An answer stored in hwdecode.json for the same adapter goes
 * straight into the cell; otherwise a delayed probe runs, fills the cell, logs a line and writes
 * the file. run_start drives one such start on a manual clock with a fixed adapter and returns
 * what was seen before and after the delay. The naming test builds a small imitation of the DRM
 * class folder on disk.
 */
#include "display/hwdecode.h"

#include "platform/gpu.h"
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace vt {
namespace {
namespace fs = std::filesystem;
using display::Av1;

// A fresh folder per object, removed with its contents at the end of the scope. mkdtemp writes the
// chosen name over the X's, so it needs the string's own modifiable buffer.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vt-hwdecode-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that can't be opened reads as empty text.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the start-up step with a probe that answers `decodes`. A started probe waits out its delay
// on a manual clock: the cell is read just before the delay ends, then the probe is let go and
// awaited.
struct ProbeRun {
    bool started = false;
    Av1 before_delay = Av1::unknown;
    Av1 at_end = Av1::unknown;
    std::vector<std::string> log;
};

// The probe uses the cell, the promise and the log of this call, so a started probe has to be
// awaited before they go out of scope.
ProbeRun run_start(const fs::path& data, const std::string& adapter, bool decodes) {
    ProbeRun run;
    display::Av1Cell cell;
    std::promise<void> finished;
    async::ManualClock clock;
    async::ScopedClock use(clock);
    display::ProbeDeps deps;
    deps.gpu = platform::fixed_gpu(adapter, decodes);
    deps.cell = &cell;
    deps.log = [&run](std::string_view line) { run.log.emplace_back(line); };
    deps.done = [&finished] { finished.set_value(); };
    const async::Duration delay = deps.delay;
    run.started = display::start_hwdecode_probe(data, deps);
    if (run.started) {
        // The probe has to be asleep before time moves; a sleep begun after the advance would
        // count its delay from the later time.
        EXPECT_TRUE(clock.await_sleepers(1));
        // One tick short of the delay: the sleeper must still be there, and the cell read next
        // must still be unknown.
        clock.advance(delay - async::Duration(1));
        EXPECT_EQ(clock.sleepers(), 1u);
        run.before_delay = cell.get();
        clock.advance(async::Duration(1));
        // The manual clock doesn't drive this wait: it is five real seconds at most, for the
        // probe's work after waking.
        EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(5)),
                  std::future_status::ready);
    }
    // Without a probe, this is what the start-up step itself took from the stored file.
    run.at_end = cell.get();
    return run;
}

TEST(Hwdecode, StoredFileDecidesWhetherToProbe) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool probes;
        Av1 cell; // when no probe runs
    };
    // A file counts only if it is a JSON object whose gpu equals the current adapter and whose av1
    // is a real flag; the text "true" isn't enough. Extra keys and key order don't matter.
    const Case cases[] = {
        {"missing", std::nullopt, true, Av1::unknown},
        {"empty", "", true, Av1::unknown},
        {"not JSON", "{\"gpu\":", true, Av1::unknown},
        {"not an object", "[\"Test GPU\", false]", true, Av1::unknown},
        {"other adapter", R"({"gpu":"Old GPU","av1":false})", true, Av1::unknown},
        {"av1 as text", R"({"gpu":"Test GPU","av1":"true"})", true, Av1::unknown},
        {"av1 missing", R"({"gpu":"Test GPU"})", true, Av1::unknown},
        {"matching, no", R"({"gpu":"Test GPU","av1":false})", false, Av1::no},
        {"matching, yes, extra keys", R"({"av1":true,"gpu":"Test GPU","when":1})", false, Av1::yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        if (c.file) write_file(data.path / "hwdecode.json", *c.file);
        // The probe would answer yes, so the "matching, no" row can end with no only if the stored
        // answer was used.
        ProbeRun run = run_start(data.path, "Test GPU", true);
        EXPECT_EQ(run.started, c.probes);
        if (c.probes) {
            EXPECT_EQ(run.before_delay, Av1::unknown);
            EXPECT_EQ(run.at_end, Av1::yes);
            EXPECT_EQ(read_file(data.path / "hwdecode.json"), R"({"gpu":"Test GPU","av1":true})");
            EXPECT_EQ(run.log, std::vector<std::string>{"hardware AV1 decoding on Test GPU: yes"});
        } else {
            EXPECT_EQ(run.at_end, c.cell);
            EXPECT_EQ(read_file(data.path / "hwdecode.json"), *c.file); // start-up never writes
            EXPECT_TRUE(run.log.empty());
        }
    }
}

TEST(Hwdecode, ProbeAnswersNoAndAnUnwritableFileIsIgnored) {
    TempDir data;
    // A folder at that path can neither be read as an answer nor be opened for writing, even by
    // root, whom file permissions wouldn't stop.
    fs::create_directories(data.path / "hwdecode.json"); // a folder where the file should be
    ProbeRun run = run_start(data.path, "Test GPU", false);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.at_end, Av1::no);
    EXPECT_EQ(run.log, std::vector<std::string>{"hardware AV1 decoding on Test GPU: no"});
    // The next start still finds no answer and probes again.
    EXPECT_TRUE(run_start(data.path, "Test GPU", false).started);
}

TEST(Hwdecode, AdapterNameFromDrmClassFolder) {
    TempDir sys;
    // Writes the files that describe one card. Calling it again for the same name overwrites them,
    // but leaves an existing boot_vga alone when none is given.
    auto card = [&](const std::string& name, const std::string& vendor, const std::string& device,
                    const std::string& driver, std::optional<std::string> boot_vga) {
        fs::path dev = sys.path / name / "device";
        write_file(dev / "vendor", vendor + "\n");
        write_file(dev / "device", device + "\n");
        write_file(dev / "uevent", "DRIVER=" + driver + "\nPCI_ID=X\n");
        if (boot_vga) write_file(dev / "boot_vga", *boot_vga + "\n");
    };
    // An empty class folder and an absent one both give an empty name, not an error.
    EXPECT_EQ(platform::adapter_name_in(sys.path), "");
    EXPECT_EQ(platform::adapter_name_in(sys.path / "absent"), "");

    fs::create_directories(sys.path / "card0-HDMI-A-1"); // connectors are not cards
    fs::create_directories(sys.path / "renderD128");
    card("card10", "0x10DE", "0x2204", "nvidia", std::nullopt);
    // Neither card is marked as the boot one, so 2 wins over 10, although "card10" sorts before
    // "card2" as text.
    card("card2", "0x1002", "0x73bf", "amdgpu", "0");
    EXPECT_EQ(platform::adapter_name_in(sys.path),
              "amdgpu 1002:73bf"); // lowest number, not name order

    // Now the mark outweighs the lower number. The name is the driver followed by both ids,
    // without 0x and in lower case: 0x10DE becomes 10de.
    card("card10", "0x10DE", "0x2204", "nvidia", "1");
    EXPECT_EQ(platform::adapter_name_in(sys.path),
              "nvidia 10de:2204"); // the card the firmware booted with
}

} // namespace
} // namespace vt
