// Both pages on the real core: a download from a local file server shows "downloading" and
// then "done", and its Play opens the player on the file; "cloud.list" of a TorBox account
// (the debrid fake) fills the cloud page, and a row opens the player on the resolved link.
// Every other web address points at a closed loopback port.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/downloads/cloud_model.h"
#include "features/downloads/downloads_model.h"
#include "features/downloads/tests/library_rig.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "downloads/file_server.h"
#include "http/endpoints.h"
#include "support/fake_debrid.h"
#include "support/scratch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

// The core's surroundings, made once for the process: one core runs per process.
struct Started {
    // Both ends of the download are checked against this size: the row's "2 MB" and the byte count
    // of the file on disk.
    test::FileServer files{2'000'000};
    test::FakeDebrid torbox;
    QTemporaryDir dir;
    // Empty until the constructor has loaded and started the core. The members below that take
    // *core are pointers for the same reason: they can only be built once it is there.
    std::unique_ptr<CoreLink> core;
    input::test::FakeClock clock;
    streams::StreamTokens tokens;
    std::unique_ptr<streams::TokenEvents> playStatus, streams;
    std::unique_ptr<streams::PlayStarter> starter;
    downloads::test::PlayerNav nav;
    downloads::test::FakePicker picker;
    FeatureHost host;
    FeatureShared shared;
    std::unique_ptr<streams::TitleEnv> env;

    // The order matters: the fake account is scripted and the endpoint variables are set before
    // the core is loaded, so they are in place whenever it reads them. The helpers that
    // dereference core come last.
    Started() {
        test::script_torbox(torbox);
        // The entry "TORBOX", for example, sets VANTREL_ENDPOINT_TORBOX to the fake's own address.
        for (const auto& entry : endpoints::table()) {
            const std::string name(entry.name);
            ::setenv(("VANTREL_ENDPOINT_" + name).c_str(),
                     name == "TORBOX" ? torbox.base().c_str() : "http://127.0.0.1:1", 1);
        }
        qtApp();
        auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
        EXPECT_TRUE(loaded) << loaded.error().toStdString();
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                      dir.filePath("data"), dir.filePath("cache"));
        core = bridge::coreAdapter();
        playStatus = std::make_unique<streams::TokenEvents>(*core, names::event::playStatus);
        streams = std::make_unique<streams::TokenEvents>(*core, names::event::streams);
        starter = std::make_unique<streams::PlayStarter>(*core, tokens, *playStatus);
        env.reset(
            new streams::TitleEnv{{*core, clock, nav, host, [](const QString&) { return true; },
                                   [] { return QDateTime::currentDateTime(); }, shared},
                                  tokens,
                                  *streams,
                                  *starter});
    }

    // Makes the core's asynchronous call look like a plain one by waiting up to 20 seconds for the
    // callback. A timeout or an error reply fails the test but doesn't stop it: the caller then
    // gets a null value.
    QJsonValue call(const QString& name, const QJsonObject& args) {
        std::optional<tl::expected<QJsonValue, QString>> reply;
        core->call(name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 20000)) << name.toStdString();
        // The outer check asks whether an answer came, the inner one whether it was a success;
        // only then is **reply the value.
        EXPECT_TRUE(reply && *reply)
            << name.toStdString() << ": " << (reply && !*reply ? reply->error().toStdString() : "");
        return reply && *reply ? **reply : QJsonValue();
    }
};

// Both tests get the same object, so pushed players and core settings carry over from one to the
// next. The pointer is static, which lets the exit handler use it without a capture.
Started& started() {
    static Started* s = new Started; // the core keeps running to the process's end
    // Never destroyed, so its folder goes at the exit.
    [[maybe_unused]] static const int removed = std::atexit([] { s->dir.remove(); });
    return *s;
}

// Looks at the first row only. Without rows the text is empty, so a wait on it just goes on until
// the download appears.
QString statusOf(downloads::DownloadsModel& page) {
    const auto& rows = page.rows()->entries();
    return rows.isEmpty() ? QString() : rows[0].data["status"].toString();
}

