#pragma once
// The key benches' walk: keys sent to a window one after the other at a steady pace, each timed
// from its press to the frame that shows it. The window is the one remote input watches, so the
// keys go through the program's own input wiring.
#include "frame_timing.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QString>

#include <algorithm>
#include <vector>

namespace vt::bench {

// The key's press and release, sent to the window.
inline void sendKey(QQuickWindow& window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

struct KeyWalk {
    std::vector<double> perPress;
    std::vector<Phases> phases;
    int unmoved = 0;        // presses after which where() was as before
    qint64 lastPressNs = 0; // when the last press began, on the bench's clock
    QString last;           // where() after the last press
};

// Presses each key gapMs after the last one began and times the press to its frame; where() names
// the focus (a tile's name, a floor's current index), to count the presses that did not move it.
template <typename Where>
KeyWalk walkKeys(QQuickWindow& window, const QElapsedTimer& clock, const std::vector<int>& keys,
                 int gapMs, Where where) {
    KeyWalk w;
    for (int key : keys) {
        const QString before = where();
        const Figure figure = toFrame(window, clock, [&] { sendKey(window, key); });
        w.perPress.push_back(figure.ms);
        w.phases.push_back(figure.phases);
        w.lastPressNs = figure.sinceNs;
        if (where() == before) ++w.unmoved;
        const double spent = double(clock.nsecsElapsed() - figure.sinceNs) / 1e6;
        settle(std::max(0, gapMs - int(spent)));
    }
    w.last = where();
    return w;
}

} // namespace vt::bench
