// The Linux raw-input reader without /dev/input: capability sets of real devices (as evtest
// prints them) give each node's kind and description, and input_event records written to a pipe
// come out as the core's records; nodes arrive, go, come back, or can't be opened.
#include "linux/evdev_reader.h"
#include "platform/evdev_keys.h"
#include "tree_path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

namespace vt::platform::evdev {
namespace {

using namespace std::chrono_literals;

// An evtest header: the ids, the name and the supported event codes.
Capabilities fixture(const std::string& name) {
    std::ifstream in(vt::test::tree_path(VT_SOURCE_DIR) + "/platform/tests/data/evdev/" + name +
                     ".txt");
    Capabilities caps;
    std::string line;
    // The codes of a listing belong to the last "Event type" line above them. With -1 a code
    // before any such line sets no bit.
    int type = -1;
    while (std::getline(in, line)) {
        unsigned bus = 0, vendor = 0, product = 0;
        // All three ids must match before any is stored. They are hexadecimal, so a vendor printed
        // as 1234 becomes 4660, the number the description test expects.
        if (std::sscanf(line.c_str(), "Input device ID: bus %x vendor %x product %x", &bus, &vendor,
                        &product) == 3) {
            caps.bus = static_cast<std::uint16_t>(bus);
            caps.vendor = static_cast<std::uint16_t>(vendor);
            caps.product = static_cast<std::uint16_t>(product);
        }
        // The searched text is 7 characters long, so q + 7 is the first letter of the name. The
        // end is the last quote of the line, which keeps quotes inside the name.
        if (auto q = line.find("name: \""); q != std::string::npos)
            caps.name = line.substr(q + 7, line.rfind('"') - q - 7);
        int n = 0;
        // Blanks in a scanf format match any run of white space, so the indent doesn't matter; the
        // words "type" and "code" tell the two lines apart.
        if (std::sscanf(line.c_str(), "  Event type %d", &n) == 1) type = n;
        if (std::sscanf(line.c_str(), "    Event code %d", &n) == 1) {
            if (type == EV_KEY) caps.keys.set(static_cast<std::size_t>(n));
            if (type == EV_REL) caps.rel.set(static_cast<std::size_t>(n));
            if (type == EV_ABS) caps.abs.set(static_cast<std::size_t>(n));
        }
    }
    return caps;
}

TEST(EvdevNodes, EachCapabilitySetIsTheKindOfItsDevice) {
    const std::pair<const char*, Kind> cases[] = {
        {"usb_keyboard", Kind::keyboard},       {"air_mouse_keyboard", Kind::keyboard},
        {"air_mouse_consumer", Kind::consumer}, {"air_mouse_mouse", Kind::mouse},
        {"tv_remote", Kind::consumer},          {"pad", Kind::pad},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(kind_of(fixture(name)), kind) << name;
    // No capability bit is set here, only a name, and so there is no kind. PipeNodes dereferences
    // kind_of() unchecked, so its nodes need fixtures that have one.
    EXPECT_EQ(kind_of(Capabilities{.name = "Accelerometer"}), std::nullopt);
}

TEST(EvdevNodes, DescriptionsCarryIdsUsagesAndTheHat) {
    // The text is compared whole, so the order of the fields and the lack of spaces count as well.
    // Each usage is a pair of page and id: [12,205] is the 0x0C00CD that the play/pause key gives
    // further down.
    EXPECT_EQ(
        describe(fixture("tv_remote"), Kind::consumer, 3, "/dev/input/event3", true),
        R"({"handle":3,"kind":3,"bus":"bluetooth","vendor":4660,"product":3,)"
        R"("name":"Smart TV Remote","path":"/dev/input/event3","startup":true,)"
        R"("usages":[[12,66],[12,68],[12,69],[12,67],[12,226],[12,234],[12,233],[12,48],)"
        R"([12,64],[12,548],[12,205],[12,547],[12,65],[12,156],[12,157]],"hat":null,"reportIds":[]})");
    const auto pad =
        nlohmann::json::parse(describe(fixture("pad"), Kind::pad, 4, "/dev/input/event4", false));
    EXPECT_EQ(pad["kind"], 4);
    EXPECT_EQ(pad["bus"], "usb");
    // The hat's range covers the eight directions 0 to 7; the centred value 8 lies outside it.
    EXPECT_EQ(pad["hat"], nlohmann::json::parse("[0,7]"));
    EXPECT_EQ(pad["usages"][0], nlohmann::json::parse("[9,1]")) << "BTN_SOUTH is button 1";
    const auto keyboard = nlohmann::json::parse(
        describe(fixture("usb_keyboard"), Kind::keyboard, 5, "/dev/input/event5", false));
    EXPECT_EQ(keyboard["usages"], nlohmann::json::array()) << "a keyboard declares no usages";
}

TEST(EvdevNodes, AVendorDescriptorsPageAndReportIdsAreReadAndAKeyboardsIsNot) {
    const std::uint8_t vendor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
                                   0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0x85, 0x03, 0xC0};
    const auto v = summarize_descriptor(vendor, sizeof vendor);
    EXPECT_EQ(v.page, 0xFF00u);
    // Comparing whole vectors fixes the order of the ids and rules out extra ones.
    EXPECT_EQ(v.report_ids, (std::vector<int>{2, 3}));
    const std::uint8_t keyboard[] = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0xC0};
    EXPECT_EQ(summarize_descriptor(keyboard, sizeof keyboard).page, 1u);
    EXPECT_EQ(summarize_descriptor(vendor, 3).page, 0u) << "a cut descriptor has no collection";
}

TEST(EvdevNodes, EveryPadButtonRangeOfTheKernelIsNumberedFromOne) {
    // The kernel has several separate button ranges, and the south, trigger and BTN_0 ranges each
    // start again at 1. BTN_TRIGGER_HAPPY1 goes on at 17, so it can't collide with the first
    // sixteen. 0 means the code is no pad button, as for BTN_LEFT, whose mouse range lies between
    // BTN_0 and BTN_TRIGGER.
    EXPECT_EQ(pad_button_number(BTN_SOUTH), 1);
    EXPECT_EQ(pad_button_number(BTN_EAST), 2);
    EXPECT_EQ(pad_button_number(BTN_TRIGGER), 1);
    EXPECT_EQ(pad_button_number(BTN_0), 1);
    EXPECT_EQ(pad_button_number(BTN_TRIGGER_HAPPY1), 17);
    EXPECT_EQ(pad_button_number(KEY_ENTER), 0);
    EXPECT_EQ(pad_button_number(BTN_LEFT), 0);
}

TEST(EvdevNodes, TheHatSectorsGoClockwiseFromUp) {
    // The arguments are x and y, with y growing downwards, so up is (0, -1). Each step clockwise
    // adds one, and the centre gets 8, after the last direction.
    EXPECT_EQ(hat_sector(0, -1), 0);
    EXPECT_EQ(hat_sector(1, -1), 1);
    EXPECT_EQ(hat_sector(1, 0), 2);
    EXPECT_EQ(hat_sector(1, 1), 3);
    EXPECT_EQ(hat_sector(0, 1), 4);
    EXPECT_EQ(hat_sector(-1, 1), 5);
    EXPECT_EQ(hat_sector(-1, 0), 6);
    EXPECT_EQ(hat_sector(-1, -1), 7);
    EXPECT_EQ(hat_sector(0, 0), 8);
}

// A reader whose nodes are pipes with the capabilities of a fixture; the test writes the events.
class PipeNodes : public testing::Test {
  protected:
    PipeNodes()
        : reader_(
              [this](const std::string& path, std::string& why) -> std::optional<OpenedNode> {
                  // A path with "locked" in it stands for a node that can't be opened. The reason
                  // put in why turns up in the reader's log line.
                  if (path.find("locked") != std::string::npos) {
                      why = "Permission denied";
                      return std::nullopt;
                  }
                  const std::string name = path.substr(path.rfind('/') + 1);
                  int fds[2];
                  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return std::nullopt;
                  // The map keeps the write end for send(). Adding a path again overwrites its
                  // entry, so a test closes the old descriptor first. This runs without m_, and
                  // the tests touch writers_ only once changes() has reported the node.
                  writers_[path] = fds[1];
                  OpenedNode n;
                  n.fd = fds[0];
                  n.caps = fixture(name);
                  n.kind = *kind_of(n.caps);
                  return n;
              },
              [this](const std::string& line) {
                  // Nothing waits on lines_, so there is no notify here; a test has to wait for
                  // some other event before it reads them.
                  std::lock_guard guard(m_);
                  lines_.push_back(line);
              }) {
        // Started in the body and not in the initializer list, because the callbacks use m_, cv_
        // and the vectors, which are declared after reader_ and so are constructed after it.
        reader_.start(
            [this](const RawRecord& r) {
                std::lock_guard guard(m_);
                records_.push_back(r);
                cv_.notify_all();
            },
            [this](const RawDeviceChange& c) {
                std::lock_guard guard(m_);
                changes_.push_back(c);
                cv_.notify_all();
            });
    }
    ~PipeNodes() override {
        // Stopping comes first: the callbacks use members that are destroyed before reader_, and
        // the opener fills the map walked below. A value of -1 marks a write end the test has
        // already closed.
        reader_.stop();
        for (auto& [_, fd] : writers_)
            if (fd >= 0) ::close(fd);
    }
    // One call is one frame: the closing SYN_REPORT is added here, and everything goes out in a
    // single write. These few records are far below PIPE_BUF, so the reader never sees half of
    // one.
    void send(const std::string& path, std::vector<input_event> events) {
        events.push_back({{}, EV_SYN, SYN_REPORT, 0});
        ASSERT_EQ(::write(writers_[path], events.data(), events.size() * sizeof(input_event)),
                  static_cast<ssize_t>(events.size() * sizeof(input_event)));
    }
    std::vector<RawRecord> records(std::size_t n) {
        std::unique_lock lock(m_);
        // Waits for at least n records, but 5 seconds at most, so a missing record gives a short
        // vector and no hang. All that has come is taken, which lets the size checks notice extra
        // records, and the next call counts from zero.
        cv_.wait_for(lock, 5s, [&] { return records_.size() >= n; });
        return std::exchange(records_, {});
    }
    std::vector<RawDeviceChange> changes(std::size_t n) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, 5s, [&] { return changes_.size() >= n; });
        return std::exchange(changes_, {});
    }

    std::map<std::string, int> writers_;
    Reader reader_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<RawRecord> records_;
    std::vector<RawDeviceChange> changes_;
    std::vector<std::string> lines_;
};

