// The companion's pure parts: the screen's equality and "t", the library feed over the real
// record store, the phone's input through a recording sink, and the command rows.
#include "companion/commands.h"
#include "companion/input.h"
#include "companion/library_feed.h"
#include "companion/saved.h"
#include "companion/state.h"
#include "dispatch/command_table.h"
#include "library/library.h"
#include "store/record_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace vt::companion {
namespace {

Json j(const char* text) {
    return Json::parse(text);
}

TEST(CompanionScreen, EqualityComparesKindsAndIgnoresKeyOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // A comparison by value would take 1 and 1.0 as equal, but here they differ, inside arrays
    // too. The order of keys doesn't matter, the order of array elements does, and a key holding
    // null isn't the same as a missing key.
    const Case cases[] = {
        {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
        {R"({"a":1})", R"({"a":1.0})", false},
        {R"({"a":[1]})", R"({"a":[1.0]})", false},
        {R"({"a":-1})", R"({"a":-1})", true},
        {R"({"a":1})", R"({"a":"1"})", false},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
        {R"({"a":{}})", R"({"a":{"b":null}})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_json(j(c.a), j(c.b)), c.same) << c.a << " vs " << c.b;
}

TEST(CompanionScreen, TIsReplacedInPlaceOrAppended) {
    // The texts are compared because the position of "t" matters: an existing one keeps its place
    // and just its value changes, otherwise it goes to the end.
    EXPECT_EQ(json::dump(screen_message(j(R"({"fields":[],"t":"x","page":1})"))),
              R"({"fields":[],"t":"screen","page":1})");
    EXPECT_EQ(json::dump(screen_message(j(R"({"fields":[],"page":1})"))),
              R"({"fields":[],"page":1,"t":"screen"})");
}

TEST(CompanionScreen, ANonObjectNeverBecomesTheLastScreen) {
    CompanionHub hub(Config{});
    for (const char* v : {"[1]", "\"text\"", "3", "null"})
        handle_screen(hub, j(v));
    // This is the screen that a new hub starts with, so none of the four values replaced it.
    EXPECT_EQ(json::dump(hub.last_screen), R"({"fields":[],"pages":[],"page":null})");
}

// The folder is declared before the store, because the store is opened inside it while the members
// are initialized.
struct LibraryRig {
    test::ScratchDir dir;
    std::shared_ptr<store::RecordStore> records = store::open(dir / "records.json");
    std::vector<std::string> pushes;
    Library library() {
        Library lib;
        // The three store functions hold a share of the record store and keep it open. The
        // watchlist function points at the rig itself, so the library must not be used after the
        // rig is gone.
        lib.titles = [r = records] { return library::library(*r, "default"); };
        lib.add = [r = records](const media::MetaPreview& t) {
            library::add_to_library(*r, "default", t);
        };
        lib.remove = [r = records](const std::string& id) {
            library::remove_from_library(*r, "default", id);
        };
        lib.push_watchlist = [this](std::string type, std::string id, bool add) {
            pushes.push_back(type + " " + id + (add ? " add" : " remove"));
        };
        return lib;
    }
};

TEST(CompanionLibrary, AnAddWithOnlyIdAndNameIsAMovieWithoutPoster) {
    LibraryRig rig;
    auto lib = rig.library();
    EXPECT_EQ(json::dump(library_message(lib)), R"({"t":"library","items":[]})");
    // The operation's id is a number here and has to come back as a number, not as text.
    auto ids =
        apply_library_ops(lib, j(R"([{"op":"add","id":7,"meta":{"id":"tt1","name":"Heat"}}])"));
    EXPECT_EQ(json::dump(Json(ids)), "[7]");
    // The type falls back to "movie", while the poster and the release info are sent as null
    // instead of being left out.
    EXPECT_EQ(
        json::dump(library_message(lib)),
        R"({"t":"library","items":[{"id":"tt1","type":"movie","name":"Heat","poster":null,"releaseInfo":null}]})");
    EXPECT_EQ(rig.pushes, std::vector<std::string>{"movie tt1 add"});
}

TEST(CompanionLibrary, SkippedOpsAreNotEchoedAndAddThenRemoveLeavesNothing) {
    LibraryRig rig;
    auto lib = rig.library();
    // The first five entries are skipped, for a missing id, an empty id, an unknown op, no op and
    // not being an object. The last three are applied in order, so tt3 is added and then removed.
    auto ids = apply_library_ops(lib, j(R"([
        {"op":"add","id":"a","meta":{"name":"no id"}},
        {"op":"add","id":"b","meta":{"id":"","name":"empty id"}},
        {"op":"rename","id":"c","meta":{"id":"tt2"}},
        {"id":"d","meta":{"id":"tt2"}},
        "not an object",
        {"op":"add","id":"e","meta":{"id":"tt2","type":"series","name":"Dark","poster":"p.jpg","releaseInfo":2017}},
        {"op":"add","meta":{"id":"tt3","name":"Up"}},
        {"op":"remove","id":"f","meta":{"id":"tt3","type":""}}])"));
    // An applied operation without an id of its own is echoed as null, which keeps one entry for
    // each applied operation.
    EXPECT_EQ(json::dump(Json(ids)), R"(["e",null,"f"])");
    EXPECT_EQ(
        json::dump(library_message(lib)["items"]),
        R"([{"id":"tt2","type":"series","name":"Dark","poster":"p.jpg","releaseInfo":2017}])");
    // A missing type is pushed as "movie", but an empty one in a removal is passed on as it is,
    // hence the blank at the start of the last entry.
    EXPECT_EQ(rig.pushes,
              (std::vector<std::string>{"series tt2 add", "movie tt3 add", " tt3 remove"}));
    for (const char* ops : {"null", "{}", "\"x\"", "5"})
        EXPECT_TRUE(apply_library_ops(lib, j(ops)).empty()) << ops;
    // Without a library (no application record yet) nothing is listed or applied.
    EXPECT_EQ(json::dump(library_message({})), R"({"t":"library","items":[]})");
    // An empty library has no functions to call, so the operation is dropped before any is reached
    // and its id isn't echoed.
    EXPECT_TRUE(apply_library_ops({}, j(R"([{"op":"add","id":1,"meta":{"id":"x"}}])")).empty());
}

// Turns each call on the sink into one line of text, so a test can compare the calls and their
// order. The functions point at the recorder, which must therefore stay in place for as long as
// the sink is used.
struct Recorder {
    std::vector<std::string> seen;
    InputSink sink() {
        InputSink s;
        s.key = [this](std::uint32_t k) { seen.push_back("key " + std::to_string(k)); };
        s.text = [this](std::u32string t) {
            std::string out = "text";
            // Writes the characters as numbers, one for each scalar value, so a line feed or an
            // emoji is readable in a failed comparison.
            for (char32_t c : t)
                out += " " + std::to_string(static_cast<unsigned>(c));
            seen.push_back(out);
        };
        s.move = [this](int x, int y) {
            seen.push_back("move " + std::to_string(x) + " " + std::to_string(y));
        };
        s.click = [this](int b) { seen.push_back("click " + std::to_string(b)); };
        s.wheel = [this](int n) { seen.push_back("wheel " + std::to_string(n)); };
        s.event = [this](std::string_view name, Json v) {
            seen.push_back(std::string(name) + " " + json::dump(v));
        };
        return s;
    }
};

// Sends each message of one session, in order, and gives what reached the sink.
std::vector<std::string> feed(std::initializer_list<const char*> messages,
                              Remainders* out = nullptr) {
    Recorder r;
    auto sink = r.sink();
    // Each call of feed is a session of its own and starts without remainders. What the caller
    // passes in out is overwritten at the end, never read.
    Remainders rem;
    for (const char* m : messages) {
        auto msg = j(m);
        handle_input(sink, msg.value("t", ""), msg, rem);
    }
    if (out) *out = rem;
    return r.seen;
}

using Seen = std::vector<std::string>;

TEST(CompanionInput, MovesCarryTheirFractionsOver) {
    Remainders rem;
    // The sums run 0.4, 0.8 and 1.2: the first two send nothing, the third sends a step of 1 and
    // keeps 0.2.
    EXPECT_EQ(
        feed({R"({"t":"move","dx":0.4})", R"({"t":"move","dx":0.4})", R"({"t":"move","dx":0.4})"},
             &rem),
        Seen{"move 1 0"});
    EXPECT_NEAR(rem.x, 0.2, 1e-9);
    // After -0.6 and -1.2 one step of -1 is sent and -0.2 is kept, so the cut goes towards zero.
    // Rounding down would already have moved on the first message.
    EXPECT_EQ(feed({R"({"t":"move","dx":-0.6})", R"({"t":"move","dx":-0.6})"}, &rem),
              Seen{"move -1 0"});
    EXPECT_NEAR(rem.x, -0.2, 1e-9);
    // Text and booleans count as no movement, so the first message sends nothing. The 1e12 is held
    // to the largest int instead of overflowing.
    EXPECT_EQ(feed({R"({"t":"move","dx":"5","dy":true})", R"({"t":"move","dx":1e12,"dy":-3})"}),
              Seen{"move 2147483647 -3"});
}

TEST(CompanionInput, TheWheelTurnsOneNotchPerWholeStep) {
    EXPECT_EQ(feed({R"({"t":"scroll","dy":0.5})", R"({"t":"scroll","dy":0.5})"}), Seen{"wheel 1"});
    // The -1 is used up whole, so nothing of it is taken off the next message: 2.5 gives two
    // notches in a single call.
    EXPECT_EQ(feed({R"({"t":"scroll","dy":-1})", R"({"t":"scroll","dy":2.5})"}),
              (Seen{"wheel -1", "wheel 2"}));
    EXPECT_EQ(feed({R"({"t":"scroll"})"}), Seen{});
}

TEST(CompanionInput, KeysTextClicksButtonsAndScreenMessages) {
    // Key names are matched by exact case, so "Enter" sends nothing, and neither does a number in
    // place of a name.
    EXPECT_EQ(feed({R"({"t":"key","key":"enter"})", R"({"t":"key","key":"Enter"})",
                    R"({"t":"key","key":5})", R"({"t":"key","key":"backspace"})"}),
              (Seen{"key 65293", "key 65288"}));
    // a, line feed, b; an emoji is one scalar value (X takes no surrogates).
    EXPECT_EQ(feed({R"({"t":"text","text":"a\nb"})", R"({"t":"text","text":"😀"})",
                    R"({"t":"text","text":""})"}),
              (Seen{"text 97 10 98", "text 128512"}));
    // The button's name is read without regard to case, and a click that names none is a left
    // click.
    EXPECT_EQ(feed({R"({"t":"click","button":"LEFT"})", R"({"t":"click"})",
                    R"({"t":"click","button":"right"})", R"({"t":"click","button":"middle"})"}),
              (Seen{"click 1", "click 1", "click 3", "click 2"}));
    // One press on the phone becomes a down and an up event. An unknown action sends neither.
    EXPECT_EQ(feed({R"({"t":"button","action":"select"})", R"({"t":"button","action":"forward"})"}),
              (Seen{R"(remoteButton {"action":"select","down":true})",
                    R"(remoteButton {"action":"select","down":false})"}));
    // A field message is passed on whole, with its "t". The capital in "Page" makes it an unknown
    // kind, which is dropped.
    EXPECT_EQ(feed({R"({"t":"field","id":3,"text":"hi"})", R"({"t":"Page","id":"x"})",
                    R"({"t":"unknown"})"}),
              Seen{R"(companionInput {"t":"field","id":3,"text":"hi"})"});
}

TEST(CompanionCommands, SwitchingReadsOnlyJsonFalseAsOffAndForgetNeedsAnId) {
    test::ScratchDir dir;
    Config c;
    c.file = dir / "companion.json";
    c.port = 0;
    auto hub = make_hub(std::move(c));
    // The commands get a function that looks at this variable, not the hub itself, so the same
    // table can be tried without a hub first and with one later.
    HubPtr current;
    auto table = std::make_shared<dispatch::CommandTable>();
    register_commands(*table, {[&] { return current; }});
    auto call = [&](const char* name, Json args) {
        return async::block_on(dispatch::dispatch(table, {1, name, std::move(args), "default"}));
    };
    // No hub yet: every row answers null and reads nothing.
    for (const char* name : {"companion.state", "companion.setEnabled", "companion.screen",
                             "companion.cancelPin", "companion.forget"})
        EXPECT_EQ(call(name, Json::object()).value(), Json(nullptr)) << name;
    current = hub;
    const auto enabled = [&] { return call("companion.state", Json::object())->at("enabled"); };
    struct Case {
        const char* args;
        bool on;
    };
    // Each case that should turn the companion on follows one that turned it off, so the true
    // can't be left over from before. The missing value, the 0 and the "no" are each read as on.
    for (const Case& k : {Case{R"({"on":false})", false}, Case{"{}", true},
                          Case{R"({"on":false})", false}, Case{R"({"on":0})", true},
                          Case{R"({"on":false})", false}, Case{R"({"on":"no"})", true}}) {
        call("companion.setEnabled", j(k.args));
        EXPECT_EQ(enabled(), Json(k.on)) << k.args;
        // The file is read right after the command, so the new state must be saved by the time the
        // command answers.
        EXPECT_EQ(deserialize_saved(test::slurp(dir / "companion.json"))->enabled, k.on);
    }
    EXPECT_EQ(call("companion.forget", Json::object()).error(), "missing id");
    EXPECT_EQ(call("companion.forget", j(R"({"id":"  "})")).error(), "missing id");
    // A number isn't treated as a missing id: the command answers null, as for a successful one.
    EXPECT_EQ(call("companion.forget", j(R"({"id":5})")).value(), Json(nullptr));
    // The last case left the companion on, so it is switched off before the test ends.
    call("companion.setEnabled", j(R"({"on":false})"));
}

} // namespace
} // namespace vt::companion
