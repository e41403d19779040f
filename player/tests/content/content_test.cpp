// The game's content: the playable-file choice, zip and 7z games made at test time by Debian's
// zip and 7zz and by python's zipfile (links, climbing names, upper-case names, nested folders,
// empty archives), unpacked to disk and into memory and compared with what bsdtar extracts, the
// errors, and the clean-up of the folders that killed players left.
#include "content/archive.h"
#include "content/game_content.h"
#include "display.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
namespace ct = vt::retro_player::content;
using vt::player_test::run_tool;
using vt::retro_player::frontend::SystemInfo;

// The rank depends only on the last extension, compared without case: "Game.M3U" gives "m3u" and
// 0, and "game.tar.gz" gives "gz" and 9. Nine is the rank of whatever isn't named in ranks 0 to 8,
// an empty extension included. Both kinds of slash end a folder name, so the dot in
// "folder.d/README" or "folder\sub.d\file" isn't taken for an extension.
TEST(ExtensionRank, NamesAndTheirRanks) {
    struct Case {
        const char* name;
        const char* extension;
        int rank;
    };
    for (const Case& c :
         {Case{"Game.M3U", "m3u", 0}, Case{"a/b/Disc 1.cue", "cue", 1}, Case{"x.chd", "chd", 2},
          Case{"x.ccd", "ccd", 3}, Case{"x.toc", "toc", 4}, Case{"x.gdi", "gdi", 5},
          Case{"x.pbp", "pbp", 6}, Case{"x.cso", "cso", 7}, Case{"x.iso", "iso", 8},
          Case{"track.bin", "bin", 9}, Case{"game.tar.gz", "gz", 9}, Case{".bashrc", "", 9},
          Case{"..", "", 9}, Case{"folder.d/README", "", 9}, Case{"folder\\sub.d\\file", "", 9},
          Case{"trailing.", "", 9}}) {
        EXPECT_EQ(ct::extension_of(c.name), c.extension) << c.name;
        EXPECT_EQ(ct::extension_rank(c.name), c.rank) << c.name;
    }
}

// The names are candidates only if their extension is in the core's list. The lowest rank among
// them wins, and on a tie the one that comes first.
TEST(ChoosePlayable, TheBestListedNameElseTheFirst) {
    // The list's own order plays no part: m3u stands third here and still wins by its rank.
    const std::vector<std::string> discs = {"cue", "bin", "m3u", "chd"};
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> extensions;
        std::optional<std::string> chosen;
    };
    for (const Case& c : {
             // The ranks are 9, 1, 9, 1 and 0, so the last name wins although two cue sheets come
             // before it.
             Case{{"Disc 1.bin", "Disc 1.cue", "Disc 2.bin", "Disc 2.cue", "Game.m3u"},
                  discs,
                  "Game.m3u"},
             Case{{"Track 1.bin", "GAME.CUE", "game.cue"}, discs, "GAME.CUE"}, // first of a rank
             Case{{"readme.txt", "Game.gb"}, {"gb", "gbc"}, "Game.gb"},
             Case{{"readme.txt", "Game.gb"}, {"sfc"}, "readme.txt"}, // nothing listed: the first
             Case{{"Game.iso", "Game.m3u"}, {"iso"}, "Game.iso"},    // unlisted m3u: no rank
             Case{{"noext", ".cue"}, {"cue"}, "noext"},              // ".cue" has no extension
             Case{{}, discs, std::nullopt},
         })
        EXPECT_EQ(ct::choose_playable(c.names, c.extensions), c.chosen) << c.names.size();
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent folders are made first because a stream can't create them. The stream is a temporary,
// closed at the end of its statement, so a tool started next finds all the bytes on disk.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file, folder and link below the folder with its bytes (links: "-> target").
std::map<std::string, std::string> tree(const fs::path& folder) {
    // The map sorts by name, so two trees compare equal whatever order the file system lists them
    // in.
    std::map<std::string, std::string> out;
    std::error_code error;
    // The error code keeps the iterator from throwing: a folder that doesn't exist gives an empty
    // map. Links to folders are listed but not entered, which is the iterator's default.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().lexically_relative(folder).string();
        // The link test has to come first, since is_directory follows links and would report a
        // link to a folder as a folder.
        if (it->is_symlink())
            out[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[name + "/"] = "";
        else
            out[name] = read_text(it->path());
    }
    return out;
}

