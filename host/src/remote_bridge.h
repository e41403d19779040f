// Hands raw input, device changes and application commands to the core's remote engine and
// drops the window's duplicate of every key or button the core already acted on.
#pragma once

#include "core_remote.h"
#include "swallow.h"

#include "platform/raw_input.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>

namespace vt::host {

class RemoteChannel;

class RemoteBridge : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<std::uint64_t()>; // milliseconds; steady

    // Starts the core's remote engine (`start` runs here, before the interface starts the core).
    RemoteBridge(CoreRemote core, std::unique_ptr<vt::platform::RawInput> raw,
                 RemoteChannel* channel, Clock clock = {}, QObject* parent = nullptr);
    ~RemoteBridge() override;

    // Filters the window's own key and mouse events.
    void watch(QWindow* window);

    // One raw record or device change, on the main thread.
    void handle_record(const vt::platform::RawRecord& record);
    void handle_device_change(const vt::platform::RawDeviceChange& change);

    // An application command from a key: true when the core or the host's table took it.
    bool handle_appcommand(int number);

    const SwallowList& swallowed() const { return swallowed_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CoreRemote core_;
    std::unique_ptr<vt::platform::RawInput> raw_;
    RemoteChannel* channel_;
    Clock clock_;
    SwallowList swallowed_;
    QPointer<QWindow> watched_;
};

} // namespace vt::host
