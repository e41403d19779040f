// The emulator cores on disk and their download from a fake of libretro's build server: the
// folders looked in, the label, the archive checks and one download per core.
#include "retro/cores.h"
#include "retro/systems.h"
#include "session_rig.h"
#include "support/fake_buildbot.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::retro {
namespace {

using test::FakeBuildServer;

const std::string kCorePath = "/nightly/linux/x86_64/latest/gambatte_libretro.so.zip";
const std::string kPpssppPath = "/assets/system/PPSSPP.zip";
// A real core from the Debian package, whose folder is set at build time; the tests that need it
// say which script to run when it is absent.
const fs::path kDebianCore = fs::path(VT_DEBIAN_CORES) / "gambatte_libretro.so";

// The start of an ELF object: a core is kept only when it begins so.
const std::string kElf = "\x7f"
                         "ELF core";

// A zip bomb: one entry of `size` zero bytes (it deflates about a thousand times), its sizes in
// the headers written as `declared`.
std::string zip_bomb(const std::string& name, std::uint64_t size, std::uint64_t declared) {
    test::ScratchDir dir;
    const fs::path script = dir / "bomb.py";
    // The script writes whole blocks of 1 MiB, so 600u << 20, or 629,145,600 bytes, makes 600
    // blocks, and a size below 1 MiB would write none. It then overwrites the uncompressed size in
    // the local header (offset 22) and in the central directory (offset 24). That field has four
    // bytes, so the declared size must fit in 32 bits.
    test::spit(script, R"(import struct, sys, zipfile
name, size, declared, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    with z.open(name, "w") as f:
        block = bytes(1 << 20)
        for _ in range(size >> 20):
            f.write(block)
data = bytearray(open(out, "rb").read())
for signature, at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    i = data.find(signature)
    data[i + at:i + at + 4] = struct.pack("<I", declared)
open(out, "wb").write(bytes(data))
)");
    const fs::path out = dir / "bomb.zip";
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string.
    EXPECT_EQ(test::run_program({"python3", script.string(), name, std::to_string(size),
                                 std::to_string(declared), out.string()}),
              0);
    return test::slurp(out);
}

// Each test starts without a core of its own and with the download address pointed at a local
// server. ensure() runs the coroutine to its end on the calling thread, so the files and events it
// leaves can be checked straight after it.
class RetroCores : public testing::Test {
  protected:
    RetroCores() {
        ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", server_.base().c_str(), 1);
        state()->hand_client(http::Client());
        // Takes away the core in the rig's own folder, as a core already there would be used and
        // nothing fetched. Removing a file that doesn't exist is no error.
        fs::remove(s_.rig.retro() / "cores" / "gambatte_libretro.so");
    }
    std::shared_ptr<RetroState>& state() { return s_.state(); }
    const RetroSystem& gb() { return *system_by_id("gb"); }
    tl::expected<fs::path, std::string> ensure() {
        return async::block_on(ensure_core(state(), gb()));
    }
    // The "downloading" values the posted "retro" documents carried, in order.
    std::vector<Json> labels() {
        std::vector<Json> out;
        for (const auto& e : test::retro_events())
            out.push_back(e["downloading"]);
        return out;
    }
    fs::path cores() { return s_.rig.retro() / "cores"; }
    // What is left in the cores folder.
    std::vector<std::string> left() {
        std::vector<std::string> out;
        // With an error code the listing of a folder that doesn't exist is simply empty instead of
        // throwing, which fits tests where nothing was downloaded.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cores(), ec))
            out.push_back(e.path().filename().string());
        // A directory is listed in no set order, so the names are sorted before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are built in this order before the constructor's body runs, so both the state and
    // the server's address are ready for it.
    test::SessionRig s_;
    FakeBuildServer server_;
};

TEST_F(RetroCores, APresentCoreIsUsedWhereItIsWithoutAWord) {
    ASSERT_TRUE(fs::exists(kDebianCore)) << "run scripts/install-deps.sh";
    const fs::path retroarch = s_.rig.root() / "retroarch" / "cores" / "gambatte_libretro.so";
    const fs::path own = cores() / "gambatte_libretro.so";
    // The three places are filled from the least preferred to the most: the system's folder, then
    // RetroArch's, then our own. Earlier files stay where they are, so each new answer shows that
    // the later place wins.
    state()->system_cores = VT_DEBIAN_CORES;
    EXPECT_EQ(ensure(), kDebianCore);
    // Two bytes are enough here: a core already on disk is taken as it is, without the ELF check
    // that a download gets.
    test::touch(retroarch, "ra");
    EXPECT_EQ(ensure(), retroarch);
    test::touch(own, "own");
    EXPECT_EQ(ensure(), own);
    // A core found on disk must cause neither a request nor a "retro" event.
    EXPECT_EQ(server_.requests(), 0);
    EXPECT_TRUE(test::retro_events().empty());
}

TEST_F(RetroCores, AMissingCoreIsFetchedUnpackedAndRenamedIntoPlace) {
    const std::string zip = FakeBuildServer::zip_file(kDebianCore);
    ASSERT_FALSE(zip.empty()) << "zip and Debian's gambatte: run scripts/install-deps.sh";
    server_.serve(kCorePath, zip);
    const auto core = ensure();
    ASSERT_TRUE(core) << core.error();
    EXPECT_EQ(*core, cores() / "gambatte_libretro.so");
    // The bytes are compared with the packaged core, which shows that unpacking changed nothing.
    EXPECT_EQ(test::slurp(*core), test::slurp(kDebianCore));
    EXPECT_EQ(left(), std::vector<std::string>{"gambatte_libretro.so"}); // no staging left
    // The label is posted when the download starts, and null when it ends, which clears it.
    EXPECT_EQ(labels(), (std::vector<Json>{"the Gambatte emulator", nullptr}));
    EXPECT_EQ(ensure(), core); // present now: no second request
    EXPECT_EQ(server_.requests(kCorePath), 1);
}

TEST_F(RetroCores, ArchivesThatArentExactlyTheCoreAreRefused) {
    // The one well-formed archive in this test; the "cut in half" case uses its first half, which
    // lacks the directory at the end of a zip.
    const std::string good = FakeBuildServer::zip({{"gambatte_libretro.so", kElf}});
    struct Case {
        const char* name;
        std::optional<std::string> body; // none: not served (404)
        std::string reason;
    } cases[] = {
        {"404", std::nullopt, "libretro's server answered 404 Not Found"},
        {"cut in half", good.substr(0, good.size() / 2), "the download couldn't be unpacked"},
        {"another name", FakeBuildServer::zip({{"gambatte_libretro.dll", "x"}}),
         "the download couldn't be unpacked"},
        {"a \"../\" entry",
         FakeBuildServer::zip({{"gambatte_libretro.so", "x"}, {"../gambatte_libretro.so", "y"}}),
         "the download couldn't be unpacked"},
        {"one file more",
         FakeBuildServer::zip({{"gambatte_libretro.so", "x"}, {"readme.txt", "y"}}),
         "the download couldn't be unpacked"},
        {"an empty core", FakeBuildServer::zip({{"gambatte_libretro.so", ""}}),
         "the download couldn't be unpacked"},
        {"not a zip", std::string("<html>maintenance</html>"), "the download couldn't be unpacked"},
        {"no ELF object", FakeBuildServer::zip({{"gambatte_libretro.so", "MZ\x90 a DLL"}}),
         "the download couldn't be unpacked"},
        // 600 MiB from about 600 KB: refused from what it declares, or once the writing gets
        // past 512 MiB when it declares less.
        {"a bomb", zip_bomb("gambatte_libretro.so", 600u << 20, 600u << 20),
         "the download couldn't be unpacked"},
        {"a bomb that declares 1 KiB", zip_bomb("gambatte_libretro.so", 600u << 20, 1024),
         "the download couldn't be unpacked"},
    };
    // A second server is needed because the first goes on serving the body of the case before.
    FakeBuildServer missing; // it has no file: 404
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // labels() reads all events posted so far, so those of the previous case have to be
        // cleared.
        test::Capture::instance().clear();
        bridge::clear_last_events();
        if (c.body) server_.serve(kCorePath, *c.body);
        ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", (c.body ? server_ : missing).base().c_str(),
                 1);
        // The address changes between cases while the state and its client stay the same, so it
        // has to be read anew for each download.
        const auto core = ensure();
        ASSERT_FALSE(core);
        EXPECT_EQ(core.error(), "Couldn't download the Gambatte emulator: " + c.reason);
        // A failed download clears the label too; otherwise the interface would go on showing it.
        EXPECT_EQ(labels(), (std::vector<Json>{"the Gambatte emulator", nullptr}));
        // A refused archive must leave nothing in the folder, neither the core nor a staging file,
        // or the next call might find it and use it.
        EXPECT_TRUE(left().empty()) << left().front();
        // This is where the "../" entry would land if its path were followed: one level above the
        // cores folder.
        EXPECT_FALSE(fs::exists(s_.rig.retro() / "gambatte_libretro.so"));
    }
}

