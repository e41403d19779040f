// The "downloads." rows as the dispatcher calls them: readiness, argument failures in their
// order, the folder from the player setting and the file manager.
#include "dispatch/command_table.h"
#include "downloads/commands.h"
#include "downloads_rig.h"
#include "file_manager_fake.h"
#include "file_server.h"
#include "player/settings.h"
#include "store/prefs_store.h"

#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

// Drives the command rows through the dispatcher, with a separate download state, preference store
// and fake file manager for each Rows. call() blocks until the request has finished and flattens
// the outcome to one string, "ok: " plus JSON for a value and the bare error text otherwise, so
// success and failure are compared the same way. Members initialise in declaration order: prefs
// loads from rig's folder, so rig has to stay above it. The tests write the folder setting into
// the same store after the rows are registered, so the rows have to see later changes.
struct Rows {
    test::Rig rig;
    std::shared_ptr<store::PrefsStore> prefs = store::load_prefs(rig.dir / "prefs.json");
    std::shared_ptr<platform::FakeFileManager> files =
        std::make_shared<platform::FakeFileManager>();
    std::shared_ptr<dispatch::CommandTable> table = std::make_shared<dispatch::CommandTable>();

    explicit Rows(bool ready = true) {
        table->add_readiness("downloads.", "Downloads aren't ready");
        register_commands(*table, {ready ? rig.state : nullptr, prefs.get(), files});
    }
    std::string call(const std::string& name, Json args = Json::object()) {
        auto out = async::block_on(dispatch::dispatch(table, {1, name, std::move(args), "p"}));
        return out ? "ok: " + json::dump(*out) : out.error();
    }
};

// With a null state the readiness answer comes before the name is looked up: the made-up
// downloads.frob gets the readiness text from the first table and the unknown-method text from the
// second.
TEST(DownloadCommands, NothingAnswersBeforeTheState) {
    Rows rows(false);
    EXPECT_EQ(rows.call("downloads.list"), "Downloads aren't ready");
    EXPECT_EQ(rows.call("downloads.frob"), "Downloads aren't ready");
    Rows ready;
    EXPECT_EQ(ready.call("downloads.frob"), "unknown method downloads.frob");
    EXPECT_EQ(ready.call("downloads.list"), "ok: []");
}

TEST(DownloadCommands, ArgumentFailuresInOrder) {
    Rows rows;
    const auto folder = rows.rig.dir / "films";
    // Stored with a blank on both sides; the downloads.folder check below expects the bare path,
    // so the padding has to be trimmed on the way.
    player::player_settings::store_setting(*rows.prefs, "downloadFolder",
                                           Json(" " + folder.string() + " "));
    EXPECT_EQ(rows.call("downloads.add", {{"videoId", "tt1"}, {"url", "u"}}), "missing meta");
    EXPECT_EQ(rows.call("downloads.add", {{"meta", "text"}, {"url", "u"}}), "missing videoId");
    EXPECT_EQ(rows.call("downloads.add", {{"meta", "text"}, {"videoId", " "}}), "missing videoId");
    // The number 7 gets past the videoId check and the failure moves on to url, while the blank
    // string above counts as missing. A plain string is enough for meta.
    EXPECT_EQ(rows.call("downloads.add", {{"meta", "text"}, {"videoId", 7}}), "missing url");
    EXPECT_FALSE(fs::exists(folder)); // made only by an add that goes ahead
    for (const char* name : {"downloads.pause", "downloads.resume", "downloads.remove"})
        EXPECT_EQ(rows.call(name, {{"url", "u"}}), "missing id") << name;
    EXPECT_EQ(rows.call("downloads.local"), "missing videoId");
    EXPECT_EQ(rows.call("downloads.show"), "missing path");
    EXPECT_EQ(rows.call("downloads.folder"), "ok: " + json::dump(Json(folder.string())));
    // Having no local copy is an ordinary null answer, not an error.
    EXPECT_EQ(rows.call("downloads.local", {{"videoId", "tt1"}}), "ok: null");
}

TEST(DownloadCommands, AddListAndLocalCopyThroughTheRows) {
    test::FileServer server;
    Rows rows;
    const auto folder = rows.rig.dir / "films";
    player::player_settings::store_setting(*rows.prefs, "downloadFolder", Json(folder.string()));
    // The expected "Show - S02E03.mp4" joins the meta name with season 2 and episode 3 padded to
    // two digits. Its extension comes from the url without "?x=1", although the server sends the
    // type video/x-matroska.
    const auto added = rows.call("downloads.add", {{"meta", {{"name", "Show"}}},
                                                   {"videoId", "tt9:2:3"},
                                                   {"episodeLabel", "S2 E3"},
                                                   {"url", server.url("ok", "e.mp4?x=1")},
                                                   {"headers", {{"Referer", "r"}, {"X-N", 1}}}});
    ASSERT_TRUE(added.starts_with("ok: \"")) << added;
    // substr(4) drops "ok: " and leaves a quoted JSON string to parse.
    const std::string id = Json::parse(added.substr(4)).get<std::string>();
    ASSERT_TRUE(test::settles(*rows.rig.state, id, Status::done));
    const auto item = *test::item_of(*rows.rig.state, id);
    EXPECT_EQ(item.path, (folder / "Show - S02E03.mp4").string());
    // X-N has the number 1 as its value and is dropped without failing the add; only the string
    // header is kept.
    EXPECT_EQ(item.headers, (Headers{{"Referer", "r"}}));
    EXPECT_EQ(item.source, "");
    EXPECT_EQ(rows.call("downloads.local", {{"videoId", "tt9:2:3"}}),
              "ok: " + json::dump(Json(item.path)));
    const Json listed = Json::parse(rows.call("downloads.list").substr(4));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["episodeLabel"], "S2 E3");
    EXPECT_EQ(listed[0]["status"], "done");
}

TEST(DownloadCommands, ShowHandsThePathToTheFileManagerAndAnswersNull) {
    Rows rows;
    EXPECT_EQ(rows.call("downloads.show", {{"path", "/v/Film.mkv"}}), "ok: null");
    // Polled because the path may reach the file manager after the answer has come back.
    ASSERT_TRUE(test::eventually([&] { return rows.files->shown().size() == 1; }));
    EXPECT_EQ(rows.files->shown()[0], "/v/Film.mkv");
}

} // namespace
} // namespace vt::downloads
