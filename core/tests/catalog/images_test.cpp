// The image cache: file names checked against sha256sum, the picture and link tests, the trim on
// sparse files, and "image" against a local web server serving tiny real pictures.
#include "catalog/images.h"
#include "catalog/rig.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "tree_path.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CatalogRig;

// Two tests walk this whole folder, so every file added to it has to be a picture that is_image
// recognises or carry the .svg extension.
const fs::path kPictures = fs::path(vt::test::tree_path(VT_SOURCE_DIR)) / "core/tests/data/images";

std::string picture(const std::string& name) {
    return test::slurp(kPictures / name);
}

// The first 40 digits that sha256sum prints for text.
std::string sha256sum_prefix(const std::string& text) {
    // The expected digest comes from the system tool rather than the project's own hashing, so a
    // mistake there cannot hide on both sides of a comparison.
    test::ScratchDir dir;
    const std::string in = (dir / "in").string(), out = (dir / "out").string();
    test::spit(in, text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the output file as descriptor 1 in the child only, so the tool's output lands in the
    // file while the test's own stdout stays as it was.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = "sha256sum";
    // The argument array needs writable char pointers and a closing null, which is why the program
    // name is held in a std::string.
    char* argv[] = {program.data(), const_cast<char*>(in.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // This text can never equal a hex digest, so a machine without the tool fails the comparison
    // instead of passing it.
    if (spawned != 0) return "sha256sum did not run";
    int status = 0;
    // The output is read only after the child has ended; before that the file could still be empty
    // or half written.
    waitpid(pid, &status, 0);
    return test::slurp(out).substr(0, 40);
}

// A web server answering each path as set, counting the requests of each path.
class Web {
  public:
    // The defaults let a test write {body} alone for an immediate 200 answer.
    struct Answer {
        std::string body;
        int status = 200;
        std::chrono::milliseconds delay{0};
    };
    Web() {
        server_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // A path that was never set gets an empty 404, and its request is still counted.
            Answer answer{"", 404};
            {
                // The lock covers only the count and the copy of the answer. Holding it through
                // the sleep would make delayed answers run one after another and block hits()
                // meanwhile.
                std::lock_guard lock(m_);
                ++hits_[req.path];
                if (auto it = answers_.find(req.path); it != answers_.end()) answer = it->second;
            }
            std::this_thread::sleep_for(answer.delay);
            res.status = answer.status;
            // Pictures, links and web pages all go out under the same content type, so that header
            // cannot tell the client which one it received.
            res.set_content(answer.body, "application/octet-stream");
        });
        server_.start();
    }
    // Works while the server is running and replaces an earlier answer, which lets a test turn a
    // failing path into a good one.
    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(m_);
        answers_[path] = std::move(answer);
    }
    int hits(const std::string& path) {
        std::lock_guard lock(m_);
        // Looking up a path nobody asked for inserts a zero, so the result is 0 and not an error.
        return hits_[path];
    }
    std::string url(const std::string& path) const { return server_.base() + path; }

  private:
    test::FakeServer server_;
    std::mutex m_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> hits_;
};

// Replies are compared as JSON text, so the expected path needs the same quotes and escapes.
std::string reply_path(const fs::path& path) {
    return Json(path.string()).dump();
}

// The folder holds only finished cache files, and no download is left in flight.
void expect_settled(CatalogRig& rig) {
    // A partly written file left behind under another extension would show up in this loop.
    for (const auto& entry : fs::directory_iterator(rig.images()->folder))
        EXPECT_EQ(entry.path().extension(), ".img") << entry.path();
    // The downloads table is shared with running tasks, so it is read under the cache's own lock.
    std::lock_guard lock(rig.images()->lock);
    EXPECT_TRUE(rig.images()->downloads.empty());
}

TEST(ImageFiles, NamedByTheDigestOfTheUrlAsGiven) {
    const std::string urls[] = {
        "https://image.tmdb.org/t/p/w500/abc.jpg",
        "https://image.tmdb.org/t/p/w500/abc.jpg/",
        "HTTPS://IMAGE.TMDB.ORG/t/p/w500/abc.jpg",
        " https://images.example/caf\u00e9.png",
    };
    // The four URLs differ only in details that a clean-up step would merge, such as a final
    // slash, upper case or a leading space. Four distinct names prove that none was applied.
    std::set<fs::path> names;
    for (const auto& url : urls) {
        const auto name = images::cache_file_name("/cache/images", url);
        EXPECT_EQ(name, fs::path("/cache/images") / (sha256sum_prefix(url) + ".img")) << url;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(urls));
}

