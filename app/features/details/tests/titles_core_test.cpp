// The road from a title to playback against the real core in build/stage: the add-on peer
// (stremio-addon-sdk under node) installed by URL, the fake TMDB, and every web address the
// core and the interface know on this machine. The title page opens the peer's film, "Sources"
// opens its stream list, the peer's row is there, and the best pick opens the player with the
// peer's URL.

#include "bridge/core_bridge.h"
#include "features/details/details_model.h"
#include "features/details/details_route.h"
#include "features/streams/streams_model.h"
#include "http/endpoints.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "support/fake_tmdb.h"
#include "support/fake_web.h"
#include "support/node_peer.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vt::details::DetailsModel;
using vt::streams::StreamsModel;

// Walks a film from its title page to the player through the real core, with local servers in
// place of the web. The endpoint variables are set before the core is loaded, the add-on is
// installed next, and the models then follow the routes pushed on the shared Nav. Core calls go
// through await(), which gives up after 15 seconds. A timeout and a CoreError both return
// Undefined, but only a CoreError writes its message to error, so a caller that must tell them
// apart needs more than the return value.
QJsonValue await(QFuture<QJsonValue> reply, QString* error = nullptr) {
    if (!waitFor([&] { return reply.isFinished(); }, 15000)) return QJsonValue::Undefined;
    try {
        return reply.result();
    } catch (const CoreError& e) {
        if (error) *error = e.message();
        return QJsonValue::Undefined;
    }
}

TEST(TitlesWithTheRealCore, PlaysThePeersFilmFromItsTitlePage) {
    const QString stage = qEnvironmentVariable("VT_STAGE_DIR", vt::testing::treePath(VT_STAGE_DIR));
    // VT_STAGE_DIR in the environment overrides the path set at build time. Without the library
    // the test is skipped, not failed.
    if (!QFileInfo::exists(stage + "/libvantrel_core.so"))
        GTEST_SKIP() << "the core library isn't built";
    vt::test::NodePeer peer(vt::test::tree_path(VT_ADDON_PEER_DIR) + "/server.js");
    ASSERT_GT(peer.port(), 0) << "the add-on peer did not start";
    vt::test::FakeTmdb tmdb;
    vt::test::FakeServer artwork;
    artwork.start();
    // Every known address is first pointed at port 1 on this machine, so a request the test
    // doesn't serve can't reach the real web. The three overrides must come after the loop, or it
    // would overwrite them.
    for (const auto& entry : vt::endpoints::table())
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1", 1);
    ::setenv("VANTREL_ENDPOINT_TMDB", tmdb.api().c_str(), 1);
    ::setenv("VANTREL_ENDPOINT_ARTWORK", artwork.base().c_str(), 1);
    ::setenv("VANTREL_ENDPOINT_VIDEO_SITE", artwork.base().c_str(), 1);

    qtApp();
    QTemporaryDir dir;
    CoreBridge* core = CoreBridge::instance();
    ASSERT_TRUE(core->load(stage).has_value());
    AppState::instance()->listen();
    ASSERT_TRUE(core->start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                            dir.filePath("cache")));
    const QString manifest = QString::fromStdString(peer.base()) + "/manifest.json";
    QString error;
    await(core->call(vt::names::cmd::addons_install, {{"url", manifest}}), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The stream sessions may not be in this core yet.
    await(core->call(vt::names::cmd::streams_close, {{"token", -1}}), &error);
    // Closing token -1 is only a probe. Any other error is ignored, since it still shows that the
    // core knows the command.
    if (error.startsWith("unknown method"))
        GTEST_SKIP() << "this core has no stream sessions yet (\"streams.open\" answers \""
                     << error.toStdString() << "\")";

    Nav* nav = Nav::instance();
    AppRoute* details = DetailsRoute::make("movie", "vt100", {});
    nav->push(details);
    DetailsModel page;
    page.setRoute("movie", "vt100", {}, details->seq());
    page.start();
    ASSERT_TRUE(waitFor([&] { return !page.loading(); }, 15000));
    EXPECT_EQ(page.heading(), "The Test Film");
    EXPECT_EQ(page.runtimeMinutes(), QVariant(101));
    ASSERT_TRUE(page.showSources());

    page.openSources();
    auto* streams = qobject_cast<StreamsRoute*>(nav->top());
    ASSERT_TRUE(streams);
    StreamsModel list;
    list.setRoute(streams->meta.json(), streams->videoId, streams->episodeLabel, streams->note,
                  streams->runtime, streams->seq());
    list.start();
    // The best pick can be playable while other streams are still being checked, and it may change
    // until then. Waiting for the note to clear keeps the later play() on a settled choice.
    ASSERT_TRUE(waitFor(
        [&] {
            return list.best().value("playable").toBool() &&
                   !list.best().value("note").toString().contains("Still checking");
        },
        15000));
    bool peerRow = false;
    for (int i = 0; i < list.rowCount(); ++i)
        peerRow |= list.data(list.index(i), StreamsModel::NameRole).toString() == "Test";
    EXPECT_TRUE(peerRow);

    list.play(list.best().value("key").toString());
    // play() doesn't open the player at once, so the test waits for the top route to change before
    // casting it.
    ASSERT_TRUE(waitFor([&] { return nav->top()->kind() == RouteKind::player; }, 15000));
    auto* player = qobject_cast<PlayerRoute*>(nav->top());
    EXPECT_EQ(player->url, "http://127.0.0.1/vt100.mp4");
    EXPECT_EQ(player->videoId, "vt100");
    EXPECT_EQ(player->meta.id(), "vt100");
    // Nav and the core bridge are shared instances that outlive this test, so the stream session
    // is closed and the navigation put back to home.
    list.close();
    nav->reset(AppTab::home);
}

} // namespace
