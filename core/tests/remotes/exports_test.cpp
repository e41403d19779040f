// Device descriptions and input records through the staged library's four remote exports, bound
// as the host binds them, on a started core: what each export answers, the events it posts and
// the lines it writes to the remote log.
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/eventually.h"
#include "tree_path.h"

#include <vantrel_core_loader.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <sstream>

namespace vt {
namespace {

using test::Capture;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Value-initialising r leaves the report bytes and report_size at zero, so a kind that carries no
// report sends an empty one instead of stack leftovers. The builders below start from this and add
// what their kind needs.
vt_remote_record record(std::uint64_t handle, std::uint32_t kind, std::uint32_t code,
                        std::int32_t value) {
    vt_remote_record r{};
    r.size = sizeof r;
    r.kind = kind;
    r.device = handle;
    r.code = code;
    r.value = value;
    return r;
}
// The evdev code travels in the report as two bytes, low byte first: 582 is 0x0246, so report[0]
// is 0x46 and report[1] is 0x02, which the log prints as make=0246. The virtual key goes in the
// code field, 0 when the key has none. A value of 1 is a press, 0 a release.
vt_remote_record keyboard(std::uint64_t handle, std::uint32_t vk, std::uint16_t ev, int value) {
    auto r = record(handle, VT_REMOTE_KEYBOARD, vk, value);
    r.report[0] = ev & 0xFF;
    r.report[1] = ev >> 8;
    r.report_size = 2;
    return r;
}
vt_remote_record mouse(std::uint64_t handle, std::uint32_t button, int value) {
    return record(handle, VT_REMOTE_MOUSE, button, value);
}
// The page takes the high 16 bits of the code and the usage the low 16: page 12 with usage 0x42
// gives 0x000C0042. A raw log line shows that code and the value low byte first, as 42000c00 and
// 01000000.
vt_remote_record usage(std::uint64_t handle, std::uint32_t page, std::uint32_t usage, int value) {
    return record(handle, VT_REMOTE_USAGE, page << 16 | usage, value);
}
// The first byte is a report id only for a device that declares reportIds: {1, 5, 0} is then
// logged as rid=01 0500, while without them {13} is rid=00 0d. The report has to fit r.report, as
// its length isn't checked here; the over-long case therefore raises report_size afterwards and
// keeps its two bytes.
vt_remote_record hid(std::uint64_t handle, std::vector<std::uint8_t> report) {
    auto r = record(handle, VT_REMOTE_HID, 0, 0);
    std::copy(report.begin(), report.end(), r.report);
    r.report_size = static_cast<std::uint32_t>(report.size());
    return r;
}

// The remote layer's log lines (other parts of the core write there too).
// A removal's "gone" comes 4 s later, from a thread of its own: it is left out.
const std::set<std::string> kOurs = {"collection", "connected", "disconnected", "press", "raw",
                                     "vendor",     "ignored",   "learn",        "click"};
// The events that take_events keeps. Other posts, such as replies to calls and the "remotes"
// state, are dropped there, so the expected lists need not name them.
const std::set<std::string> kEvents = {"remoteButton", "remoteUnmapped", "remoteLearn",
                                       "remoteConnected"};

// The staged core started once for the whole program, its remote log in a folder of the test's.
class RemoteExports : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir();
        fs::create_directories(*dir_ / "run");
        // The XDG rules want the runtime folder to belong to its user alone, mode 0700.
        fs::permissions(*dir_ / "run", fs::perms::owner_all);
        // This has to be set before the core is loaded and started, since the remote log goes to
        // the "vantrel" folder below it and take_lines reads it from there.
        setenv("XDG_RUNTIME_DIR", (*dir_ / "run").c_str(), 1);
        core_ = core_loader::load(vt::test::tree_path(VT_STAGE_DIR "/libvantrel_core.so"));
        ASSERT_NE(core_.module, nullptr) << core_.missing;
        // The poster is registered before anything is started, so that the first post already
        // lands in Capture; the wait for one post below depends on it.
        core_.register_poster(&Capture::post);
        core_.remote_start();
        test::start_core(core_, 31, *dir_ / "data", *dir_ / "cache", "0.3.12");
        ASSERT_TRUE(Capture::instance().wait_for(1));
        // The start-up update check goes to the local feed; wait for its end, so that the
        // process never ends (and tears the TLS library down) under its handshake.
        EXPECT_TRUE(test::first_update_event_posted());
    }
    // Core, log and Capture are shared by the tests of this suite, so what an earlier test left
    // behind is read and thrown away here. Devices and mappings stay registered, which is why the
    // tests use handles of their own.
    void SetUp() override { take_lines(), take_events(); }

