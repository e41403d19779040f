// The updater's stages against a fake update service over https with a test CA.
#include "updater/updater.h"

#include "dispatch/command_table.h"
#include "runtime/clock.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <thread>

namespace vt::updater {
namespace {
namespace fs = std::filesystem;
using test::FakeServer;

// Gives the digest as lower-case hex, high nibble first, so byte 0x3a becomes "3a". offer()
// publishes this as the installer's checksum.
std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// The states as bridge::emit_state lets them through: a post equal to the last is dropped.
struct Posts {
    // Guards both vectors: posts arrive from the updater's threads while the test thread reads.
    std::mutex m;
    std::vector<Json> states;
    std::vector<std::string> progress_threads; // the threads that posted a download's progress
    void add(Json v) {
        std::lock_guard lock(m);
        // Null and 0.0 are left out, so a thread is noted only once part of a download has been
        // counted. This happens before the duplicate check below, so a post that is then dropped
        // still leaves its thread's name.
        if (v["progress"].is_number() && v["progress"] != 0.0) {
            // Linux thread names take at most 16 bytes with the terminator, so this buffer always
            // suffices.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            progress_threads.emplace_back(name);
        }
        if (states.empty() || states.back().dump() != v.dump()) states.push_back(std::move(v));
    }
    std::size_t count() {
        std::lock_guard lock(m);
        return states.size();
    }
    // Needs at least one earlier post, since back() on an empty vector is undefined. The copy can
    // be read after the lock is gone.
    Json last() {
        std::lock_guard lock(m);
        return states.back();
    }
    // The progress values from post `from` on, consecutive repeats folded.
    std::vector<Json> progress(std::size_t from = 0) {
        // Only neighbours are folded: null, null, 0.0, 0.5625, null becomes null, 0.0, 0.5625,
        // null. The final null stays visible as the end of the download.
        std::lock_guard lock(m);
        std::vector<Json> out;
        for (std::size_t i = from; i < states.size(); ++i)
            if (out.empty() || out.back() != states[i]["progress"])
                out.push_back(states[i]["progress"]);
        return out;
    }
};

// What the fake service answers, shared between the test thread and the server's handlers.
// Everything is read and written under m. The condition variable serves both directions: a handler
// announces a hit, and a test announces that hold was lifted.
struct Feed {
    std::mutex m;
    std::condition_variable cv;
    int status = 404;
    Json body;
    bool hold = false; // the feed waits until released
    int feed_hits = 0;
    int installer_hits = 0;
    std::string installer;
    // When false the installer goes out chunked, so the client gets no Content-Length.
    bool declare_length = true;
};

// One https server and one Feed serve the whole suite, and SetUp puts the feed back to "no offer"
// for each test. The usual order is offer(), then make(), then check(), then a look at posts_.
// Some tests call SetUp again inside a loop: that renews the feed and the folder but not posts_,
// which lives as long as the fixture object.
class UpdaterCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new FakeServer(FakeServer::Scheme::Https);
        feed_ = new Feed;
        server_->routes().Get("/Updates/vantreldesktop/latest.php", [](const httplib::Request& req,
                                                                       httplib::Response& res) {
            std::unique_lock lock(feed_->m);
            // Counted before the wait, so a test can see that a request has arrived while it is
            // still held.
            ++feed_->feed_hits;
            feed_->cv.notify_all();
            // The wait gives up the mutex, so a test can go on changing the feed. Status and body
            // are read afterwards, and the reply is therefore the feed as it stands on release.
            feed_->cv.wait(lock, [] { return !feed_->hold; });
            EXPECT_EQ(req.get_header_value("Cache-Control"), "no-cache");
            res.status = feed_->status;
            // The JSON goes out behind a UTF-8 byte order mark, so every offer accepted in these
            // tests also shows that the updater copes with one.
            if (!feed_->body.is_null())
                res.set_content("\xEF\xBB\xBF" + feed_->body.dump(), "application/json");
        });
        server_->routes().Get(
            R"(/files/(.*))", [](const httplib::Request&, httplib::Response& res) {
                std::lock_guard lock(feed_->m);
                ++feed_->installer_hits;
                // A copy of its own, because the provider runs after this handler has returned and
                // dropped the lock, when a test may already be replacing the installer.
                auto data = std::make_shared<std::string>(feed_->installer);
                auto provide = [data](std::size_t offset, httplib::DataSink& sink) {
                    // Ends the chunked reply, which has no length to tell the library when to
                    // stop.
                    if (offset >= data->size()) {
                        sink.done();
                        return true;
                    }
                    // 64 KiB pieces, with a pause so they arrive as pieces.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return sink.write(data->data() + offset,
                                      std::min<std::size_t>(65536, data->size() - offset));
                };
                if (feed_->declare_length)
                    res.set_content_provider(
                        data->size(), "application/octet-stream",
                        [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                            return provide(offset, sink);
                        });
                else
                    res.set_chunked_content_provider("application/octet-stream", provide);
            });
        server_->start();
    }
    // The server goes first because its handlers use feed_.
    static void TearDownTestSuite() {
        delete server_;
        delete feed_;
    }

    void SetUp() override {
        std::lock_guard lock(feed_->m);
        feed_->status = 404;
        feed_->body = nullptr;
        feed_->hold = false;
        feed_->feed_hits = feed_->installer_hits = 0;
        // 1 MiB, which the provider sends as sixteen pieces of 64 KiB. The progress values
        // expected below rest on this size.
        feed_->installer = std::string(1 << 20, 'i');
        feed_->declare_length = true;
        folder_ = test::temp_folder("updates");
    }

    std::shared_ptr<Updater> make(std::string program = "xdg-open") {
        Options o;
        o.service = server_->base();
        o.client = http::Settings{};
        o.client.read = std::chrono::seconds(5);
        o.client.total.reset();
        o.client.extra_ca_file = test::test_certificates().ca_file;
        // The callback shares ownership of the posts, so an updater that outlives the fixture, as
        // the schedule's does, still has somewhere to post.
        o.post = [p = posts_](Json v) { p->add(std::move(v)); };
        // A fixed clock lets lastChecked be compared exactly.
        o.now = [] { return std::int64_t(1700000000000); };
        o.installer_program = std::move(program);
        return create(folder_, "0.3.12", std::move(o));
    }

    // Publishes an offer of `version` whose installer is the current installer data.
    void offer(std::string version, std::string file = "setup.deb", bool with_sha = true,
               std::int64_t size = -1) {
        // Takes the feed's mutex itself, so a caller must not hold it. A changed installer has to
        // be set before the call, because size and checksum are computed here.
        std::lock_guard lock(feed_->m);
        feed_->status = 200;
        // The body is built anew each time, which undoes whatever an earlier loop round spoiled. A
        // negative size stands for the real one, while 0 is published as 0.
        feed_->body = {{"version", version},
                       {"url", server_->base() + "/files/" + file},
                       {"size", size < 0 ? std::int64_t(feed_->installer.size()) : size},
                       {"notes", "Fixes"},
                       {"product", "vantreldesktop"}};
        if (with_sha) feed_->body["sha256"] = sha256_hex(feed_->installer);
    }

    static FakeServer* server_;
    static Feed* feed_;
    std::shared_ptr<Posts> posts_ = std::make_shared<Posts>();
    fs::path folder_;
};
FakeServer* UpdaterCheck::server_ = nullptr;
Feed* UpdaterCheck::feed_ = nullptr;