// An archive entry for python's zipfile: a file, a folder or a symbolic link.
struct Entry {
    enum Kind { File, Folder, Link } kind = File;
    std::string name;
    std::string bytes; // the link's target for a link
};

// Two digits a byte, the high half first: "A" (0x41) becomes "41". In this form any bytes, quotes
// and line ends included, can stand inside the python program's source.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The byte has to be unsigned: a negative char shifted right stays negative and would index
    // before the table.
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Gives each test a temporary folder of its own and points XDG_RUNTIME_DIR into it, so that the
// player's folders are made where the test can inspect them. The tests build an archive under
// dir_, unpack it, and compare the result with own_, the one folder this process is expected to
// use.
class Content : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be an array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/vt-retro-content-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The private folder the core makes its pipes in: the player's folders go there.
        runtime_ = dir_ / "run" / "vantrel";
        fs::create_directories(runtime_);
        // The variable names the parent "run"; the player's folders are expected one level further
        // down, in runtime_.
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        // The process id at the end of the name tells the folders of several players apart, and
        // lets a later one see whose owner has ended.
        own_ = runtime_ / ("vantrel-retro-" + std::to_string(::getpid()));
    }
    // The environment belongs to the whole process, so what a test sets would reach the next one.
    // TMPDIR is cleared here as well because TheErrorTexts sets it. Contents held by a test body
    // are already destroyed by now, and their folders with them.
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("TMPDIR");
        fs::remove_all(dir_);
    }

    // Python's zipfile writes the names exactly as given, "../" and links included.
    fs::path python_zip(const std::string& file, const std::vector<Entry>& entries) {
        // The archive's path comes in as an argument and not as program text, so it needs no
        // quoting.
        std::string program = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (const Entry& e : entries) {
            // The name is pasted between single quotes in the program, where a quote or a
            // backslash would change its meaning. The bytes go in as hex and have no such limit.
            EXPECT_EQ(e.name.find_first_of("'\\"), std::string::npos);
            program += "i = zipfile.ZipInfo('" + e.name + (e.kind == Entry::Folder ? "/" : "") +
                       "')\ni.create_system = 3\n";
            // The upper 16 bits of the external attributes hold the Unix mode. That mode is all
            // that makes the entry a link; its bytes are then the target.
            if (e.kind == Entry::Link) program += "i.external_attr = 0o120777 << 16\n";
            if (e.kind == Entry::Folder) program += "i.external_attr = (0o40755 << 16) | 0x10\n";
            program += "z.writestr(i, bytes.fromhex('" + hex(e.bytes) + "'))\n";
        }
        program += "z.close()\n";
        const fs::path archive = dir_ / file;
        EXPECT_TRUE(run_tool({"/usr/bin/python3", "-c", program, archive.string()}));
        return archive;
    }
    // The folder's files as Debian's zip or 7zz packs them (names relative to the folder).
    fs::path pack(const std::string& file, const fs::path& folder, const char* tool = "zip") {
        const fs::path archive = dir_ / file;
        // "-y" for zip and "-snl" for 7zz store a link as a link. Without them the archive would
        // hold a copy of the target's bytes, and the tests with links would prove nothing.
        const std::string command = std::string(tool) == "zip"
                                        ? "zip -qry '" + archive.string() + "' ."
                                        : "7zz a -snl -bso0 -bsp0 '" + archive.string() + "' .";
        // Changing into the folder first makes the stored names relative to it. The archive's path
        // is absolute, so it still lands in dir_.
        EXPECT_TRUE(run_tool({"sh", "-c", "cd '" + folder.string() + "' && " + command}));
        return archive;
    }
    // What bsdtar extracts from the archive into a fresh folder.
    std::map<std::string, std::string> bsdtar(const fs::path& archive) {
        // The archive's full file name is part of the folder's, so Game.zip and Game.7z don't
        // extract over each other.
        const fs::path out = dir_ / ("bsdtar-" + archive.filename().string());
        fs::create_directories(out);
        EXPECT_TRUE(run_tool({"bsdtar", "-xf", archive.string(), "-C", out.string()}));
        return tree(out);
    }
    // need_fullpath picks the way the tests go: true unpacks to disk and leaves data empty, false
    // reads the game into memory.
    static SystemInfo core(std::vector<std::string> extensions, bool need_fullpath,
                           bool block_extract = false) {
        SystemInfo info;
        info.library_name = "TestCore";
        info.valid_extensions = std::move(extensions);
        info.need_fullpath = need_fullpath;
        info.block_extract = block_extract;
        return info;
    }
    // The order of a directory iterator is unspecified, so the names are sorted before they are
    // compared.
    std::vector<std::string> runtime_entries() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(runtime_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir_, runtime_, own_;
};

