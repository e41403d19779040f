// The one list of the core's areas. Each area gives one descriptor: its name, the prefixes
// whose commands wait for its state, its command rows, what it plugs into the background task,
// and (inside its functions) which services of the application record it receives.
#pragma once

#include "startup/background_task.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::startup {

struct CoreApp;

// A prefix whose names fail with not_ready until the area says its state is ready.
struct Readiness {
    std::string_view prefix;
    std::string_view not_ready;
};

struct Area {
    std::string_view name;
    // The folder of its rows under core/src/, when it is not the area's name.
    std::string_view folder = {};
    // The command prefixes it registers, when they are not just "<name>.".
    std::span<const std::string_view> prefixes = {};
    std::span<const Readiness> readiness = {};
    // Its rows, handed the services they use.
    void (*commands)(dispatch::CommandTable&, CoreApp&) = nullptr;
    // Posts the current profile's states and fills in their facts.
    void (*publish_profile)(CoreApp&, ProfileFacts&) = nullptr;
    // Posts its state in publish_all.
    void (*publish)(CoreApp&) = nullptr;
    // Starts its rebuild of kind rebuild_step when a pass's keys call for it.
    void (*rebuild)(CoreApp&) = nullptr;
    RebuildStep rebuild_step = RebuildStep::count;
    // Installs its change listeners on the record's state objects while the record is
    // assembled, before any publish or command: a change can't come before its listener.
    void (*listen)(CoreApp&) = nullptr;
    // Starts its service once, before the background task's first pass.
    void (*start)(CoreApp&) = nullptr;
    // Registers the running program with the desktop, after every service has started.
    void (*register_with_desktop)() = nullptr;
    // Ends what would outlive the program (a tool it started), at its clean end: from the exit
    // handler, before the last saves are written.
    void (*stop)() = nullptr;
};

// Every area, in the order their states are posted and their services start.
std::span<const Area> areas();

// The record's torrentDirect flag as stream choice reads it: off for a record without one.
std::function<bool()> torrent_direct_setting(const CoreApp& app);

// Every area's commands in one table, their services taken from app.
std::shared_ptr<const dispatch::CommandTable> build_commands(CoreApp& app);

// The folder under core/src/ that holds the area's rows.
std::string_view folder_of(const Area& area);

// The area a command name belongs to: the first whose prefixes (or "<name>." when it lists none)
// start the name; none when no area lists it.
const Area* area_of(std::string_view command);

// Every area's change listeners on the record's state objects; called once, by the start-up.
void install_listeners(CoreApp& app);

// Every area's background hooks.
std::shared_ptr<const BackgroundHooks> build_background_hooks();

} // namespace vt::startup
