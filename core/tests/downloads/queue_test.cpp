// The queue: duplicates, two transfers at a time, pause and resume, removal, the file on disk,
// the start-up recovery and the publication throttle.
#include "dispatch/bridge.h"
#include "downloads/names.h"
#include "downloads/state.h"
#include "downloads_rig.h"
#include "file_server.h"
#include "runtime/clock.h"
#include "support/capture.h"

#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

using test::file_bytes;
using test::item_of;
using test::settles;

Status status_of(DownloadsState& state, const std::string& id) {
    return item_of(state, id)->status;
}

TEST(DownloadQueue, DuplicatesOfAVideoAreRefusedUnlessTheyFailed) {
    test::FileServer server;
    test::Rig rig;
    const auto first = rig.add("tt1", server.url("404"));
    ASSERT_TRUE(settles(*rig.state, first, Status::failed));
    const auto second = rig.add("tt1", server.url("hold")); // next to the failed one
    EXPECT_NE(first, second);
    EXPECT_EQ(second.size(), 36u);
    EXPECT_EQ(second[14], '4'); // version 4
    const NewDownload again{Json{{"name", "Film tt1"}}, "tt1", std::nullopt, "", "u", {}};
    EXPECT_EQ(add(rig.state, again, rig.videos).error(), "That's already downloading.");
    pause(rig.state, second);
    EXPECT_EQ(add(rig.state, again, rig.videos).error(), "That's already downloading.");
    server.release();
    resume(rig.state, second, std::nullopt);
    ASSERT_TRUE(settles(*rig.state, second, Status::done));
    EXPECT_EQ(add(rig.state, again, rig.videos).error(), "That's already downloaded.");
    EXPECT_EQ(local_file(*rig.state, "tt1"), item_of(*rig.state, second)->path);

    // A finished file that is gone: no local copy, and the list says so.
    fs::remove(item_of(*rig.state, second)->path);
    EXPECT_EQ(local_file(*rig.state, "tt1"), std::nullopt);
    EXPECT_EQ(list(*rig.state)[0]["exists"], false);

    // The folder cannot be made: a file stands in its way.
    test::spit(rig.dir / "blocker", "");
    const auto refused = add(rig.state, {Json{{"name", "X"}}, "tt9", std::nullopt, "", "u", {}},
                             rig.dir / "blocker");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Couldn't make the folder " +
                                            (rig.dir / "blocker").string() + ": "))
        << refused.error();
}

TEST(DownloadQueue, SameNamesCountUpAlsoBeforeTheFilesExist) {
    test::FileServer server;
    test::Rig rig;
    const Json meta{{"name", "Film"}, {"releaseInfo", "2019"}};
    const auto a = rig.add("tt1", server.url("hold"), meta);
    const auto b = rig.add("tt2", server.url("hold"), meta);
    const auto c = rig.add("tt3", server.url("hold"), meta);
    EXPECT_EQ(item_of(*rig.state, a)->path, (rig.videos / "Film (2019).mkv").string());
    EXPECT_EQ(item_of(*rig.state, b)->path, (rig.videos / "Film (2019) (2).mkv").string());
    EXPECT_EQ(item_of(*rig.state, c)->path, (rig.videos / "Film (2019) (3).mkv").string());
    server.release();
    // Nothing may still run into the server and the folder as they go.
    for (const auto& id : {a, b, c})
        ASSERT_TRUE(settles(*rig.state, id, Status::done));
}