// The value is the kernel's: 1 for a press, 2 for a repeat, 0 for a release. The time stamp stays
// zero.
input_event key(int code, int value) {
    return {{}, EV_KEY, static_cast<std::uint16_t>(code), value};
}

TEST_F(PipeNodes, AnAirMousesThreeNodesGiveKeysUsagesButtonsAndMovements) {
    for (const char* node : {"air_mouse_keyboard", "air_mouse_consumer", "air_mouse_mouse"})
        reader_.add(std::string("/test/") + node, true);
    const auto arrived = changes(3);
    ASSERT_EQ(arrived.size(), 3u);
    std::vector<std::uint64_t> handles;
    for (const auto& c : arrived) {
        EXPECT_TRUE(c.arrived);
        const auto d = nlohmann::json::parse(c.description);
        EXPECT_EQ(d["handle"], c.device);
        EXPECT_EQ(d["startup"], true);
        EXPECT_EQ(d["name"].get<std::string>().substr(0, 4), "G20S");
        // Arrivals come in the order of the add() calls, so handles[0] is the keyboard node.
        handles.push_back(c.device);
    }

    send("/test/air_mouse_keyboard", {key(KEY_ENTER, 1), key(KEY_ENTER, 2), key(KEY_A, 0)});
    auto r = records(3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, RawKind::keyboard);
    EXPECT_EQ(r[0].device, handles[0]);
    // The code is a virtual key, 0x0D for Enter, while the first two report bytes keep the
    // kernel's own code, low byte first: KEY_ENTER is 28, so they hold 28 and 0.
    EXPECT_EQ(r[0].code, 0x0Du);
    EXPECT_EQ(r[0].value, 1);
    EXPECT_EQ(r[0].report[0] | r[0].report[1] << 8, KEY_ENTER);
    EXPECT_EQ(r[1].value, 2) << "a keyboard's repeat goes on: the core answers it";
    EXPECT_EQ(r[2].code, static_cast<std::uint32_t>('A'));

    send("/test/air_mouse_consumer",
         {key(KEY_PLAYPAUSE, 1), key(KEY_PLAYPAUSE, 2), key(KEY_PLAYPAUSE, 0), key(KEY_SELECT, 1)});
    r = records(3);
    ASSERT_EQ(r.size(), 3u) << "a consumer key's repeat is dropped";
    EXPECT_EQ(r[0].kind, RawKind::usage);
    // A usage code is the page shifted left by 16 bits plus the id: page 0x0C and id 0xCD give
    // 0x0C00CD.
    EXPECT_EQ(r[0].code, 0x0C00CDu);
    EXPECT_EQ(r[1].value, 0);
    EXPECT_EQ(r[2].code, 0x0C0041u);

    send("/test/air_mouse_mouse",
         {{{}, EV_REL, REL_X, 4}, {{}, EV_REL, REL_WHEEL, 1}, key(BTN_LEFT, 1), key(BTN_RIGHT, 0)});
    r = records(3);
    ASSERT_EQ(r.size(), 3u) << "the wheel gives nothing";
    EXPECT_EQ(r[0].kind, RawKind::mouse);
    // For a mouse, code 0 is movement and its value the distance; 1 and 2 are the left and right
    // buttons. The right button's release comes through although no press went before it.
    EXPECT_EQ(r[0].code, 0u);
    EXPECT_EQ(r[0].value, 4);
    EXPECT_EQ(r[1].code, 1u);
    EXPECT_EQ(r[2].code, 2u);
    EXPECT_EQ(r[2].value, 0);
}