TEST(LibraryPagesOnCore, ADownloadRunsToDoneAndPlaysFromItsFile) {
    Started& s = started();
    const QString films = s.dir.filePath("films");
    // The folder is set before the page starts; the summary naming it shows that the setting has
    // reached the page.
    s.call(names::cmd::player_set, {{"key", "downloadFolder"}, {"value", films}});
    downloads::DownloadsModel page(*s.env, s.picker);
    page.start();
    ASSERT_TRUE(waitFor([&] { return page.summary().contains("Saved in " + films); }, 10000))
        << page.summary().toStdString();

    s.call(names::cmd::downloads_add,
           {{"meta", QJsonObject{{"id", "tt77"}, {"type", "movie"}, {"name", "Loopback Film"}}},
            {"videoId", "tt77"},
            {"url", QString::fromStdString(s.files.url("hold", "Loopback.Film.mkv"))}});
    // The finished status, "2 MB  ·  on this PC", has no " of ", so this wait can only end on an
    // unfinished download.
    ASSERT_TRUE(waitFor([&] { return statusOf(page).contains(" of "); }, 20000))
        << statusOf(page).toStdString();
    EXPECT_TRUE(page.summary().startsWith("1 video  ·  1 downloading"))
        << page.summary().toStdString();
    EXPECT_EQ(page.rows()->entries()[0].data["actionKey"].toString(), "Pause,Cancel");

    // Released only now, after the checks on the downloading row, which need the transfer still
    // open.
    s.files.release();
    ASSERT_TRUE(waitFor([&] { return statusOf(page).endsWith("on this PC"); }, 20000))
        << statusOf(page).toStdString();
    EXPECT_EQ(statusOf(page), "2 MB  ·  on this PC");
    EXPECT_EQ(page.rows()->entries()[0].data["actionKey"].toString(), "Play,Show file,Delete");

    // Nothing waits here: the player route has to be pushed before act() returns. The size
    // assertion also guards the players[0] reads below.
    page.act(page.rows()->entries()[0].key, "play");
    ASSERT_EQ(s.nav.players.size(), 1u);
    const QString path = s.nav.players[0].start.value("url").toString();
    // A path inside the folder proves that the saved file is played, not the server's address.
    EXPECT_TRUE(path.startsWith(films)) << path.toStdString();
    EXPECT_EQ(QFile(path).size(), 2'000'000);
    EXPECT_EQ(s.nav.players[0].start.value("title"), "Downloaded · on this PC");
    EXPECT_EQ(s.nav.players[0].videoId, "tt77");
}

TEST(LibraryPagesOnCore, TheCloudListFillsThePageAndARowPlays) {
    Started& s = started();
    s.call(names::cmd::debrid_connectKey, {{"provider", "torbox"}, {"key", "KEY"}});
    // Drops what the download test pushed, so that the count of 1 below means this page's player.
    s.nav.players.clear();
    downloads::CloudModel page(*s.env);
    // PlayerNav::isTop() compares with topSeq, so with this number the page counts as the top
    // screen.
    page.setProperty("routeSeq", s.nav.topSeq);
    page.load();
    // Loading also ends when the list fails, so the next line prints the page's problems if no row
    // came.
    ASSERT_TRUE(waitFor([&] { return !page.loading(); }, 20000));
    ASSERT_GE(page.rows()->count(), 1) << page.problems().join(" / ").toStdString();
    EXPECT_TRUE(page.subtitle().contains("TorBox")) << page.subtitle().toStdString();
    const QString key = page.rows()->entries()[0].key;
    EXPECT_EQ(key, "torbox:55:0");

    page.play(key);
    // An error ends the wait too, so a failed link is reported at once instead of after 20
    // seconds.
    ASSERT_TRUE(waitFor([&] { return !s.nav.players.empty() || !page.error().isEmpty(); }, 20000));
    ASSERT_EQ(s.nav.players.size(), 1u) << page.error().toStdString();
    EXPECT_EQ(s.nav.players[0].start.value("url"), "https://store.torbox.app/dl/55/0");
    // Here "cloud:torbox:55:0". The external screen knows cloud files by this prefix and keeps no
    // progress for them.
    EXPECT_EQ(s.nav.players[0].videoId, "cloud:" + key);
}

} // namespace
} // namespace vt