TEST(DownloadQueue, TwoRunAndAFreedSlotGoesToTheNext) {
    test::FileServer server;
    test::Rig rig;
    const auto a = rig.add("a", server.url("hold"));
    const auto b = rig.add("b", server.url("hold"));
    const auto c = rig.add("c", server.url("hold"));
    const auto d = rig.add("d", server.url("hold"));
    EXPECT_EQ(status_of(*rig.state, a), Status::downloading);
    EXPECT_EQ(status_of(*rig.state, b), Status::downloading);
    EXPECT_EQ(status_of(*rig.state, c), Status::queued);
    EXPECT_EQ(status_of(*rig.state, d), Status::queued);

    // A pause frees a slot at once; the paused task runs no end steps.
    ASSERT_TRUE(test::eventually([&] { return item_of(*rig.state, a)->received >= 1000; }));
    pause(rig.state, a);
    EXPECT_EQ(status_of(*rig.state, a), Status::paused);
    EXPECT_EQ(status_of(*rig.state, c), Status::downloading);
    EXPECT_EQ(item_of(*rig.state, a)->speed, 0u);
    // A removal does too.
    remove(rig.state, b);
    EXPECT_FALSE(item_of(*rig.state, b));
    EXPECT_EQ(status_of(*rig.state, d), Status::downloading);
    // And the end of a transfer: c and d finish, then a goes on from its partial file.
    resume(rig.state, a, std::nullopt);
    EXPECT_EQ(status_of(*rig.state, a), Status::queued);
    server.release();
    ASSERT_TRUE(settles(*rig.state, c, Status::done));
    ASSERT_TRUE(settles(*rig.state, d, Status::done));
    ASSERT_TRUE(settles(*rig.state, a, Status::done));
    EXPECT_EQ(test::slurp(item_of(*rig.state, a)->path), file_bytes(0, server.size()));
    const auto ranges = server.ranges();
    EXPECT_EQ(ranges.back(), "bytes=1000-"); // a resumed where its pause left it
    EXPECT_TRUE(test::eventually([&] { return test::running(*rig.state) == 0; }));
}

TEST(DownloadQueue, PauseAndResumeRules) {
    test::FileServer server;
    test::Rig rig;
    const auto failed = rig.add("f", server.url("500"));
    ASSERT_TRUE(settles(*rig.state, failed, Status::failed));
    // Pausing a failed entry changes nothing; resuming it with a link replaces link and headers.
    pause(rig.state, failed);
    EXPECT_EQ(status_of(*rig.state, failed), Status::failed);
    resume(rig.state, failed, NewLink{server.url("ok"), {{"Referer", "r"}}});
    ASSERT_TRUE(settles(*rig.state, failed, Status::done));
    const auto done = *item_of(*rig.state, failed);
    EXPECT_EQ(done.url, server.url("ok"));
    EXPECT_EQ(done.headers, (Headers{{"Referer", "r"}}));
    EXPECT_FALSE(done.error);
    // Resuming a done entry leaves it done, the link replaced all the same.
    resume(rig.state, failed, NewLink{"http://127.0.0.1:1/new.mkv", {}});
    EXPECT_EQ(status_of(*rig.state, failed), Status::done);
    EXPECT_EQ(item_of(*rig.state, failed)->url, "http://127.0.0.1:1/new.mkv");
    EXPECT_TRUE(item_of(*rig.state, failed)->headers.empty());
    // Unknown ids change nothing.
    const auto before = write_items(rig.state->items);
    resume(rig.state, "nope", std::nullopt);
    remove(rig.state, "nope");
    pause(rig.state, "nope");
    EXPECT_EQ(write_items(rig.state->items), before);
}

// Removing deletes both files after the transfer let go of them; their names stay reserved
// until then, so a new download added at once never gets (and loses) them.
TEST(DownloadQueue, RemoveThenAddAgainKeepsTheNewFiles) {
    test::FileServer server;
    test::Rig rig;
    const auto old = rig.add("tt1", server.url("hold"));
    ASSERT_TRUE(test::eventually([&] { return item_of(*rig.state, old)->received >= 1000; }));
    const fs::path first = item_of(*rig.state, old)->path;
    remove(rig.state, old);
    const auto fresh = rig.add("tt1", server.url("ok"));
    const fs::path second = item_of(*rig.state, fresh)->path;
    EXPECT_NE(first, second);
    ASSERT_TRUE(settles(*rig.state, fresh, Status::done));
    ASSERT_TRUE(test::eventually(
        [&] { return !fs::exists(part_path(first)) && rig.state->reserved.empty(); }));
    EXPECT_EQ(test::slurp(second), file_bytes(0, server.size()));
    // Once deleted, the name is free again.
    const auto third = rig.add("tt2", server.url("ok"), Json{{"name", "Film tt1"}});
    EXPECT_EQ(item_of(*rig.state, third)->path, first.string());
    ASSERT_TRUE(settles(*rig.state, third, Status::done));
}

