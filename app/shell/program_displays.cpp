/*
 * Gives the settings their view of the displays by translating between their monitor type and the
 * shell's. Questions about the choice go to the start-up's StartupMonitor, and moving the window
 * goes to Startup. The settings' type carries no work area, so it is lost on the way out and
 * looked up again on the way back.
 */
#include "shell/program_displays.h"

#include "shell/monitors.h"
#include "shell/startup.h"

namespace vt::shell {
namespace {

settings::DisplayMonitor toSeat(const Monitor& m) {
    return {m.id, m.name, m.frame, m.scaleFactor, m.primary};
}

// A display as the start-up places the window: its work area is Qt's, found again by id.
Monitor toShell(const settings::DisplayMonitor& d) {
    for (const Monitor& m : allMonitors())
        if (m.id == d.id) return m;
    Monitor m;
    m.id = d.id;
    m.name = d.name;
    // The display is no longer connected: its whole frame stands in for the work area, so a window
    // can still be placed.
    m.frame = m.workArea = d.frame;
    m.scaleFactor = d.scaleFactor;
    m.primary = d.primary;
    return m;
}

// Keeps nothing but a reference, so the Startup must outlive it. Choice and followers sit in the
// StartupMonitor and are shared by all seats made for the same Startup.
class ProgramDisplays final : public settings::DisplaySeat {
  public:
    explicit ProgramDisplays(Startup& startup) : startup_(startup) {}
    QList<settings::DisplayMonitor> monitors() override {
        QList<settings::DisplayMonitor> out;
        for (const Monitor& m : allMonitors())
            out << toSeat(m);
        return out;
    }
    std::optional<QJsonObject> choice() const override {
        return startup_.startupMonitor().choice();
    }
    std::optional<qint64> resolve(const QList<settings::DisplayMonitor>& list) const override {
        QList<Monitor> shellList;
        // Matching looks at id, name and frame only; the other fields keep their defaults. The
        // caller's list is searched, not the screens connected now, so the id returned is one the
        // caller knows.
        for (const auto& d : list) {
            Monitor m;
            m.id = d.id;
            m.name = d.name;
            m.frame = d.frame;
            shellList << m;
        }
        const auto chosen = startup_.startupMonitor().resolve(shellList);
        return chosen ? std::optional<qint64>(chosen->id) : std::nullopt;
    }
    void choose(const std::optional<settings::DisplayMonitor>& monitor) override {
        // No monitor clears the remembered choice.
        startup_.startupMonitor().set(monitor ? std::optional<Monitor>(toShell(*monitor))
                                              : std::nullopt);
    }
    int follow(std::function<void()> changed) override {
        return startup_.startupMonitor().follow(std::move(changed));
    }
    void unfollow(int id) override { startup_.startupMonitor().unfollow(id); }
    void moveTo(const settings::DisplayMonitor& monitor) override {
        startup_.moveTo(toShell(monitor));
    }

  private:
    Startup& startup_;
};

} // namespace

std::unique_ptr<settings::DisplaySeat> programDisplays(Startup& startup) {
    return std::make_unique<ProgramDisplays>(startup);
}

} // namespace vt::shell
