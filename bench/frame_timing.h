#pragma once
// Frame timing for the Qt Quick benches under Xvfb: a run of the event loop until the next frame
// is swapped, with where its time went, and the figures' median and printing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vt::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Where one figure's time went (ms): the listeners of what was posted, the wait and polish
// before the scene graph's sync, the sync, and the rendering up to the swap.
struct Phases {
    double listeners = 0, polish = 0, sync = 0, render = 0;
};

// Runs the event loop until the window has drawn a frame after `sinceNs`; the ms it took.
// handledNs: when the listeners of what was posted returned (sinceNs when there were none).
// Kept out of line so that a profile shows it apart from what the bench posts.
[[gnu::noinline]] inline double nextFrame(QQuickWindow& window, const QElapsedTimer& clock,
                                          qint64 sinceNs, qint64 handledNs = -1,
                                          Phases* phases = nullptr) {
    if (handledNs < 0) handledNs = sinceNs;
    bool drawn = false;
    qint64 syncing = 0, synced = 0, at = 0;
    auto s1 = QObject::connect(&window, &QQuickWindow::beforeSynchronizing,
                               [&] { syncing = clock.nsecsElapsed(); });
    auto s2 = QObject::connect(&window, &QQuickWindow::afterSynchronizing,
                               [&] { synced = clock.nsecsElapsed(); });
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        drawn = true;
        at = clock.nsecsElapsed();
    });
    window.update();
    while (!drawn)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(c);
    QObject::disconnect(s1);
    QObject::disconnect(s2);
    if (phases)
        *phases = {double(handledNs - sinceNs) / 1e6, double(syncing - handledNs) / 1e6,
                   double(synced - syncing) / 1e6, double(at - synced) / 1e6};
    return double(at - sinceNs) / 1e6;
}

// Runs the event loop for ms.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// "<bench>: <what> (ms): 1.00 2.00 …"
inline void printFigures(const char* bench, const char* what, const std::vector<double>& figures) {
    std::printf("%s: %s (ms):", bench, what);
    for (double ms : figures)
        std::printf(" %.2f", ms);
    std::printf("\n");
}

} // namespace vt::bench
