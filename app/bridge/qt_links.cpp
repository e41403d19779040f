/*
 * Connects the interface's link and clock abstractions to Qt. Commands and events pass straight to
 * the bridge, while a call's future is watched and its outcome, value or exception, handed to one
 * reply callback. The clock keeps its timers by number and queues frame callbacks until a window
 * has swapped a frame, or a short timer stands in for one.
 */
#include "bridge/qt_links.h"

#include "bridge/core_bridge.h"

#include <QFutureWatcher>
#include <QQuickWindow>
#include <QTimer>

namespace vt::bridge {
namespace {

// Holds the bridge by reference, so the bridge must outlive the adapter.
class CoreAdapter final : public CoreLink {
  public:
    explicit CoreAdapter(CoreBridge& bridge) : bridge_(bridge) {}

    void on(const QString& event, Handler handler) override {
        bridge_.on(event, std::move(handler));
    }
    QJsonValue last(const QString& event) const override {
        // Undefined marks an event with no stored value, which keeps it apart from one whose value
        // was null.
        return bridge_.last(event).value_or(QJsonValue(QJsonValue::Undefined));
    }
    void send(const QString& command, const QJsonObject& args) override {
        bridge_.send(command, args);
    }
    void call(const QString& command, const QJsonObject& args, Reply done) override {
        auto* watcher = new QFutureWatcher<QJsonValue>(&bridge_);
        // Connected before setFuture, so a future that has already finished is still reported.
        // result() rethrows the call's failure, which the handlers turn into an error text.
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, done = std::move(done)] {
                             watcher->deleteLater();
                             try {
                                 done(watcher->result());
                             } catch (const CoreError& error) {
                                 done(tl::unexpected(error.message()));
                             } catch (const std::exception& error) {
                                 done(tl::unexpected(QString::fromUtf8(error.what())));
                             }
                         });
        watcher->setFuture(bridge_.call(command, args));
    }

  private:
    CoreBridge& bridge_;
};

} // namespace

QtClock::QtClock(WindowSource window) : window_(std::move(window)) {
    elapsed_.start();
}

int QtClock::startTimer(int ms, bool periodic, std::function<void()> tick) {
    const int id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!periodic);
    connect(timer, &QTimer::timeout, this, [this, id, periodic, tick = std::move(tick)] {
        // A one-shot leaves the table before its tick runs; the deferred delete keeps the timer,
        // and the tick stored in its connection, alive meanwhile.
        if (!periodic) cancelTimer(id);
        tick();
    });
    timers_.insert(id, timer);
    timer->start(ms);
    return id;
}

void QtClock::cancelTimer(int id) {
    // Stopped now: a timer whose time has come fires at the next turn of the loop, which can
    // come before the deferred delete, and its tick would reach an owner already gone.
    if (QTimer* timer = timers_.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

void QtClock::afterFrame(std::function<void()> fn) {
    frameQueue_.push_back(std::move(fn));
    QQuickWindow* window = window_ ? window_() : nullptr;
    if (!window || !window->isExposed()) {
        // A window that isn't exposed may never swap a frame, so the queue is run after about one
        // 60 Hz frame instead.
        QTimer::singleShot(16, this, [this] { drawn(); });
        return;
    }
    if (watched_ != window) {
        watched_ = window;
        // Connected once per window in a row. The swap can be signalled from the render thread,
        // and the queued connection brings drawn() back to this object's thread.
        connect(window, &QQuickWindow::frameSwapped, this, &QtClock::drawn, Qt::QueuedConnection);
    }
    // An idle scene draws nothing by itself, so a frame is asked for.
    window->update();
}

void QtClock::drawn() {
    // Taken out first: a callback that calls afterFrame() again then waits for a later round and
    // can't disturb the loop.
    auto queue = std::move(frameQueue_);
    frameQueue_.clear();
    for (auto& fn : queue)
        fn();
}

std::unique_ptr<CoreLink> coreAdapter(CoreBridge& bridge) {
    return std::make_unique<CoreAdapter>(bridge);
}

std::unique_ptr<CoreLink> coreAdapter() {
    return coreAdapter(*CoreBridge::instance());
}

} // namespace vt::bridge