TEST_F(RetroCores, TwoNeedsOfOneCoreMakeOneRequest) {
    server_.serve(kCorePath, FakeBuildServer::zip({{"gambatte_libretro.so", kElf}}));
    // The slow answer keeps the first download under way while the second thread asks, so the two
    // calls overlap.
    server_.delay(std::chrono::milliseconds(500));
    // Each thread writes its own result, and the results are read after both joins, so they need
    // no lock.
    std::optional<tl::expected<fs::path, std::string>> first, second;
    std::thread a([&] { first = ensure(); });
    std::thread b([&] { second = ensure(); });
    a.join();
    b.join();
    ASSERT_TRUE(*first);
    EXPECT_EQ(*first, *second);
    // The second caller shares the first one's download and gets the same path, rather than
    // fetching again.
    EXPECT_EQ(server_.requests(kCorePath), 1);
}

TEST_F(RetroCores, PpssppGetsItsSystemFilesOnce) {
    const auto& psp = *system_by_id("psp");
    const auto fetch = [&] { return async::block_on(ensure_ppsspp_files(state(), psp)); };
    {
        // This server lives just for the block. The address is set back before the assertions, so
        // a failure that leaves the test early doesn't leave it pointing at a server that is gone.
        FakeBuildServer missing;
        ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", missing.base().c_str(), 1);
        // A failure isn't remembered as done: the same call made later has to try again and
        // succeed.
        const auto refused = fetch();
        ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", server_.base().c_str(), 1);
        ASSERT_FALSE(refused);
        EXPECT_EQ(
            refused.error(),
            "Couldn't download PPSSPP's system files: libretro's server answered 404 Not Found");
    }
    server_.serve(kPpssppPath, FakeBuildServer::zip({{"PPSSPP/compat.ini", "c"},
                                                     {"PPSSPP/lang/en_US.ini", "l"},
                                                     {"PPSSPP/lang/de_DE.ini", "d"},
                                                     {"PPSSPP/flash0/font/jpn0.pgf", "f"}}));
    // Drops the events of the refused attempt, so that labels() shows the second attempt alone.
    test::Capture::instance().clear();
    bridge::clear_last_events();
    ASSERT_TRUE(fetch());
    const fs::path system = s_.rig.retro() / "system";
    EXPECT_TRUE(all_files_present(kPpssppFiles, system));
    EXPECT_EQ(test::slurp(system / "PPSSPP/lang/de_DE.ini"), "d");
    EXPECT_EQ(labels(), (std::vector<Json>{"PPSSPP's system files", nullptr}));
    const auto lines = test::log_lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "retro: PPSSPP.zip unpacked into the system folder"),
        lines.end());
    ASSERT_TRUE(fetch());
    // The count stays at 1 because the third call finds the files in place; the refused request
    // went to the other server.
    EXPECT_EQ(server_.requests(kPpssppPath), 1);
}

