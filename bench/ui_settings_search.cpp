// The settings search while typing: "remote key" typed a key at a time into the search box of
// an open SettingsScreen in a real window (run it under Xvfb:
// `xvfb-run -a build-bench/bench/ui_settings_search`), from 47 results down to none. Each
// figure is the time from the key press to the next frame drawn. The floor, in the same run:
// a plain ListView of the 47 rows from a static model, filtered by the same keystrokes.
// Target: no frame over 16 ms, median ≤ 1.5 × the floor.

#include "bridge/core_bridge.h"
#include "features/settings/settings_search.h"
#include "frame_bench.h"
#include "state/appstate.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using vt::bench::median;
using vt::bench::nextFrame;
using vt::bench::printFigures;
using vt::bench::settle;

const QString kTyped = QStringLiteral("remote key");

void press(QQuickWindow& window, QChar c) {
    const int key = c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.toLower().unicode() - 'a');
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QGuiApplication::sendEvent(&window, &down);
    QGuiApplication::sendEvent(&window, &up);
}

QQuickItem* findNamed(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

void print(const char* what, const std::vector<double>& v) {
    printFigures("ui_settings_search", what, v);
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();

    QQmlComponent screenComponent(&engine);
    screenComponent.setData("import Vantrel\nSettingsScreen { width: 1280; height: 720 }\n",
                            QUrl());
    auto* screen = qobject_cast<QQuickItem*>(screenComponent.create());
    if (!screen) {
        std::fprintf(stderr, "ui_settings_search: %s\n", qPrintable(screenComponent.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    settle(300);
    auto* box = findNamed(screen, "settingsSearch");
    auto* input = box ? box->property("input").value<QQuickItem*>() : nullptr;
    if (!input) {
        std::fprintf(stderr, "ui_settings_search: no search box\n");
        return 1;
    }
    window.requestActivate();
    input->forceActiveFocus();
    settle(100);

    std::vector<double> typed;
    std::vector<int> shown;
    QObject* model = screen->property("model").value<QObject*>();
    auto* results = model->property("resultItems").value<QObject*>();
    for (int round = 0; round < 3; ++round) {
        for (QChar c : kTyped) {
            const qint64 since = clock.nsecsElapsed();
            press(window, c);
            const double ms = nextFrame(window, clock, since);
            if (round > 0) typed.push_back(ms); // the first round warms the delegates' caches
            if (round == 2) shown.push_back(results->property("count").toInt());
            settle(30);
        }
        model->setProperty("searchText", QString());
        settle(200);
    }
    screen->setVisible(false);

    // The floor: the rows' search texts in a static model, filtered by the same prefixes.
    QStringList rows;
    for (const auto& e : vt::settings::settingEntries())
        rows << QString::fromUtf8(e.title) + u' ' + QString::fromUtf8(e.keywords);
    QStringListModel source(rows);
    QSortFilterProxyModel filtered;
    filtered.setSourceModel(&source);
    filtered.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QQmlComponent plainComponent(&engine);
    plainComponent.setData("import QtQuick\nListView { width: 900; height: 720; spacing: 4\n"
                           "  delegate: Text { required property string display; text: display;"
                           " height: 48; color: \"white\" } }\n",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(plainComponent.create());
    plain->setParentItem(window.contentItem());
    plain->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&filtered)));
    settle(200);
    std::vector<double> floor;
    for (int round = 0; round < 3; ++round) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            const qint64 since = clock.nsecsElapsed();
            // The word being typed: the rows narrow as the search's do.
            const QStringList words = kTyped.left(n).split(u' ', Qt::SkipEmptyParts);
            filtered.setFilterFixedString(words.last());
            const double ms = nextFrame(window, clock, since);
            if (round > 0) floor.push_back(ms);
            settle(30);
        }
        filtered.setFilterFixedString(QString());
        settle(200);
    }

    print("key to drawn results", typed);
    std::printf("ui_settings_search: results after each key:");
    for (int n : shown)
        std::printf(" %d", n);
    std::printf("\n");
    print("plain ListView filtered", floor);
    const double m = median(typed), f = median(floor);
    const double worst = typed.empty() ? 0 : *std::max_element(typed.begin(), typed.end());
    std::printf("ui_settings_search: median %.2f ms, worst %.2f ms, floor %.2f ms, ratio %.2f "
                "(target <= 1.5, no frame over 16 ms): %s\n",
                m, worst, f, f > 0 ? m / f : 0,
                f > 0 && m <= 1.5 * f && worst <= 16 ? "met" : "missed");
    delete plain;
    delete screen;
    return 0;
}