// In these cases the rom's own path comes back and no folder is made. An archive stays packed when
// the core lists its extension, in either case of letters, or when it sets block_extract, as the
// last case does without listing zip at all. Only need_fullpath decides whether the bytes come
// along.
TEST_F(Content, PlainFilesAndArchivesTheCoreReadsItself) {
    write_text(dir_ / "Game.gb", "cartridge");
    const fs::path upper = python_zip("GAME.ZIP", {{Entry::File, "Game.sfc", "snes"}});
    const std::string zip_bytes = read_text(upper);
    struct Case {
        fs::path rom;
        SystemInfo core;
        std::optional<std::string> data;
    };
    for (const Case& c : {
             Case{dir_ / "Game.gb", core({"gb"}, true), std::nullopt},
             Case{dir_ / "Game.gb", core({"gb"}, false), "cartridge"},
             Case{upper, core({"zip", "sfc"}, true), std::nullopt}, // listed: the core unpacks
             Case{upper, core({"zip", "sfc"}, false), zip_bytes},
             Case{upper, core({"sfc"}, false, true), zip_bytes}, // block_extract
         }) {
        auto content = ct::unpack_archive(c.rom.string(), c.core);
        ASSERT_TRUE(content) << content.error();
        EXPECT_EQ(content->path, c.rom.string());
        EXPECT_FALSE(content->folder);
        // This has to be an ASSERT: the comparison below reads data, which must not happen when it
        // is empty.
        ASSERT_EQ(content->data.has_value(), c.data.has_value());
        if (c.data) {
            EXPECT_EQ(std::string(content->data->begin(), content->data->end()), *c.data);
        }
    }
    EXPECT_TRUE(runtime_entries().empty()); // nothing unpacked, no folder made
}