// Follows one offer through its life: downloaded, kept on a second check, then withdrawn.
TEST_F(UpdaterCheck, DownloadReportsProgressPerHalfMegabyte) {
    auto u = make();
    offer("0.4.0");
    async::block_on(check(u));
    const Json last = posts_->last();
    EXPECT_EQ(last["ready"], true) << last.dump();
    EXPECT_EQ(last["error"], nullptr);
    EXPECT_EQ(last["available"]["version"], "0.4.0");
    EXPECT_EQ(last["lastChecked"], 1700000000000);
    // 0.5625 of 1 MiB is 589824 bytes, or nine pieces. Eight make exactly 524288, so a post needs
    // more than half a MiB since the last one. The remaining 458752 bytes are too few for another,
    // and null follows when the download is over.
    EXPECT_EQ(posts_->progress(), (std::vector<Json>{nullptr, 0.0, 0.5625, nullptr}));
    // The blocks are written, and their progress posted, off the shared HTTP thread.
    EXPECT_EQ(posts_->progress_threads, (std::vector<std::string>{"vantrel"}));
    EXPECT_TRUE(fs::exists(folder_ / "VantrelSetup-0.4.0.deb"));
    EXPECT_FALSE(fs::exists(folder_ / "VantrelSetup-0.4.0.part"));

    // The same offer again: the verified file is kept, nothing is downloaded.
    async::block_on(check(u));
    EXPECT_EQ(feed_->installer_hits, 1);
    EXPECT_EQ(posts_->last()["ready"], true);

    // Then the offer is withdrawn: 404 clears it and the folder, without an error.
    {
        std::lock_guard lock(feed_->m);
        feed_->status = 404;
        feed_->body = nullptr;
    }
    async::block_on(check(u));
    EXPECT_EQ(posts_->last()["available"], nullptr);
    EXPECT_EQ(posts_->last()["ready"], false);
    EXPECT_EQ(posts_->last()["error"], nullptr);
    // is_empty throws for a missing path, so the folder itself has to survive the clearing.
    EXPECT_TRUE(fs::is_empty(folder_));
}

