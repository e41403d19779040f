// Disc control on a disk interface of the test's own, whose answers each case sets and whose
// calls it records: the status, the six texts of a change, the remembered disc and its restore.
#include "discs/discs.h"
#include "frontend/state.h"
#include "log/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

namespace {

namespace fs = std::filesystem;
namespace fe = vt::retro_player::frontend;
namespace co = vt::retro_player::core_options;

// What the fake core answers and what it was asked.
struct Fake {
    unsigned count = 3;
    // Counted from 0, while the texts for the player count from 1. It moves when set_image_index
    // succeeds.
    unsigned index = 0;
    bool tray_open = false;
    // Each flag lets one step fail on its own: opening, closing, choosing the disc, and accepting
    // the initial disc.
    bool eject_ok = true, close_ok = true, index_ok = true, initial_ok = true;
    // Holds the requests that would change something, in order. The queries aren't noted, so the
    // expected lists don't depend on how often the count or the tray is asked for.
    std::vector<std::string> calls;
    std::string label;               // get_image_label's text for disc 0 (empty: none)
    bool state_free_inside = true;   // whether another thread could lock the state meanwhile
    std::shared_future<bool> locker; // that thread, kept so that waiting for it can't hang here
} fake;

void note(std::string call) {
    fake.calls.push_back(std::move(call));
}
bool set_eject_state(bool open) {
    // Noted before the answer is decided, so that a refused request shows up in the list too.
    note(open ? "open" : "close");
    // The direction picks the flag, so a tray can open and then refuse to close. A refusal leaves
    // tray_open as it was.
    if (open ? !fake.eject_ok : !fake.close_ok) return false;
    fake.tray_open = open;
    return true;
}
bool get_eject_state() {
    return fake.tray_open;
}
unsigned get_image_index() {
    return fake.index;
}
bool set_image_index(unsigned index) {
    note("index " + std::to_string(index));
    if (!fake.index_ok) return false;
    fake.index = index;
    return true;
}
unsigned get_num_images() {
    // A core may call the environment from here: the state must not be held.
    fake.locker =
        std::async(std::launch::async, [] { return static_cast<bool>(fe::lock_state()); });
    // If the caller still held the state, the other thread would block in lock_state and this wait
    // would run out after two seconds. The future is kept in fake because the last handle from
    // std::async waits for its thread when destroyed; as a local it would hang here, before the
    // caller could release the state.
    if (fake.locker.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        fake.state_free_inside = false;
    return fake.count;
}
bool set_initial_image(unsigned index, const char* path) {
    note("initial " + std::to_string(index) + " " + path);
    return fake.initial_ok;
}
bool get_image_path(unsigned index, char* path, std::size_t size) {
    // Only disc 1 has a path. With the label for disc 0 this gives a set of three one disc for
    // each source of a name: label, path and plain number.
    if (index != 1) return false;
    std::snprintf(path, size, "/games/Game (Disc 2).cue");
    return true;
}
bool get_image_label(unsigned index, char* label, std::size_t size) {
    // An empty label is answered as a refusal, so a reset fake names no disc by label.
    if (index != 0 || fake.label.empty()) return false;
    std::snprintf(label, size, "%s", fake.label.c_str());
    return true;
}

fe::DiskControl full() {
    fe::DiskControl d;
    d.set_eject_state = set_eject_state;
    d.get_eject_state = get_eject_state;
    d.get_image_index = get_image_index;
    d.set_image_index = set_image_index;
    d.get_num_images = get_num_images;
    d.set_initial_image = set_initial_image;
    d.get_image_path = get_image_path;
    d.get_image_label = get_image_label;
    return d;
}
// Starts from the full set and removes the three functions that libretro's extended disk interface
// adds to the basic one.
fe::DiskControl basic() {
    fe::DiskControl d = full();
    d.set_initial_image = nullptr;
    d.get_image_path = nullptr;
    d.get_image_label = nullptr;
    return d;
}

std::string read_text(const fs::path& path) {
    // Binary mode keeps the bytes as written, since ldci is compared to the last character.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Discs : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-discs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saves_ = (dir_ / "saves").string();
        fs::create_directories(saves_);
        vt::retro_player::log::open((dir_ / "log").string());
        // This sets up the shared state that lock_state gives access to, so it has to come before
        // install or any disc call.
        fe::init_state("/sys", saves_, "/core.so",
                       co::set_paths(co::new_store({}), (dir_ / "cfg").string(), rom_), 60);
        // fake is global and outlives a test, so its answers and recorded calls are reset here.
        fake = Fake{};
    }
    void TearDown() override {
        // The state is shared as well, so it is dropped after each test and the next one can't
        // meet this one's interface.
        fe::drop_state();
        fs::remove_all(dir_);
    }
    // What lock_state returns is a temporary that ends with this statement, so the state is free
    // again before the test goes on; get_num_images checks for just that.
    void install(std::optional<fe::DiskControl> discs) { fe::lock_state()->disk_control = discs; }
    std::string log() const { return read_text(dir_ / "log" / "vantrel-retro.log"); }
    // The file is named after the game without its extension: "Game (USA).m3u" gives "Game
    // (USA).ldci".
    std::string ldci() const { return read_text(fs::path(saves_) / "Game (USA).ldci"); }

    fs::path dir_;
    std::string saves_;
    // Only its name is used; no such file is made. Being a default member initializer, it is set
    // before SetUp passes it on.
    const std::string rom_ = "/games/Game (USA).m3u";
};

TEST_F(Discs, TheStatusOfNoneOneAndThreeDiscs) {
    EXPECT_EQ(fe::disc_status(), fe::DiscStatus{});
    install(fe::DiskControl{}); // no get_num_images
    EXPECT_EQ(fe::disc_status(), fe::DiscStatus{});
    install(full());
    // A single disc gives the same empty status as no interface, since there is nothing to choose
    // between.
    fake.count = 1;
    EXPECT_EQ(fe::disc_status(), fe::DiscStatus{});
    fake.count = 3;
    fake.index = 2;
    fake.label = "Opening";
    // Disc 0 is named by its label, disc 1 by its path without folder and extension, and disc 2,
    // which has neither, by its number. The 2 at the end is the current index, counted from 0.
    EXPECT_EQ(fe::disc_status(), (fe::DiscStatus{{"Opening", "Game (Disc 2)", "Disc 3"}, 2}));
    install(basic());
    EXPECT_EQ(fe::disc_status(), (fe::DiscStatus{{"Disc 1", "Disc 2", "Disc 3"}, 2}));
    // The flag is never set back to true within a test, so this one check covers the earlier calls
    // of get_num_images too.
    EXPECT_TRUE(fake.state_free_inside);
}

TEST_F(Discs, EachWayAChangeEnds) {
    struct Case {
        const char* name;
        std::optional<fe::DiskControl> discs;
        // Runs after fake is reset and the interface installed; done any earlier, the reset would
        // undo it.
        std::function<void()> arrange;
        // 32 bits wide, so the disc number has to be worked out in a wider type: 4294967295 + 1
        // must read 4294967296 and not wrap to 0.
        std::uint32_t index;
        const char* text;
        std::vector<std::string> calls;
    };
    fe::DiskControl no_eject = full();
    no_eject.set_eject_state = nullptr;
    // Without a way to count, the number of discs is taken as none, so even index 0 gives "There's
    // no disc 1."
    fe::DiskControl no_count = full();
    no_count.get_num_images = nullptr;
    // A full change is open, index, close, and a step that fails is the last one called. A tray
    // that is already open skips the first step. The cases refused beforehand expect no calls.
    const std::vector<Case> cases = {
        {"none", std::nullopt, [] {}, 1, "This game has only one disc.", {}},
        {"no count", no_count, [] {}, 0, "There's no disc 1.", {}},
        {"past the end", full(), [] {}, 3, "There's no disc 4.", {}},
        {"largest index", full(), [] {}, 0xFFFFFFFFu, "There's no disc 4294967296.", {}},
        {"no eject", no_eject, [] {}, 1, "The emulator can't change discs.", {}},
        {"tray stuck",
         full(),
         [] { fake.eject_ok = false; },
         1,
         "Couldn't open the disc tray.",
         {"open"}},
        {"disc refused",
         full(),
         [] { fake.index_ok = false; },
         1,
         "Couldn't change to disc 2.",
         {"open", "index 1"}},
        {"won't close",
         full(),
         [] { fake.close_ok = false; },
         1,
         "Couldn't close the disc tray.",
         {"open", "index 1", "close"}},
        {"tray already open",
         full(),
         [] { fake.tray_open = true; },
         2,
         "Disc 3 of 3 inserted.",
         {"index 2", "close"}},
        {"inserted", full(), [] {}, 1, "Disc 2 of 3 inserted.", {"open", "index 1", "close"}},
    };
    for (const Case& c : cases) {
        fake = Fake{};
        // The file of an earlier successful case would otherwise make the existence check below
        // pass or fail for the wrong reason.
        fs::remove(fs::path(saves_) / "Game (USA).ldci");
        install(c.discs);
        c.arrange();
        const auto change = fe::change_disc(c.index, saves_, rom_);
        EXPECT_EQ(change.text, c.text) << c.name;
        // The expected result is read off the text: of the rows above, just the two successful
        // ones end in "inserted."
        EXPECT_EQ(change.ok, std::string(c.text).ends_with("inserted.")) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        // Only a change that went through is remembered.
        EXPECT_EQ(fs::exists(fs::path(saves_) / "Game (USA).ldci"), change.ok) << c.name;
    }
    // These lines come from the two successful cases, index 1 and index 2, again counted from 1.
    EXPECT_NE(log().find("disc: 2 of 3 in\n"), std::string::npos) << log();
    EXPECT_NE(log().find("disc: 3 of 3 in\n"), std::string::npos) << log();
}

TEST_F(Discs, TheRememberedDiscIsRestoredBeforeTheGameLoads) {
    install(full());
    ASSERT_TRUE(fe::change_disc(1, saves_, rom_).ok);
    // One compact line, no line feed, the keys in this order.
    EXPECT_EQ(ldci(), R"({"image_index":1,"image_path":"/games/Game (Disc 2).cue"})");
    EXPECT_EQ(fe::disc_index_path(saves_, rom_), saves_ + "/Game (USA).ldci");

    // The next run: set_initial_image with that disc, and the log line when the core takes it.
    fake = Fake{};
    // The interface lives in the shared state and is still installed; only fake was reset, so the
    // list holds this one call.
    fe::restore_disc_index(saves_, rom_);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"initial 1 /games/Game (Disc 2).cue"}));
    EXPECT_NE(log().find("disc: starting on disc 2\n"), std::string::npos);

    // A core that doesn't recognise it: the first disc, no line; the basic interface: no call.
    fake = Fake{};
    fake.initial_ok = false;
    // The restore above already logged its starting line. The check for its absence further down
    // relies on open beginning the log anew.
    vt::retro_player::log::open((dir_ / "log").string());
    fe::restore_disc_index(saves_, rom_);
    EXPECT_EQ(fake.calls.size(), 1u);
    install(basic());
    fe::restore_disc_index(saves_, rom_);
    // Still the one call from the core that refused; the basic interface has no set_initial_image
    // and adds none.
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(log().find("starting"), std::string::npos);

    // The basic interface remembers the index with an empty path.
    ASSERT_TRUE(fe::change_disc(2, saves_, rom_).ok);
    EXPECT_EQ(ldci(), R"({"image_index":2,"image_path":""})");
}