TEST_F(PipeNodes, APadsHatIsOneSectorAFrameAndItsButtonsAreNumbered) {
    reader_.add("/test/pad", false);
    ASSERT_EQ(changes(1).size(), 1u);
    // Both axes are joined at the end of the frame: (1, -1) is sector 1. Answering each axis by
    // itself would give sector 2 for x alone first, and so one record too many.
    send("/test/pad", {{{}, EV_ABS, ABS_HAT0X, 1}, {{}, EV_ABS, ABS_HAT0Y, -1}});
    send("/test/pad", {{{}, EV_ABS, ABS_X, 12000}});
    send("/test/pad", {{{}, EV_ABS, ABS_HAT0X, 0}, {{}, EV_ABS, ABS_HAT0Y, 0}, key(BTN_SOUTH, 1)});
    const auto r = records(3);
    ASSERT_EQ(r.size(), 3u) << "a frame without a hat change gives nothing";
    // Page 1 with id 0x39, the hat switch, packed like the other usages; the button below is page
    // 9, id 1.
    EXPECT_EQ(r[0].code, 0x10039u);
    EXPECT_EQ(r[0].value, 1) << "up and right";
    EXPECT_EQ(r[1].code, 0x90001u) << "the button comes in its frame, before the frame's hat";
    EXPECT_EQ(r[2].value, 8) << "centred";
}