// With a chunked reply and a published size of 0 there is no total to divide by, so progress stays
// at 0.0 until the end. The checksum alone still makes the file ready.
TEST_F(UpdaterCheck, UndeclaredLengthAndSizeKeepProgressAtZero) {
    {
        std::lock_guard lock(feed_->m);
        feed_->declare_length = false;
    }
    offer("0.4.0", "setup.deb", true, 0);
    auto u = make();
    async::block_on(check(u));
    EXPECT_EQ(posts_->last()["ready"], true) << posts_->last().dump();
    EXPECT_EQ(posts_->progress(), (std::vector<Json>{nullptr, 0.0, nullptr}));
}

TEST_F(UpdaterCheck, UpperCaseChecksumVerifies) {
    offer("0.4.0");
    {
        std::lock_guard lock(feed_->m);
        // sha256_hex writes lower case, so this passes only if the comparison ignores case.
        std::string sha = feed_->body["sha256"];
        for (auto& c : sha)
            c = static_cast<char>(std::toupper(c));
        feed_->body["sha256"] = sha;
    }
    auto u = make();
    async::block_on(check(u));
    EXPECT_EQ(posts_->last()["ready"], true) << posts_->last().dump();
}

// Each failure ends alike: the offer stays visible, but it is not ready, the error is set and no
// partial file is left behind.
TEST_F(UpdaterCheck, DownloadsThatFailNeverBecomeReady) {
    struct Case {
        const char* what;
        std::function<void(Feed&)> spoil;
    };
    const Case cases[] = {
        {"wrong hash", [](Feed& f) { f.body["sha256"] = std::string(64, 'a'); }},
        {"grows past the size",
         [](Feed& f) {
             // The offer promises 1000 bytes and 1048576 arrive. The checksum still matches the
             // data and no Content-Length gives the size away, so only counting the received bytes
             // can fail this case.
             f.body["size"] = 1000;
             f.declare_length = false;
         }},
        {"missing file",
         [](Feed& f) {
             // No route serves /gone/, so the server answers 404 for the installer. The 7 is the
             // length of "/files/".
             std::string url = f.body["url"];
             f.body["url"] = url.replace(url.find("/files/"), 7, "/gone/");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        offer("0.4.0");
        {
            // Runs after offer() has let go of the mutex, and before the check reads the feed.
            std::lock_guard lock(feed_->m);
            c.spoil(*feed_);
        }
        auto u = make();
        async::block_on(check(u));
        const Json last = posts_->last();
        EXPECT_EQ(last["ready"], false);
        EXPECT_EQ(last["progress"], nullptr);
        EXPECT_EQ(last["error"], std::string(download_failed_text));
        EXPECT_EQ(last["available"]["version"], "0.4.0");
        EXPECT_TRUE(fs::is_empty(folder_));
    }
}

// Without a checksum the file could not be verified, so the updater reports that and never asks
// for the installer.
TEST_F(UpdaterCheck, AnOfferWithoutChecksumIsNotDownloaded) {
    offer("0.4.0", "setup.deb", false);
    auto u = make();
    async::block_on(check(u));
    EXPECT_EQ(feed_->installer_hits, 0);
    EXPECT_EQ(posts_->last()["ready"], false);
    EXPECT_EQ(posts_->last()["error"], std::string(unverifiable_text));
}

TEST_F(UpdaterCheck, RepliesThatAreNoOffer) {
    const std::vector<std::function<void(Json&)>> spoilers = {
        [](Json& b) { b.erase("product"); },
        [](Json& b) { b["product"] = "vantrelmobile"; },
        [](Json& b) { b["url"] = "https://elsewhere.example/files/setup.deb"; },
        [](Json& b) { b["version"] = "0.3.12"; },
        [](Json& b) { b["version"] = "0.3.12.0"; },
        [](Json& b) { b["version"] = "0.3.11.9"; },
    };
    auto u = make();
    for (const auto& spoil : spoilers) {
        offer("0.4.0");
        {
            std::lock_guard lock(feed_->m);
            spoil(feed_->body);
        }
        async::block_on(check(u));
        EXPECT_EQ(posts_->last()["available"], nullptr) << feed_->body.dump();
        EXPECT_EQ(posts_->last()["error"], nullptr);
    }
    EXPECT_EQ(feed_->installer_hits, 0);
    // A fourth part above zero is enough to be newer.
    offer("0.3.12.1");
    async::block_on(check(u));
    EXPECT_EQ(posts_->last()["available"]["version"], "0.3.12.1");
}

// Unlike a 404, which withdraws the offer, a broken reply or a server error says nothing about it.
// The earlier offer and its verified file therefore stay usable, with only the error added.
TEST_F(UpdaterCheck, FailedChecksKeepThePreviousOffer) {
    auto u = make();
    offer("0.4.0");
    async::block_on(check(u));
    ASSERT_EQ(posts_->last()["ready"], true);
    const std::vector<std::function<void(Feed&)>> failures = {
        [](Feed& f) { f.body.erase("url"); },
        [](Feed& f) { f.status = 500; },
        [](Feed& f) {
            f.body = "not an object";
            f.status = 200;
        },
    };
    for (const auto& fail : failures) {
        // A newer version is published before it is broken, so a partly accepted reply would show
        // up as 0.5.0 below.
        offer("0.5.0");
        {
            std::lock_guard lock(feed_->m);
            fail(*feed_);
        }
        async::block_on(check(u));
        const Json last = posts_->last();
        EXPECT_EQ(last["error"], std::string(check_failed_text));
        EXPECT_EQ(last["checking"], false);
        EXPECT_EQ(last["available"]["version"], "0.4.0");
        EXPECT_EQ(last["ready"], true);
    }
}

TEST_F(UpdaterCheck, OverlappingChecksPostNothing) {
    auto u = make();
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = true;
    }
    auto first = async::spawn([u](async::CancelToken) { return check(u); });
    {
        std::unique_lock lock(feed_->m);
        // Only once the request has arrived is the first check certain to be under way. Without
        // this wait one of the later checks could become the first and hang on the held feed.
        feed_->cv.wait(lock, [] { return feed_->feed_hits == 1; });
    }
    const auto posted = posts_->count();
    async::block_on(check(u));
    async::block_on(check(u));
    EXPECT_EQ(posts_->count(), posted);
    EXPECT_EQ(posts_->last()["checking"], true);
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = false;
    }
    // The handler sleeps on the condition variable and would not notice the cleared flag by
    // itself. The join then makes sure the final state has been posted.
    feed_->cv.notify_all();
    async::block_on(first.join());
    EXPECT_EQ(posts_->last()["checking"], false);
    EXPECT_EQ(feed_->feed_hits, 1);
}

