// The theme against the real core: the settings the core publishes at start pick the theme, and
// a change made with AppState::setSetting goes to the core as "player.set", is stored in its
// prefs.json and comes back as the "playerSettings" event the theme follows.
#include "bridge/core_bridge.h"
#include "http/endpoints.h"
#include "state/appstate.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "theme/palette.h"
#include "theme/themes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ThemeWithTheRealCore, FollowsTheSettingThroughTheCore) {
    const QString stage = qEnvironmentVariable("VT_STAGE_DIR", vt::testing::treePath(VT_STAGE_DIR));
    if (!QFileInfo::exists(stage + "/libvantrel_core.so"))
        GTEST_SKIP() << "the core library isn't built";
    // Nothing the core knows may reach outside this machine.
    for (const auto& entry : vt::endpoints::table())
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1", 1);
    qtApp();
    QTemporaryDir dir;
    QTemporaryDir icons;
    CoreBridge core{nullptr};
    AppState state{core};
    Palette palette{nullptr};
    QStringList iconsSet;
    Themes themes{state, palette, icons.path(),
                  [&](const QString& p) { iconsSet << QFileInfo(p).fileName(); }};
    ASSERT_TRUE(core.load(stage).has_value());
    state.listen();
    ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                           dir.filePath("cache")));
    themes.start();

    // The first publication: all 30 settings, the theme dusk.
    ASSERT_TRUE(waitFor([&] { return state.playerSettings().size() == 30; }, 15000));
    EXPECT_EQ(state.playerSettings().value("theme").toString(), "dusk");
    EXPECT_EQ(palette.theme().id, "dusk");

    state.setSetting("theme", "ocean");
    ASSERT_TRUE(waitFor([&] { return palette.theme().id == "ocean"; }, 15000));
    EXPECT_EQ(state.playerSettings().value("theme").toString(), "ocean");
    EXPECT_EQ(iconsSet, QStringList{"ocean-2.ico"});

    // A value the core refuses changes nothing here.
    QSignalSpy changes(&state, &AppState::playerSettingsChanged);
    state.setSetting("theme", "pink");
    state.setSetting("uiZoom", 1.25);
    ASSERT_TRUE(
        waitFor([&] { return state.playerSettings().value("uiZoom").toDouble() == 1.25; }, 15000));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(palette.theme().id, "ocean");

    QFile prefs(dir.filePath("data/prefs.json"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QJsonObject player =
        QJsonDocument::fromJson(prefs.readAll()).object()["player"].toObject();
    EXPECT_EQ(player.value("theme").toString(), "ocean");
    EXPECT_EQ(player.value("uiZoom").toDouble(), 1.25);
}

} // namespace