    // The size argument is what the caller claims to pass, separate from the record's own size
    // field, so a test can hand over a full record and claim fewer bytes.
    static std::uint16_t input(const vt_remote_record& r,
                               std::uint32_t size = sizeof(vt_remote_record)) {
        return core_.remote_input(&r, size);
    }
    static void arrive(const std::string& description) {
        core_.remote_device_change(description.c_str(), 1);
    }
    // A removal passes 0 where an arrival passes 1, and its description needs nothing but the
    // handle.
    static void leave(std::uint64_t handle) {
        core_.remote_device_change(("{\"handle\":" + std::to_string(handle) + "}").c_str(), 0);
    }
    // Each call takes a new request number, counted up from 1000 and so apart from the 5000s of
    // take_lines; a reply can then be matched to its own call. The reply is checked before a test
    // goes on to send input that relies on the mapping. A failed assertion here leaves this
    // helper, not the calling test.
    static void map(const std::string& id, const std::string& code, const std::string& action) {
        static std::int64_t request = 1000;
        const Json args = {{"id", id}, {"code", code}, {"action", action}};
        core_.call(++request, "remotes.setAction", args.dump().c_str());
        ASSERT_NE(Capture::instance().reply(request), "");
    }
    // The remote layer's lines written since the last call, without their time stamps. The
    // layer queues its lines for the log's thread; the interface's "remotes.log" line is
    // written at once, after every line queued before it.
    static std::vector<std::string> take_lines(bool ours_only = true) {
        static std::int64_t request = 5000;
        core_.call(++request, "remotes.log", R"({"line":"sync"})");
        EXPECT_NE(Capture::instance().reply(request), "");
        std::ifstream in(*dir_ / "run" / "vantrel" / "vantrel-remote.log");
        // read_ is the byte offset just past the last line handed out, so reading resumes there
        // and older lines aren't returned twice.
        in.seekg(static_cast<std::streamoff>(read_), std::ios::beg);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            // getline strips the newline, so one byte is added to keep the offset in step with the
            // file.
            read_ += line.size() + 1;
            // Cuts the time stamp off at the first space: "12:30:05.123 press x" becomes "press
            // x". A line without a space is kept whole, because npos + 1 wraps to 0.
            const auto text = line.substr(line.find(' ') + 1);
            // The first word decides. The "sync" request's own line starts with "app", which isn't
            // in kOurs, so it shows up only when the caller asks for all lines.
            if (!ours_only || kOurs.contains(text.substr(0, text.find(' ')))) out.push_back(text);
        }
        return out;
    }
    // The button and device events posted since the last call, as "name value".
    static std::vector<std::string> take_events() {
        std::vector<std::string> out;
        for (const auto& text : Capture::instance().texts()) {
            const Json m = Json::parse(text);
            // The type is tested first, so that "n" is looked up on events alone; a reply need not
            // have one.
            if (m["t"] == "e" && kEvents.contains(m["n"].get<std::string>()))
                out.push_back(m["n"].get<std::string>() + " " + json::dump(m["v"]));
        }
        // Empties the shared capture, replies included, so the next call starts from nothing. A
        // reply must therefore be checked before this runs, as map and take_lines do.
        Capture::instance().clear();
        return out;
    }

    static inline test::ScratchDir* dir_ = nullptr;
    static inline core_loader::Exports core_;
    // Kept for the whole suite and never set back, because the core goes on appending to one log
    // file across the tests.
    static inline std::size_t read_ = 0;
};

// One record and all it may cause. Lines and events left out mean that none may appear, since the
// test compares the whole lists.
struct Input {
    vt_remote_record record;
    // Zero lets the input pass. In these tables the low byte of a swallowed one is the virtual key
    // or mouse button, 0x100 comes with a key, 0x400 with a mouse button, and 0x200 is added on
    // release: 0x30D is key 0x0D let go, 0x402 is button 2 pressed.
    std::uint16_t answer;
    std::vector<std::string> lines = {};
    std::vector<std::string> events = {};
};