TEST_F(UpdaterCheck, InstallHandsTheVerifiedFileToTheOpener) {
    const fs::path script_dir = test::temp_folder("opener");
    const fs::path script = script_dir / "opener.sh", record = script_dir / "argv.txt";
    // The script writes its own path and its arguments one per line to a .tmp file and renames
    // that when done. The loop below waits for the final name, so it never reads a half-written
    // record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << record.string()
                          << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);

    auto u = make(script.string());
    // No check has run yet, so there is no offer to install.
    EXPECT_EQ(handle_install(u).error(), "No update");
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = false;
    }
    offer("0.4.0", "setup.deb");
    async::block_on(check(u));
    ASSERT_EQ(posts_->last()["ready"], true);

    ASSERT_TRUE(handle_install(u).has_value());
    EXPECT_EQ(posts_->last()["installing"], true);
    // handle_install does not wait for the program to finish, so the record may take a moment. The
    // loop gives it about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string line;
    std::vector<std::string> argv;
    while (std::getline(in, line))
        argv.push_back(line);
    // The opener gets the file's path as its single argument.
    EXPECT_EQ(argv, (std::vector<std::string>{script.string(),
                                              (folder_ / "VantrelSetup-0.4.0.deb").string()}));

    // Installing: every later check ends at once.
    const auto posted = posts_->count();
    async::block_on(check(u));
    EXPECT_EQ(posts_->count(), posted);
}