TEST(ImageFiles, PictureSignatures) {
    using namespace std::string_literals;
    // Cases with zero bytes need the s suffix: a plain literal would end at its first zero, so the
    // RIFF cases would shrink to five bytes.
    const struct Case {
        std::string bytes;
        bool picture;
    } cases[] = {
        {"", false},
        {"B", false},
        {"BM", true},
        {"\xFF\xD8", false},
        {"\xFF\xD8\xFF", true},
        {"\x89PN", false},
        {"GIF", false},
        {"\x89PNG", true},
        {"GIF8", true},
        {"GIF7a", false},
        {"RIFF\x10\0\0\0WEBP"s, true},
        {"RIFF\x10\0\0\0WEB"s, false},
        {"RIFF\x10\0\0\0WAVE"s, false},
        {"\0\0\1\0"s, true},
        {"\0\0\2\0"s, false},
        {"\0\0\0\034ftyp"s, true},
        {"\0\0\0ftyp"s, false},
        {"<svg xmlns", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(images::is_image(c.bytes), c.picture) << testing::PrintToString(c.bytes);
    for (const auto& file : fs::directory_iterator(kPictures))
        EXPECT_EQ(images::is_image(test::slurp(file.path())), file.path().extension() != ".svg")
            << file.path();
}

TEST(ImageFiles, LinkBodies) {
    // The padding and the five characters of "a.png" add up to exactly kMaxLinkBytes. One more
    // space is refused although trimming would remove it, so the limit applies to the body as
    // received.
    const std::string near_limit =
        std::string(images::kMaxLinkBytes - 5, ' ') + "a.png"; // 512 bytes
    const struct Case {
        std::string body;
        std::optional<std::string> link;
    } cases[] = {
        {"  poster.jpg \n", "poster.jpg"},
        {"/t/p/w500/x.jpeg\r\n", "/t/p/w500/x.jpeg"},
        {"https://img.example/a.webp", "https://img.example/a.webp"},
        {"a.gif", "a.gif"},
        {near_limit, "a.png"},
        {" " + near_limit, std::nullopt},
        {"a.jpg\nb.jpg", std::nullopt},
        {"a\r.jpg", std::nullopt},
        {"POSTER.JPG", std::nullopt},
        {"a.bmp", std::nullopt},
        {"a.png?size=2", std::nullopt},
        {"\377a.png", std::nullopt}, // not UTF-8
        {"", std::nullopt},
        {" \n ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(images::link_target(c.body), c.link) << testing::PrintToString(c.body);
}

TEST(ImageTrim, OneByteOverDeletesTheOldestDownToTheLowerMark) {
    test::ScratchDir dir;
    const std::uintmax_t mib = 1u << 20;
    const auto start = fs::file_time_type::clock::now() - 10h;
    // Sparse files: their sizes count, though they take no room.
    auto make = [&](const fs::path& path, std::uintmax_t size, int minute) {
        // The time is set last because writing and resizing both change it.
        test::spit(path, "");
        fs::resize_file(path, size);
        fs::last_write_time(path, start + std::chrono::minutes(minute));
    };
    fs::create_directory(dir / "sub");
    // If it were counted, this file would lift the total to 320 MiB and, being the oldest, be the
    // first to go.
    make(dir / "sub" / "inside", 64 * mib, 0); // not counted: the trim stays in the folder
    // Creating the file inside updated the folder's time, so it is set back afterwards. That makes
    // the folder itself the oldest entry, and it must still survive.
    fs::last_write_time(dir / "sub", start);
    for (int i = 0; i < 4; ++i)
        make(dir / ("f" + std::to_string(i)), 64 * mib, 10 + i);

    images::trim_cache(dir.path()); // exactly 256 MiB: left alone
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fs::exists(dir / ("f" + std::to_string(i))));

    // The total is now 256 MiB plus one byte. Deleting this file alone returns it to 256 MiB, yet
    // f0 goes too, which shows that a trim once started aims below the mark that triggers it.
    make(dir / "oldest", 1, 5);
    images::trim_cache(dir.path());
    EXPECT_FALSE(fs::exists(dir / "oldest"));
    EXPECT_FALSE(fs::exists(dir / "f0"));
    // 192 MiB left: the trim stops there.
    for (const char* kept : {"f1", "f2", "f3", "sub/inside"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;

    // A missing folder must be tolerated: an exception from this call would fail the test.
    images::trim_cache(dir / "missing");
}

TEST(ImageTrim, OpeningTheCacheCreatesTheFolderAndTrimsItOnce) {
    test::ScratchDir dir;
    const fs::path folder = dir / "cache" / "images";
    fs::create_directories(folder);
    // Five files of 64 MiB make 320 MiB, with "0" the oldest at five hours. Deleting "0" and "1"
    // leaves 192 MiB.
    for (int i = 0; i < 5; ++i) {
        test::spit(folder / std::to_string(i), "");
        fs::resize_file(folder / std::to_string(i), 64u << 20);
        fs::last_write_time(folder / std::to_string(i),
                            fs::file_time_type::clock::now() - std::chrono::hours(5 - i));
    }
    images::open_cache(folder, http::build_client());
    // The trim may still be running when open_cache returns, so the test polls for up to ten
    // seconds. It waits for "1" because that is the later of the two deletions.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fs::exists(folder / "1") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(folder / "0"));
    EXPECT_FALSE(fs::exists(folder / "1"));
    EXPECT_TRUE(fs::exists(folder / "2"));

    // Neither folder level exists yet, and the check follows at once, so both must be there when
    // the call returns.
    images::open_cache(dir / "other" / "images", http::build_client());
    EXPECT_TRUE(fs::is_directory(dir / "other" / "images"));
}

TEST(ImageCommand, StoresEveryPictureKindButNotSvg) {
    CatalogRig rig;
    Web web;
    for (const auto& file : fs::directory_iterator(kPictures)) {
        const std::string name = file.path().filename().string();
        web.answer("/p/" + name, {picture(name)});
        const std::string url = web.url("/p/" + name);
        const auto path = images::cache_file_name(rig.images()->folder, url);
        if (file.path().extension() == ".svg") {
            EXPECT_EQ(rig.text("image", {{"url", url}}), "null");
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        EXPECT_EQ(rig.text("image", {{"url", url}}), reply_path(path)) << name;
        EXPECT_EQ(test::slurp(path), picture(name)) << name;
    }
    expect_settled(rig);
}

TEST(ImageCommand, TenCallsTogetherShareOneDownload) {
    CatalogRig rig;
    Web web;
    // The delay keeps the first download in flight while the other calls arrive; with an instant
    // answer they could find the finished file and prove nothing about sharing.
    web.answer("/slow.png", {picture("tiny.png"), 200, 300ms});
    const std::string url = web.url("/slow.png");
    std::vector<async::TaskHandle<images::Outcome>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(async::spawn([cache = rig.images(), url](async::CancelToken) {
            return images::handle_image(cache, url);
        }));
    const fs::path expected = rig.images()->folder / (sha256sum_prefix(url) + ".img");
    for (auto& call : calls) {
        auto answer = async::block_on(call.join());
        // Both levels are tested before the double dereference below: the task has to deliver an
        // outcome, and the outcome has to hold a path.
        ASSERT_TRUE(answer && *answer);
        EXPECT_EQ(**answer, expected.string());
    }
    EXPECT_EQ(web.hits("/slow.png"), 1);
    EXPECT_EQ(test::slurp(expected), picture("tiny.png"));
    // Cached now: answered from the folder.
    EXPECT_EQ(rig.text("image", {{"url", url}}), reply_path(expected));
    // The count is still 1 after the eleventh call, so that one never reached the server.
    EXPECT_EQ(web.hits("/slow.png"), 1);
    expect_settled(rig);
}

TEST(ImageCommand, LinkBodiesAreFollowedForThreeRequests) {
    CatalogRig rig;
    Web web;
    const std::string jpg = picture("tiny.jpg");
    // A bare name replaces the last part of the asking path, giving /d/poster.jpg. A link with a
    // leading slash replaces the whole path, and a full URL is used as it stands.
    web.answer("/d/name", {"poster.jpg\n"});
    web.answer("/d/poster.jpg", {jpg});
    web.answer("/d/rooted", {"  /p/rooted.jpg  "});
    web.answer("/p/rooted.jpg", {jpg});
    web.answer("/d/full", {web.url("/q/full.jpg")});
    web.answer("/q/full.jpg", {jpg});
    // Two links, then the picture: the third request.
    web.answer("/c/1", {"2.png"});
    web.answer("/c/2.png", {"3.png"});
    web.answer("/c/3.png", {jpg});
    // Three links: the picture would take a fourth.
    web.answer("/x/1", {"2.png"});
    web.answer("/x/2.png", {"3.png"});
    web.answer("/x/3.png", {"4.png"});
    web.answer("/x/4.png", {jpg});
    web.answer("/d/lines", {"poster.jpg\nother.jpg"});
    // The ending is one a picture link may have, but nothing is stored for a file URL and the
    // reply is null.
    web.answer("/d/local", {"file:///etc/hostname.jpg"});
    const struct Case {
        std::string path;
        bool stored;
        std::string last; // the last path asked, once
    } cases[] = {
        {"/d/name", true, "/d/poster.jpg"}, {"/d/rooted", true, "/p/rooted.jpg"},
        {"/d/full", true, "/q/full.jpg"},   {"/c/1", true, "/c/3.png"},
        {"/x/1", false, "/x/3.png"},        {"/d/lines", false, "/d/lines"},
        {"/d/local", false, "/d/local"},
    };
    for (const auto& c : cases) {
        const std::string url = web.url(c.path);
        // The file is named after the URL first asked for, not after the one that finally
        // delivered the picture.
        const auto path = images::cache_file_name(rig.images()->folder, url);
        EXPECT_EQ(rig.text("image", {{"url", url}}), c.stored ? reply_path(path) : "null")
            << c.path;
        EXPECT_EQ(web.hits(c.last), 1) << c.path;
        // A missing file reads as empty text, so one comparison covers both the stored and the
        // refused cases.
        EXPECT_EQ(fs::exists(path) ? test::slurp(path) : "", c.stored ? jpg : "") << c.path;
    }
    EXPECT_EQ(web.hits("/x/4.png"), 0);
    expect_settled(rig);
}

TEST(ImageCommand, NoPictureAnswersNullWritesNothingAndIsTriedAgain) {
    CatalogRig rig;
    Web web;
    std::string long_text(600, 'x');
    // The text stays 600 bytes long, over the link limit, but ends like a picture name, so its
    // length is what rules it out.
    long_text.replace(long_text.size() - 4, 4, ".png");
    // The body is a real picture, so only the status can be the reason for refusing it.
    web.answer("/error", {picture("tiny.png"), 500});
    web.answer("/empty", {""});
    web.answer("/long", {long_text});
    web.answer("/svg", {picture("tiny.svg")});
    web.answer("/page", {"<html><body>Not found</body></html>"});
    for (const std::string path : {"/missing", "/error", "/empty", "/long", "/svg", "/page"}) {
        const std::string url = web.url(path);
        EXPECT_EQ(rig.text("image", {{"url", url}}), "null") << path;
        EXPECT_FALSE(fs::exists(images::cache_file_name(rig.images()->folder, url))) << path;
    }
    EXPECT_EQ(rig.text("image", {{"url", "not a url"}}), "null");
    expect_settled(rig);

    // Nothing remembers a failure: the next call asks again.
    web.answer("/missing", {picture("tiny.gif")});
    const std::string url = web.url("/missing");
    EXPECT_EQ(rig.text("image", {{"url", url}}),
              reply_path(images::cache_file_name(rig.images()->folder, url)));
    // One request came from the loop above and one from this call.
    EXPECT_EQ(web.hits("/missing"), 2);
}

TEST(ImageCommand, SmallCachedFilesAreCheckedLargerOnesTrusted) {
    CatalogRig rig;
    Web web;
    const std::string png = picture("tiny.png");
    // The cached bytes of the first four cases are no picture. The html one is 106 bytes and is
    // replaced; at exactly kCheckedSize a file is still checked, and one byte more is kept unread.
    // The gif is small but a real picture, so it stays.
    const struct Case {
        std::string cached;
        bool downloaded;
    } cases[] = {
        {"<html><body>" + std::string(80, 'e') + "</body></html>", true},
        {std::string(images::kCheckedSize, 't'), true},
        {std::string(images::kCheckedSize + 1, 't'), false},
        {std::string(3000, 't'), false},
        {picture("tiny.gif"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A path of its own gives each case a fresh request count and a fresh cache file.
        const std::string path = "/s/" + std::to_string(++n);
        web.answer(path, {png});
        const std::string url = web.url(path);
        const auto file = images::cache_file_name(rig.images()->folder, url);
        // The file is planted before the call, so the command finds it as if an earlier download
        // had left it.
        test::spit(file, c.cached);
        EXPECT_EQ(rig.text("image", {{"url", url}}), reply_path(file)) << n;
        EXPECT_EQ(web.hits(path), c.downloaded ? 1 : 0) << n;
        EXPECT_EQ(test::slurp(file), c.downloaded ? png : c.cached) << n;
    }
}

TEST(ImageCommand, MissingUrl) {
    CatalogRig rig;
    // An absent url, a blank one and arguments that are no object all give the same error, unlike
    // a url that merely leads to no picture, which answers null.
    for (const Json& args : {Json::object(), Json{{"url", " \t"}}, Json(nullptr)})
        EXPECT_EQ(rig.text("image", args), "error: missing url") << args.dump();
}

} // namespace
} // namespace vt