// Only the chosen entry is written, and without its folders: "roms/deep/Game.gb" ends up as
// "Game.gb" directly in own_.
TEST_F(Content, AZipInMemoryGivesTheChosenEntryAtTheTopOfTheFolder) {
    const fs::path zip = python_zip("Game.zip", {{Entry::File, "readme.txt", "read me"},
                                                 {Entry::Folder, "roms", ""},
                                                 {Entry::File, "roms/deep/Game.gb", "cartridge"}});
    std::optional<fs::path> folder;
    {
        auto content = ct::unpack_archive(zip.string(), core({"gb", "gbc"}, false));
        ASSERT_TRUE(content) << content.error();
        EXPECT_EQ(content->path, (own_ / "Game.gb").string());
        ASSERT_TRUE(content->data);
        EXPECT_EQ(std::string(content->data->begin(), content->data->end()), "cartridge");
        EXPECT_EQ(tree(own_), (std::map<std::string, std::string>{{"Game.gb", "cartridge"}}));
        // lstat doesn't follow links, so the mode checked is that of own_ itself. 0700 leaves the
        // folder to its owner alone.
        struct stat info {};
        ASSERT_EQ(::lstat(own_.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The path is kept past the end of the block, where the content is destroyed, to check
        // that this removes the folder.
        folder = content->folder;
    }
    EXPECT_EQ(folder, own_);
    EXPECT_FALSE(fs::exists(own_)); // dropped with the content

    // For a core that lists neither: the first name, whatever it is.
    auto first = ct::unpack_archive(zip.string(), core({"sfc"}, false));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->path, (own_ / "readme.txt").string());
}

TEST_F(Content, DiscsUnpackedToDiskMatchBsdtarAndTheM3uIsChosen) {
    const fs::path src = dir_ / "src";
    write_text(src / "Game.m3u", "Disc 1.cue\nDisc 2.cue\n");
    for (const char* disc : {"Disc 1", "Disc 2"}) {
        write_text(src / (std::string(disc) + ".cue"),
                   "FILE \"" + std::string(disc) + ".bin\" BINARY\n");
        // disc[5] is the digit of "Disc 1" or "Disc 2", so each track is filled with its own digit
        // and a mix-up of the two would show in the comparison.
        write_text(src / (std::string(disc) + ".bin"), std::string(2352, disc[5]));
    }
    write_text(src / "extras/notes/Manual.txt", "manual");
    for (const char* tool : {"zip", "7zz"}) {
        const fs::path archive =
            pack(std::string("Game.") + (tool[0] == 'z' ? "zip" : "7z"), src, tool);
        auto content =
            ct::unpack_archive(archive.string(), core({"cue", "bin", "m3u", "chd"}, true));
        ASSERT_TRUE(content) << tool << ": " << content.error();
        EXPECT_EQ(content->path, (own_ / "Game.m3u").string()) << tool;
        EXPECT_FALSE(content->data);
        // The whole tree is compared, so a lost nested file such as extras/notes/Manual.txt fails
        // here too, as would an extra one.
        EXPECT_EQ(tree(own_), bsdtar(archive)) << tool;
    }
    // Each round's content ends with the loop body and takes the folder along.
    EXPECT_FALSE(fs::exists(own_));
}

// On disk a tie between equal ranks goes to the path that sorts first, not to the archive's first
// entry. "b/" comes before "c/", which rules out Disc 0, and "D" before "d" then gives "b/Disc
// 3.cue", the third in the archive.
TEST_F(Content, TwoCueSheetsOnDiskTheFirstInByteOrder) {
    // Archive order puts the later sheets first; upper case sorts before lower case.
    const fs::path zip = python_zip("Game.zip", {{Entry::File, "b/disc 2.cue", "2"},
                                                 {Entry::File, "b/disc 1.cue", "1"},
                                                 {Entry::File, "b/Disc 3.cue", "3"},
                                                 {Entry::File, "c/Disc 0.cue", "0"}});
    auto content = ct::unpack_archive(zip.string(), core({"cue"}, true));
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(content->path, (own_ / "b/Disc 3.cue").string());
}

// Seen from own_, "../escape.txt" and "a/../../escape2.txt" both lead to runtime_, one level up,
// which is why the checks at the end look there. The zip is tried in both ways, since disk and
// memory treat a climbing name differently.
TEST_F(Content, ClimbingNamesAndLinksWriteNothingOutside) {
    // "d" a link to a folder outside, then a file through it; a link to a file outside named
    // like the game; names that climb or start at the root.
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    const fs::path zip =
        python_zip("Game.zip", {{Entry::Link, "d", outside.string()},
                                {Entry::File, "d/.bashrc", "owned"},
                                {Entry::Link, "Game.gb", (outside / "secret").string()},
                                {Entry::File, "../escape.txt", "up"},
                                {Entry::File, "a/../../escape2.txt", "up"},
                                {Entry::File, "/tmp/vt-retro-content-absolute.txt", "abs"},
                                {Entry::File, "ok/../Ok.gb", "climbs and comes back"},
                                {Entry::File, "Real.gb", "cartridge"}});
    write_text(outside / "secret", "secret");
    for (const bool need_fullpath : {true, false}) {
        auto content = ct::unpack_archive(zip.string(), core({"gb"}, need_fullpath));
        ASSERT_TRUE(content) << content.error();
        const auto files = tree(own_);
        for (const auto& [name, bytes] : files)
            EXPECT_FALSE(bytes.starts_with("->")) << name << " is a link";
        if (need_fullpath) {
            // "ok/../Ok.gb" would end inside the folder, yet on disk it is left out like any name
            // with "..": had it been written as Ok.gb, it would sort before Real.gb and be the one
            // chosen.
            EXPECT_EQ(content->path, (own_ / "Real.gb").string());
            // "d/.bashrc" lands in a real folder "d" of ours, or nowhere.
            EXPECT_TRUE(files.count("Real.gb"));
            EXPECT_FALSE(files.count("Game.gb"));
        } else {
            // The link isn't a file entry; the first listed image climbs, and is written under
            // its file name at the top.
            EXPECT_EQ(content->path, (own_ / "Ok.gb").string());
            EXPECT_EQ(std::string(content->data->begin(), content->data->end()),
                      "climbs and comes back");
            EXPECT_EQ(files.size(), 1u);
        }
    }
    // Had the link "d" been followed, .bashrc would be here; had "Game.gb" been written through,
    // the secret would have changed.
    EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"secret", "secret"}}));
    EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(runtime_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(runtime_ / "escape2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/vt-retro-content-absolute.txt"));
}