TEST_F(UpdaterCheck, InstallRefusals) {
    // The download itself works here; only starting the program fails. That error is both returned
    // and posted, and installing goes back to false.
    auto unstartable = make("/nonexistent/opener");
    offer("0.4.0", "setup.deb");
    async::block_on(check(unstartable));
    const auto failed = handle_install(unstartable);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Couldn't start the install: ")) << failed.error();
    EXPECT_EQ(posts_->last()["installing"], false);
    EXPECT_EQ(posts_->last()["error"], failed.error());

    // The file has gone: not downloaded.
    clear_updates_folder(*unstartable);
    EXPECT_EQ(handle_install(unstartable).error(), "The update isn't downloaded yet.");
}

TEST_F(UpdaterCheck, WindowsOffersAreReportedAtCheckAndNeverFetched) {
    // The names cover both extensions, upper case and a query after the file name. None of them
    // may hide that the installer is for another system.
    for (const char* file : {"VantrelSetup.msi", "Setup.MSI", "setup.exe", "setup.msi?x=1"}) {
        SCOPED_TRACE(file);
        SetUp();
        // A leftover from an earlier version, which has to be cleared away even though nothing new
        // is fetched.
        std::ofstream(folder_ / "VantrelSetup-0.3.9.deb") << "an older download";
        offer("0.4.0", file);
        auto u = make();
        async::block_on(check(u));
        const Json last = posts_->last();
        EXPECT_EQ(last["error"], std::string(other_system_text));
        EXPECT_EQ(last["available"]["version"], "0.4.0");
        EXPECT_EQ(last["ready"], false);
        EXPECT_EQ(last["progress"], nullptr);
        EXPECT_EQ(feed_->installer_hits, 0);
        EXPECT_TRUE(fs::is_empty(folder_));
        // The offer is known, so the refusal is about the absent file and not "No update".
        EXPECT_EQ(handle_install(u).error(), "The update isn't downloaded yet.");
    }
}