TEST_F(Discs, RememberedFilesThatSayNothingUsable) {
    struct Case {
        const char* text;
        std::optional<fe::DiscIndex> parsed;
    };
    // An index keeps its low 32 bits, so 4294967297, which is 2^32 + 1, becomes 1. Negative,
    // fractional or text values become 0. A path that isn't text or contains a zero character
    // becomes empty. Valid JSON that isn't an object gives both defaults, while broken or trailing
    // text gives no result.
    for (const Case& c : {
             Case{R"({"image_index":2,"image_path":"d2.cue"})", fe::DiscIndex{2, "d2.cue"}},
             Case{R"({"image_path":"d2.cue","image_index":2})", fe::DiscIndex{2, "d2.cue"}},
             Case{R"({"image_index":4294967297,"image_path":"x"})", fe::DiscIndex{1, "x"}},
             Case{R"({"image_index":-1,"image_path":"x"})", fe::DiscIndex{0, "x"}},
             Case{R"({"image_index":1.5})", fe::DiscIndex{0, ""}},
             Case{R"({"image_index":"1","image_path":7})", fe::DiscIndex{0, ""}},
             Case{R"({"image_index":1,"image_path":"a\u0000b"})", fe::DiscIndex{1, ""}},
             Case{R"([1,"x"])", fe::DiscIndex{0, ""}},
             Case{"", std::nullopt},
             Case{"{\"image_index\":1", std::nullopt},
             Case{R"({"image_index":1} trailing)", std::nullopt},
         })
        EXPECT_EQ(fe::parse_disc_index(c.text), c.parsed) << c.text;

    // Index 0, or a file that isn't JSON: no call at all.
    install(full());
    // Index 0 is the disc a game starts with anyway, and "{}" parses to that same index, so
    // neither leaves anything to ask of the core.
    for (const char* text : {R"({"image_index":0,"image_path":"d1.cue"})", "not json", "{}"}) {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // restore_disc_index reads it.
        std::ofstream(fs::path(saves_) / "Game (USA).ldci") << text;
        fe::restore_disc_index(saves_, rom_);
        EXPECT_TRUE(fake.calls.empty()) << text;
    }
    // Last, no file at all, as on a game's first run.
    fs::remove(fs::path(saves_) / "Game (USA).ldci");
    fe::restore_disc_index(saves_, rom_);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Discs, LabelsUpToTheirBuffer) {
    // These lambdas capture nothing, so they convert to the plain function pointers that
    // disc_label takes.
    const auto long_label = [](unsigned, char* text, std::size_t size) {
        std::memset(text, 'a', size); // no terminating zero in the 512 bytes
        return true;
    };
    // The length has to be limited by the buffer. A search for the terminating zero would run past
    // the 512 bytes.
    EXPECT_EQ(fe::disc_label(long_label, 0), std::string(512, 'a'));
    const auto invalid = [](unsigned, char* text, std::size_t) {
        std::strcpy(text, "Disc \xFF");
        return true;
    };
    // FF isn't valid UTF-8 and is replaced by U+FFFD, whose three bytes are EF BF BD; the rest of
    // the label is kept.
    EXPECT_EQ(fe::disc_label(invalid, 0), "Disc \xEF\xBF\xBD");
    const auto empty = [](unsigned, char* text, std::size_t) {
        text[0] = 0;
        return true;
    };
    // An empty label counts as none, the same as a refusal or a null function below.
    EXPECT_EQ(fe::disc_label(empty, 0), std::nullopt);
    const auto refuses = [](unsigned, char*, std::size_t) { return false; };
    EXPECT_EQ(fe::disc_label(refuses, 0), std::nullopt);
    EXPECT_EQ(fe::disc_label(nullptr, 0), std::nullopt);
}

} // namespace