TEST_F(PipeNodes, ANodeGoesComesBackUnderANewHandleAndAnUnplugIsARemoval) {
    reader_.add("/test/tv_remote", true);
    const auto first = changes(1).at(0);
    reader_.remove("/test/tv_remote");
    // The second call finds no node. Had it queued another removal, a later changes(1).at(0) would
    // return that one, still carrying the first handle, and the comparison of handles would fail.
    reader_.remove("/test/tv_remote");
    auto gone = changes(1);
    ASSERT_EQ(gone.size(), 1u) << "one removal for one node";
    EXPECT_FALSE(gone[0].arrived);
    EXPECT_EQ(gone[0].description, "{\"handle\":" + std::to_string(first.device) + "}");

    ::close(writers_["/test/tv_remote"]);
    // The old write end was closed just above because this add() puts a new pipe under the same
    // path.
    reader_.add("/test/tv_remote", false);
    const auto again = changes(1).at(0);
    EXPECT_NE(again.device, first.device);
    EXPECT_EQ(nlohmann::json::parse(again.description)["startup"], false);
    // The device's end closes: the node reads no more, and that is its removal.
    ::close(std::exchange(writers_["/test/tv_remote"], -1));
    gone = changes(1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].device, again.device);
    EXPECT_FALSE(gone[0].arrived);
}

TEST_F(PipeNodes, ANodeThatCantBeOpenedIsSkippedWithOneLineNamingTheInputGroup) {
    reader_.add("/test/locked-event9", false);
    // The second node is the signal to wait for: nodes are handled in order, so once the pad has
    // arrived the locked one has been tried and its line written.
    reader_.add("/test/pad", false);
    const auto c = changes(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NE(c[0].description.find("/test/pad"), std::string::npos);
    // The log callback appends under the same lock.
    std::lock_guard guard(m_);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "remotes: can't read /test/locked-event9 (Permission denied); the user "
                         "needs to be in the 'input' group");
}

} // namespace
} // namespace vt::platform::evdev
