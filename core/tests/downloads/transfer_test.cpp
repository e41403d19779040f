// One transfer against the local file server, as a table: what the server does, what was on
// disk before → the entry's status and error, the bytes on disk and the Range asked for.
#include "downloads/names.h"
#include "downloads/state.h"
#include "downloads_rig.h"
#include "file_server.h"

#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

using test::file_bytes;

constexpr std::size_t kSize = 100'000;

struct Case {
    std::string name;
    std::string mode;
    std::optional<std::string> partial; // the partial file before the transfer
    Status status;
    std::string error;   // exact, or the start of it when it ends in "…"
    std::string on_disk; // the target's bytes when done, else the partial file's
    std::vector<std::string> ranges;
};

std::vector<Case> cases() {
    const std::string whole = file_bytes(0, kSize);
    const std::string head = file_bytes(0, 400);
    const std::string expired = "The link has expired. Retry finds a fresh one.";
    return {
        {"fresh 200", "ok", std::nullopt, Status::done, "", whole, {""}},
        {"resume 206", "ok", head, Status::done, "", whole, {"bytes=400-"}},
        {"wrong Content-Range starts again",
         "wrongrange",
         head,
         Status::done,
         "",
         whole,
         {"bytes=400-", ""}},
        {"Range ignored starts again",
         "ignore",
         std::string(400, 'x'),
         Status::done,
         "",
         whole,
         {"bytes=400-"}},
        {"403", "403", head, Status::failed, expired, head, {"bytes=400-"}},
        {"404", "404", std::nullopt, Status::failed, expired, "", {""}},
        {"410", "410", head, Status::failed, expired, head, {"bytes=400-"}},
        {"500", "500", head, Status::failed, "The source answered 500.", head, {"bytes=400-"}},
        {"416 with the whole file finishes",
         "ok",
         whole,
         Status::done,
         "",
         whole,
         {"bytes=100000-"}},
        {"416 past the end",
         "ok",
         whole + "extra",
         Status::failed,
         "The source answered 416.",
         whole + "extra",
         {"bytes=100005-"}},
        {"short body",
         "short",
         std::nullopt,
         Status::failed,
         "The connection dropped (transfer closed with 100 bytes remaining to read). Retry "
         "carries on from here.",
         file_bytes(0, kSize - 100),
         {""}},
        {"stall",
         "stall",
         std::nullopt,
         Status::failed,
         "The connection dropped (No data came from the server for 1 seconds.). Retry carries "
         "on from here.",
         file_bytes(0, kSize / 2),
         {""}},
        {"no length", "nolength", std::nullopt, Status::done, "", whole, {""}},
    };
}

TEST(DownloadTransfer, OutcomeTable) {
    test::FileServer server(kSize);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        test::Rig rig;
        rig.state->transfer.read = std::chrono::seconds(1); // the stalled source's case ends on it
        const fs::path target = rig.videos / ("Film " + c.mode + ".mkv");
        fs::create_directories(rig.videos);
        if (c.partial) test::spit(part_path(target), *c.partial);
        const std::size_t before = server.ranges().size();
        const auto id = rig.add(c.mode, server.url(c.mode));
        ASSERT_TRUE(test::eventually([&] {
            auto item = test::item_of(*rig.state, id);
            return item && item->status != Status::downloading && item->status != Status::queued;
        }));
        const auto item = *test::item_of(*rig.state, id);
        EXPECT_EQ(item.path, target.string());
        EXPECT_EQ(item.status, c.status);
        EXPECT_EQ(item.error.value_or(""), c.error);
        EXPECT_EQ(item.speed, 0u);
        if (c.status == Status::done) {
            EXPECT_EQ(test::slurp(target), c.on_disk);
            EXPECT_FALSE(fs::exists(part_path(target)));
            EXPECT_EQ(item.received, c.on_disk.size());
            EXPECT_EQ(item.total, c.on_disk.size());
        } else {
            EXPECT_FALSE(fs::exists(target));
            if (c.on_disk.empty() && !c.partial)
                EXPECT_FALSE(fs::exists(part_path(target)));
            else
                EXPECT_EQ(test::slurp(part_path(target)), c.on_disk);
        }
        const auto ranges = server.ranges();
        EXPECT_EQ(std::vector<std::string>(ranges.begin() + before, ranges.end()), c.ranges);
        EXPECT_TRUE(test::eventually([&] { return test::running(*rig.state) == 0; }));
    }
}

TEST(DownloadTransfer, FailuresBeforeTheBodyNameNoLink) {
    test::FileServer server(kSize);
    test::Rig rig;
    // Nothing listens: the request's own failure, with the token of a debrid link hidden.
    const auto unreachable = rig.add("a", "http://127.0.0.1:1/dl/Film.mkv?token=SECRET123");
    ASSERT_TRUE(test::settles(*rig.state, unreachable, Status::failed));
    const auto error = *test::item_of(*rig.state, unreachable)->error;
    EXPECT_TRUE(error.starts_with("Couldn't connect: ")) << error;
    EXPECT_EQ(error.find("SECRET123"), std::string::npos) << error;

    // The partial file's place holds a folder: it cannot be opened.
    fs::create_directories(part_path(rig.videos / "Film b.mkv"));
    const auto blocked = rig.add("b", server.url("ok"));
    ASSERT_TRUE(test::settles(*rig.state, blocked, Status::failed));
    EXPECT_TRUE(
        test::item_of(*rig.state, blocked)->error->starts_with("Couldn't write the file: "));

    // A link at the partial file's place is never followed.
    const fs::path elsewhere = rig.dir / "elsewhere";
    test::spit(elsewhere, "keep");
    fs::create_symlink(elsewhere, part_path(rig.videos / "Film c.mkv"));
    const auto linked = rig.add("c", server.url("ok"));
    ASSERT_TRUE(test::settles(*rig.state, linked, Status::failed));
    EXPECT_TRUE(test::item_of(*rig.state, linked)->error->starts_with("Couldn't write the file: "));
    EXPECT_EQ(test::slurp(elsewhere), "keep");
}

// A retry with a fresh link to another file of another size must not splice the two.
TEST(DownloadTransfer, FreshLinkToAnotherSizeStartsAgain) {
    test::FileServer first(kSize);
    test::FileServer second(kSize + 5000);
    test::Rig rig;
    const auto id = rig.add("a", first.url("hold"));
    ASSERT_TRUE(test::eventually([&] { return test::item_of(*rig.state, id)->received >= 1000; }));
    pause(rig.state, id);
    ASSERT_TRUE(test::eventually([&] { return test::running(*rig.state) == 0; }));
    const fs::path target = test::item_of(*rig.state, id)->path;
    ASSERT_TRUE(test::eventually([&] { return test::slurp(part_path(target)).size() == 1000; }));
    // The item knows a total of kSize; the new source's Content-Range says kSize + 5000.
    resume(rig.state, id, NewLink{second.url("ok"), {}});
    ASSERT_TRUE(test::settles(*rig.state, id, Status::done));
    EXPECT_EQ(test::slurp(target), file_bytes(0, kSize + 5000));
    EXPECT_EQ(second.ranges(), (std::vector<std::string>{"bytes=1000-", ""}));
}

} // namespace
} // namespace vt::downloads