// The devices arrive first, then the mappings are set, then the inputs run in order. Held buttons
// carry over from one input to the next, so moving or removing an input can change what the later
// ones must give. The cases share one core, so a new case needs its own handles and ids.
struct DecoderCase {
    const char* name;
    std::vector<std::string> devices;
    std::vector<std::array<std::string, 3>> mappings; // id, code, action
    std::vector<Input> inputs;
};

// The rest is a run of JSON members without braces and can't be empty, as a comma goes before it.
// The handle also ends the path, so handle 205 is logged as /dev/input/event205. The kinds used
// are 0 for a vendor collection, 1 mouse, 2 keyboard, 3 consumer controls and 4 game pad.
std::string device(std::uint64_t handle, int kind, const std::string& rest) {
    return R"({"handle":)" + std::to_string(handle) + R"(,"kind":)" + std::to_string(kind) +
           R"(,"startup":true,"path":"/dev/input/event)" + std::to_string(handle) + "\"," + rest +
           "}";
}

// An id is the bus, the vendor and product as four lower-case hex digits, and the name in lower
// case. The descriptions give the numbers in decimal: vendor 4660 is 1234 here, and 7511 with
// 44290 is 1d57:ad02. Collections that agree in all four parts share one id, as the G20S keyboard
// and mouse do.
const std::string kEnter = "bluetooth:1234:0001:enter remote";
const std::string kKeys = "bluetooth:1234:0002:key remote";
const std::string kG20 = "usb:1d57:ad02:g20s";
const std::string kTv = "bluetooth:1234:0003:smart tv remote";
const std::string kPad = "bluetooth:1234:0004:game remote";
const std::string kTiny = "bluetooth:1234:0005:tiny remote";
const std::string kWide = "bluetooth:1234:0006:wide remote";
const std::string kVendor = "bluetooth:1234:0007:vendor remote";

// The payload is compared as text, so the member order id, action, down is part of what is
// expected.
std::string button(const std::string& id, const char* action, bool down) {
    return R"(remoteButton {"id":")" + id + R"(","action":")" + action + R"(","down":)" +
           (down ? "true" : "false") + "}";
}