// Both names have a listed extension, and Game.gba would be chosen with or without the link, so
// the tree is what shows that Other.gba was left out.
TEST_F(Content, A7zWithALinkKeepsTheFilesOnly) {
    const fs::path src = dir_ / "src";
    write_text(src / "Game.gba", "cartridge");
    fs::create_symlink("/etc/passwd", src / "Other.gba");
    const fs::path archive = pack("Game.7z", src, "7zz");
    {
        // The block ends this content before the next is made: both use own_, and a content
        // removes its folder when it goes.
        auto disk = ct::unpack_archive(archive.string(), core({"gba"}, true));
        ASSERT_TRUE(disk) << disk.error();
        EXPECT_EQ(tree(own_), (std::map<std::string, std::string>{{"Game.gba", "cartridge"}}));
    }
    auto memory = ct::unpack_archive(archive.string(), core({"gba"}, false));
    ASSERT_TRUE(memory) << memory.error();
    EXPECT_EQ(memory->path, (own_ / "Game.gba").string());
}

// An archive that holds nothing but a folder counts as empty, as folders aren't playable entries.
// The text depends on the way taken: to disk it speaks of "the archive", in memory it names the
// kind.
TEST_F(Content, EmptyArchives) {
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    const fs::path seven = pack("Empty.7z", empty, "7zz");
    const fs::path zip = python_zip("Empty.zip", {});
    const fs::path folders = python_zip("Folders.zip", {{Entry::Folder, "only", ""}});
    struct Case {
        fs::path rom;
        bool need_fullpath;
        const char* error;
    };
    for (const Case& c :
         {Case{seven, true, "The archive is empty."}, Case{seven, false, "The 7z is empty."},
          Case{zip, true, "The archive is empty."}, Case{zip, false, "The zip is empty."},
          Case{folders, true, "The archive is empty."},
          Case{folders, false, "The zip is empty."}}) {
        const auto content = ct::unpack_archive(c.rom.string(), core({"gb"}, c.need_fullpath));
        ASSERT_FALSE(content) << c.rom;
        EXPECT_EQ(content.error(), c.error) << c.rom;
        // Unpacked to disk: the folder goes with the error.
        if (c.need_fullpath) {
            EXPECT_FALSE(fs::exists(own_)) << c.rom;
        }
    }
}

