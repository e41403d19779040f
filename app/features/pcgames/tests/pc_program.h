// For the PC games section's tests on the real program: the staged core on the test's folder
// with remote input, the program's window on the Games tab, and the tab's PC card opened by keys.
#pragma once

#include "shell/nav.h"
#include "testing/key_focus.h"
#include "testing/program_window.h"
#include "testing/quick_items.h"
#include "testing/staged_core.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace vt::testing {

struct PcProgram {
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
};

// Starts the core on folder and opens the PC library from the Games tab: a failure names the step
// that didn't happen. The test's own fakes and addresses are set before.
inline ::testing::AssertionResult openPcLibrary(PcProgram& program, const QDir& folder) {
    startStagedCore(folder);
    Nav::instance()->reset(AppTab::games);
    program.window = openProgramWindow(program.engine, "AppRoot");
    if (!program.window)
        return ::testing::AssertionFailure() << "the window didn't load or never became active";
    QQuickWindow& window = *program.window;
    program.root = window.contentItem();
    if (!waitFor([&] { return findItem(program.root, "gameCard_windows") != nullptr; }, 20000))
        return ::testing::AssertionFailure() << "the Games tab shows no PC card";
    if (!pressUntil(window, Qt::Key_Down, "gameCard", 3) ||
        !pressUntil(window, Qt::Key_Right, "gameCard_windows", 1))
        return ::testing::AssertionFailure()
               << "the PC card didn't get the focus: " << focused(window).toStdString();
    QTest::keyClick(&window, Qt::Key_Return);
    if (!waitFor([&] { return findItem(program.root, "pcGamesScreen") != nullptr; }, 10000))
        return ::testing::AssertionFailure() << "the PC card opened no library";
    return ::testing::AssertionSuccess();
}

} // namespace vt::testing