// A record that changes no button shows up as a "raw" line, as for usage 0x42 sent again while
// held. The G20S arrow lets one right press be swallowed; after its release the next right press
// passes. A hat is scaled to eight directions clockwise from up: over the 32-bit range, 0 lies
// halfway, 2^31 of 2^32, so direction 4, down, and INT32_MAX falls in 7, up and left. That range
// has 2^32 values, too many for 32-bit arithmetic. New directions are logged before the released
// one.
const DecoderCase kDecoderCases[] = {
    {"Enter gives key:enter with its key echo; swallowed press and release answer 0x10D, 0x30D",
     {device(101, 2, R"("bus":"bluetooth","vendor":4660,"product":1,"name":"Enter Remote")")},
     {{kEnter, "key:enter", "select"}},
     {{keyboard(101, 0x0D, 28, 1),
       0x10D,
       {"press " + kEnter + " key:enter down=true os=Key(13) -> Swallow"},
       {button(kEnter, "select", true)}},
      {keyboard(101, 0x0D, 28, 0),
       0x30D,
       {"press " + kEnter + " key:enter down=false os=Key(13) -> Swallow"},
       {button(kEnter, "select", false)}},
      {keyboard(101, 0x26, 103, 1),
       0,
       {"press " + kEnter + " key:up down=true os=Key(38) -> Pass"}},
      {keyboard(101, 0x41, 30, 1), 0, {"press " + kEnter + " key:? down=true os=Key(?) -> Pass"}}}},
    {"a key without a virtual key is its evdev code; without either only the raw key line",
     {device(102, 2, R"("bus":"bluetooth","vendor":4660,"product":2,"name":"Key Remote")")},
     {{kKeys, "ev:582", "search"}},
     {{keyboard(102, 0, 582, 1),
       0,
       {"raw key " + kKeys + " make=0246 flags=0000 vk=00",
        "press " + kKeys + " key:? down=true os=Nothing -> Pass"},
       {button(kKeys, "search", true)}},
      {keyboard(102, 255, 582, 0),
       0,
       {"raw key " + kKeys + " make=0246 flags=0001 vk=ff",
        "press " + kKeys + " key:? down=false os=Nothing -> Pass"},
       {button(kKeys, "search", false)}},
      {keyboard(102, 0, 0, 1), 0, {"raw key " + kKeys + " make=0000 flags=0000 vk=00"}}}},
    {"an air mouse's clicks: a left release passes, a right press after an arrow is swallowed",
     {device(111, 2, R"("bus":"usb","vendor":7511,"product":44290,"name":"G20S")"),
      device(112, 1, R"("bus":"usb","vendor":7511,"product":44290,"name":"G20S")")},
     {{kG20, "mouse:right", "menu"}},
     {{keyboard(111, 0x28, 108, 1),
       0,
       {"press " + kG20 + " key:down down=true os=Key(40) -> Pass"}},
      {mouse(112, 1, 0), 0},
      {mouse(112, 2, 1),
       0x402,
       {"click " + kG20 + " mouse:right -> menu"},
       {button(kG20, "menu", true)}},
      {mouse(112, 0, -3), 0},
      {mouse(112, 2, 0), 0x602, {}, {button(kG20, "menu", false)}},
      {mouse(112, 2, 1), 0}}},
    {"a consumer remote: 0x41 then 0x42, a usage held again, an echoed media key",
     {device(121, 3,
             R"("bus":"bluetooth","vendor":4660,"product":3,"name":"Smart TV Remote",)"
             R"("usages":[[12,65],[12,66],[12,205]])")},
     {},
     {{usage(121, 12, 0x41, 1),
       0,
       {"press " + kTv + " consumer:0041 down=true os=Nothing -> Pass"},
       {button(kTv, "select", true)}},
      {usage(121, 12, 0x42, 1),
       0,
       {"press " + kTv + " consumer:0042 down=true os=Nothing -> Pass"},
       {button(kTv, "up", true)}},
      {usage(121, 12, 0x41, 0),
       0,
       {"press " + kTv + " consumer:0041 down=false os=Nothing -> Pass"},
       {button(kTv, "select", false)}},
      {usage(121, 12, 0x42, 1), 0, {"raw " + kTv + " type=4 42000c0001000000"}},
      {usage(121, 12, 0xCD, 1),
       0,
       {"press " + kTv + " consumer:00cd down=true os=Key(179) -> Pass"}}}},
    {"a hat of 0 to 7 at 1 holds up and right, 8 lets both go; its buttons are numbered",
     {device(131, 4,
             R"("bus":"bluetooth","vendor":4660,"product":4,"name":"Game Remote",)"
             R"("usages":[[9,1],[9,2]],"hat":[0,7])")},
     {},
     {{usage(131, 1, 0x39, 1),
       0,
       {"press " + kPad + " hat:up down=true os=Nothing -> Pass",
        "press " + kPad + " hat:right down=true os=Nothing -> Pass"},
       {button(kPad, "up", true), button(kPad, "right", true)}},
      {usage(131, 1, 0x39, 8),
       0,
       {"press " + kPad + " hat:up down=false os=Nothing -> Pass",
        "press " + kPad + " hat:right down=false os=Nothing -> Pass"},
       {button(kPad, "up", false), button(kPad, "right", false)}},
      {usage(131, 9, 1, 1),
       0,
       {"press " + kPad + " button:1 down=true os=Nothing -> Pass"},
       {button(kPad, "select", true)}}}},
    {"a hat of 0 to 2 never points; one over the whole 32-bit range does",
     {device(132, 4,
             R"("bus":"bluetooth","vendor":4660,"product":5,"name":"Tiny Remote","hat":[0,2])"),
      device(
          133, 4,
          R"("bus":"bluetooth","vendor":4660,"product":6,"name":"Wide Remote","hat":[-2147483648,2147483647])")},
     {},
     {{usage(132, 1, 0x39, 1), 0, {"raw " + kTiny + " type=4 3900010001000000"}},
      {usage(133, 1, 0x39, 0),
       0,
       {"press " + kWide + " hat:down down=true os=Nothing -> Pass"},
       {button(kWide, "down", true)}},
      {usage(133, 1, 0x39, INT32_MAX),
       0,
       {"press " + kWide + " hat:up down=true os=Nothing -> Pass",
        "press " + kWide + " hat:left down=true os=Nothing -> Pass",
        "press " + kWide + " hat:down down=false os=Nothing -> Pass"},
       {button(kWide, "up", true), button(kWide, "left", true), button(kWide, "down", false)}}}},
    {"a vendor report is one button: held while it repeats, let go by an all-zero report",
     {device(
         141, 0,
         R"("bus":"bluetooth","vendor":4660,"product":7,"name":"Vendor Remote","reportIds":[1])")},
     {},
     {{hid(141, {1, 5, 0}),
       0,
       {"vendor " + kVendor + " rid=01 0500",
        "press " + kVendor + " vendor:01:0500 down=true os=Nothing -> Pass"},
       {R"(remoteUnmapped {"id":")" + kVendor +
        R"(","name":"Vendor Remote","code":"vendor:01:0500","label":"Special button"})"}},
      {hid(141, {1, 5, 0}),
       0,
       {"vendor " + kVendor + " rid=01 0500", "raw " + kVendor + " type=3 0000000000000000010500"}},
      {hid(141, {1, 0, 0}),
       0,
       {"vendor " + kVendor + " rid=01 0000",
        "press " + kVendor + " vendor:01:0500 down=false os=Nothing -> Pass"}}}},
};