TEST(RetroCoreFiles, NamesAndTheSystemsACoreServes) {
    EXPECT_EQ(core_file_name(*system_by_id("nes")), "fceumm_libretro.so");
    const auto serves = [](const char* file) {
        std::vector<std::string> ids;
        // The ids come out in the order of the SYSTEMS table, so the expected lists below depend
        // on that order.
        for (const auto& system : SYSTEMS)
            if (core_file_matches(fs::path("/cores") / file, system)) ids.emplace_back(system.id);
        return ids;
    };
    // One core can serve several systems, so a core file doesn't point to a single system.
    EXPECT_EQ(serves("genesis_plus_gx_libretro.so"),
              (std::vector<std::string>{"genesis", "sms", "gg", "segacd"}));
    EXPECT_EQ(serves("mednafen_pce_fast_libretro.so"), std::vector<std::string>{"pce"});
    EXPECT_TRUE(serves("Gambatte_libretro.so").empty()); // exact case
    // A path without a file name matches no system.
    EXPECT_FALSE(core_file_matches(fs::path("/"), *system_by_id("gb")));
    EXPECT_EQ(server_answered(404), "libretro's server answered 404 Not Found");
    EXPECT_EQ(server_answered(503), "libretro's server answered 503 Service Unavailable");
    // A status without a known reason phrase is reported as the bare number, with no blank after
    // it.
    EXPECT_EQ(server_answered(599), "libretro's server answered 599");
    // An empty list of files counts as present, even in a folder that doesn't exist.
    EXPECT_TRUE(all_files_present({}, "/nonexistent"));
}

} // namespace
} // namespace vt::retro
