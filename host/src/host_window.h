// The main window and the interface engine it hosts: the window is made by the host (title,
// place, X11 class), the interface module "Vantrel" is loaded into it from the data folder, and a
// later start's link or wake-up reaches it through the single-instance socket.
#pragma once

#include "platform/single_instance.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QSocketNotifier;
class QWindow;

namespace vt::host {

class RemoteChannel;

inline constexpr const char* kWindowClass = "VANTREL_HOST_WINDOW";
inline constexpr const char* kWindowTitle = "Vantrel";

class HostWindow : public QObject {
    Q_OBJECT
  public:
    explicit HostWindow(RemoteChannel* channel, QObject* parent = nullptr);
    ~HostWindow() override;

    // Makes the (hidden) native window: 1440x860 at 10,10. False when the platform can't.
    bool create();
    QQuickWindow* window() const { return window_.get(); }

    // Loads the interface from `data_dir` with the program's arguments; the loader's error text
    // when the module or its entry can't be built.
    std::optional<QString> load_interface(const QString& data_dir, const QStringList& arguments);

    // True when the interface could not start (it then shows why and the process exits with 1).
    bool interface_failed() const;

    // Takes over the socket through which later starts reach this one.
    void serve(vt::platform::SingleInstance instance);

    void bring_to_front();

  protected:
    // Closing the window ends the event loop while the window stays on screen (see main).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void receive_one();

    RemoteChannel* channel_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickItem> root_;
    std::optional<vt::platform::SingleInstance> instance_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// A plain window that shows `message`; closing it, as the last window, ends the event loop.
std::unique_ptr<QWindow> show_error_window(const QString& message);

} // namespace vt::host
