// The composition root: the program's FeatureEnv over the shell's own objects, the objects
// features share through an env, and the rule that features reach the shell only that way.

#include "bridge/core_bridge.h"
#include "features/collections/collections.h"
#include "features/details/details_route.h"
#include "features/games/retro_route_kinds.h"
#include "features/player/player_extensions.h"
#include "features/search/search_link.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_sections.h"
#include "frame/feature_env.h"
#include "frame/tab_pages.h"
#include "shell/nav.h"
#include "shell/startup.h"
#include "state/appstate.h"
#include "testing/feature_fakes.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace vt {
namespace {

struct Counted {
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
    int value;
    static inline int alive = 0;
};
struct Other {
    int value = 0;
};

TEST(FeatureShared, OneObjectOfAKindPerStoreMadeOnFirstAskAndGoneWithIt) {
    int made = 0;
    auto make = [&made](int v) {
        return [&made, v] {
            ++made;
            return std::make_unique<Counted>(v);
        };
    };
    {
        FeatureShared shared;
        EXPECT_EQ(Counted::alive, 0); // nothing is made before it is asked for
        Counted& first = shared.get<Counted>(make(1));
        Counted& again = shared.get<Counted>(make(2));
        EXPECT_EQ(&first, &again);
        EXPECT_EQ(again.value, 1);
        EXPECT_EQ(made, 1);
        shared.get<Other>([] { return std::make_unique<Other>(); }).value = 5;
        EXPECT_EQ(shared.get<Other>([] { return std::make_unique<Other>(); }).value, 5);

        FeatureShared elsewhere; // a test's env has its own
        EXPECT_NE(&elsewhere.get<Counted>(make(3)), &first);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

class ProgramEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        AppState::instance()->listen();
    }
    void TearDown() override { Nav::instance()->reset(AppTab::home); }
    FeatureEnv& env = programEnv();
};

TEST_F(ProgramEnvTest, TheSharedObjectsAreTheOnesQmlIsGiven) {
    EXPECT_EQ(&programEnv(), &env);
    EXPECT_EQ(settings::SettingsHolder::create(nullptr, nullptr),
              &settings::SettingsHolder::of(env));
    EXPECT_EQ(collections::Collections::create(nullptr, nullptr),
              &collections::Collections::of(env));
    search::SearchLink::of(env).setPending(QStringLiteral("dune"));
    EXPECT_EQ(search::SearchLink::of(programEnv()).take(), QVariant(QStringLiteral("dune")));
}

TEST_F(ProgramEnvTest, TheNavigationIsNavs) {
    Nav* nav = Nav::instance();
    AppRoute* route = nav->player({{"ok", true}, {"url", "http://127.0.0.1:9/a.mkv"}},
                                  {{"id", "tt1"}, {"type", "movie"}}, "tt1");
    ASSERT_TRUE(route);
    nav->push(route);
    EXPECT_TRUE(env.nav.isTop(route->seq()));
    EXPECT_FALSE(env.nav.inMini(miniSlot::film, route->seq()));

    // Each mini view is its own slot: a film goes to the corner, never to the live header.
    QObject owner;
    int filmChanges = 0, liveChanges = 0;
    env.nav.followMini(miniSlot::film, &owner, [&] { ++filmChanges; });
    env.nav.followMini(miniSlot::live, &owner, [&] { ++liveChanges; });
    env.nav.enterMini(miniSlot::live, route->seq());
    EXPECT_EQ(env.nav.miniRoute(miniSlot::live), nullptr);
    EXPECT_TRUE(env.nav.isTop(route->seq()));
    env.nav.enterMini(miniSlot::film, route->seq());
    EXPECT_TRUE(env.nav.inMini(miniSlot::film, route->seq()));
    EXPECT_FALSE(env.nav.inMini(miniSlot::live, route->seq()));
    EXPECT_EQ(env.nav.miniRoute(miniSlot::film), route);
    EXPECT_TRUE(env.nav.holdsRoute(route->seq()));
    EXPECT_FALSE(env.nav.isTop(route->seq()));
    env.nav.exitMini(miniSlot::film);
    EXPECT_TRUE(env.nav.isTop(route->seq()));
    env.nav.enterMini(miniSlot::film, route->seq());
    env.nav.closeMini(miniSlot::film);
    EXPECT_EQ(nav->pip(), nullptr);
    EXPECT_FALSE(env.nav.holdsRoute(route->seq()));
    EXPECT_EQ(filmChanges, 4);
    EXPECT_EQ(liveChanges, 0);

    auto* streams = new StreamsRoute(MetaPreview(QJsonObject{{"id", "tt1"}}), "tt1");
    env.nav.push(new StreamsRoute(MetaPreview(QJsonObject{{"id", "tt2"}}), "tt2"));
    env.nav.replace(streams);
    EXPECT_EQ(nav->top(), streams);
    EXPECT_EQ(nav->stack().size(), 2);
}

// A group pops while any of its routes is on the stack, with what was opened over it, and never
// the main route: the retro menus are the pause menu and the retro settings, not the options or
// cheats opened from them.
TEST_F(ProgramEnvTest, AGroupPopsWithWhatIsOverItNeverTheMainRoute) {
    namespace K = RouteKind;
    const QMap<K::Kind, QVariantMap> fields = {
        {K::games, {{"section", "retro"}}},      {K::details, {{"type", "movie"}, {"id", "tt1"}}},
        {K::retroPause, {{"id", "mario"}}},      {K::retroSettings, {{"page", 0}}},
        {K::retroOptions, {{"system", "snes"}}}, {K::retroCheats, {{"gameId", "mario"}}}};
    const struct {
        const char* name;
        QList<K::Kind> stack; // over the main route
        QList<K::Kind> left;
        K::Group group = K::retroMenus;
    } cases[] = {
        {"the group on top", {K::details, K::retroSettings, K::retroPause}, {K::main, K::details}},
        {"the group under other screens",
         {K::games, K::retroPause, K::retroOptions, K::retroCheats},
         {K::main, K::games}},
        {"a screen between two of the group",
         {K::retroSettings, K::details, K::retroPause},
         {K::main}},
        {"none of the group", {K::games, K::retroOptions}, {K::main, K::games, K::retroOptions}},
        {"the kinds in no group", {K::details}, {K::main, K::details}, K::noGroup},
    };
    Nav* nav = Nav::instance();
    for (const auto& c : cases) {
        nav->reset(AppTab::home);
        for (K::Kind kind : c.stack)
            nav->push(nav->route(kind, fields.value(kind)));
        ASSERT_EQ(env.nav.stackKinds().size(), c.stack.size() + 1) << c.name;
        env.nav.popGroup(c.group);
        EXPECT_EQ(env.nav.stackKinds(), c.left) << c.name;
    }
}

// A navigation that keeps its stack (a test's, or one that refuses) ends the pops.
TEST(FeatureNav, APopGroupStopsWhenTheStackStaysAsItWas) {
    struct KeptNav final : FeatureNav {
        bool isTop(qint64) const override { return false; }
        void push(AppRoute* route) override { delete route; }
        void replace(AppRoute* route) override { delete route; }
        void pop() override { ++pops; }
        QList<RouteKind::Kind> stackKinds() const override {
            return {RouteKind::main, RouteKind::retroPause};
        }
        int pops = 0;
    } nav;
    nav.popGroup(RouteKind::retroMenus);
    EXPECT_EQ(nav.pops, 1);
}

// The player screen makes the cast's control, then the party's, from files the module holds: a
// wrong address would only leave the screen without the control.
TEST_F(ProgramEnvTest, ThePlayersExtensionsAreTheCastAndThePartyControls) {
    auto& extensions = player::PlayerExtensions::of(env);
    EXPECT_EQ(player::PlayerExtensions::create(nullptr, nullptr), &extensions);
    const QList<QUrl> controls = extensions.controls();
    ASSERT_EQ(controls.size(), 2);
    EXPECT_EQ(controls[0].path(), "/Vantrel/features/cast/PlayerCastControl.qml");
    EXPECT_EQ(controls[1].path(), "/Vantrel/features/party/PlayerPartyControl.qml");
    for (const QUrl& control : controls)
        EXPECT_TRUE(QFile::exists(":" + control.path())) << control.toString().toStdString();
}

// A page of the settings tab by its section's name, as home asks for the Add-ons page; a name
// that is no section only shows the tab.
TEST_F(ProgramEnvTest, TheSettingsTabOpensAtTheSectionNamed) {
    auto& holder = settings::SettingsHolder::of(env);
    ASSERT_EQ(holder.mounted(), nullptr); // no screen: the section waits for the next one
    TabPages::of(env).show(env, AppTab::settings, QStringLiteral("addons"));
    EXPECT_EQ(Nav::instance()->tab(), AppTab::settings);
    EXPECT_EQ(holder.pending(), settings::sectionNamed("addons"));
    EXPECT_TRUE(holder.takeEntry());

    Nav::instance()->reset(AppTab::home);
    TabPages::of(env).show(env, AppTab::settings, QStringLiteral("Addons"));
    EXPECT_EQ(Nav::instance()->tab(), AppTab::settings);
    EXPECT_FALSE(holder.takeEntry());
}

TEST_F(ProgramEnvTest, TheHostIsTheStatesAndTheWindows) {
    QObject owner;
    int settingChanges = 0, fullscreenChanges = 0;
    env.host.followSettings(&owner, [&] { ++settingChanges; });
    env.host.followFullscreen(&owner, [&] { ++fullscreenChanges; });

    CoreBridge::instance()->receive(
        R"({"t":"e","n":"playerSettings","v":{"nightMode":true,"upNextSeconds":12}})");
    ASSERT_TRUE(waitFor([&] { return settingChanges == 1; }));
    EXPECT_EQ(env.host.setting("nightMode"), QJsonValue(true));
    EXPECT_EQ(env.host.setting("upNextSeconds").toInt(), 12);
    EXPECT_TRUE(env.host.setting("missing").isUndefined());

    const bool was = Startup::instance()->fullscreen();
    env.host.setFullscreen(!was);
    EXPECT_EQ(Startup::instance()->fullscreen(), !was);
    EXPECT_EQ(env.host.fullscreen(), !was);
    env.host.setFullscreen(was);
    EXPECT_EQ(fullscreenChanges, 2);
}

// A feature is given its surroundings; it never includes the shell that builds them (its tests
// may, to build the program's pieces).
TEST(FeatureLayers, NoFeatureIncludesAHeaderOfTheShell) {
    QSet<QString> shellHeaders;
    for (const QString& name :
         QDir(vt::testing::treePath(VT_SOURCE_DIR "/app/shell")).entryList({"*.h"}, QDir::Files))
        shellHeaders.insert(name);
    ASSERT_TRUE(shellHeaders.contains("nav.h"));

    static const QRegularExpression include(R"re(^\s*#\s*include\s+"([^"]+)")re",
                                            QRegularExpression::MultilineOption);
    QStringList found;
    int files = 0;
    QDirIterator it(vt::testing::treePath(VT_SOURCE_DIR "/app/features"), {"*.h", "*.cpp"},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/"))) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        ++files;
        for (auto m = include.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();) {
            const QString header = m.next().captured(1);
            if (shellHeaders.contains(header))
                found << path.mid(vt::testing::treePath(VT_SOURCE_DIR).size() + 1) + ": " + header;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// A feature never reaches one above it, neither by a header nor by a QML type: the player's
// extensions come from the shell, home opens the settings' page through the frame, and the
// settings read the phone companion's state from the frame's feed of it.
TEST(FeatureLayers, NoFeatureReachesOneAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"player", "cast"}, {"player", "party"}, {"home", "settings"}, {"settings", "companion"}};
    const QString features = vt::testing::treePath(VT_SOURCE_DIR "/app/features");
    static const QRegularExpression include(R"re(^\s*#\s*include\s+"([^"]+)")re",
                                            QRegularExpression::MultilineOption);
    for (const auto& [feature, above] : cases) {
        const QDir aboveDir(features + "/" + above);
        const QStringList headers = aboveDir.entryList({"*.h"}, QDir::Files);
        QStringList types;
        for (const QString& qml : aboveDir.entryList({"*.qml"}, QDir::Files))
            types << qml.chopped(4);
        ASSERT_FALSE(headers.isEmpty() || types.isEmpty()) << above;
        const QRegularExpression type("\\b(" + types.join('|') + ")\\b");

        QStringList found;
        QDirIterator it(features + "/" + feature, {"*.h", "*.cpp", "*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/tests/"))) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            const QString name = path.mid(features.size() + 1);
            if (path.endsWith(QLatin1String(".qml"))) {
                if (const auto m = type.match(text); m.hasMatch())
                    found << name + ": " + m.captured(1);
                continue;
            }
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const QString header = m.next().captured(1);
                if (headers.contains(header)) found << name + ": " + header;
            }
        }
        EXPECT_TRUE(found.isEmpty()) << feature << " reaches " << above << ":\n"
                                     << found.join("\n").toStdString();
    }
}

} // namespace
} // namespace vt
