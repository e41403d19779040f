#pragma once
// Frame timing for the Qt Quick benches under Xvfb: a run of the event loop until the next frame
// is swapped, with where its time went, one posted thing timed to its frame, and the figures'
// median and printing.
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

// The value at fraction p (0..1) of the sorted figures, to the nearest rank.
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Where one figure's time went (ms): the listeners of what was posted, the wait and polish
// before the scene graph's sync, the sync, and the rendering up to the swap.
struct Phases {
    double listeners = 0, polish = 0, sync = 0, render = 0;
};

// Keeps the times of the window's frames from when it is made. A bench that posts something and
// then waits for it to arrive runs the event loop meanwhile, and a frame already due can be drawn
// in that wait, right after the arrival: armed before the post, the watch still sees that frame.
class FrameWatch {
  public:
    FrameWatch(QQuickWindow& window, const QElapsedTimer& clock) : window_(window), clock_(clock) {
        links_[0] = QObject::connect(&window, &QQuickWindow::beforeSynchronizing,
                                     [this] { syncing_ = clock_.nsecsElapsed(); });
        links_[1] = QObject::connect(&window, &QQuickWindow::afterSynchronizing,
                                     [this] { synced_ = clock_.nsecsElapsed(); });
        links_[2] = QObject::connect(&window, &QQuickWindow::frameSwapped, [this] {
            frames_.push_back({syncing_, synced_, clock_.nsecsElapsed()});
        });
    }
    ~FrameWatch() {
        for (const auto& link : links_)
            QObject::disconnect(link);
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // The ms from sinceNs to the first frame whose sync began after handledNs (when the listeners
    // of what was posted returned; sinceNs when there were none), running the event loop and
    // asking for a frame when none has been drawn yet.
    // Kept out of line so that a profile shows it apart from what the bench posts.
    [[gnu::noinline]] double next(qint64 sinceNs, qint64 handledNs = -1, Phases* phases = nullptr) {
        if (handledNs < 0) handledNs = sinceNs;
        const auto drawn = [&] {
            return std::find_if(frames_.begin(), frames_.end(),
                                [&](const Frame& f) { return f.syncing >= handledNs; });
        };
        if (drawn() == frames_.end()) window_.update();
        while (drawn() == frames_.end())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const Frame frame = *drawn();
        frames_.clear();
        if (phases)
            *phases = {double(handledNs - sinceNs) / 1e6, double(frame.syncing - handledNs) / 1e6,
                       double(frame.synced - frame.syncing) / 1e6,
                       double(frame.swapped - frame.synced) / 1e6};
        return double(frame.swapped - sinceNs) / 1e6;
    }

  private:
    struct Frame {
        qint64 syncing, synced, swapped;
    };
    QQuickWindow& window_;
    const QElapsedTimer& clock_;
    QMetaObject::Connection links_[3];
    qint64 syncing_ = 0, synced_ = 0;
    std::vector<Frame> frames_;
};

// Runs the event loop until the window has drawn a frame after `sinceNs`; the ms it took.
inline double nextFrame(QQuickWindow& window, const QElapsedTimer& clock, qint64 sinceNs,
                        qint64 handledNs = -1, Phases* phases = nullptr) {
    return FrameWatch(window, clock).next(sinceNs, handledNs, phases);
}

// One figure of a bench that posts something and waits for the frame that shows it.
struct Figure {
    double ms = 0;      // from just before the post to that frame's swap
    qint64 sinceNs = 0; // when the post began, on the bench's clock
    Phases phases;
};

// Runs post() and times it to the first frame whose sync began after it returned.
template <typename Post>
Figure toFrame(QQuickWindow& window, const QElapsedTimer& clock, Post&& post) {
    Figure figure;
    FrameWatch frames(window, clock);
    figure.sinceNs = clock.nsecsElapsed();
    post();
    const qint64 handled = clock.nsecsElapsed();
    figure.ms = frames.next(figure.sinceNs, handled, &figure.phases);
    return figure;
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

// "<bench>: <what>: medians of the key's handling …, then to the sync …, sync …, render … (ms)"
inline void printPhaseMedians(const char* bench, const char* what,
                              const std::vector<Phases>& phases) {
    std::vector<double> handling, polish, sync, render;
    for (const auto& p : phases) {
        handling.push_back(p.listeners);
        polish.push_back(p.polish);
        sync.push_back(p.sync);
        render.push_back(p.render);
    }
    std::printf("%s: %s: medians of the key's handling %.2f, then to the sync %.2f, sync %.2f, "
                "render %.2f (ms)\n",
                bench, what, median(handling), median(polish), median(sync), median(render));
}

} // namespace vt::bench