// Only the start of each text is compared, because the rest comes from the system or the archive
// library. The wording differs by kind: a missing plain file can't be "read", a missing zip can't
// be "opened", and a missing 7z "isn't a readable 7z".
TEST_F(Content, TheErrorTexts) {
    write_text(dir_ / "Broken.zip", "not a zip at all");
    write_text(dir_ / "Broken.7z", "not a 7z either");
    const std::string missing = (dir_ / "Missing").string();
    struct Case {
        std::string rom;
        bool need_fullpath;
        std::string starts;
    };
    for (const Case& c : {
             Case{missing + ".gb", false, "Couldn't read " + missing + ".gb: No such file"},
             Case{missing + ".zip", false, "Couldn't open " + missing + ".zip: No such file"},
             Case{missing + ".zip", true, "Couldn't open " + missing + ".zip: No such file"},
             Case{missing + ".7z", false, missing + ".7z isn't a readable 7z: No such file"},
             Case{(dir_ / "Broken.zip").string(), false,
                  (dir_ / "Broken.zip").string() + " isn't a readable zip: "},
             Case{(dir_ / "Broken.7z").string(), true,
                  (dir_ / "Broken.7z").string() + " isn't a readable 7z: "},
         }) {
        const auto content = ct::unpack_archive(c.rom, core({"gb"}, c.need_fullpath));
        ASSERT_FALSE(content) << c.rom;
        EXPECT_TRUE(content.error().starts_with(c.starts)) << content.error();
    }
    // The private folder can't be made, under either parent: the system's text alone.
    write_text(dir_ / "file", "");
    // A plain file stands where a folder is expected, so making anything below it fails with error
    // 20, "Not a directory". Both variables have to point at it, or the folder could still be made
    // under the other parent.
    setenv("XDG_RUNTIME_DIR", (dir_ / "file").c_str(), 1);
    setenv("TMPDIR", (dir_ / "file").c_str(), 1);
    const fs::path zip = python_zip("Game.zip", {{Entry::File, "Game.gb", "cartridge"}});
    const auto content = ct::unpack_archive(zip.string(), core({"gb"}, false));
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), "Not a directory (os error 20)");
}

// Sets the uncompressed size of every header of the entry `name` (local header: size at 22,
// name at 30; central directory: size at 24, name at 46).
std::string with_declared_size(std::string bytes, const std::string& name, std::uint32_t size) {
    // Zip headers store numbers with the low byte first: 100 becomes 64 00 00 00, and 0xFFFFFFF0
    // becomes F0 FF FF FF.
    std::string le(4, '\0');
    for (int i = 0; i < 4; ++i)
        le[i] = static_cast<char>(size >> (8 * i));
    for (std::size_t at = bytes.find(name); at != std::string::npos;
         at = bytes.find(name, at + 1)) {
        // The name may also occur outside a header, so a hit counts only if a header's signature
        // stands at the right distance before it. The test on "at" comes first because the
        // subtraction would wrap around near the start of the file.
        const bool central = at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0;
        const bool local = at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0;
        // Four bytes replace four, so no offset in the archive moves and the search can go on from
        // the same place. The data and its compressed size stay as they were, and only the
        // declared size is wrong.
        if (central || local) bytes.replace(central ? at - 46 + 24 : at - 30 + 22, 4, le);
    }
    return bytes;
}

