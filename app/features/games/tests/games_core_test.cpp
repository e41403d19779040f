// The retro section on the real core under an X server of its own: a ROM folder the test makes
// (a hand-made Game Boy cartridge and two empty NES files) is scanned, and by keys the Games
// tab's retro card opens the home, whose big tile starts the game through "retro.launch" with
// the core's stand-in player; the banner then names the running game.

#include "core_bridge.h"
#include "key_focus.h"
#include "nav.h"
#include "program_window.h"
#include "qt_app.h"
#include "qt_links.h"
#include "quick_items.h"
#include "quick_setup.h"
#include "tree_path_qt.h"

#include "support/core_rig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

QJsonValue callCore(const QString& name, const QJsonObject& args) {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    auto link = bridge::coreAdapter();
    link->call(name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 20000)) << name.toStdString();
    return reply && *reply ? **reply : QJsonValue();
}

using vt::testing::focused;
using vt::testing::pressUntil;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A 32 KiB cartridge with a Game Boy header: the title, no colour flag, ROM only.
QByteArray gameBoyRom(const QByteArray& title) {
    QByteArray rom(32768, '\0');
    rom.replace(0x134, title.size(), title);
    rom[0x147] = 0x00; // ROM only
    rom[0x148] = 0x00; // 32 KiB
    quint8 check = 0;
    for (int i = 0x134; i <= 0x14C; ++i)
        check = quint8(check - quint8(rom[i]) - 1);
    rom[0x14D] = char(check);
    return rom;
}

int gamesIn(const QJsonValue& state) {
    return int(state.toObject().value("games").toArray().size());
}

TEST(GamesCoreTest, PlayFromTheHomeByKeysShowsTheRunningBanner) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString roms = dir.filePath("roms");
    writeFile(roms + "/gb/Pocket Cart.gb", gameBoyRom("POCKETCART"));
    writeFile(roms + "/nes/Empty One.nes", {});
    writeFile(roms + "/nes/Empty Two.nes", {});
    // The emulator is there already and its speed known, so the launch neither downloads nor
    // measures; the player is the core's stand-in.
    writeFile(dir.filePath("data/retro/cores/gambatte_libretro.so"), "core");
    writeFile(dir.filePath("data/retro/benchmarks.json"), R"({"gambatte_libretro":0.5})");
    ::setenv("VANTREL_RETRO_PLAYER", vt::testing::treePath(VT_FAKE_RETRO_PLAYER).toLocal8Bit(), 1);
    ::setenv("VANTREL_RETROARCH_DIR", dir.filePath("retroarch").toLocal8Bit(), 1);
    ::setenv("VANTREL_MDNS", "off", 1);
    test::keep_web_local(test::UpdateFeed::closed);

    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), dir);
    vt::testing::startProgramInput();
    // The folder picker is the system's dialog: the folder goes to the core as "Add folder" sends
    // it.
    callCore("retro.setFolders", {{"folders", QJsonArray{roms}}});
    QJsonValue state;
    ASSERT_TRUE(waitFor(
        [&] {
            state = callCore("retro.state", {});
            return !state.toObject().value("scanning").toBool() && gamesIn(state) >= 1;
        },
        30000))
        << "the scan found nothing";
    QString title;
    for (const QJsonValue& g : state.toObject().value("games").toArray())
        if (g.toObject().value("system").toString() == "gb")
            title = g.toObject().value("title").toString();
    ASSERT_FALSE(title.isEmpty());

    Nav::instance()->reset(AppTab::games);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();

    // The tab: "What are we playing?" over the two cards; Enter on Retro Games opens the home.
    ASSERT_TRUE(waitFor([&] { return findItem(root, "gameCard_retro") != nullptr; }, 20000));
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "gameCard", 3)) << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Left, "gameCard_retro", 1))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "retroHome") != nullptr; }, 10000));
    ASSERT_TRUE(waitFor([&] { return focused(*window).startsWith("hero:"); }, 5000))
        << focused(*window).toStdString();
    // Down to the Game Boy row, whose one tile plays the cartridge with one press.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "sys:gb:", 3)) << focused(*window).toStdString();
    EXPECT_EQ(window->activeFocusItem()->property("game").toMap().value("title").toString(), title);
    QTest::keyClick(window, Qt::Key_Return);

    QQuickItem* banner = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            banner = findItem(root, "bannerText");
            return banner && banner->isVisible() &&
                   banner->property("text").toString() == title + " is still running.";
        },
        20000))
        << (banner ? banner->property("text").toString().toStdString() : "no banner");
    EXPECT_TRUE(findItem(root, "bannerBackToGame")->isVisible());
    EXPECT_TRUE(findItem(root, "bannerQuit")->isVisible());

    // Quit game from the banner ends the session.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "bannerQuit", 6) ||
                pressUntil(*window, Qt::Key_Right, "bannerQuit", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(
        waitFor([&] { return !callCore("retro.state", {}).toObject().value("running").isObject(); },
                20000));
}

} // namespace
} // namespace vt