TEST_F(RemoteExports, RecordsDecodeIntoButtonEventsAnswersAndLogLines) {
    for (const DecoderCase& c : kDecoderCases) {
        SCOPED_TRACE(c.name);
        for (const auto& d : c.devices)
            arrive(d);
        for (const auto& [id, code, action] : c.mappings)
            map(id, code, action);
        // Drops the lines and events of the arrivals and mappings, so that the first input is
        // compared with its own output alone.
        take_lines(), take_events();
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            SCOPED_TRACE("input " + std::to_string(i));
            const Input& in = c.inputs[i];
            EXPECT_EQ(input(in.record), in.answer);
            // Reading the lines also waits for the log to catch up with this input; the events are
            // taken second because that clears the reply this read has to check.
            EXPECT_EQ(take_lines(), in.lines);
            EXPECT_EQ(take_events(), in.events);
        }
    }
}

// A Bluetooth keyboard without a name counts as a remote, so all its keys reach the engine: what
// is typed on it must not reach the log (whole lines, the echo too), "seen" or the events.
TEST_F(RemoteExports, TypingOnAnUnnamedKeyboardLeavesNoLetterAnywhere) {
    const std::string id = "bluetooth:05ac:0255:bluetooth remote";
    arrive(device(171, 2, R"("bus":"bluetooth","vendor":1452,"product":597,"name":"")"));
    take_lines(), take_events();
    Capture::instance().clear();
    // "pas1": the virtual keys and the evdev codes of P, A, S and 1.
    const std::pair<std::uint32_t, std::uint16_t> typed[] = {
        {0x50, 25}, {0x41, 30}, {0x53, 31}, {0x31, 2}};
    std::vector<std::string> expected;
    for (const auto& [vk, ev] : typed)
        for (int down : {1, 0}) {
            input(keyboard(171, vk, ev, down));
            expected.push_back("press " + id + " key:? down=" + (down ? "true" : "false") +
                               " os=Key(?) -> Pass");
        }
    // A key without a virtual key goes by its evdev code, which is just as telling.
    input(keyboard(171, 0, 30, 1));
    // The make code is masked too: 30 would read make=001e, whereas the decoder case's 582 is
    // written out as 0246.
    expected.push_back("raw key " + id + " make=???? flags=0000 vk=00");
    expected.push_back("press " + id + " key:? down=true os=Nothing -> Pass");
    // All lines are taken, not just the remote layer's, so a letter written by another part of the
    // core fails the test as well. That brings in the sync request's own line, removed next.
    auto lines = take_lines(false);
    std::erase_if(lines, [](const std::string& l) { return l == "app sync"; });
    EXPECT_EQ(lines, expected);
    // The device's state (its "seen" codes) as posted; the unmapped key's own prompt may name it.
    for (const auto& text : Capture::instance().texts()) {
        // Posts without a name, such as replies, give "" here and are skipped.
        if (Json::parse(text).value("n", "") != "remotes") continue;
        for (const char* code : {"key:p", "key:a", "key:s", "key:1", "ev:30"})
            EXPECT_EQ(text.find(code), std::string::npos) << text;
    }
    std::ifstream saved(*dir_ / "data" / "remotes.json");
    const std::string file((std::istreambuf_iterator<char>(saved)), {});
    for (const char* code : {"key:p", "key:a", "key:s", "key:1", "ev:30"})
        EXPECT_EQ(file.find(code), std::string::npos) << file;
}

