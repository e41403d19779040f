#pragma once
// The interface's implementations of remote input's surroundings.

#include "episode_alerts.h"
#include "input_env.h"
#include "links.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QQuickWindow;
class QTimer;

namespace vt::input {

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

std::unique_ptr<CoreLink> coreAdapter();
std::unique_ptr<ShellLink> shellAdapter();
std::unique_ptr<LinkActions> linkActions(CoreLink& core);
std::unique_ptr<AlertActions> alertActions();

} // namespace vt::input