// Waits until the feed was asked n times in all.
bool await_feed_hits(Feed& feed, int n) {
    // The timeout turns a request that never comes into a failed assertion instead of a hang.
    std::unique_lock lock(feed.m);
    return feed.cv.wait_for(lock, std::chrono::seconds(5), [&] { return feed.feed_hits >= n; });
}

// A clock for a schedule, which never ends: its last sleep stays parked on the clock, so the
// clock is kept (and its sleepers reachable) for the rest of the process.
async::ManualClock& schedule_clock() {
    // The vector is allocated and never deleted, so no destructor runs at exit under a parked
    // sleeper. Holding the clocks by pointer keeps their addresses valid when the vector grows.
    static auto* const kept = new std::vector<std::unique_ptr<async::ManualClock>>;
    return *kept->emplace_back(std::make_unique<async::ManualClock>());
}

TEST_F(UpdaterCheck, ScheduleChecksAtOnceThenAPeriodAfterEachCheckEnds) {
    async::ManualClock* const clock = &schedule_clock();
    // Installed before the schedule is spawned, so that its sleeps land on the manual clock.
    async::ScopedClock use(*clock);
    auto u = make();
    const async::Duration period = u->options().period;
    async::spawn([u](async::CancelToken) { return check_periodically(u); });
    // The schedule sleeps only between checks, so a sleeper on the clock means that the check has
    // ended.
    ASSERT_TRUE(clock->await_sleepers(1)) << "the first check never ended";
    EXPECT_EQ(feed_->feed_hits, 1);
    // One tick short of the period nothing may wake. The single tick further down then starts the
    // second check, which fixes the boundary exactly.
    clock->advance(period - async::Duration(1));
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_EQ(feed_->feed_hits, 1);

    // The second check is held at the feed while a whole period goes by: that time counts for
    // nothing, the next period begins when the check has ended.
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = true;
    }
    clock->advance(async::Duration(1));
    ASSERT_TRUE(await_feed_hits(*feed_, 2));
    clock->advance(period);
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = false;
    }
    feed_->cv.notify_all();
    ASSERT_TRUE(clock->await_sleepers(1)) << "the second check never ended";
    // Had the period been counted from the start of the held check, it would be over by now and a
    // third request would follow.
    clock->advance(period - async::Duration(1));
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_EQ(feed_->feed_hits, 2);
    clock->advance(async::Duration(1));
    ASSERT_TRUE(await_feed_hits(*feed_, 3));
    // Waits for the third check to end, so that its last state is the one examined next.
    EXPECT_TRUE(clock->await_sleepers(1)) << "the third check never ended";
    EXPECT_EQ(posts_->last()["error"], nullptr) << posts_->last().dump();
}

} // namespace
} // namespace vt::updater

namespace vt::updater {
namespace {

TEST_F(UpdaterCheck, CommandsAnswerAtOnce) {
    dispatch::CommandTable table;
    register_commands(table, {make()});
    // Looks a command up by name and runs its handler to the end, so a handler that waited for the
    // whole check would block here.
    const auto call = [&](const char* name) {
        auto handler = table.find(name);
        EXPECT_TRUE(handler.has_value()) << name;
        return async::block_on((**handler)(dispatch::Request{1, name, Json::object(), "default"}));
    };
    EXPECT_EQ(call("update.install").error(), "No update");

    offer("0.4.0");
    {
        std::lock_guard lock(feed_->m);
        feed_->hold = true;
    }
    // The hold is lifted only further down, so the reply has to come without the feed's answer.
    // The outcome reaches the caller through the posts instead.
    EXPECT_EQ(call("update.check").value(), Json(nullptr)); // while the feed still holds the check
    {
        std::unique_lock lock(feed_->m);
        feed_->cv.wait(lock, [] { return feed_->feed_hits == 1; });
        feed_->hold = false;
    }
    feed_->cv.notify_all();
    // Nothing can be joined for a check started by command, so the state is polled for about 5
    // seconds.
    for (int i = 0; i < 500 && posts_->last()["ready"] != true; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(posts_->last()["ready"], true);
}

} // namespace
} // namespace vt::updater
