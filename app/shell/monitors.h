#pragma once
// The displays and the remembered start-up monitor ("window.json" in the data folder).
// A display's id is derived from its name and serial number, so it stays the same from run
// to run (Qt gives screens no stable number of their own).

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QScreen;

namespace vt::shell {

struct Monitor {
    qint64 id = 0;
    QString name; // trimmed; empty when the display has none
    QRectF frame;
    QRectF workArea;
    double scaleFactor = 1.0;
    bool primary = false;
};

// A stable id for a display: FNV-1a over its name and serial, kept within 31 bits.
qint64 monitorId(const QString& name, const QString& serial);
Monitor monitorOf(QScreen* screen);

// Every display, sorted by the left edge of its frame, then by its top edge.
QList<Monitor> allMonitors();

// The window rectangle on a monitor: at most 1440x860, centred in the work area.
QRect placeOn(const Monitor& monitor);

class StartupMonitor {
  public:
    // Reads the choice from "window.json" in the data folder; any failure leaves no choice.
    void load(const QString& dataDir);
    // Sets (or clears) the choice and rewrites the file in the background; nothing is written
    // when load() never ran.
    void set(const std::optional<Monitor>& monitor);
    const std::optional<QJsonObject>& choice() const { return choice_; }

    // The chosen monitor among `monitors`: by id, else by a unique non-empty name, else by
    // position.
    std::optional<Monitor> resolve(const QList<Monitor>& monitors) const;

    // Runs changed() after every set() until unfollow(id); ids are never 0. GUI thread only.
    int follow(std::function<void()> changed);
    void unfollow(int id) { followers_.erase(id); }

  private:
    QString file_;
    std::optional<QJsonObject> choice_;
    std::map<int, std::function<void()>> followers_;
    int nextFollower_ = 1;
};

} // namespace vt::shell