TEST_F(RemoteExports, AVendorCollectionSendingThirteenPatternsStreamsAndIsIgnored) {
    const std::string id = "bluetooth:1234:0008:stream remote";
    arrive(device(151, 0, R"("bus":"bluetooth","vendor":4660,"product":8,"name":"Stream Remote")"));
    // Twelve different one-byte patterns are still taken as twelve buttons. The last, 0c, is left
    // held, since no all-zero report follows.
    for (std::uint8_t i = 1; i <= 12; ++i)
        input(hid(151, {i}));
    take_lines(), take_events();
    EXPECT_EQ(input(hid(151, {13})), 0);
    // The thirteenth pattern turns the collection into a stream. The button still held from the
    // twelfth is let go at that moment, or it would stay down for good, as later reports are no
    // longer decoded.
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{
                  "vendor " + id + " rid=00 0d", "vendor " + id + " streams data; ignoring it",
                  "press " + id + " vendor:00:0c down=false os=Nothing -> Pass"}));
    EXPECT_EQ(input(hid(151, {14})), 0);
    // The eight zero bytes are the record's code and value, both 0 for a HID record; the report's
    // 0e follows them.
    EXPECT_EQ(take_lines(), std::vector<std::string>{"raw " + id + " type=3 00000000000000000e"});
    // Nothing was taken since before the thirteenth report, so this covers both reports: neither
    // may prompt for an unmapped button.
    EXPECT_EQ(take_events(), std::vector<std::string>{});
}

TEST_F(RemoteExports, AnApplicationCommandIsAnsweredFromTheEnginesOneSecondMemory) {
    const std::string id = "bluetooth:1234:0009:media remote";
    arrive(device(161, 3, R"("bus":"bluetooth","vendor":4660,"product":9,"name":"Media Remote")"));
    map(id, "consumer:00cd", "playPause");
    EXPECT_FALSE(core_.remote_appcommand(14)) << "nothing was pressed yet";
    // 0x1B3 is 0x100 for a swallowed key plus 0xB3, virtual key 179. The same usage answers 0 in
    // the decoder table, where it has no mapping.
    EXPECT_EQ(input(usage(161, 12, 0xCD, 1)), 0x1B3) << "its echo is the play/pause key";
    EXPECT_TRUE(core_.remote_appcommand(14));
    EXPECT_FALSE(core_.remote_appcommand(48)) << "record is no command of a remote";
    EXPECT_FALSE(core_.remote_appcommand(13)) << "stop wasn't pressed";
    // Just over the one second for which a press is remembered, so the command that was accepted
    // above is now refused.
    std::this_thread::sleep_for(1100ms);
    EXPECT_FALSE(core_.remote_appcommand(14));
}

// The arrivals run first, then the removals, and the lines and events of both are compared once,
// in order. A device that is ignored must leave no line at all.
struct Registration {
    const char* name;
    std::vector<std::string> arrivals;
    std::vector<std::uint64_t> removals;
    std::vector<std::string> lines;
    std::vector<std::string> events = {};
};

// Makes the device one that turns up after the first scan, so a remote posts remoteConnected. 14
// is the length of the text replaced, "startup":true with its quotes; device always writes it, and
// replace would throw if it were not found.
std::string announced(std::uint64_t handle, int kind, const std::string& rest) {
    std::string d = device(handle, kind, rest);
    return d.replace(d.find(R"("startup":true)"), 14, R"("startup":false)");
}

