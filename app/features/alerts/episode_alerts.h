#pragma once
// Desktop notifications for a new episode of a followed series and a finished download;
// clicking one brings the window to the front and opens the matching page.

#include "features/alerts/desktop_notifier.h"
#include "input/input_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

namespace vt::alerts {

class AlertActions {
  public:
    virtual ~AlertActions() = default;
    virtual void bringToFront() = 0;
    virtual void pushSeriesDetails(const QString& id, const QJsonObject& preview) = 0;
    virtual void pushDownloads() = 0;
    // The application state's downloads list.
    virtual QJsonArray downloads() const = 0;
};

class EpisodeAlerts {
  public:
    EpisodeAlerts(bridge::CoreLink& core, DesktopNotifier& notifier, AlertActions& actions)
        : core_(core), notifier_(notifier), actions_(actions) {}

    // Sets the alerts up once; when notifications can't be set up, none show in this run.
    void start();
    bool active() const { return active_; }

  private:
    void onNewEpisode(const QJsonValue& value);
    void onDownloadDone(const QJsonValue& value);

    bridge::CoreLink& core_;
    DesktopNotifier& notifier_;
    AlertActions& actions_;
    bool started_ = false;
    bool active_ = false;
};

} // namespace vt::alerts
