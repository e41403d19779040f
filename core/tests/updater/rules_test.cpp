// The updater's pure rules: versions, installer names, verification, the feed's reply and the
// JSON forms.
#include "support/fake_web.h"
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vt::updater {
namespace {
namespace fs = std::filesystem;

// SHA-256 of "hello\n".
constexpr std::string_view hello_sha =
    "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";

// Binary mode keeps "hello\n" at six bytes on every platform; a text-mode stream on Windows would
// write "\r\n" and change both the size and the hash. The temporary stream closes at the end of
// the statement, so the data is on disk before the caller reads it.
void write_file(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

TEST(UpdaterRules, VersionComparison) {
    struct Case {
        std::string_view offered, current;
        bool newer;
    };
    // Parts compare as numbers, so 10.0 beats 9.9, and a missing part counts as zero, so 1.0
    // equals 1.0.0. A part with no leading digits is 0: "v1.0" reads as 0.0 and loses to 0.9.
    // "0.3.12-beta.1" reads as 0, 3, 12, 1 and so beats 0.3.12. A first part too large for 64 bits
    // must not win either.
    const Case cases[] = {
        {"0.3.13", "0.3.12", true},
        {"0.4", "0.3.12", true},
        {"0.3.12.1", "0.3.12", true},
        {"1.0", "1.0.0", false},
        {"v1.0", "0.9", false},
        {"0.3.12", "0.3.12", false},
        {"0.3.12.0", "0.3.12", false},
        {"0.3.11.9", "0.3.12", false},
        {"0.3.12-beta.1", "0.3.12", true},
        {"10.0", "9.9", true},
        {"1..2", "1.0.1", true},
        {"99999999999999999999.1", "0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer(c.offered, c.current), c.newer) << c.offered << " vs " << c.current;
    EXPECT_EQ(version_numbers("1..2"), (std::vector<std::int64_t>{1, 0, 2}));
    EXPECT_EQ(version_numbers("12-beta.v2"), (std::vector<std::int64_t>{12, 0}));
    EXPECT_EQ(version_numbers(""), (std::vector<std::int64_t>{0}));
}

TEST(UpdaterRules, InstallerNames) {
    const Updater u("/x/updates", "0.3.12", Options{});
    struct Case {
        std::string_view url, name;
    };
    // The name is built from the version; the address gives only the ending, matched without
    // regard to case and written in lower case. A query after ".msi" hides the ending, so that
    // address falls back to ".exe", as one with no ending does.
    const Case cases[] = {
        {"https://h/VantrelSetup.MSI", "VantrelSetup-1.2.msi"},
        {"https://h/VantrelSetup.msi?sig=1", "VantrelSetup-1.2.exe"},
        {"https://h/setup.exe", "VantrelSetup-1.2.exe"},
        {"https://h/vantrel.deb", "VantrelSetup-1.2.deb"},
        {"https://h/download", "VantrelSetup-1.2.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installer_name(u, {"1.2", std::string(c.url), 0, {}, {}}),
                  fs::path("/x/updates") / c.name)
            << c.url;
}

TEST(UpdaterRules, Verification) {
    const fs::path dir = test::temp_folder("updater-verify");
    write_file(dir / "hello", "hello\n");
    write_file(dir / "empty", "");
    std::string upper(hello_sha);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(c));
    struct Case {
        std::string file;
        std::int64_t size;
        std::optional<std::string> sha;
        bool ok;
    };
    // A size of 0 means the feed gave none, so only the hash decides; a size of 7 fails the
    // six-byte file even though its hash matches. A hash one digit short is refused, and a missing
    // file gives false rather than an exception.
    const Case cases[] = {
        {"hello", 6, std::string(hello_sha), true},
        {"hello", 0, std::string(hello_sha), true},
        {"hello", 6, upper, true},
        {"hello", 7, std::string(hello_sha), false},
        {"hello", 6, std::string(64, '0'), false},
        {"hello", 6, std::string(hello_sha.substr(1)), false},
        {"hello", 6, std::nullopt, false}, // nothing unchecked is ever installable
        {"empty", 0, std::nullopt, false},
        {"missing", 0, std::string(hello_sha), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verify_installer(dir / c.file, {"1", "u", c.size, c.sha, {}}), c.ok)
            << c.file << " " << c.size << " " << c.sha.value_or("-");
}

TEST(UpdaterRules, ReadingTheFeedReply) {
    const std::string host = "updates.example:8443";
    // The size is sent as text here and must come out as the number 1024.
    const Json good = {{"version", "0.4.0"}, {"url", "https://updates.example:8443/f/setup.deb"},
                       {"size", "1024"},     {"sha256", "ab"},
                       {"notes", "Better"},  {"product", "vantreldesktop"}};
    // The result has two levels: the outer one is empty when the reply can't be read, the inner
    // one when it is readable but offers nothing for this program.
    const auto offer = read_offer(good, host);
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ(
        write_update_info(**offer).dump(),
        R"({"version":"0.4.0","url":"https://updates.example:8443/f/setup.deb","size":1024,"sha256":"ab","notes":"Better"})");

    // A null value removes the key instead of storing null, so those cases test an absent member.
    const auto with = [&](const char* key, Json value) {
        Json j = good;
        if (value.is_null())
            j.erase(key);
        else
            j[key] = value;
        return j;
    };
    // Each of these is a readable reply with no usable offer. The host must match whole, port
    // included, so "8443.evil" is refused, as is plain http. The version becomes part of the
    // installer's file name, so one holding a slash, backslash or colon is turned down.
    for (const Json& none :
         {with("product", nullptr), with("product", "vantrelmobile"),
          with("url", "http://updates.example:8443/f/setup.deb"),
          with("url", "https://updates.example:8443.evil/f"), with("url", "https://other/f"),
          with("version", "0.4/../../x"), with("version", "C:0.4"), with("version", "0\\4")}) {
        const auto r = read_offer(none, host);
        ASSERT_TRUE(r.has_value()) << none.dump();
        EXPECT_FALSE(r->has_value()) << none.dump();
    }
    // Without an address, or with a blank version, the reply itself is an error, not just "no
    // update".
    EXPECT_FALSE(read_offer(with("url", nullptr), host).has_value());
    EXPECT_FALSE(read_offer(with("version", "  "), host).has_value());
    // An absent size becomes 0, which verification takes as unknown; an absent hash stays empty,
    // and verification then refuses the file.
    const auto unsized = read_offer(with("size", nullptr), host);
    EXPECT_EQ((*unsized)->size, 0);
    EXPECT_FALSE((*read_offer(with("sha256", nullptr), host))->sha256.has_value());
}

TEST(UpdaterRules, StateJsonAtCreation) {
    const Updater u("/x", "0.3.12", Options{});
    // Empty members are written as null rather than left out, and the text comparison also fixes
    // the key order.
    EXPECT_EQ(
        write_update_state(u.state()).dump(),
        R"({"checking":false,"available":null,"progress":null,"ready":false,"installing":false,"error":null,"lastChecked":0,"currentVersion":"0.3.12"})");
}

TEST(UpdaterRules, ClearingRemovesFilesOnly) {
    const fs::path dir = test::temp_folder("updater-clear");
    write_file(dir / "VantrelSetup-1.exe", "x");
    write_file(dir / "other.part", "y");
    fs::create_directory(dir / "sub");
    const Updater u(dir, "1", Options{});
    // Files go whatever their name or ending, while a subfolder stays.
    clear_updates_folder(u);
    EXPECT_FALSE(fs::exists(dir / "VantrelSetup-1.exe"));
    EXPECT_FALSE(fs::exists(dir / "other.part"));
    EXPECT_TRUE(fs::exists(dir / "sub"));
    const Updater missing(dir / "nope", "1", Options{});
    clear_updates_folder(missing); // nothing to do, nothing thrown
}

} // namespace
} // namespace vt::updater
