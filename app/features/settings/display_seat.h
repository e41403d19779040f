#pragma once
// DisplaySeat: what the Display page needs of the program's displays and window, given to it
// by the shell through the env's shared objects (the program's: the displays as Qt lists them,
// the start-up monitor of "window.json" and the start-up's window); tests pass a fake.

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace vt::settings {

struct DisplayMonitor {
    qint64 id = 0;
    QString name; // empty when the display has none
    QRectF frame;
    double scaleFactor = 1.0;
    bool primary = false;
};

class DisplaySeat {
  public:
    virtual ~DisplaySeat() = default;
    // Every display, sorted by the left edge, then the top edge; empty when the query fails.
    virtual QList<DisplayMonitor> monitors() = 0;
    // The stored start-up choice {id, name, x, y}, or none for "wherever the mouse is".
    virtual std::optional<QJsonObject> choice() const = 0;
    // The chosen monitor's id among these: by id, a unique name, else the position.
    virtual std::optional<qint64> resolve(const QList<DisplayMonitor>& monitors) const = 0;
    // Stores the choice (none clears it) and runs the followers.
    virtual void choose(const std::optional<DisplayMonitor>& monitor) = 0;
    // changed() after every change of the choice, until unfollow(id).
    virtual int follow(std::function<void()> changed) = 0;
    virtual void unfollow(int id) = 0;
    // Leaves full screen when in it, places the window on the monitor, enters it again.
    virtual void moveTo(const DisplayMonitor& monitor) = 0;
};

} // namespace vt::settings
