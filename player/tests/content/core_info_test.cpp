// The core information file and the firmware check, on written texts and on the real files of
// libretro-core-info.
#include "content/core_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace ct = vt::retro_player::content;

// Each test gets a temporary folder of its own, which serves as the system folder where firmware
// is looked up. Core information is parsed from text written in the test or read from
// VT_CORE_INFO_DIR. The resulting map goes to missing_firmware, whose list firmware_message turns
// into the sentence for the player. SetUp has to fill dir_ before touch or a lookup uses it, and
// TearDown removes the tree so that one test's files can't satisfy another's check.
class CoreInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/vt-retro-info-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const fs::path& relative) {
        // An ofstream doesn't create folders, so "sub/a.bin" needs its parent made first.
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << "x";
    }
    fs::path dir_;
};

TEST_F(CoreInfo, LinesAreReadLikeTheLibretroFormat) {
    // Nine lines give four entries: two comments, the empty key and the line without an equals
    // sign are dropped, and the second display_name replaces the first.
    const auto info = ct::parse_core_info("display_name = \"Game Boy\"\r\n"
                                          "# note = \"skip\"\n"
                                          "#also=comment\n"
                                          " = empty key\n"
                                          "no equals sign\n"
                                          "quoted = \"\"twice\"\"\n"
                                          "inner = \"a \"b\" c\"\n"
                                          "bare = text = more \n"
                                          "display_name = \"Later\"");
    // Both pairs of quotes come off "twice", while the inner pair around b stays. The line for
    // bare splits at its first equals sign and loses its trailing space.
    EXPECT_EQ(info, (ct::CoreInfo{{"display_name", "Later"},
                                  {"quoted", "twice"},
                                  {"inner", "a \"b\" c"},
                                  {"bare", "text = more"}}));
}

TEST_F(CoreInfo, TheRealInfoFileIsFoundByTheCoresStem) {
    const auto info = ct::read_core_info(VT_CORE_INFO_DIR, "/cores/gambatte_libretro.so");
    EXPECT_EQ(info.at("corename"), "Gambatte");
    EXPECT_EQ(info.at("firmware_count"), "2");
    EXPECT_EQ(info.at("firmware0_path"), "gb_bios.bin");
    EXPECT_TRUE(ct::read_core_info(VT_CORE_INFO_DIR, "/cores/none_libretro.so").empty());
    EXPECT_TRUE(ct::read_core_info(VT_CORE_INFO_DIR, "").empty());
    // The byte FF can't occur in UTF-8. The line is otherwise a good entry, so the empty map shows
    // that the whole file is turned down.
    std::ofstream(dir_ / "bad.info") << "key = \"\xFF\"\n";
    EXPECT_TRUE(ct::read_core_info(dir_.string(), "bad.so").empty());
}

TEST_F(CoreInfo, RealFirmwareEntriesOptionalAndRequired) {
    // gambatte's two files are optional; atari800's five are required.
    const auto gambatte = ct::read_core_info(VT_CORE_INFO_DIR, "gambatte_libretro.so");
    // The folder is still empty here, so both files are absent and yet neither is reported.
    EXPECT_TRUE(ct::missing_firmware(gambatte, dir_.string()).empty());
    const auto atari = ct::read_core_info(VT_CORE_INFO_DIR, "atari800_libretro.so");
    touch("ATARIBAS.ROM");
    fs::create_directories(dir_ / "ATARIXL.ROM"); // anything at the path counts
    const auto missing = ct::missing_firmware(atari, dir_.string());
    EXPECT_EQ(missing, (std::vector<std::string>{"5200.rom", "ATARIOSA.ROM", "ATARIOSB.ROM"}));
    EXPECT_EQ(ct::firmware_message(missing, "/sys"),
              "This game needs its BIOS file (5200.rom, ATARIOSA.ROM, ATARIOSB.ROM) in /sys.");
}

TEST_F(CoreInfo, TheCountTheOptionalMarkAndSubFolders) {
    // The mark must be exactly "true": number 0 is optional, but number 1 with "True" is still
    // required.
    const ct::CoreInfo base{{"firmware0_path", "opt.bin"},   {"firmware0_opt", "true"},
                            {"firmware1_path", "sub/a.bin"}, {"firmware1_opt", "True"},
                            {"firmware3_path", "c.bin"},     {"firmware12_path", "far.bin"}};
    struct Case {
        const char* count;
        std::vector<std::string> missing;
    } cases[] = {
        {"2", {"sub/a.bin"}},
        {"+4", {"sub/a.bin", "c.bin"}}, // number 2 has no path and is skipped
        {"4 ", {}},
        {"-4", {}},
        {"+", {}},
        {"", {}},
        {"0x4", {}},
        {"99999999999999999999", {}}, // beyond 64 bits
        {"18446744073709551615", {"sub/a.bin", "c.bin", "far.bin"}},
    };
    // Counting one by one up to 18446744073709551615 would never finish, so the last row also
    // demands that the work is bounded by the entries present, of which number 12 is the furthest.
    for (const auto& c : cases) {
        auto info = base;
        info["firmware_count"] = c.count;
        EXPECT_EQ(ct::missing_firmware(info, dir_.string()), c.missing) << c.count;
    }
    EXPECT_TRUE(ct::missing_firmware(base, dir_.string()).empty()); // no count
    touch("sub/a.bin");
    auto info = base;
    info["firmware_count"] = "2";
    EXPECT_TRUE(ct::missing_firmware(info, dir_.string()).empty());
}

} // namespace
