#pragma once
// What the retro section's tests on the real core share: calls to the core, the focus by
// keys (the app kit's), and a ROM folder with one hand-made Game Boy cartridge, scanned by the
// started core with the core's stand-in player.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "testing/core_call.h"
#include "testing/key_focus.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "support/core_rig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::games::test {

using vt::testing::callCore;

using vt::testing::focused;
using vt::testing::pressUntil;

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A 32 KiB cartridge with a Game Boy header: the title, no colour flag, ROM only.
inline QByteArray gameBoyRom(const QByteArray& title) {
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

inline int gamesIn(const QJsonValue& state) {
    return int(state.toObject().value("games").toArray().size());
}

// A core started on profile with the retro player in place (else the section says it is
// missing) and RetroArch's folder in scratch, then the program's input; the web kept local.
inline void startRetroCore(const QDir& scratch, const QDir& profile, const QString& player) {
    ::setenv("VANTREL_RETRO_PLAYER", player.toLocal8Bit().constData(), 1);
    ::setenv("VANTREL_RETROARCH_DIR", scratch.filePath("retroarch").toLocal8Bit().constData(), 1);
    ::setenv("VANTREL_MDNS", "off", 1);
    vt::test::keep_web_local(vt::test::UpdateFeed::closed);
    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), profile);
    vt::testing::startProgramInput();
}

// The core's state once it is not scanning and has a game, or nothing.
inline QJsonValue waitScanned() {
    QJsonValue state;
    const bool scanned = waitFor(
        [&] {
            state = callCore(vt::names::cmd::retro_state, {});
            return !state.toObject().value("scanning").toBool() && gamesIn(state) >= 1;
        },
        30000);
    return scanned ? state : QJsonValue();
}

// The folder's ROMs (a Game Boy cartridge and two empty NES files) scanned by a core started
// on dir, with an emulator in place and its speed known, so a launch neither downloads nor
// measures; the player is the core's stand-in. The state once scanned, or nothing.
inline QJsonValue startScannedCore(const QDir& dir, const QString& player) {
    const QString roms = dir.filePath("roms");
    writeFile(roms + "/gb/Pocket Cart.gb", gameBoyRom("POCKETCART"));
    writeFile(roms + "/nes/Empty One.nes", {});
    writeFile(roms + "/nes/Empty Two.nes", {});
    writeFile(dir.filePath("data/retro/cores/gambatte_libretro.so"), "core");
    writeFile(dir.filePath("data/retro/benchmarks.json"), R"({"gambatte_libretro":0.5})");
    startRetroCore(dir, dir, player);
    // The folder picker is the system's dialog: the folder goes to the core as "Add folder"
    // sends it.
    callCore(vt::names::cmd::retro_setFolders, {{"folders", QJsonArray{roms}}});
    return waitScanned();
}

// From the Games tab's top, by keys: down to the cards, then left onto Retro Games.
inline ::testing::AssertionResult toRetroCard(QQuickWindow& window) {
    if (!waitFor([&] { return findItem(window.contentItem(), "gameCard_retro") != nullptr; },
                 20000))
        return ::testing::AssertionFailure() << "the Games tab shows no retro card";
    if (!pressUntil(window, Qt::Key_Down, "gameCard", 3) ||
        !pressUntil(window, Qt::Key_Left, "gameCard_retro", 1))
        return ::testing::AssertionFailure() << focused(window).toStdString();
    return ::testing::AssertionSuccess();
}

// The Game Boy game of a scanned state.
inline QJsonObject gameBoyGame(const QJsonValue& state) {
    for (const QJsonValue& g : state.toObject().value("games").toArray())
        if (g.toObject().value("system").toString() == "gb") return g.toObject();
    return {};
}

// Whether the core says a game is running now.
inline bool gameRunning() {
    return callCore(vt::names::cmd::retro_state, {}).toObject().value("running").isObject();
}

} // namespace vt::games::test