// Buttons are gathered per id: the third TV Box collection declares none, yet its line lists
// consumer:00e9 (usage 233) from the second. Its removals 211 and 212 are silent because another
// collection still holds the id, 213 reports the disconnect, and the second 213 finds nothing left
// to remove. Three arrivals post one remoteConnected. The unnamed USB keyboard is registered with
// remote=false and so posts none.
const Registration kRegistrations[] = {
    {"a bus that is neither USB nor Bluetooth is ignored",
     {announced(201, 2, R"("bus":"","vendor":1,"product":1,"name":"AT Keyboard Remote")")},
     {},
     {}},
    {"a USB mouse named as one is ignored; a remote's mouse named G20S is kept",
     {announced(202, 1, R"("bus":"usb","vendor":1133,"product":49228,"name":"USB Optical Mouse")"),
      announced(203, 1, R"("bus":"usb","vendor":7511,"product":44291,"name":"G20S")")},
     {},
     {"collection /dev/input/event203 kind=1 vendor=1d57 product=ad03 name=G20S",
      "connected usb:1d57:ad03:g20s remote=true buttons={}"},
     {R"(remoteConnected {"name":"G20S"})"}},
    {"a pad named Wireless Controller is ignored; named Smart TV Remote it is kept",
     {announced(
          204, 4,
          R"("bus":"bluetooth","vendor":1356,"product":2508,"name":"Wireless Controller","usages":[[9,1],[9,2]])"),
      announced(
          205, 4,
          R"("bus":"bluetooth","vendor":1356,"product":2509,"name":"Smart TV Remote","usages":[[9,1],[9,2]])")},
     {},
     {"collection /dev/input/event205 kind=4 vendor=054c product=09cd name=Smart TV Remote",
      R"(connected bluetooth:054c:09cd:smart tv remote remote=true buttons={"button:1", "button:2"})"},
     {R"(remoteConnected {"name":"Smart TV Remote"})"}},
    {"unnamed devices take the known kind of their vendor, else their ids",
     {announced(206, 3, R"("bus":"usb","vendor":6473,"product":5,"name":"  ")"),
      announced(207, 2, R"("bus":"usb","vendor":4660,"product":43981,"name":"")"),
      announced(208, 2, R"("bus":"bluetooth","vendor":4660,"product":43982)")},
     {},
     {"collection /dev/input/event206 kind=3 vendor=1949 product=0005 name=Amazon Fire TV Remote",
      "connected usb:1949:0005:amazon fire tv remote remote=true buttons={}",
      "collection /dev/input/event207 kind=2 vendor=1234 product=abcd name=USB device 1234:ABCD",
      "connected usb:1234:abcd:usb device 1234:abcd remote=false buttons={}",
      "collection /dev/input/event208 kind=2 vendor=1234 product=abce name=Bluetooth remote",
      "connected bluetooth:1234:abce:bluetooth remote remote=true buttons={}"},
     {R"(remoteConnected {"name":"Amazon Fire TV Remote"})",
      R"(remoteConnected {"name":"Bluetooth remote"})"}},
    {"a receiver declaring the whole consumer page lists none of it, but has menu buttons",
     {[] {
         // Builds [[12,0],[12,1],...,[12,1023]], 1024 usages in all; the comma goes before each
         // pair but the first.
         std::string usages = "[";
         for (int u = 0; u <= 0x3FF; ++u)
             usages += (u ? ",[12," : "[12,") + std::to_string(u) + "]";
         return announced(
             209, 3,
             R"("bus":"usb","vendor":4660,"product":16,"name":"USB Receiver","usages":)" + usages +
                 "]");
     }()},
     {},
     {"collection /dev/input/event209 kind=3 vendor=1234 product=0010 name=USB Receiver",
      "connected usb:1234:0010:usb receiver remote=true buttons={}"},
     {R"(remoteConnected {"name":"USB Receiver"})"}},
    {"a remote's three collections register under one id; only the last removal is reported",
     {announced(211, 2, R"("bus":"bluetooth","vendor":4660,"product":17,"name":"TV Box Remote")"),
      announced(
          212, 3,
          R"("bus":"bluetooth","vendor":4660,"product":17,"name":"TV Box Remote","usages":[[12,233]])"),
      announced(213, 1, R"("bus":"bluetooth","vendor":4660,"product":17,"name":"TV Box Remote")")},
     {211, 212, 213, 213},
     {"collection /dev/input/event211 kind=2 vendor=1234 product=0011 name=TV Box Remote",
      "connected bluetooth:1234:0011:tv box remote remote=true buttons={}",
      "collection /dev/input/event212 kind=3 vendor=1234 product=0011 name=TV Box Remote",
      R"(connected bluetooth:1234:0011:tv box remote remote=true buttons={"consumer:00e9"})",
      "collection /dev/input/event213 kind=1 vendor=1234 product=0011 name=TV Box Remote",
      R"(connected bluetooth:1234:0011:tv box remote remote=true buttons={"consumer:00e9"})",
      "disconnected bluetooth:1234:0011:tv box remote (waiting to see if it comes back)"},
     {R"(remoteConnected {"name":"TV Box Remote"})"}},
    {"a device found by the first scan is not announced",
     {device(214, 2, R"("bus":"bluetooth","vendor":4660,"product":18,"name":"Quiet Remote")")},
     {},
     {"collection /dev/input/event214 kind=2 vendor=1234 product=0012 name=Quiet Remote",
      "connected bluetooth:1234:0012:quiet remote remote=true buttons={}"}},
    {"what isn't a description changes nothing",
     {"", "not json", "[]", R"({"handle":"215","kind":2,"bus":"usb"})", R"({"handle":-1})"},
     {999},
     {}},
};

