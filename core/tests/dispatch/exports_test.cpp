// The shipped library driven the way the interface drives it: dlopen, a posting function,
// vt_init on temporary folders, then vt_call. Only names that no command will ever have are used,
// so the test holds whatever the areas register.
#include "support/capture.h"
#include "support/core_rig.h"
#include "tree_path.h"

#include <vantrel_core_loader.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

using vt::test::Capture;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Core = vt::core_loader::Exports;

// The staged library, bound as the interface binds it; every export must be there.
Core load() {
    Core core = vt::core_loader::load(vt::test::tree_path(VT_STAGE_DIR "/libvantrel_core.so"));
    EXPECT_NE(core.module, nullptr) << core.missing;
    EXPECT_EQ(core.missing, "");
    return core;
}

// The reply to one call; the state events that the started core posts meanwhile are passed over.
std::string reply_to(Core& core, std::int64_t id, const char* name, const char* args = "{}") {
    auto& c = Capture::instance();
    c.clear();
    core.call(id, name, args);
    auto text = c.reply(id);
    EXPECT_FALSE(text.empty()) << (name ? name : "(null)");
    return text;
}

TEST(Exports, TheRoadOfARequestThroughTheSharedLibrary) {
    Core core = load();
    ASSERT_NE(core.module, nullptr);
    auto root = fs::temp_directory_path() / ("vt-exports-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto& c = Capture::instance();

    core.register_poster(&Capture::post);
    core.call(1, "meta.Find", "{}"); // no port yet: its reply reaches nobody
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(c.texts().empty()); // nothing at all: no port is known yet

    vt::test::start_core(core, 77, root / "data", root / "cache", "0.3.12");
    // The start-up update check goes to the local feed; wait for its end, so that the process
    // never ends under its handshake.
    EXPECT_TRUE(vt::test::first_update_event_posted());
    EXPECT_TRUE(fs::is_directory(root / "data"));
    EXPECT_TRUE(fs::is_directory(root / "cache"));

    EXPECT_EQ(reply_to(core, 1, "meta.Find"),
              R"({"t":"r","id":1,"ok":false,"e":"unknown method meta.Find"})");
    EXPECT_EQ(c.reply_port(), 77);
    EXPECT_EQ(reply_to(core, 2, "meta.find "),
              R"({"t":"r","id":2,"ok":false,"e":"unknown method meta.find "})");
    EXPECT_EQ(reply_to(core, 3, nullptr, nullptr),
              R"({"t":"r","id":3,"ok":false,"e":"unknown method "})");
    EXPECT_EQ(reply_to(core, -5, "\xFF.x", "{"),
              "{\"t\":\"r\",\"id\":-5,\"ok\":false,\"e\":\"unknown method \xEF\xBF\xBD.x\"}");
    EXPECT_EQ(reply_to(core, 9007199254740993, "no.such"),
              R"({"t":"r","id":9007199254740993,"ok":false,"e":"unknown method no.such"})");

    // A later vt_init keeps the first port and folders.
    vt::test::start_core(core, 99, root / "data2", root / "cache2", "9.9.9");
    EXPECT_FALSE(fs::exists(root / "data2"));
    reply_to(core, 4, "no.such");
    EXPECT_EQ(c.reply_port(), 77);
    core.register_poster(nullptr); // the interface goes away: its posting function with it
    // The core still runs and may be saving a cache file right now: a file gone under the
    // removal is no failure.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

TEST(Exports, RemoteControlExportsAnswerNothingHandledForNow) {
    Core core = load();
    ASSERT_NE(core.module, nullptr);
    core.remote_start();
    unsigned char record[16] = {};
    EXPECT_EQ(core.remote_input(record, sizeof record), 0);
    core.remote_device_change(nullptr, 2);
    EXPECT_FALSE(core.remote_appcommand(8));
}

} // namespace