// Archives that declare, or inflate to, more than the bound: refused with the sentence before
// the bound is passed, and nothing is left in the folder. In memory the bound is the game's,
// on disk the archive's; an entry at the bound exactly still unpacks.
TEST_F(Content, ArchivesPastTheBoundAreRefusedAndLeaveNothing) {
    // 1048576 bytes. Either disc of Two.zip fits with 600000, but together they make 1200000 and
    // pass it.
    constexpr std::uint64_t kBound = 1 << 20;
    // Zeros deflate to almost nothing, so these archives are tiny themselves and only the unpacked
    // size can reach the bound.
    const auto deflated = [&](const std::string& file,
                              const std::vector<std::pair<std::string, std::size_t>>& zeros) {
        std::string program = "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
        for (const auto& [name, size] : zeros)
            program += "z.writestr('" + name + "', bytes(" + std::to_string(size) + "))\n";
        program += "z.close()\n";
        EXPECT_TRUE(run_tool({"/usr/bin/python3", "-c", program, (dir_ / file).string()}));
        return dir_ / file;
    };
    const fs::path big = deflated("Big.zip", {{"Game.gb", 2 * kBound}});
    const fs::path exact = deflated("Exact.zip", {{"Game.gb", kBound}});
    const fs::path two = deflated("Two.zip", {{"Disc 1.bin", 600000}, {"Disc 2.bin", 600000}});
    // Says 100 bytes, inflates to 3 MiB.
    const fs::path lying = dir_ / "Lying.zip";
    // The declared size is well within the bound, so this one can be refused only by counting the
    // bytes as they inflate.
    write_text(lying, with_declared_size(read_text(deflated("L.zip", {{"Game.gb", 3 * kBound}})),
                                         "Game.gb", 100));
    // Says nearly 4 GiB for 9 bytes: nothing is reserved for it.
    const fs::path bogus = dir_ / "Bogus.zip";
    // The reverse case: the nine real bytes would fit, so the refusal has to come from the
    // declared size.
    write_text(bogus, with_declared_size(
                          read_text(python_zip("B.zip", {{Entry::File, "Game.gb", "cartridge"}})),
                          "Game.gb", 0xFFFFFFF0u));
    const ct::UnpackBounds bounds{kBound, kBound};
    const std::string memory = ": the game unpacks to more than 1 MiB, more than any emulator "
                               "holds in memory";
    const std::string disk = ": the archive unpacks to more than 1 MiB";
    struct Case {
        fs::path rom;
        bool in_memory;
        std::optional<std::string> error; // after "Couldn't unpack <rom>"; none: it unpacks
    };
    for (const Case& c : {
             Case{big, true, memory},
             Case{big, false, disk},
             Case{lying, true, memory},
             Case{lying, false, disk},
             Case{bogus, true, memory},
             Case{two, false, disk}, // each fits, the two don't
             Case{exact, true, std::nullopt},
             Case{exact, false, std::nullopt},
         }) {
        const auto folder = ct::process_folder();
        ASSERT_TRUE(folder);
        // The two functions are called directly, and not through unpack_archive, so that a small
        // bound can be passed in.
        const auto content = c.in_memory
                                 ? ct::read_into_memory(c.rom.string(), ct::ArchiveKind::Zip,
                                                        *folder, {"gb", "bin"}, bounds)
                                 : ct::unpack_to_disk(c.rom.string(), ct::ArchiveKind::Zip, *folder,
                                                      {"gb", "bin"}, bounds);
        const std::string what = c.rom.filename().string() + (c.in_memory ? " in memory" : "");
        if (!c.error) {
            ASSERT_TRUE(content) << what << ": " << content.error();
            // In memory mode the game is written to the folder as well, so the file's size is
            // checked for both ways.
            EXPECT_EQ(fs::file_size(content->path), kBound) << what;
            if (c.in_memory) {
                EXPECT_EQ(content->data->size(), kBound) << what;
            }
            continue;
        }
        ASSERT_FALSE(content) << what;
        EXPECT_EQ(content.error(), "Couldn't unpack " + c.rom.string() + *c.error) << what;
        // The folder was made by the caller here, so it may remain after an error, but then it has
        // to be empty.
        EXPECT_TRUE(!fs::exists(own_) || tree(own_).empty()) << what;
    }
}

TEST_F(Content, TheProcessFolderIsNeverALink) {
    // A link planted where our folder goes: removed, not followed; the target stays.
    fs::create_directories(dir_ / "target");
    write_text(dir_ / "target/keep", "keep");
    fs::create_directory_symlink(dir_ / "target", own_);
    const auto folder = ct::process_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, own_);
    EXPECT_FALSE(fs::is_symlink(own_));
    EXPECT_TRUE(fs::is_directory(own_));
    EXPECT_EQ(read_text(dir_ / "target/keep"), "keep");
    // Put there to show that the second call neither empties nor remakes the folder, which would
    // lose this file.
    write_text(own_ / "run-ahead copy", "x");
    EXPECT_EQ(ct::process_folder(), own_); // the same folder while it is ours
    EXPECT_TRUE(fs::exists(own_ / "run-ahead copy"));
    ct::remove_process_folder();
    EXPECT_FALSE(fs::exists(own_));
}