TEST_F(RemoteExports, DescriptionsRegisterDevicesAndRemovalsAreCountedPerDevice) {
    for (const Registration& r : kRegistrations) {
        SCOPED_TRACE(r.name);
        for (const auto& d : r.arrivals)
            arrive(d);
        for (auto handle : r.removals)
            leave(handle);
        // Each round takes exactly what it caused, so the next one needs no clearing first. The
        // devices stay registered, though, so handles must not repeat between the entries.
        EXPECT_EQ(take_lines(), r.lines);
        EXPECT_EQ(take_events(), r.events);
    }
}

TEST_F(RemoteExports, InputOfAnIgnoredOrUnknownHandleAndShortRecordsAreDroppedQuietly) {
    arrive(announced(221, 1, R"("bus":"usb","vendor":1,"product":2,"name":"Gaming Mouse")"));
    arrive(device(222, 2, R"("bus":"bluetooth","vendor":4660,"product":1,"name":"Enter Remote")"));
    arrive(device(223, 0, R"("bus":"bluetooth","vendor":4660,"product":7,"name":"Vendor Remote")"));
    // With the mapping set, a full record would be swallowed and post a button event, so an answer
    // of 0 below shows that the record was refused.
    map(kEnter, "key:enter", "select");
    take_lines(), take_events();
    EXPECT_EQ(input(mouse(221, 1, 1)), 0);
    EXPECT_EQ(input(keyboard(9999, 0x0D, 28, 1)), 0);
    EXPECT_EQ(take_lines(), std::vector<std::string>{}) << "nothing at all of those two";
    const auto enter = keyboard(222, 0x0D, 28, 1);
    // With 23 bytes claimed the record isn't even logged; with 33, further down, its code and
    // value still reach a raw line, but no report bytes do.
    EXPECT_EQ(input(enter, 23), 0);
    // The size is plausible on purpose, so that the null pointer itself has to be noticed.
    EXPECT_EQ(core_.remote_input(nullptr, 100), 0);
    core_.remote_device_change(nullptr, 1);
    EXPECT_EQ(take_lines(), std::vector<std::string>{});
    // Too short for the evdev code, or a report longer than a report can be: not decoded.
    EXPECT_EQ(input(enter, 33), 0);
    auto too_long = hid(223, {1, 2});
    too_long.report_size = 65;
    EXPECT_EQ(input(too_long), 0);
    const auto lines = take_lines();
    // This must stop the test on a mismatch, because both lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "raw " + kEnter + " type=1 0d00000001000000");
    // Only the start is compared: eight zero bytes of code and value, then the two bytes that were
    // really filled in.
    EXPECT_TRUE(lines[1].starts_with("raw " + kVendor + " type=3 00000000000000000102"))
        << lines[1];
    EXPECT_EQ(take_events(), std::vector<std::string>{});
    // The mapped key itself still works.
    EXPECT_EQ(input(enter), 0x10D);
}

} // namespace
} // namespace vt
