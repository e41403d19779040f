#pragma once
// The program's own CoreLink and InputClock: the core link over CoreBridge (replies arrive
// on the GUI thread), the clock over Qt's precise timers and the window's drawn frames.

#include "bridge/core_link.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class CoreBridge;
class QQuickWindow;
class QTimer;

namespace vt::bridge {

using WindowSource = std::function<QQuickWindow*()>;

class QtClock final : public QObject, public InputClock {
  public:
    explicit QtClock(WindowSource window);
    qint64 nowUs() const override { return elapsed_.nsecsElapsed() / 1000; }
    int startTimer(int ms, bool periodic, std::function<void()> tick) override;
    void cancelTimer(int id) override;
    void afterFrame(std::function<void()> fn) override;

  private:
    void drawn();

    WindowSource window_;
    QElapsedTimer elapsed_;
    QHash<int, QTimer*> timers_;
    int nextId_ = 1;
    std::vector<std::function<void()>> frameQueue_;
    QPointer<QQuickWindow> watched_;
};

// The core link over a bridge; without one, over the program's.
std::unique_ptr<CoreLink> coreAdapter(CoreBridge& bridge);
std::unique_ptr<CoreLink> coreAdapter();

} // namespace vt::bridge