TEST(DownloadQueue, FileIsPrivateIndentedAndReadBackAtStart) {
    test::FileServer server;
    test::ScratchDir dir;
    {
        test::Rig rig;
        const auto a = rig.add("a", server.url("hold"));
        const auto b = rig.add("b", server.url("hold"));
        const auto c = rig.add("c", server.url("hold"));
        pause(rig.state, c);
        ASSERT_TRUE(test::eventually([&] { return item_of(*rig.state, a)->received >= 1000; }));
        save(*rig.state);
        const auto text = test::slurp(rig.data / "downloads.json");
        EXPECT_EQ(test::mode_of(rig.data / "downloads.json"), 0600u);
        EXPECT_TRUE(text.starts_with("[\n  {\n    \"id\": ")) << text.substr(0, 40);
        fs::copy_file(rig.data / "downloads.json", dir / "downloads.json");
        pause(rig.state, a);
        pause(rig.state, b);
    }
    // As if the program had ended meanwhile: the two that ran are queued again and start.
    auto state = open_state(dir.path());
    ASSERT_EQ(state->items.size(), 3u);
    EXPECT_EQ(state->items[0].status, Status::queued);
    EXPECT_EQ(state->items[1].status, Status::queued);
    EXPECT_EQ(state->items[2].status, Status::paused);
    EXPECT_EQ(state->items[0].received, 1000u);
    EXPECT_EQ(state->items[0].speed, 0u);
}

TEST(DownloadQueue, AnUnreadableFileIsSetAsideBeforeTheFirstSave) {
    test::ScratchDir dir;
    const std::string bad = R"([{"id":"a","id":"b"}])";
    test::spit(dir / "downloads.json", bad);
    auto state = open_state(dir.path());
    EXPECT_TRUE(state->items.empty());
    EXPECT_EQ(test::slurp(dir / "downloads.json"), bad); // untouched until a save
    save(*state);
    EXPECT_EQ(test::slurp(dir / "downloads.json"), "[]");
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("downloads.json.bad-"))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::slurp(aside[0]), bad);
    save(*state); // only once
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        count += e.path().filename().string().starts_with("downloads.json.bad-");
    EXPECT_EQ(count, 1u);
}

// Every change's list goes out with a version: one read before a download was added and
// failed, posted after the failure's own (as a publish from another transfer that lost the
// race would be), is dropped.
TEST(DownloadQueue, AnOlderListNeverFollowsAChangesOwn) {
    test::Capture::instance().clear();
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(7);
    test::Rig rig;
    const auto early = rig.state->published.snapshot();
    const auto id = rig.add("tt1", "http://127.0.0.1:1/film.mkv");
    ASSERT_TRUE(settles(*rig.state, id, Status::failed));
    // The state holds the failure a moment before its event goes out.
    ASSERT_TRUE(test::Capture::instance().await(
        [](const auto& posted) {
            for (const auto& p : posted)
                if (auto m = Json::parse(p.text); m["n"] == "downloads" && m["v"].is_array() &&
                                                  !m["v"].empty() &&
                                                  m["v"][0]["status"] == "failed")
                    return true;
            return false;
        },
        std::chrono::seconds(5)));
    rig.state->published.post(early);
    std::optional<Json> last;
    for (const auto& text : test::Capture::instance().texts())
        if (auto m = Json::parse(text); m["n"] == "downloads") last = m["v"];
    ASSERT_TRUE(last);
    EXPECT_EQ(last->dump(), list(*rig.state).dump());
    EXPECT_EQ((*last)[0]["status"], "failed");
}

TEST(DownloadQueue, ProgressEventsAreAtLeast700msApartUnlessForced) {
    async::ManualClock clock;
    async::ScopedClock in_use(clock);
    test::Capture::instance().clear();
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(7);
    test::ScratchDir dir;
    auto state = open_state(dir.path());
    state->items.push_back(Item{.id = "x", .path = "/nowhere"});
    const auto events = [] {
        std::size_t n = 0;
        for (const auto& text : test::Capture::instance().texts())
            n += text.find(R"("n":"downloads")") != std::string::npos;
        return n;
    };
    const auto progress = [&](std::uint64_t received, bool force) {
        state->items[0].received = received; // a new text each time
        publish(*state, force);
    };
    progress(1, false);
    EXPECT_EQ(events(), 1u);
    clock.advance(std::chrono::milliseconds(699));
    progress(2, false);
    EXPECT_EQ(events(), 1u);
    progress(3, true);
    EXPECT_EQ(events(), 2u);
    clock.advance(std::chrono::milliseconds(699));
    progress(4, false);
    EXPECT_EQ(events(), 2u);
    clock.advance(std::chrono::milliseconds(1));
    progress(5, false);
    EXPECT_EQ(events(), 3u);
}

} // namespace
} // namespace vt::downloads
