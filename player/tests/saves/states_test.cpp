// Save-state slots and RetroArch's containers, built here byte by byte.
#include "saves/saves.h"
#include "support.h"

#include <zlib.h>

namespace {
using namespace vt_saves_test;
namespace sv = vt::retro_player::saves;
using Bytes = std::vector<std::uint8_t>;

// A string_view made from a literal stops at its first null byte, so that byte can't be passed in
// here; rzip() appends its own zero after calling this.
Bytes text(std::string_view s) {
    return {s.begin(), s.end()};
}
// Appends the low byte first whatever the host's byte order: 131072, which is 0x20000, becomes 00
// 00 02 00.
void le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
Bytes zlib(const Bytes& data) {
    // compressBound gives the worst-case length, so compress can't run out of room. It then
    // overwrites size with the real length, and the resize drops the unused tail so that
    // packed.size() in rzip() is exact.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(size);
    return out;
}
// "#RZIPv", the announced total, then each part as one zlib chunk.
Bytes rzip(std::uint64_t total, const std::vector<Bytes>& parts) {
    Bytes out = text("#RZIPv\x01");
    out.push_back(0);
    // Seven bytes of text and one zero come before this, then three 32-bit fields, so the header
    // is 20 bytes long. The first chunk's length therefore lies at offset 20 and its data at 24,
    // which the tests below rely on when they damage a file.
    le32(out, 131072);
    le32(out, static_cast<std::uint32_t>(total));
    // The total is one 64-bit little-endian number written as two halves. For 1 << 40 the low half
    // is 0 and the high half 256, so a reader that ignored this field would see a total of 0.
    le32(out, static_cast<std::uint32_t>(total >> 32));
    for (const Bytes& part : parts) {
        const Bytes packed = zlib(part);
        // The prefix counts the compressed bytes that follow, not the bytes they inflate to.
        le32(out, static_cast<std::uint32_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}
// Appends the id, the data's length without padding, and the data. The zeros then bring the whole
// buffer to a multiple of 8; as the file's own header is 8 bytes, this also aligns the next block.
void block(Bytes& out, std::string_view id, const Bytes& data) {
    out.insert(out.end(), id.begin(), id.end());
    le32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 8)
        out.push_back(0);
}
Bytes rastate(const std::vector<std::pair<std::string_view, Bytes>>& blocks) {
    Bytes out = text("RASTATE\x01");
    for (const auto& [id, data] : blocks)
        block(out, id, data);
    return out;
}

// Nine bytes isn't a multiple of 8, so a reader that returned a block's padding along with its
// data would fail the comparison.
const Bytes kState = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(Containers, EachRowReadsOrIsRejected) {
    Bytes cut = rastate({{"MEM ", kState}});
    // The file holds 8 + 8 + 9 bytes, padded to 32. Dropping 8 leaves 24, so one byte of the state
    // is lost and not just padding.
    cut.resize(cut.size() - 8); // the block runs past the end
    Bytes bad_chunk = rzip(9, {kState});
    // Offsets 24 and 25 are zlib's own two-byte header, so 26 is the first byte of compressed
    // data.
    bad_chunk[26] ^= 0xFF; // inside the deflate data
    Bytes short_chunk = rzip(9, {kState});
    // Offset 20 is the low byte of the chunk's length. The sole chunk ends exactly at the file's
    // end, so one more is enough to overrun it.
    short_chunk[20] = static_cast<std::uint8_t>(short_chunk[20] + 1); // L past the file's end
    Bytes nineteen = rzip(9, {kState});
    nineteen.resize(19);
    // No value means the file must be refused, which differs from an empty Bytes: that is an
    // accepted state of no bytes.
    struct Case {
        const char* name;
        Bytes file;
        std::optional<Bytes> state;
    };
    // Files too short to hold a whole signature come back unchanged as raw states. In the
    // odd-block row, ACHV takes 8 + 5 bytes padded to 16, so MEM is found only if the padding is
    // skipped too. In the END row, a MEM that comes after END mustn't be used.
    const std::vector<Case> cases = {
        {"raw", kState, kState},
        {"five bytes", {'#', 'R', 'Z', 'I', 'P'}, Bytes{'#', 'R', 'Z', 'I', 'P'}},
        {"six letters of RASTATE", text("RASTAT"), text("RASTAT")},
        {"rzip", rzip(9, {kState}), kState},
        {"rzip in two chunks", rzip(9, {{1, 2, 3, 4}, {5, 6, 7, 8, 9}}), kState},
        {"rzip of 19 bytes", nineteen, std::nullopt},
        {"rzip one byte short", rzip(10, {kState}), std::nullopt},
        {"rzip chunk past the end", short_chunk, std::nullopt},
        {"rzip bad zlib chunk", bad_chunk, std::nullopt},
        {"rzip chunk yielding more than the total", rzip(4, {kState}), std::nullopt},
        {"rzip total above 512 MiB", rzip(std::uint64_t{1} << 40, {kState}), std::nullopt},
        {"rastate", rastate({{"MEM ", kState}}), kState},
        {"rastate empty MEM", rastate({{"MEM ", {}}, {"END ", {}}}), Bytes{}},
        {"rastate odd block first", rastate({{"ACHV", {1, 2, 3, 4, 5}}, {"MEM ", kState}}), kState},
        {"rastate END first", rastate({{"END ", {}}, {"MEM ", kState}}), std::nullopt},
        {"rastate under 16 bytes", text("RASTATE\x01MEM "), std::nullopt},
        {"rastate cut short", cut, std::nullopt},
        {"rastate without MEM", rastate({{"ACHV", {1}}}), std::nullopt},
        {"rzip holding rastate",
         rzip(rastate({{"MEM ", kState}}).size(), {rastate({{"MEM ", kState}})}), kState},
    };
    // A core size of 0 can't mean a bound of 4 x 0, because the nine-byte rzip rows must be
    // accepted with it. The fixed upper limit still has to refuse the 1 << 40 row.
    for (const Case& c : cases)
        EXPECT_EQ(sv::unpack_state(c.file, 0), c.state) << c.name;
}

TEST(Containers, TheCoresStateSizeBoundsTheAnnouncedTotal) {
    // The two sizes sit on either side of the bound: a total equal to 4 x 25 must pass, while 4 x
    // 24 is 96 and refuses it.
    const Bytes big(100, 7);
    EXPECT_EQ(sv::unpack_state(rzip(100, {big}), 25), big);          // 4 x 25
    EXPECT_EQ(sv::unpack_state(rzip(100, {big}), 24), std::nullopt); // above 4 x 24
    // A huge total with a tiny file is refused before any memory is reserved for it.
    EXPECT_EQ(sv::unpack_state(rzip((std::uint64_t{1} << 29) + 1, {big}), 0), std::nullopt);
}

class States : public Scratch {
  protected:
    // Opens afresh on each call with the same folders, so a slot saved through one result has to
    // be found through the next by its file alone.
    sv::BatterySaves saves() const {
        return sv::open((dir_ / "saves").string(), (dir_ / "states").string(), "/g/Game.sfc", 0);
    }
    // Spells out the expected path independently of the code under test; the slot number is kept
    // even when it is 0.
    fs::path state(std::uint32_t slot) const {
        return dir_ / "states" / ("Game.state" + std::to_string(slot));
    }
};

TEST_F(States, SlotZeroWritesTheRawStateAndItsThumbnail) {
    FakeCore::state = kState;
    const auto core = FakeCore::make();
    ASSERT_TRUE(sv::save_state(saves(), core, 0, {{0xFF0000}, 1, 1}));
    EXPECT_EQ(read_bytes(state(0)), kState);
    EXPECT_TRUE(fs::exists(dir_ / "states" / "Game.state0.png"));
    EXPECT_FALSE(fs::exists(dir_ / "states" / "Game.state"));

    // Without a picture the older thumbnail stays.
    write_bytes(dir_ / "states" / "Game.state0.png", {'o', 'l', 'd'});
    // One byte is shorter than the nine already in the slot, so the comparison below also shows
    // that no old tail is left behind.
    FakeCore::state = {7};
    ASSERT_TRUE(sv::save_state(saves(), core, 0, {}));
    EXPECT_EQ(read_bytes(state(0)), Bytes{7});
    EXPECT_EQ(read_text(dir_ / "states" / "Game.state0.png"), "old");

    ASSERT_TRUE(vt::retro_player::read_state_file(saves(), core, 0));
    EXPECT_EQ(FakeCore::received, Bytes{7});
}

TEST_F(States, FailuresAndTheirLines) {
    // reset() left the state empty, so the core reports size 0. The fake's retro_serialize would
    // succeed for that size, so the refusal has to come from the size itself.
    auto core = FakeCore::make();
    EXPECT_FALSE(sv::save_state(saves(), core, 1, {})); // size 0
    FakeCore::state = kState;
    FakeCore::serialize_ok = false;
    EXPECT_FALSE(sv::save_state(saves(), core, 1, {}));
    const std::string log = log_text();
    const auto first = log.find("the core couldn't save a state\n");
    ASSERT_NE(first, std::string::npos);
    // Searching from first + 1 demands a second copy of the line, one for each of the two failed
    // saves.
    EXPECT_NE(log.find("the core couldn't save a state\n", first + 1), std::string::npos); // twice
    FakeCore::serialize_ok = true;

    // A thumbnail that can't be written is logged; the save still counts.
    fs::create_directories(dir_ / "states" / "Game.state2.png.tmp");
    // The folder occupies only the thumbnail's temporary name, so Game.state2 itself can still be
    // written.
    EXPECT_TRUE(sv::save_state(saves(), core, 2, {{1}, 1, 1}));
    EXPECT_NE(
        log_text().find("couldn't write " + (dir_ / "states" / "Game.state2.png").string() + ": "),
        std::string::npos);

    // A state folder that can't be made: false, and no thumbnail.
    write_bytes(dir_ / "states2", {'x'});
    // states2 is a regular file, so no folder can be made under it. Unlike permission bits, this
    // obstacle also holds for root.
    const auto blocked = sv::open("", (dir_ / "states2" / "in").string(), "/g/Game.sfc", 0);
    EXPECT_FALSE(sv::save_state(blocked, core, 3, {{1}, 1, 1}));
    EXPECT_NE(log_text().find("couldn't write " +
                              (dir_ / "states2" / "in" / "Game.state3").string() + ": "),
              std::string::npos);
}

TEST_F(States, ReadingMissingEmptyAndRejectedFiles) {
    const auto core = FakeCore::make();
    EXPECT_FALSE(vt::retro_player::read_state_file(saves(), core, 4));
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(FakeCore::unserialize_calls, 0);

    // An empty file counts as a raw state of zero bytes, so the core is still called; the
    // container without MEM in the next slot is refused before that.
    write_bytes(state(5), {});
    EXPECT_TRUE(vt::retro_player::read_state_file(saves(), core, 5));
    EXPECT_EQ(FakeCore::unserialize_calls, 1);
    EXPECT_TRUE(FakeCore::received.empty());

    write_bytes(state(6), rastate({{"END ", {}}}));
    EXPECT_FALSE(vt::retro_player::read_state_file(saves(), core, 6));
    EXPECT_EQ(FakeCore::unserialize_calls, 1); // the core isn't called
    EXPECT_NE(log_text().find(state(6).string() + " isn't a state this player can read\n"),
              std::string::npos);

    // The outer container inflates to a second one, and the core must receive just the innermost
    // bytes.
    write_bytes(state(7), rzip(rastate({{"MEM ", kState}}).size(), {rastate({{"MEM ", kState}})}));
    EXPECT_TRUE(vt::retro_player::read_state_file(saves(), core, 7));
    EXPECT_EQ(FakeCore::received, kState);

    // A folder at the slot's path opens but can't be read: refused with its line, no throw.
    fs::create_directories(state(8));
    EXPECT_FALSE(vt::retro_player::read_state_file(saves(), core, 8));
    // Slot 7 raised the count from 1 to 2, and the folder in slot 8 must leave it there.
    EXPECT_EQ(FakeCore::unserialize_calls, 2);
    EXPECT_NE(log_text().find("couldn't read " + state(8).string() + ": Is a directory\n"),
              std::string::npos);
}

// A missing savestate_features key must count as deterministic, while a key that is present with
// another value, such as "serialized", must not.
TEST(Deterministic, TheInformationFilesFeatures) {
    using Info = vt::retro_player::content::CoreInfo;
    EXPECT_TRUE(sv::core_states_deterministic(Info{}));
    EXPECT_TRUE(sv::core_states_deterministic(Info{{"display_name", "x"}}));
    EXPECT_TRUE(sv::core_states_deterministic(Info{{"savestate_features", "DETERMINISTIC"}}));
    EXPECT_FALSE(sv::core_states_deterministic(Info{{"savestate_features", "serialized"}}));
    EXPECT_FALSE(sv::core_states_deterministic(Info{{"savestate_features", ""}}));
}

} // namespace
