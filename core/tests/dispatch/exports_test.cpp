// The shipped library driven the way the interface drives it: dlopen, a posting function,
// vt_init on temporary folders, then vt_call. Only names that no command will ever have are used,
// so the test holds whatever the areas register.
#include "support/capture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

using vt::test::Capture;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Core {
    void* handle = nullptr;
    decltype(&vt_register_poster) register_poster = nullptr;
    decltype(&vt_init) init = nullptr;
    decltype(&vt_call) call = nullptr;
    decltype(&vt_remote_start) remote_start = nullptr;
    decltype(&vt_remote_input) remote_input = nullptr;
    decltype(&vt_remote_device_change) remote_device_change = nullptr;
    decltype(&vt_remote_appcommand) remote_appcommand = nullptr;
};

template <class F> void bind(void* handle, F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
    ASSERT_NE(fn, nullptr) << name;
}

Core load() {
    Core core;
    auto path = std::string(VT_STAGE_DIR) + "/libvantrel_core.so";
    core.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(core.handle, nullptr) << dlerror();
    if (!core.handle) return core;
    bind(core.handle, core.register_poster, "vt_register_poster");
    bind(core.handle, core.init, "vt_init");
    bind(core.handle, core.call, "vt_call");
    bind(core.handle, core.remote_start, "vt_remote_start");
    bind(core.handle, core.remote_input, "vt_remote_input");
    bind(core.handle, core.remote_device_change, "vt_remote_device_change");
    bind(core.handle, core.remote_appcommand, "vt_remote_appcommand");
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
    ASSERT_NE(core.handle, nullptr);
    auto root = fs::temp_directory_path() / ("vt-exports-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto& c = Capture::instance();

    core.register_poster(&Capture::post);
    core.call(1, "meta.Find", "{}"); // no port yet: its reply reaches nobody
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(c.texts().empty()); // nothing at all: no port is known yet

    core.init(77, (root / "data").c_str(), (root / "cache").c_str(), "0.3.12");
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
    core.init(99, (root / "data2").c_str(), (root / "cache2").c_str(), "9.9.9");
    EXPECT_FALSE(fs::exists(root / "data2"));
    reply_to(core, 4, "no.such");
    EXPECT_EQ(c.reply_port(), 77);
    core.register_poster(nullptr); // the interface goes away: its posting function with it
    fs::remove_all(root);
}

TEST(Exports, RemoteControlExportsAnswerNothingHandledForNow) {
    Core core = load();
    ASSERT_NE(core.handle, nullptr);
    core.remote_start();
    unsigned char record[16] = {};
    EXPECT_EQ(core.remote_input(record, sizeof record), 0);
    core.remote_device_change(nullptr, 2);
    EXPECT_FALSE(core.remote_appcommand(8));
}

} // namespace