TEST_F(Content, StaleFoldersOfPlayersThatNoLongerRun) {
    // A process that ended: its id is free (until reused, which the few milliseconds make
    // unlikely).
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that the child shares with the test
    // program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child stays a zombie and its id is still taken, so the
    // check below could find it running.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_FALSE(ct::process_running(static_cast<std::uint32_t>(child)));
    EXPECT_TRUE(ct::process_running(static_cast<std::uint32_t>(::getpid())));
    EXPECT_TRUE(ct::process_running(1)); // init: running, or EPERM for a user
    // To kill(), 0 means the caller's own process group, and 0xFFFFFFFF as a signed id is -1,
    // every process it may signal. Neither is the id of one process, so neither may count as
    // running.
    EXPECT_FALSE(ct::process_running(0));
    EXPECT_FALSE(ct::process_running(0xFFFFFFFFu));

    const std::string prefix = "vantrel-retro-";
    const std::string parent = std::to_string(::getppid());
    // The test's parent is alive, so the names with its id stay, even with an "x" behind it or the
    // prefix doubled. An empty id, "abc", "00" and 4294967296, one more than 32 bits hold, give no
    // running process and those folders go, as does the ended child's. Each has a folder inside,
    // so the removal has to be recursive.
    for (const std::string& name :
         {prefix, prefix + "abc", prefix + std::to_string(child), prefix + "4294967296",
          prefix + "1", prefix + parent + "x", prefix + prefix + parent, prefix + "00"})
        fs::create_directories(runtime_ / name / "inside");
    fs::create_directories(own_);
    // A plain file and a link with a fitting name are expected to stay, and so is the folder that
    // the link leads to.
    write_text(runtime_ / (prefix + "2"), "a file");
    fs::create_directories(dir_ / "linked");
    fs::create_directory_symlink(dir_ / "linked", runtime_ / (prefix + "3"));
    fs::create_directories(runtime_ / "other-program");
    ct::clean_stale_folders();
    std::vector<std::string> kept = {"other-program",
                                     prefix + "1",
                                     prefix + "2",
                                     prefix + "3",
                                     prefix + parent + "x",
                                     own_.filename().string(),
                                     prefix + prefix + parent};
    // Where the names with process ids sort depends on their digits, so the list can't be written
    // down in order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(runtime_entries(), kept);
    EXPECT_TRUE(fs::exists(dir_ / "linked"));
}

// The link appears once under its own name and never as "link/x.bin". The folder "sub" isn't
// listed itself, only the file in it, and a folder that doesn't exist gives an empty list.
TEST_F(Content, ListFilesDoesNotFollowFolderLinks) {
    write_text(dir_ / "top/sub/x.bin", "x");
    write_text(dir_ / "top/a.cue", "a");
    fs::create_directory_symlink(dir_ / "top/sub", dir_ / "top/link");
    auto names = ct::list_files(dir_ / "top");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.cue", "link", "sub/x.bin"}));
    EXPECT_TRUE(ct::list_files(dir_ / "missing").empty());
}

// Only a whole part equal to ".." makes a name unsafe, so "..a/b.." and "a/..." pass. It is
// refused wherever it stands, even in "a/..", which wouldn't leave the folder. A backslash
// separates parts like a slash, and a name with a drive letter is refused as well.
TEST(ArchiveNames, SafeRelativeNames) {
    for (const char* name : {"Game.gb", "a/b/c.bin", "a/./b", "..a/b..", "a/...", "dots..."})
        EXPECT_TRUE(ct::safe_relative_name(name)) << name;
    for (const char* name :
         {"", "/abs", "\\abs", "C:game", "..", "../x", "a/../../x", "a\\..\\x", "a/.."})
        EXPECT_FALSE(ct::safe_relative_name(name)) << name;
}

} // namespace
